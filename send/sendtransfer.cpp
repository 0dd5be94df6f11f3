/*
 * Drives one outgoing send on the UI thread, from the first showing of its window to its close.
 * FirstShow examines the source and, when it can be offered, starts a CompressWorker. Send builds
 * a ConnectWorker request from the examined facts and the user's inputs, tagged with a fresh run
 * of m_attempts. Workers report back through the Take hand-overs, and two timers drive the archive
 * wait and the progress figures. Every state change passes through SetState, which stamps the
 * outcome and announces it. Close retires the run, stops the workers, deletes the archive and
 * releases the row.
 */
#include "send/sendtransfer.h"

#include "net/trustlist.h"
#include "net/hostauthorities.h"
#include "net/trustsightings.h"

#include "base/nickname.h"

#include "base/ticks.h"
#include "net/tlssession.h"
#include "net/wirerecords.h"
#include "netutil/dyndnsbook.h"
#include "netutil/parsehosttext.h"
#include "send/compressworker.h"
#include "send/connectworker.h"
#include "send/dataworker.h"
#include "send/folderscan.h"
#include "send/recenthosts.h"
#include "send/sendtexts.h"
#include "send/zipbridgeloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel {

SendTransfer::SendTransfer(const TransferServices& services, const QString& sourcePath, RowRef row,
                           QObject* parent)
    : QObject(parent), m_services(services), m_row(row), m_sourcePath(sourcePath),
      m_clock(TickCount), m_compressTimer(this), m_progressTimer(this)
{
    m_ownNickName = OwnNickName(m_services.ownNickName);
    m_outcome.sourcePath = m_sourcePath;
    // The hosts are loaded once, here; ClearRecentHosts empties both the stored list and this
    // copy.
    if (m_services.recentHosts)
        m_recentHosts = m_services.recentHosts->LoadRecentHosts();
    m_compressTimer.setObjectName(QStringLiteral("CompressTimer"));
    m_progressTimer.setObjectName(QStringLiteral("ProgTimer"));
    m_compressTimer.setInterval(CompressInterval);
    m_progressTimer.setInterval(ProgressInterval);
    // Only intervals and slots are set here; nothing in the constructor starts either timer.
    connect(&m_compressTimer, &QTimer::timeout, this, &SendTransfer::CompressTick);
    connect(&m_progressTimer, &QTimer::timeout, this, &SendTransfer::ProgressTick);
}

SendTransfer::~SendTransfer()
{
    // The workers are stopped and joined before the archive is deleted, so no compressor is still
    // writing the file being removed.
    StopWorkers();
    DeleteArchive(m_archivePath);
}

void SendTransfer::FirstShow()
{
    // The guard makes later calls do nothing. m_facts.shown also gates SetCompression and Send, so
    // neither acts before this has run.
    if (m_facts.shown || state() == State::Closed)
        return;
    m_facts.shown = true;
    if (!QFileInfo::exists(m_sourcePath)) {
        // Announced before the close, so that the window can say so while it is there.
        SetState(State::Preparing, SendReason::PathMissing);
        Close();
        return;
    }
    // The row is filled either way. Compression starts at once, before any SEND, but only for a
    // source that can be offered.
    if (ExamineSource())
        StartCompression();
    Changed();
}

