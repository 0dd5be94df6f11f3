#pragma once

#include "core/droppedconnection.h"
#include "receive/receiveoutcome.h"
#include "receive/requestanswerer.h"

#include <QObject>
#include <QString>

#include <cstdint>

#include <unordered_map>
#include <unordered_set>

class QTextStream;

namespace vantrel {

class ReceiveTransfer;
class TransferHub;

// Answers the hub's requests when nobody sits at this computer: one that an auto-receive rule
// matched runs by itself, any other is refused with RefusalComment(). A transfer that has ended
// (completed, refused, failed, kept for a later resume) is closed as its window's last button would
// close it, so its connection ends and the active count falls. One line per request and per outcome
// goes to `out`.
class HeadlessServer : public QObject, public RequestAnswerer
{
    Q_OBJECT
public:
    // The owner makes it the hub's answerer (TransferHub::SetAnswerer).
    HeadlessServer(TransferHub& hub, QTextStream& out, QObject* parent = nullptr);
    ~HeadlessServer() override; // the hub is left without an answerer if this was it

    void TakeRequest(ReceiveTransfer& transfer) override;

    // What a refused sender reads (within the 255 bytes a reply carries).
    static QString RefusalComment();

    // How many finished rows each list keeps: nobody clears them here, and a stream of strangers'
    // requests must not grow the lists (and the work on them) for as long as the copy runs.
    static constexpr int DefaultKeptFinishedRows = 100;
    void SetKeptFinishedRows(int rows) { m_keptFinishedRows = rows; }

private:
    // What was offered, as every line names it: `file "x", 3.91 Kb (4000 bytes)`.
    static QString OfferText(bool isFile, const QString& name, std::uint32_t totalSize);
    void PrintDropped(const DroppedConnection& dropped);
    void OnStateChanged(ReceiveTransfer* transfer, const ReceiveOutcome& outcome);
    void OnEnded(ReceiveTransfer* transfer, const ReceiveOutcome& outcome);
    void Refuse(ReceiveTransfer* transfer);
    // Runs `step` on the transfer from the event loop, unless it is gone by then: the
    // transfer's own call that reported the change is still on the stack.
    template <typename Step> void Later(ReceiveTransfer* transfer, Step step);

    // The printed lines: "<outcome>: <peer> (<nick>), <what> "<name>", <size>[: <detail>]".
    void Print(const QString& outcome, const ReceiveTransfer& transfer,
               const QString& detail = QString());

    TransferHub& m_hub;
    QTextStream& m_out;
    int m_keptFinishedRows = DefaultKeptFinishedRows;
    // The requests refused here: their closing is no news.
    std::unordered_set<const QObject*> m_refused;
    // Interrupted transfers, with their status text, until their data is kept and they close.
    std::unordered_map<const QObject*, QString> m_interrupted;
};

} // namespace vantrel
