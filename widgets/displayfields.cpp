#include "widgets/displayfields.h"

#include "widgets/colours.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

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
