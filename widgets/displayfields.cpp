#include "widgets/displayfields.h"

#include "widgets/colours.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>

#include <algorithm>

namespace vantrel {

void MakeCream(QWidget* field)
{
    QPalette colours = field->palette();
    colours.setColor(QPalette::Base, colours::Cream);
    field->setPalette(colours);
}

QLineEdit* DisplayField(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::ClickFocus);
    MakeCream(field);
    return field;
}

QLineEdit* CipherField(QWidget* parent)
{
    auto* field = DisplayField(QStringLiteral("SSLCiph"), parent);
    // What OpenSSL 3 describes for the suite two current copies agree on; longer ones (TLS 1.2
    // suites of older peers) are whole in the tooltip.
    const QString typical =
        QStringLiteral("TLS_AES_256_GCM_SHA384  TLSv1.3 Kx=any  Au=any  Enc=AESGCM(256)  Mac=AEAD");
    const QFontMetrics metrics(field->font());
    // A line edit's size hint is 17 'x' plus its frame and margins: keep those, fit the text.
    const int frame = field->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    int width = metrics.horizontalAdvance(typical) + frame;
    if (const QScreen* screen = field->screen())
        width = std::min(width, screen->availableGeometry().width() * 3 / 4);
    field->setMinimumWidth(width);
    return field;
}

void MakeDisplayOnly(QPlainTextEdit* memo)
{
    memo->setReadOnly(true);
    memo->setTabChangesFocus(true);
    memo->setFocusPolicy(Qt::ClickFocus);
    MakeCream(memo);
}

QLabel* BoldLabel(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace vantrel