// Counts the source and fills the row; false (with the reason on the status line) when the
// source cannot be offered at all.
bool SendTransfer::ExamineSource()
{
    // cleanPath drops a trailing separator that would leave fileName empty: "/home/x/docs/"
    // becomes "/home/x/docs", whose name is "docs". The root "/" keeps an empty name and is
    // refused below as NoName.
    const QFileInfo info(QDir::cleanPath(m_sourcePath));
    m_facts.isDirectory = info.isDir();
    m_baseName = info.fileName().toUtf8();
    std::uint64_t size = 0;
    bool readable = true;
    if (m_facts.isDirectory) {
        m_facts.compressionLocked = true; // a directory always travels as an archive
        const QByteArray path = QFile::encodeName(info.filePath());
        // Without a zip service, size stays 0 and the folder counts keep their earlier values.
        if (m_services.zip)
            m_services.zip->FolderProperties(path.constData(), &size, &m_facts.dirCount,
                                             &m_facts.fileCount);
        // Found now, before the offer: the archive would fail on it after acceptance.
        const FolderScan scan = ScanFolder(info.filePath());
        m_outcome.leftOutCount = scan.leftOutCount;
        m_outcome.leftOut = scan.leftOut;
        m_outcome.unreadablePath = scan.unreadable;
        readable = scan.readable;
    } else {
        m_facts.dirCount = 0;
        m_facts.fileCount = 1;
        size = static_cast<std::uint64_t>(info.size());
        QFile file(info.filePath());
        // A path that is not a regular file counts as readable here, because it is refused below
        // as NotSendable. A regular file must open for reading, and the QFile closes when it
        // leaves scope.
        readable = !info.isFile() || file.open(QIODevice::ReadOnly);
    }
    // A source that is too large puts 0 into the 32-bit total, while sourceBytes and the size text
    // keep the real size.
    const bool tooLarge = size >= SizeFieldLimit;
    m_totalSize = tooLarge ? 0 : static_cast<std::uint32_t>(size);
    m_outcome.totalSize = m_totalSize;
    m_facts.sourceBytes = size;
    m_facts.examined = true;
    const QString sizeText = sendtexts::SourceSize(size);

    SetRow(TransferListModel::FileName, QString::fromUtf8(m_baseName));
    SetRow(TransferListModel::Dirs, QString::number(m_facts.dirCount));
    SetRow(TransferListModel::Files, QString::number(m_facts.fileCount));
    SetRow(TransferListModel::Size, sizeText);
    if (m_row.model)
        m_row.model->SetFileIcon(m_row.id, m_facts.isDirectory ? QStringLiteral("folder")
                                                               : QString::fromUtf8(m_baseName));

    // Sizes, counts and offsets are 32-bit on the wire, and the name field holds 255 bytes:
    // what does not fit is refused here rather than sent wrong.
    if (!m_facts.isDirectory && !info.isFile()) {
        RefuseSource(SendReason::NotSendable);
        return false;
    }
    if (tooLarge) {
        RefuseSource(SendReason::TooLarge);
        return false;
    }
    if (m_baseName.isEmpty()) {
        RefuseSource(SendReason::NoName);
        return false;
    }
    if (!FitsFileName(m_baseName)) {
        RefuseSource(SendReason::NameTooLong);
        return false;
    }
    if (!readable) {
        RefuseSource(SendReason::SourceUnreadable);
        return false;
    }
    return true;
}

void SendTransfer::RefuseSource(SendReason reason)
{
    // A refused source also locks compression, and Send refuses to go on.
    m_facts.sourceRefused = true;
    m_facts.compressionLocked = true;
    SendStatusFact status = Found(reason);
    if (reason == SendReason::SourceUnreadable)
        status.subject = m_outcome.unreadablePath; // what of a folder cannot be read
    SetStatus(status);
    Play(Sound::Error);
    // The state stays Preparing but now carries the reason, and stateChanged is emitted with it.
    SetState(State::Preparing, reason);
}

void SendTransfer::StartCompression()
{
    // A finished archive wakes the compression tick at once instead of at its next period.
    m_compress =
        std::make_unique<CompressWorker>(m_services.zip, m_sourcePath, m_facts.isDirectory,
                                         [this] { HandOver(this, send::ArchiveFinished{}); });
    m_compress->Start(m_services.folder.tempFolder()); // a failure shows once it matters
    // The path is taken right after Start, so Close, StopCompression and the destructor can delete
    // even a partial archive.
    m_archivePath = m_compress->archivePath();
}

void SendTransfer::StopCompression()
{
    if (m_compress)
        m_compress->CancelAndJoin();
    m_compress.reset();
    DeleteArchive(m_archivePath);
    // The path is cleared so a later DeleteArchive call receives an empty path.
    m_archivePath.clear();
}

