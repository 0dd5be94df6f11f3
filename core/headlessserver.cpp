/*
 * Runs the receiving side without a display. The hub hands each incoming request to TakeRequest,
 * which prints it and then either lets an auto-receive rule carry it or queues a refusal. Signals
 * from each transfer then drive OnStateChanged and OnEnded: these print the acceptance and the
 * outcome, and through Later they close completed transfers or keep interrupted ones for a resume,
 * from the event loop. Two containers keyed by transfer address, m_refused and m_interrupted, hold
 * what to stay quiet about or report at close. The hub's transferClosing signal removes those
 * entries and trims both lists.
 */
#include "core/headlessserver.h"

#include "base/onelinetext.h"
#include "base/peertext.h"
#include "core/transferhub.h"
#include "receive/receivestatustexts.h"
#include "receive/receivetransfer.h"
#include "stats/formatsize.h"

#include <QPointer>
#include <QTextStream>

namespace vantrel {

using State = ReceiveTransfer::State;

HeadlessServer::HeadlessServer(TransferHub& hub, QTextStream& out, QObject* parent)
    : QObject(parent), m_hub(hub), m_out(out)
{
    // Connections the incoming policy turns away never become transfers, so they get only this one
    // line.
    connect(&hub, &TransferHub::connectionDropped, this,
            [this](const DroppedConnection& dropped) { PrintDropped(dropped); });
    // The entries are keyed by address, so they must go before the object does; otherwise a later
    // transfer at the same address would find a stale refusal or interrupted text. Each close also
    // trims both lists to m_keptFinishedRows finished rows.
    connect(&hub, &TransferHub::transferClosing, this, [this](QObject* transfer) {
        m_refused.erase(transfer);
        m_interrupted.erase(transfer);
        m_hub.downloads().KeepInactive(m_keptFinishedRows);
        m_hub.uploads().KeepInactive(m_keptFinishedRows);
    });
}

HeadlessServer::~HeadlessServer()
{
    // The answerer is cleared only if it still points here, so an answerer set after this one
    // stays in place.
    if (m_hub.answerer() == this)
        m_hub.SetAnswerer(nullptr);
}

QString HeadlessServer::RefusalComment()
{
    return tr("Nobody can answer requests on this computer now: it runs without a display and "
              "accepts only its auto-receive rules.");
}

void HeadlessServer::TakeRequest(ReceiveTransfer& transfer)
{
    // The lambdas capture this raw pointer. The connections use this server as their context and
    // the transfer as sender, so they end when either object is destroyed.
    ReceiveTransfer* const taken = &transfer;
    connect(taken, &ReceiveTransfer::stateChanged, this,
            [this, taken](const ReceiveOutcome& outcome) { OnStateChanged(taken, outcome); });
    connect(taken, &ReceiveTransfer::ended, this,
            [this, taken](const ReceiveOutcome& outcome) { OnEnded(taken, outcome); });
    Print(tr("Request"), transfer,
          transfer.isAutoReceive() ? tr("an auto-receive rule matches")
                                   : tr("no auto-receive rule matches"));
    // A matched request answers itself once presented (accept, resume, keep for later); any
    // other is refused from the event loop, after the transfer has presented itself.
    if (!transfer.isAutoReceive())
        Later(taken, [this](ReceiveTransfer* t) { Refuse(t); });
}

void HeadlessServer::Refuse(ReceiveTransfer* transfer)
{
    m_refused.insert(transfer);
    Print(tr("Refused"), *transfer, RefusalComment());
    transfer->Abort(RefusalComment().toUtf8());
}

template <typename Step> void HeadlessServer::Later(ReceiveTransfer* transfer, Step step)
{
    QMetaObject::invokeMethod(
        this,
        [guarded = QPointer<ReceiveTransfer>(transfer), step] {
            // A transfer destroyed meanwhile nulls the QPointer, and a closed one takes no further
            // step. A queued refusal, close or save therefore reaches only a live, open transfer.
            if (guarded && guarded->state() != State::Closed)
                step(guarded.data());
        },
        Qt::QueuedConnection);
}

void HeadlessServer::OnStateChanged(ReceiveTransfer* transfer, const ReceiveOutcome& outcome)
{
    // Closing is reported only for interrupted transfers, once the partial data has been kept or
    // not; outcome.keptForResume tells which.
    if (outcome.state == State::Closed) {
        const auto interrupted = m_interrupted.find(transfer);
        if (interrupted == m_interrupted.end())
            return;
        Print(tr("Failed"), *transfer,
              (outcome.keptForResume ? tr("%1; what arrived is kept for a later resume")
                                     : tr("%1; what arrived could not be kept"))
                  .arg(interrupted->second));
        m_interrupted.erase(interrupted);
        return;
    }
    // Only the move to WaitingForData means the request was accepted and a target chosen; every
    // other state prints nothing here.
    if (outcome.state != State::WaitingForData)
        return;
    // A resume at offset zero writes from the start, so it reads as a plain save.
    QString detail = (outcome.resumeAsked && outcome.resumeOffset > 0 ? tr("resuming into %1")
                                                                      : tr("saving as %1"))
                         .arg(outcome.targetPath);
    if (!outcome.keptExistingPath.isEmpty())
        detail += tr(" (%1 is already there and stays as it is)").arg(outcome.keptExistingPath);
    Print(tr("Accepted"), *transfer, detail);
}

void HeadlessServer::OnEnded(ReceiveTransfer* transfer, const ReceiveOutcome& outcome)
{
    // A refused transfer ends through the abort in Refuse, which already printed its Refused line.
    if (m_refused.count(transfer) != 0)
        return;
    switch (outcome.state) {
    case State::Completed:
        Print(tr("Completed"), *transfer, tr("saved as %1").arg(outcome.targetPath));
        // "Done".
        Later(transfer, [](ReceiveTransfer* t) { t->Close(); });
        break;
    case State::Interrupted:
        // Told once the data is kept (or could not be), when the transfer closes. An
        // auto-receive keeps its data and closes by itself; anything else is kept the same way
        // rather than lost.
        m_interrupted.emplace(transfer, ReceiveStatusTexts::Of(outcome));
        if (!transfer->isAutoReceive())
            Later(transfer, [](ReceiveTransfer* t) { t->SaveForLaterResume(); });
        break;
    default:
        // Failed (which closes by itself), or closed before it ended.
        Print(tr("Failed"), *transfer, ReceiveStatusTexts::Of(outcome));
        break;
    }
}

QString HeadlessServer::OfferText(bool isFile, const QString& name, std::uint32_t totalSize)
{
    const QString what = isFile ? tr("file \"%1\"") : tr("directory \"%1\"");
    // The rounded size from FormatSize is followed by the exact byte count.
    return tr("%1, %2 (%3 bytes)")
        .arg(what.arg(name), FormatSize(totalSize), QString::number(totalSize));
}

void HeadlessServer::Print(const QString& outcome, const ReceiveTransfer& transfer,
                           const QString& detail)
{
    // The nickname goes through PeerText, while the proposed name goes in as it is. OneLineText
    // then escapes the whole line.
    QString line = tr("%1: %2 (%3), %4")
                       .arg(outcome, transfer.peerName(), PeerText(transfer.request().nickName),
                            OfferText(transfer.isFile(), transfer.proposedName(),
                                      transfer.request().totalSize));
    if (!detail.isEmpty())
        line += QStringLiteral(": ") + detail;
    // The peer chose its nickname and names, and the detail may carry a path made of them:
    // none of them may start a line of its own or speak to the terminal, and whatever they
    // hold shows, escaped.
    m_out << OneLineText(line) << Qt::endl;
}

void HeadlessServer::PrintDropped(const DroppedConnection& dropped)
{
    // A dropped connection may carry no request, as with a tunnel registration. A request with
    // zero folders is shown as a file.
    const QString what =
        dropped.request ? OfferText(dropped.request->dirCount == 0,
                                    PeerText(dropped.request->fileName), dropped.request->totalSize)
                        : tr("tunnel registration");
    QString why;
    // The switch has no default, so a mode it does not list leaves why empty.
    switch (dropped.policy) {
    case PolicyMode::DenyAll:
        why = tr("the incoming policy denies every computer");
        break;
    case PolicyMode::AcceptOnly:
        why = tr("the incoming policy accepts only the computers on its list");
        break;
    case PolicyMode::AcceptExcept:
        why = tr("the incoming policy denies the computers on its list");
        break;
    case PolicyMode::AcceptAll:
        why = tr("the incoming policy did not admit this computer");
        break;
    }
    m_out << OneLineText(
                 tr("Dropped: %1 [%2] (%3), %4: %5")
                     .arg(dropped.peerName, dropped.address, PeerText(dropped.nickName), what, why))
          << Qt::endl;
}

} // namespace vantrel
