/*
 * Turns one receive transfer's state and progress into a view model for its window, plus requests
 * to raise the window or show a message box. The constructor fills the fields that never change
 * from the request and connects the transfer's presented, stateChanged and progressed signals.
 * OnState sets panel, focus, buttons and status for each state and records that state in
 * m_lastState; OnProgress reads m_lastState to decide whether an update applies and which figures
 * it moves. Every change to the view is announced by viewChanged, which the window is expected to
 * redraw from.
 */
#include "receive/receivepresenter.h"

#include "receive/receivestatustexts.h"
#include "receive/receivetransfer.h"
#include "receive/safename.h"
#include "stats/formatsize.h"
#include "stats/progresstexts.h"
#include "stats/transferprogress.h"

#include <QFileInfo>

namespace vantrel {

namespace {

// Every reason other than None and the two received ones counts as failure, Cancelled and
// InterruptedByExit included.
StatusKind KindOf(ReceiveReason reason)
{
    switch (reason) {
    case ReceiveReason::None:
        return StatusKind::Work;
    case ReceiveReason::Received:
    case ReceiveReason::ReceivedWithSkippedEntries:
        return StatusKind::Done;
    default:
        return StatusKind::Failure;
    }
}

QString DataText(QString (*format)(std::uint32_t), std::uint32_t done, std::uint32_t total)
{
    return format(done) + QStringLiteral(" / ") + format(total);
}

} // namespace

ReceivePresenter::ReceivePresenter(ReceiveTransfer& transfer, QObject* parent)
    : QObject(parent), m_transfer(transfer)
{
    const RequestHeader& request = transfer.request();
    m_view.caption = Caption(transfer);
    m_view.host = transfer.peerName();
    m_view.nickName = transfer.nickName();
    m_view.nameLabel = transfer.isFile() ? tr("File") : tr("Directory");
    m_view.dirCount = QString::number(request.dirCount);
    m_view.fileCount = QString::number(request.fileCount);
    m_view.totalSize = FormatSize(request.totalSize);
    m_view.description = safename::PrintableText(request.comment);
    m_view.openButtonText = transfer.isFile() ? tr("Open File") : tr("Open Directory");

    connect(&transfer, &ReceiveTransfer::presented, this, &ReceivePresenter::OnPresented);
    connect(&transfer, &ReceiveTransfer::stateChanged, this, &ReceivePresenter::OnState);
    connect(&transfer, &ReceiveTransfer::progressed, this, &ReceivePresenter::OnProgress);
    // Applying the present outcome at once lets a presenter made after the transfer has moved on
    // start from the right panel instead of waiting for the next change.
    OnState(transfer.outcome());
}

QString ReceivePresenter::Caption(const ReceiveTransfer& transfer)
{
    return (transfer.isAutoReceive() ? tr("New File Auto-Receive from %1 (%2)")
                                     : tr("New File Receive Request from %1 (%2)"))
        .arg(transfer.peerName(), transfer.nickName());
}

std::optional<ReceivePresenter::Box> ReceivePresenter::BoxOf(const ReceiveOutcome& outcome,
                                                             bool autoReceive)
{
    // keepFailed outranks the reason: an auto-receive gets no box for it, while an attended
    // receive gets this box whatever its reason.
    if (outcome.keepFailed)
        return autoReceive ? std::nullopt
                           : std::optional<Box>(
                                 {tr("Error"),
                                  tr("What arrived could not be kept for a later resume.")});
    switch (outcome.reason) {
    case ReceiveReason::ReplyFailed:
    case ReceiveReason::NoDataHeader:
    case ReceiveReason::DataMismatch:
        // These three are all failures of the connection, so they share one box.
        return Box{tr("Socket Error"), tr("Connection Error")};
    case ReceiveReason::CannotWriteTarget:
    case ReceiveReason::NoTemporaryArchive:
    case ReceiveReason::PartialCopyGone:
        // The box says what the status line says.
        return Box{tr("Error"), ReceiveStatusTexts::Of(outcome)};
    case ReceiveReason::ArchiveTooLarge:
        return Box{tr("Decompression Error"),
                   tr("The received archive expands beyond the size the sender announced; "
                      "nothing of it was kept.")};
    case ReceiveReason::ArchiveDamaged:
        return Box{tr("Decompression Error"),
                   tr("The received archive is damaged and could not be decompressed.")};
    // Received, cancelled, broken and disk-write endings get no box here.
    default:
        return std::nullopt;
    }
}

void ReceivePresenter::OnPresented()
{
    emit bringToFront();
    m_view.focus = ReceiveView::Focus::Accept;
    // Once the window has come up: a request that is closed by then moves nowhere.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_transfer.state() != ReceiveState::Closed)
                emit scatter();
        },
        Qt::QueuedConnection);
    emit viewChanged();
}