void SendTransfer::SetCompression(bool on)
{
    // The toggle acts only on a shown, open file transfer whose choice is not yet locked. A folder
    // is always locked, and both Send and RefuseSource lock the choice.
    if (!m_facts.shown || state() == State::Closed || m_facts.isDirectory ||
        m_facts.compressionLocked || on == m_facts.compressionOn)
        return;
    m_facts.compressionOn = on;
    if (on)
        StartCompression();
    else
        StopCompression();
    Changed();
}

void SendTransfer::Send(const SendInputs& inputs)
{
    // Send does nothing unless the window was shown, the state is Preparing and the source was not
    // refused.
    if (!m_facts.shown || state() != State::Preparing || m_facts.sourceRefused)
        return;
    if (inputs.direct && inputs.hostText.isEmpty())
        return;
    if (!inputs.direct && inputs.tunnelText.isEmpty())
        return; // no tunnel chosen: like an empty host text

    // The inputs are kept so that TrustReceiver can repeat this send unchanged.
    m_lastInputs = inputs;
    m_facts.trustQuestion = false;
    m_facts.presentedCertificate.clear();
    m_facts.presentedAuthority.clear();
    m_facts.changedAuthority.clear();
    m_facts.rememberedFingerprint.clear();
    // The check is reset to Unreadable, so TrustReceiver cannot trust a stale authority until a
    // new answer sets it.
    m_facts.presentedAuthorityCheck = certificates::AuthorityCheck::Unreadable;
    m_facts.compressionLocked = true;
    // The worker of any earlier attempt is destroyed before the new one is made.
    m_connect.reset();
    SetRow(TransferListModel::Host, tr("N/A"));
    SetRow(TransferListModel::Status, QStringLiteral("-"));
    m_row.SetIcon(TransferListModel::IconWaiting);
    m_outcome.hostText.clear();
    m_outcome.peerNickName.clear();
    m_outcome.refusalComment.clear();
    SetState(State::Connecting, SendReason::None);
    // The raw flag is fixed from the compression choice at this moment, and the lock above keeps
    // that choice from changing afterwards.
    m_rawFlag = m_facts.compressionOn ? RawFlagArchive : RawFlagRaw;

    ConnectWorker::Request request;
    request.trustListFile = m_services.folder.file(QStringLiteral("clientcalist.pem"));
    request.folder = m_services.folder;
    request.nickName = m_ownNickName;
    request.fileName = m_baseName;
    request.comment = inputs.description.toUtf8();
    request.dirCount = m_facts.dirCount;
    request.fileCount = m_facts.fileCount;
    request.totalSize = m_totalSize;
    // Without a port callback, the request carries DefaultServerPort.
    request.senderPort = m_services.ownServerPort ? m_services.ownServerPort() : DefaultServerPort;
    request.rawFlag = m_rawFlag;
    request.handshakeBound = m_handshakeBound;
    if (inputs.direct) {
        request.hostText = inputs.hostText;
    } else {
        request.hostText = TunnelHostText(inputs.tunnelText);
        if (m_services.takeTunnel)
            request.tunnelSession = m_services.takeTunnel(request.hostText, inputs.tunnelId);
        // Without a tunnel session the attempt goes back to Preparing with TunnelClosed, and the
        // window is asked to refresh its tunnel choices.
        if (!request.tunnelSession) {
            SetStatus(Found(SendReason::TunnelClosed));
            Play(Sound::Error);
            emit refreshTunnelChoices();
            SetState(State::Preparing, SendReason::TunnelClosed);
            Changed();
            return;
        }
    }
    // Begin() starts a new run for this worker; hand-overs carrying an earlier run are dropped.
    m_connect =
        std::make_unique<ConnectWorker>(this, m_attempts.Begin(), std::move(request), m_counters,
                                        m_services.recentHosts, m_services.book);
    m_connect->Start();
    Changed();
}

