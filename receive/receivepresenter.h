#pragma once

#include "receive/receiveoutcome.h"
#include "receive/receiveprogress.h"
#include "receive/receiveview.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vantrel {

class ReceiveTransfer;

// The receive window's side of one transfer: turns the transfer's outcome and figures into
// what the window shows, and says when the window comes to the front, moves aside or shows a
// message box. The transfer decides nothing here, and nothing here decides for the transfer.
class ReceivePresenter : public QObject
{
    Q_OBJECT
public:
    explicit ReceivePresenter(ReceiveTransfer& transfer, QObject* parent = nullptr);

    const ReceiveView& view() const { return m_view; }

    // "New File Receive Request from HOST (NICK)", or "New File Auto-Receive from ...".
    static QString Caption(const ReceiveTransfer& transfer);

    struct Box
    {
        QString title;
        QString text;
    };
    // The message box an outcome calls for, once the transfer has closed after it (the
    // failures, and what arrived but could not be kept for a resume); none for the others.
    static std::optional<Box> BoxOf(const ReceiveOutcome& outcome, bool autoReceive);

signals:
    void viewChanged();
    // Minimise and restore the program, show, raise and focus the window.
    void bringToFront();
    // Move the window sideways at random so that request windows do not cover each other.
    void scatter();
    void messageBox(const QString& text, const QString& title);

private:
    void OnPresented();
    void OnState(const ReceiveOutcome& outcome);
    void OnProgress(const ReceiveProgress& progress);
    // The progress panel as the data phase starts.
    void ShowDataStart(const ReceiveOutcome& outcome);
    void ShowDecompressionStart(const ReceiveOutcome& outcome);

    ReceiveTransfer& m_transfer;
    ReceiveView m_view;
    ReceiveState m_lastState = ReceiveState::Pending;
};

} // namespace vantrel