void ReceivePresenter::OnState(const ReceiveOutcome& outcome)
{
    using Panel = ReceiveView::Panel;
    using Focus = ReceiveView::Focus;
    const ReceiveState state = outcome.state;
    // The target path can change after the save choice, so the name is refreshed on every state.
    m_view.name = outcome.targetPath;
    m_view.statusText = ReceiveStatusTexts::Of(outcome);
    m_view.statusKind = KindOf(outcome.reason);
    // Accept is open only while the request is unanswered; abort stays open until the data is
    // complete and decompression starts.
    m_view.acceptEnabled = state == ReceiveState::Pending;
    m_view.abortEnabled = state == ReceiveState::Pending || state == ReceiveState::ResumeQuestion ||
                          state == ReceiveState::WaitingForData ||
                          state == ReceiveState::Receiving;
    m_view.bannerBlinking = state == ReceiveState::Completed;
    // besideNote is only ever set here, never cleared, so once shown it stays through later
    // states.
    if (!outcome.keptExistingPath.isEmpty())
        m_view.besideNote = tr("A different %1 is already there and stays as it is; this one is "
                               "saved as %2.")
                                .arg(QFileInfo(outcome.keptExistingPath).fileName(),
                                     QFileInfo(outcome.targetPath).fileName());

    bool toFront = false;
    std::optional<Box> box;
    switch (state) {
    case ReceiveState::Pending:
        break;
    case ReceiveState::ResumeQuestion:
        m_view.panel = Panel::ResumeQuestion;
        m_view.focus = Focus::Resume;
        m_view.resumeNote =
            outcome.partialRecorded
                ? tr("The file there is the part of this offer received earlier.")
                : tr("The file there was not received as a part of this offer: resuming would "
                     "continue a different file.");
        break;
    case ReceiveState::WaitingForData:
        m_view.panel = Panel::Progress;
        break;
    case ReceiveState::Receiving:
        m_view.panel = Panel::Progress;
        ShowDataStart(outcome);
        break;
    case ReceiveState::Decompressing:
        ShowDecompressionStart(outcome);
        break;
    case ReceiveState::Completed:
        // The bar is filled outright, whatever the last progress report left it at.
        m_view.progressPosition = m_view.progressMaximum;
        m_view.panel = Panel::Completion;
        m_view.focus = Focus::Done;
        toFront = true;
        break;
    case ReceiveState::Interrupted: {
        const bool stoppedHere = outcome.reason == ReceiveReason::Cancelled ||
                                 outcome.reason == ReceiveReason::InterruptedByExit;
        m_view.panel = Panel::Interruption;
        // The aborted pictures show only when the stop came from this side, by the user or by the
        // program ending.
        m_view.abortedPictures = stoppedHere;
        switch (outcome.reason) {
        case ReceiveReason::Cancelled:
            m_view.interruptionText = tr("You have aborted this download");
            break;
        case ReceiveReason::InterruptedByExit:
            m_view.interruptionText = tr("The program ended during this download");
            break;
        case ReceiveReason::DiskWriteError:
            m_view.interruptionText = tr("Unable to write the received data to disk!");
            break;
        default:
            m_view.interruptionText = tr("A connection error has occurred!");
            break;
        }
        // Focus lands on saving for a later resume whatever broke the transfer.
        m_view.focus = Focus::SaveForLaterResume;
        // A stop here leaves the window where the user is; a break calls them back to it.
        toFront = !stoppedHere;
        break;
    }
    case ReceiveState::Failed:
        // Failed sets no panel of its own; the box for its reason is chosen once the transfer
        // reaches Closed.
        toFront = true;
        break;
    case ReceiveState::Closed:
        // Boxes are chosen only on Closed, so each ending yields at most one box.
        box = BoxOf(outcome, m_transfer.isAutoReceive());
        break;
    }
    // OnProgress reads this to tell which phase a progress report belongs to.
    m_lastState = state;
    emit viewChanged();
    if (toFront)
        emit bringToFront();
    if (box)
        emit messageBox(box->text, box->title);
}

