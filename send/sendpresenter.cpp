/*
 * Turns a SendTransfer's outcome, facts and progress into a SendView, and composes it again
 * whenever the transfer signals a change. Compose works only from those three inputs. Refresh runs
 * it again, keeps the previous panel once the transfer is Closed, and emits bringToFront only when
 * the panel changes to Refused, Error or Completed. OnStateChanged also asks for a message box
 * when a Preparing transfer reports a missing path, and then refreshes.
 */
#include "send/sendpresenter.h"

#include "net/certificates.h"
#include "send/sendstatustexts.h"
#include "send/sendtexts.h"
#include "send/sendtransfer.h"
#include "stats/formatsize.h"
#include "stats/progresstexts.h"

namespace vantrel {

namespace {

using Panel = SendView::Panel;

// Picks the panel from the state. Connecting and Closed fall back to the request panel. In
// Preparing, an open trust question swaps the request panel for the trust panel.
Panel PanelOf(const SendOutcome& outcome, const SendFacts& facts)
{
    switch (outcome.state) {
    case SendState::Preparing:
        return facts.trustQuestion ? Panel::Trust : Panel::Request;
    case SendState::Refused:
        // Shown once the connect step has told the refusal and given the window its moment.
        return facts.connectRunning ? Panel::Request : Panel::Refused;
    case SendState::WaitingForArchive:
        // An accepted send keeps the request panel until the connect step ends, so the progress
        // panel appears only after that.
        return facts.connectRunning ? Panel::Request : Panel::Progress;
    case SendState::Streaming:
        return Panel::Progress;
    case SendState::Completed:
        return Panel::Completed;
    case SendState::Broken:
        return Panel::Error;
    case SendState::Connecting:
    case SendState::Closed:
        break;
    }
    return Panel::Request;
}

// Abort stays enabled while anything can still run. After a refusal it is enabled only while the
// connect step is still telling it. It is never enabled once the send is Completed, Broken or
// Closed.
bool AbortEnabled(const SendOutcome& outcome, const SendFacts& facts)
{
    switch (outcome.state) {
    case SendState::Preparing:
    case SendState::Connecting:
    case SendState::WaitingForArchive:
    case SendState::Streaming:
        return true;
    case SendState::Refused:
        return facts.connectRunning;
    case SendState::Completed:
    case SendState::Broken:
    case SendState::Closed:
        break;
    }
    return false;
}

// The panels that bring their window to the user as they come into view.
bool BringsToFront(Panel panel)
{
    return panel == Panel::Refused || panel == Panel::Error || panel == Panel::Completed;
}

} // namespace

// The first view is composed in the initializer list, so view() is valid before any signal
// arrives. Only stateChanged can lead to a message box; the other signals just refresh.
SendPresenter::SendPresenter(SendTransfer& transfer, QObject* parent)
    : QObject(parent), m_transfer(transfer),
      m_view(Compose(transfer.outcome(), transfer.facts(), transfer.progress()))
{
    connect(&m_transfer, &SendTransfer::stateChanged, this, &SendPresenter::OnStateChanged);
    connect(&m_transfer, &SendTransfer::ended, this, &SendPresenter::Refresh);
    connect(&m_transfer, &SendTransfer::factsChanged, this, &SendPresenter::Refresh);
    connect(&m_transfer, &SendTransfer::progressed, this, &SendPresenter::Refresh);
}

SendView SendPresenter::Compose(const SendOutcome& outcome, const SendFacts& facts,
                                const SendProgress& progress)
{
    SendView view;
    // The caption names the receiver only after one has accepted.
    if (!facts.acceptedBy.isEmpty())
        view.caption = tr("Sending File to %1").arg(facts.acceptedBy);

    if (facts.shown)
        view.path = outcome.sourcePath;
    // The path shows from the first show, but the counts, the size and the left-out list show only
    // once the source existed and was counted. A missing path therefore shows its text with no
    // figures.
    if (facts.examined) {
        view.pathLabel = facts.isDirectory ? tr("Directory to Send") : tr("File to Send");
        view.dirCount = QString::number(facts.dirCount);
        view.fileCount = QString::number(facts.fileCount);
        view.totalSize = sendtexts::SourceSize(facts.sourceBytes);
        view.leftOut = sendtexts::LeftOut(outcome.leftOutCount, outcome.leftOut);
    }

    view.compressionOn = facts.compressionOn;
    view.compressionToggleEnabled = !facts.compressionLocked;
    view.compressionCaption =
        facts.compressionOn ? tr("Auto-Compression Enabled") : tr("Auto-Compression Disabled");

    view.progressMax = progress.maximum;
    view.progressPosition = progress.position;
    // Data-phase texts are filled only after that phase has started. Before it, the bar carries
    // compression progress and no operation text.
    if (progress.dataPhase) {
        view.operation = tr("Sending data ...");
        view.dataText = sendtexts::Streamed(progress.sent, progress.streamBytes);
        view.cipher = progress.cipher;
        view.progressSending = true;
        // Efficiency is absent when the file travels as it is, and the view then reports Disabled.
        if (progress.efficiency) {
            view.compressionInfo = ProgressTexts::Efficiency(*progress.efficiency);
            view.compressionHint = tr("Compression Efficiency: 0% worst <-> 100% best");
        } else {
            view.compressionInfo = tr("Disabled");
        }
    }
    // Speed and time left stay empty until the first whole-second reading.
    if (progress.reading) {
        view.speed = ProgressTexts::Speed(FormatSizeFixed(progress.reading->bytesPerSecond));
        view.timeLeft = ProgressTexts::TimeLeft(progress.reading->secondsLeft);
    }

    if (outcome.reason == SendReason::Refused) {
        view.refusalLabel = sendtexts::RefusalLabel(outcome.peerNickName);
        view.refusalComment = outcome.refusalComment;
    }

    // Whom trusting would mean: the authority, or the certificate when it came alone.
    if (!facts.changedAuthority.isEmpty()) {
        // A changed authority is always offered and takes precedence over a presented certificate.
        // Its explanation cites the fingerprint remembered for the host.
        view.trustOffered = true;
        view.trustName = certificates::SubjectText(facts.changedAuthority);
        view.trustFingerprint = certificates::ReadableFingerprint(facts.changedAuthority);
        view.trustText = sendtexts::AuthorityChangedExplanation(
            certificates::ReadableFingerprintOf(facts.rememberedFingerprint));
    } else if (!facts.presentedCertificate.isEmpty()) {
        const QByteArray& shown = facts.presentedAuthority.isEmpty() ? facts.presentedCertificate
                                                                     : facts.presentedAuthority;
        // Trust is offered only for an accompanying authority that was judged Acceptable. A lone
        // certificate is shown but never offered.
        view.trustOffered =
            !facts.presentedAuthority.isEmpty() &&
            facts.presentedAuthorityCheck == certificates::AuthorityCheck::Acceptable;
        view.trustName = certificates::SubjectText(shown);
        view.trustFingerprint = certificates::ReadableFingerprint(shown);
        // An Acceptable authority gives TrustExplanation(true), and no authority gives
        // TrustExplanation(false). An authority that is present but not Acceptable gives
        // UnfitAuthority with the result of its check.
        view.trustText = facts.presentedAuthority.isEmpty() || view.trustOffered
                             ? sendtexts::TrustExplanation(view.trustOffered)
                             : sendtexts::UnfitAuthority(facts.presentedAuthorityCheck);
    }

    view.panel = PanelOf(outcome, facts);
    // Also beside the trust question: SEND tries again without trusting (say, after the
    // authority was imported another way).
    view.sendEnabled = outcome.state == SendState::Preparing && !facts.sourceRefused;
    view.abortEnabled = AbortEnabled(outcome, facts);
    view.statusText = SendStatusTexts::Of(facts.status);
    view.statusKind = facts.status.kind;
    return view;
}

// A missing path is said before the transfer goes on to close.
void SendPresenter::OnStateChanged(const SendOutcome& outcome)
{
    if (outcome.state == SendState::Preparing && outcome.reason == SendReason::PathMissing)
        emit messageBox(tr("Unable to Find that Path"), tr("Init Error!"));
    // Every state change refreshes afterwards, so the message box is emitted before the view
    // update.
    Refresh();
}

void SendPresenter::Refresh()
{
    SendView next = Compose(m_transfer.outcome(), m_transfer.facts(), m_transfer.progress());
    if (m_transfer.state() == SendState::Closed)
        next.panel = m_view.panel; // the window hides with what it showed
    // Comparing against the previous panel means a panel that stays Error or Completed across
    // repeated refreshes brings the window forward only once.
    const bool arrived = next.panel != m_view.panel && BringsToFront(next.panel);
    m_view = std::move(next);
    emit viewChanged();
    // Brought to the user last, once the view is in place.
    if (arrived)
        emit bringToFront();
}

} // namespace vantrel