void SendTransfer::Abort()
{
    // Active states are marked "Aborted" and then fall through. Refused and Broken only have their
    // speed and progress cleared and the stopped icon set. Completed and Closed leave the row as
    // it is.
    switch (state()) {
    case State::Preparing:
    case State::Connecting:
    case State::WaitingForArchive:
    case State::Streaming:
        SetRow(TransferListModel::Status, tr("Aborted"));
        [[fallthrough]];
    case State::Refused:
    case State::Broken:
        SetRow(TransferListModel::Speed, QStringLiteral("-"));
        SetRow(TransferListModel::Progress, QStringLiteral("-"));
        m_row.SetIcon(TransferListModel::IconStopped);
        break;
    case State::Completed:
    case State::Closed:
        break;
    }
    Close();
}

void SendTransfer::TrustReceiver()
{
    if (state() != State::Preparing || !m_facts.trustQuestion)
        return;
    // A changed authority answered for a host whose earlier authority is trusted. Accepting
    // records the new authority for that host and port, then resends.
    if (!m_facts.changedAuthority.isEmpty()) {
        // Already trusted: the user agrees that it answers for this host from now on.
        m_facts.trustQuestion = false;
        HostAuthorities(m_services.folder)
            .Accept(m_facts.changedHost, m_facts.changedPort, m_facts.changedAuthority);
        Send(m_lastInputs);
        return;
    }
    // Only a presented authority whose check came out Acceptable can be added to the trust list.
    if (m_facts.presentedAuthority.isEmpty() ||
        m_facts.presentedAuthorityCheck != certificates::AuthorityCheck::Acceptable)
        return;
    m_facts.trustQuestion = false;
    // A negative result from Append is taken as a failed write, and the send stops there with
    // TrustListUnwritable.
    if (TrustList(m_services.folder).Append({m_facts.presentedAuthority}) < 0) {
        SetStatus(Found(SendReason::TrustListUnwritable));
        Play(Sound::Error);
        SetState(State::Preparing, SendReason::TrustListUnwritable);
        Changed();
        return;
    }
    Send(m_lastInputs);
}

void SendTransfer::RecordSighting(const QByteArray& authority, const QString& nick,
                                  const QString& host)
{
    // The sighting is stamped in UTC.
    TrustSightings(m_services.folder).Record(authority, {nick, host, QDateTime::currentDateTimeUtc()});
}

void SendTransfer::DeclineTrust()
{
    if (state() != State::Preparing || !m_facts.trustQuestion)
        return;
    m_facts.trustQuestion = false;
    Changed();
}

void SendTransfer::SendAgain()
{
    // SendAgain acts only from Refused, Broken or Completed; every other state returns below
    // without change.
    if (state() == State::Refused || state() == State::Broken) {
        SetRow(TransferListModel::Speed, QStringLiteral("-"));
        SetRow(TransferListModel::Progress, QStringLiteral("-"));
        emit refreshTunnelChoices();
        // An archive that could not be made is made afresh; a complete one is kept.
        if (m_facts.compressionOn && m_compress &&
            m_compress->outcome() == CompressWorker::Outcome::Failed) {
            StopCompression();
            StartCompression();
        }
    } else if (state() == State::Completed) {
        // A receipt still awaited no longer matters to the finished row.
        if (m_data)
            m_data->RequestStop();
        m_data.reset();
        // The finished row stays as a record; the window gets a fresh one at the top.
        TransferListModel* model = m_row.model;
        if (model) {
            const RowRef old = m_row;
            // A fresh row is inserted at the top with the old file name, counts, size and icon.
            // The old row is detached and stays as a record.
            m_row.id = model->InsertTop(this, tr("N/A"));
            for (const auto column : {TransferListModel::FileName, TransferListModel::Dirs,
                                      TransferListModel::Files, TransferListModel::Size})
                model->SetCell(m_row.id, column, model->Cell(old.id, column));
            model->SetFileIcon(m_row.id, model->FileIcon(old.id));
            model->Detach(old.id);
        }
    } else {
        return;
    }
    // The figures are reset before the state change, and progressed then announces the empty
    // figures.
    m_figures = SendProgress();
    // A fresh attempt: nothing has ended until it does.
    SetState(State::Preparing, SendReason::None);
    emit progressed(m_figures);
}

