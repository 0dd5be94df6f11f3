/*
 * Turns a combo box into a host field with a case-insensitive popup completer over the box's own
 * model. A filter on the popup makes a single Return accept the highlighted match and also reach
 * the line edit.
 */
#include "widgets/hostfield.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace vantrel {
namespace {

// Watches the drop-down of matches; installed after the completer's own filter, so it sees
// Return first.
class ReturnThroughCompletion : public QObject
{
public:
    // Parented to the box, so it is deleted along with it.
    explicit ReturnThroughCompletion(QComboBox* box) : QObject(box), m_box(box) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        QAbstractItemView* popup = m_box->completer()->popup();
        // Return pressed anywhere other than the popup is left to the other handlers.
        if (watched != popup)
            return false;
        const QModelIndex chosen = popup->currentIndex();
        if (chosen.isValid()) {
            const QString text = chosen.data(Qt::DisplayRole).toString();
            // MatchFixedString compares without case, so a completion differing only in case
            // selects the existing entry; any other text goes into the edit field.
            const int row = m_box->findText(text, Qt::MatchFixedString);
            if (row >= 0)
                m_box->setCurrentIndex(row);
            else
                m_box->setEditText(text);
        }
        popup->hide();
        // The same key again, now to the field: it travels up to the window's default button.
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        // The key is sent synchronously after the popup is hidden, so it goes to the field instead
        // of the popup.
        QCoreApplication::sendEvent(m_box->lineEdit(), &again);
        // Returning true keeps the completer's own filter from also handling the original key.
        return true;
    }

private:
    QComboBox* m_box;
};

} // namespace

void SetUpHostField(QComboBox* box, const QString& hint, int minimumCharacters)
{
    box->setEditable(true);
    // NoInsert keeps typed hosts out of the list, so it holds only the entries the caller put
    // there.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setToolTip(hint);
    box->lineEdit()->setPlaceholderText(hint);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(minimumCharacters);
    // The completer shares the box's model, so entries added later also appear among the matches.
    auto* completer = new QCompleter(box->model(), box);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    box->setCompleter(completer);
    completer->popup()->installEventFilter(new ReturnThroughCompletion(box));
}

} // namespace vantrel
