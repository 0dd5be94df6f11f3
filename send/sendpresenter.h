#pragma once

#include "send/sendview.h"

#include <QObject>
#include <QString>

namespace vantrel {

class SendTransfer;
struct SendFacts;
struct SendOutcome;
struct SendProgress;

// What the send window shows of its transfer, and when it comes to the front or tells the
// user something in a box. It words the transfer's outcome, facts and figures; the window
// renders view() and calls the transfer's operations.
class SendPresenter : public QObject
{
    Q_OBJECT
public:
    explicit SendPresenter(SendTransfer& transfer, QObject* parent = nullptr);

    const SendView& view() const { return m_view; }

    // The view for where a transfer stands. A closed transfer gets the request panel: a
    // presenter keeps the panel its window showed.
    static SendView Compose(const SendOutcome& outcome, const SendFacts& facts,
                            const SendProgress& progress);

signals:
    void viewChanged();
    // Minimise-restore, raise and focus the window (refusal, connection error, completion).
    void bringToFront();
    void messageBox(const QString& text, const QString& title);

private:
    void OnStateChanged(const SendOutcome& outcome);
    void Refresh();

    SendTransfer& m_transfer;
    SendView m_view;
};

} // namespace vantrel
