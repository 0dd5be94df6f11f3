/*
 * Builds the fixed-font, read-only fingerprint field with both scroll bars off.
 */
#include "widgets/fingerprintfield.h"

#include <QFontDatabase>
#include <QPlainTextEdit>

namespace vantrel {

QPlainTextEdit* NewFingerprintField(QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(QStringLiteral("TrustFingerprint"));
    field->setReadOnly(true);
    field->setTabChangesFocus(true);
    field->setFocusPolicy(Qt::ClickFocus); // Tab passes by: nothing to fill
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width is 40 digits in the field's own font, plus the frame on both sides and 12 more
    // pixels, so one 40-digit line fits without scrolling.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('0'))) +
                           2 * field->frameWidth() + 12);
    return field;
}

} // namespace vantrel