void ReceivePresenter::OnProgress(const ReceiveProgress& progress)
{
    // While receiving, the byte counts move, and speed and time left only when the report carries
    // a rate reading; during decompression only the bar moves.
    if (m_lastState == ReceiveState::Receiving) {
        m_view.dataTransferred = DataText(FormatSize, progress.done, progress.total);
        if (progress.reading) {
            m_view.speed = ProgressTexts::Speed(FormatSize(progress.reading->bytesPerSecond));
            m_view.timeLeft = ProgressTexts::TimeLeft(progress.reading->secondsLeft);
        }
    } else if (m_lastState != ReceiveState::Decompressing) {
        // Reports in any other state, such as WaitingForData or after completion, leave the view
        // untouched and emit nothing.
        return;
    }
    m_view.progressMaximum = progress.total;
    m_view.progressPosition = progress.done;
    emit viewChanged();
}

void ReceivePresenter::ShowDataStart(const ReceiveOutcome& outcome)
{
    // Taken from the transfer rather than a report, since no progressed signal may have arrived
    // yet when the data starts.
    const ReceiveProgress& progress = m_transfer.progress();
    m_view.dataTransferred = DataText(FormatSizeFixed, progress.done, progress.total);
    m_view.operation = tr("Receiving data...");
    m_view.cipher = m_transfer.cipher();
    // A raw transfer streams the file itself with no archive, so there is no compression figure to
    // show.
    if (m_transfer.receivedRaw()) {
        m_view.compression = tr("Disabled");
        m_view.compressionHint = tr("Auto-Compression is Disabled");
    } else {
        // Efficiency compares the offer's announced total size with the stream size the data
        // header announced.
        m_view.compression = ProgressTexts::Efficiency(TransferProgress::EfficiencyPercent(
            m_transfer.request().totalSize, outcome.streamBytes));
        m_view.compressionHint = tr("Compression Efficiency: 0% worst <-> 100% best");
    }
    m_view.progressMaximum = progress.total;
    m_view.progressPosition = progress.done;
}

void ReceivePresenter::ShowDecompressionStart(const ReceiveOutcome& outcome)
{
    m_view.operation = tr("Decompressing data...");
    // The transfer figures stay at the stream position reached against the announced stream size.
    m_view.dataTransferred =
        DataText(FormatSizeFixed, outcome.receivedBytes, outcome.streamBytes);
    m_view.speed = ProgressTexts::NotAvailable();
    m_view.timeLeft = ProgressTexts::NotAvailable();
    // The bar restarts at 0 against the offer's total size, which later decompression reports
    // fill.
    m_view.progressMaximum = m_transfer.request().totalSize;
    m_view.progressPosition = 0;
    m_view.progressStyle = ReceiveView::ProgressStyle::Decompressing;
}

} // namespace vantrel