void SendTransfer::Close()
{
    if (state() == State::Closed)
        return;
    // Retiring the run first means that hand-overs arriving during the shutdown are dropped.
    m_attempts.Retire();
    // What ended before the close stays its outcome; anything else was given up.
    SetState(State::Closed, IsSettled(m_outcome) ? m_outcome.reason : SendReason::Cancelled);
    m_compressTimer.stop();
    m_progressTimer.stop();
    StopWorkers();
    DeleteArchive(m_archivePath);
    m_archivePath.clear();
    // The row keeps its last texts as a record; after "Send Again" it is not the row the
    // hub linked at the start, so the transfer lets go of it itself.
    if (m_row.model)
        m_row.model->Detach(m_row.id);
    // The hub is told only after the workers are stopped and the row is released.
    if (m_services.hub)
        HandOver(m_services.hub, hub::UM_SEND_CLOSED{this});
    Changed();
    emit closed();
}

// Nothing here waits for the peer: blocked socket calls are cut short by the stops, the
// compressor returns promptly once cancelled.
void SendTransfer::StopWorkers()
{
    // Stops are requested on every worker before any of them is destroyed, so they wind down
    // together rather than one after another.
    if (m_connect)
        m_connect->RequestStop();
    if (m_data)
        m_data->RequestStop();
    if (m_compress)
        m_compress->CancelAndJoin();
    m_connect.reset(); // joins
    m_data.reset();    // joins
    m_compress.reset();
    // The session, held between acceptance and the data phase, is dropped last.
    m_session.reset();
}

void SendTransfer::SetBandLimit(std::uint32_t kbPerSecond)
{
    m_counters.pacer.SetLimit(kbPerSecond);
}

std::uint32_t SendTransfer::bandLimit() const
{
    return m_counters.pacer.limit();
}

std::uint32_t SendTransfer::sentBytes() const
{
    // This reads the data worker's counter without ordering, which is enough for a figure that is
    // only displayed.
    return m_counters.sentBytes.load(std::memory_order_relaxed);
}

void SendTransfer::SetClock(std::function<std::uint32_t()> clock)
{
    m_clock = std::move(clock);
}

void SendTransfer::ClearRecentHosts()
{
    if (m_services.recentHosts)
        m_services.recentHosts->ClearRecentHosts();
    m_recentHosts.clear();
}

void SendTransfer::AnswerDynDns(bool yes, const QString& host, const QString& address)
{
    if (yes && m_services.book)
        m_services.book->AddEntry(host, address);
}

SendFacts SendTransfer::facts() const
{
    SendFacts facts = m_facts;
    // connectRunning is computed on each call, because m_facts does not store it.
    facts.connectRunning = m_connect != nullptr;
    return facts;
}

void SendTransfer::SetStatus(const SendStatusFact& status)
{
    m_facts.status = status;
}

SendStatusFact SendTransfer::Found(SendReason reason) const
{
    // The subject stays empty unless the caller sets it; RefuseSource sets it for an unreadable
    // folder entry.
    SendStatusFact status;
    status.what = reason;
    status.folder = m_facts.isDirectory;
    status.kind = StatusKind::Failure;
    return status;
}

void SendTransfer::Play(Sound sound)
{
    if (m_services.sounds)
        m_services.sounds->Play(sound);
}

void SendTransfer::SetRow(TransferListModel::Column column, const QString& text)
{
    m_row.Set(column, text);
}

void SendTransfer::Changed()
{
    emit factsChanged();
}

void SendTransfer::SetState(State next, SendReason reason)
{
    m_outcome.state = next;
    m_outcome.reason = reason;
    // Each state change records the stream length and the current sent count in the outcome.
    m_outcome.streamBytes = m_streamBytes;
    m_outcome.sentBytes = sentBytes();
    emit stateChanged(m_outcome);
    // ended follows stateChanged, and only when the outcome has settled.
    if (IsSettled(m_outcome))
        emit ended(m_outcome);
}

} // namespace vantrel
