#include "receive/receivetransfer.h"

#include "base/nickname.h"
#include "base/soundplayer.h"
#include "base/ticks.h"
#include "net/incomingconnection.h"
#include "net/tlssession.h"
#include "receive/besidename.h"
#include "receive/partialrecords.h"
#include "receive/rawpartialnotes.h"
#include "receive/receivestatustexts.h"
#include "receive/resumecache.h"
#include "receive/safename.h"
#include "stats/formatsize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel {

namespace {

// The size of a file that can be a partial copy, or nothing.
std::optional<std::uint32_t> FileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || static_cast<std::uint64_t>(info.size()) >= SizeFieldLimit)
        return std::nullopt;
    return static_cast<std::uint32_t>(info.size());
}

} // namespace

ReceiveTransfer::ReceiveTransfer(const TransferServices& services,
                                 std::unique_ptr<IncomingConnection> connection,
                                 const RequestHeader& request, RowRef row,
                                 std::optional<AutoReceiveMatch> autoMatch, QObject* parent)
    : QObject(parent), m_services(services), m_connection(std::move(connection)),
      m_request(request), m_row(row), m_autoMatch(std::move(autoMatch)), m_worker(this),
      m_clock(TickCount)
{
    if (!m_connection)
        m_connection = std::make_unique<IncomingConnection>();
    m_isFile = m_request.dirCount == 0;
    m_safeName = safename::SafeBaseName(m_request.fileName, !m_isFile);
    m_targetPath = m_safeName;
    m_outcome.targetPath = m_targetPath;
    if (m_autoMatch)
        SetBandLimit(m_autoMatch->bandLimit);

    m_progTimer.setParent(this);
    m_unzipTimer.setParent(this);
    m_progTimer.setObjectName(QStringLiteral("ProgTimer"));
    m_unzipTimer.setObjectName(QStringLiteral("DeZipTimer"));
    m_progTimer.setInterval(2000);
    m_unzipTimer.setInterval(200);
    connect(&m_progTimer, &QTimer::timeout, this, &ReceiveTransfer::ProgressTick);
    connect(&m_unzipTimer, &QTimer::timeout, this, &ReceiveTransfer::UnzipTick);
}

ReceiveTransfer::~ReceiveTransfer()
{
    Release();
}

QString ReceiveTransfer::peerName() const
{
    return m_connection->peerName;
}

QString ReceiveTransfer::nickName() const
{
    return safename::PrintableText(m_request.nickName);
}

std::uint32_t ReceiveTransfer::receivedBytes() const
{
    return m_worker.shared().receivedBytes.load();
}

void ReceiveTransfer::SetClock(std::function<std::uint32_t()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<std::uint32_t()>(TickCount);
}

void ReceiveTransfer::SetTimersEnabled(bool enabled)
{
    m_timersEnabled = enabled;
    if (!enabled) {
        m_progTimer.stop();
        m_unzipTimer.stop();
    }
}

void ReceiveTransfer::SetBandLimit(std::uint32_t kbPerSecond)
{
    m_worker.shared().pacer.SetLimit(kbPerSecond);
}

std::uint32_t ReceiveTransfer::bandLimit() const
{
    return m_worker.shared().pacer.limit();
}

void ReceiveTransfer::Present()
{
    if (m_presented || state() != State::Pending)
        return;
    m_presented = true;
    emit presented();
    Play(Sound::NewRequest);

    m_row.Set(TransferListModel::Host, peerName());
    m_row.Set(TransferListModel::NickName, nickName());
    m_row.Set(TransferListModel::FileName, m_safeName);
    m_row.Set(TransferListModel::Dirs, QString::number(m_request.dirCount));
    m_row.Set(TransferListModel::Files, QString::number(m_request.fileCount));
    m_row.Set(TransferListModel::Size, FormatSize(m_request.totalSize));
    ShowStatus();
    SetRowIdleCells();
    if (m_row.model)
        m_row.model->SetFileIcon(m_row.id, m_isFile ? m_safeName : QStringLiteral("folder"));

    if (m_autoMatch)
        HandOver(this, recv::UM_RECV_AUTO_ACCEPT{});
}

bool ReceiveTransfer::FindPartialCopy()
{
    m_matchedResumeId.reset();
    m_outcome.partialRecorded = false;
    if (m_isFile && m_request.rawFlag != RawFlagArchive) {
        // The destination itself is the partial copy of a raw file; one as large as the
        // offer is an old file to overwrite, not a part of this one.
        const std::optional<std::uint32_t> size = FileSize(m_targetPath);
        if (!size || *size >= m_request.totalSize)
            return false;
        m_outcome.partialRecorded =
            RawPartialNotes(m_services.folder).Holds(m_targetPath, m_request);
        return true;
    }
    if (!m_services.resumes)
        return false;
    const std::optional<ResumeEntry> entry = m_services.resumes->FindResume(m_request);
    if (entry)
        m_matchedResumeId = entry->id;
    // A cached resume is recorded by its offer, by construction.
    m_outcome.partialRecorded = entry.has_value();
    return entry.has_value();
}

void ReceiveTransfer::AskResume()
{
    m_outcome.resumeAsked = true;
    SetState(State::ResumeQuestion);
}

void ReceiveTransfer::Accept(const QString& chosenPath)
{
    if (state() != State::Pending || chosenPath.isEmpty())
        return;
    m_resumeChosen = false;
    m_resumeOffset = 0;
    m_targetPath = chosenPath;
    if (FindPartialCopy()) {
        AskResume();
        return;
    }
    ReplyAndStart(ReplyHeader::Accept(OwnNickName(m_services.ownNickName)));
}

void ReceiveTransfer::AnswerAutoAccept()
{
    if (state() != State::Pending || !m_autoMatch)
        return;
    m_resumeChosen = false;
    m_resumeOffset = 0;
    // The peer's name is reduced to one safe component, so the file stays in the folder.
    m_targetPath =
        QDir::cleanPath(m_autoMatch->ruleFolder + QLatin1Char('/')) + QLatin1Char('/') + m_safeName;
    if (m_targetPath.startsWith(QStringLiteral("//")))
        m_targetPath.remove(0, 1); // a rule folder of "/"
    const bool raw = m_isFile && m_request.rawFlag != RawFlagArchive;
    if (FindPartialCopy() && (!raw || m_outcome.partialRecorded)) {
        // An archive's partial copy is in the cache; what it unpacks into is new all the same.
        if (!raw && !SaveBesideExisting())
            return;
        AskResume();
        HandOver(this, recv::UM_RECV_AUTO_RESUME{});
        return;
    }
    if (!SaveBesideExisting())
        return;
    ReplyAndStart(ReplyHeader::Accept(OwnNickName(m_services.ownNickName)));
}

bool ReceiveTransfer::SaveBesideExisting()
{
    // Nobody is there to say whether a file or folder already at the destination may go or be
    // merged into, and only a partial copy recorded for this offer may be continued: anything
    // else stays as it is, and the offer takes a new name beside it.
    const QFileInfo existing(m_targetPath);
    if (!existing.exists() && !existing.isSymLink())
        return true;
    const QString beside =
        m_isFile ? ReserveBesideName(m_targetPath) : ReserveBesideFolder(m_targetPath);
    if (beside.isEmpty()) {
        m_outcome.problemPath = m_targetPath;
        Fail(ReceiveReason::CannotWriteTarget);
        return false;
    }
    m_outcome.keptExistingPath = m_targetPath;
    m_reservedPath = beside;
    m_targetPath = beside;
    m_row.Set(TransferListModel::FileName, QFileInfo(beside).fileName());
    return true;
}

void ReceiveTransfer::Resume()
{
    if (state() != State::ResumeQuestion)
        return;
    const QByteArray nick = OwnNickName(m_services.ownNickName);
    // Measured again now: the partial copy may have changed, or the resumes window may have
    // deleted the cached entry, since the question was asked.
    std::optional<std::uint32_t> held;
    if (m_matchedResumeId) {
        if (m_services.resumes && m_services.resumes->FindById(*m_matchedResumeId))
            held = FileSize(m_services.resumes->EntryFile(*m_matchedResumeId));
    } else {
        held = FileSize(m_targetPath);
        if (held && *held >= m_request.totalSize)
            held.reset();
    }
    if (!held) {
        // Nothing left to continue: a fresh transfer.
        m_resumeChosen = false;
        m_resumeOffset = 0;
        m_matchedResumeId.reset();
        ReplyAndStart(ReplyHeader::Accept(nick));
        return;
    }
    m_resumeChosen = true;
    m_resumeOffset = *held;
    ReplyAndStart(ReplyHeader::Resume(nick, m_resumeOffset));
}

void ReceiveTransfer::Overwrite()
{
    if (state() != State::ResumeQuestion)
        return;
    m_resumeChosen = false;
    m_resumeOffset = 0;
    if (m_matchedResumeId && m_services.resumes)
        m_services.resumes->Discard(*m_matchedResumeId);
    m_matchedResumeId.reset();
    ReplyAndStart(ReplyHeader::Accept(OwnNickName(m_services.ownNickName)));
}

void ReceiveTransfer::ReplyAndStart(const ReplyHeader& reply)
{
    emit answered();
    TlsSession* session = m_connection->session.get();
    if (!session || !WriteReply(*session, reply)) {
        Fail(ReceiveReason::ReplyFailed);
        return;
    }
    SetState(State::WaitingForData);
    ShowStatus();
    m_worker.StartHeaderWait(session, m_workerRuns.Begin());
}

void ReceiveTransfer::Abort(const QByteArray& reason)
{
    const bool beforeData = state() == State::Pending || state() == State::ResumeQuestion ||
                            state() == State::WaitingForData;
    if (!beforeData && state() != State::Receiving)
        return; // nothing to abort: "Abort" is disabled
    const bool sessionFit = StopWorker();
    m_outcome.reason = ReceiveReason::Cancelled; // announced by the close or interruption
    ShowStatus();
    SetRowIdleCells();
    SetIcon(TransferListModel::IconStopped);
    emit answered();
    m_progTimer.stop();
    if (beforeData) {
        // Before the data phase: the request is refused and the window closes.
        TlsSession* session = m_connection->session.get();
        if (sessionFit && session)
            WriteReply(*session, ReplyHeader::Refuse(OwnNickName(m_services.ownNickName),
                                                     CutUtf8(reason, MaxCommentBytes)));
        Close();
        return;
    }
    // During the data phase: what arrived is kept for a resume or deletion.
    if (m_connection->session) {
        m_connection->session->Close();
        m_connection->session.reset();
    }
    Interrupt();
}

void ReceiveTransfer::SaveForLaterResume()
{
    if (state() != State::Interrupted)
        return;
    if (m_receivedRaw) {
        // A raw file's partial copy stays where it is, with its note: a later Accept to the
        // same path finds it.
        m_output.Close();
        m_outcome.keptForResume = QFileInfo(m_targetPath).isFile();
    } else if (!m_tempArchivePath.isEmpty() && m_services.resumes) {
        ResumeCache& cache = *m_services.resumes;
        m_output.Close();
        if (cache.Keep(m_request, m_tempArchivePath)) {
            m_tempArchivePath.clear();
            // The list holds the archive before its note goes, so a crash between the two
            // leaves one of them to find it.
            cache.Save();
            PartialRecords::Remove(m_recordPath);
            m_recordPath.clear();
            m_outcome.keptForResume = true;
        }
        if (m_services.hub)
            HandOver(m_services.hub, hub::UM_RESUMES_CHANGED{});
    }
    m_outcome.keepFailed = !m_outcome.keptForResume;
    Close();
}

void ReceiveTransfer::DeleteData()
{
    if (state() != State::Interrupted)
        return;
    if (m_receivedRaw) {
        QFile::remove(m_targetPath);
        RawPartialNotes::Remove(m_rawNotePath);
        m_rawNotePath.clear();
    }
    Close(); // which deletes a temporary archive
}

void ReceiveTransfer::Close()
{
    if (state() == State::Closed)
        return;
    Release();
    SetState(State::Closed,
             m_outcome.reason == ReceiveReason::None ? ReceiveReason::Cancelled : m_outcome.reason);
    if (m_services.hub)
        HandOver(m_services.hub, hub::UM_RECEIVE_CLOSED{this});
    emit closed();
}

bool ReceiveTransfer::StopWorker()
{
    // What the worker handed over before it saw the stop must not act on the new state.
    m_workerRuns.Retire();
    if (!m_worker.IsRunning())
        return true;
    return m_worker.Stop(m_connection->session.get());
}

void ReceiveTransfer::Release()
{
    StopWorker();
    m_output.Close();
    m_progTimer.stop();
    m_unzipTimer.stop();
    if (m_connection->session) {
        m_connection->session->Close();
        m_connection->session.reset();
    }
    if (!m_tempArchivePath.isEmpty()) {
        QFile::remove(m_tempArchivePath); // already moved or deleted is no error
        m_tempArchivePath.clear();
    }
    PartialRecords::Remove(m_recordPath);
    m_recordPath.clear();
    if (!m_reservedPath.isEmpty()) {
        // The name taken beside an existing file or folder, not delivered to: the empty file or
        // folder goes (a folder only while empty).
        if (m_isFile)
            QFile::remove(m_reservedPath);
        else
            QDir().rmdir(m_reservedPath);
        m_reservedPath.clear();
    }
}

void ReceiveTransfer::KeepForExit()
{
    if (state() == State::Receiving || state() == State::Decompressing) {
        // As an interruption: what arrived stays (a received archive whole, to be unpacked by
        // the resume that finds it complete).
        StopWorker();
        m_progTimer.stop();
        m_unzipTimer.stop();
        if (m_connection->session) {
            m_connection->session->Close();
            m_connection->session.reset();
        }
        m_output.Close();
        SetIcon(TransferListModel::IconStopped);
        m_outcome.reason = ReceiveReason::InterruptedByExit;
        ShowStatus();
        SetRowIdleCells();
        Interrupt();
    }
    if (state() == State::Interrupted) {
        SaveForLaterResume();
        return;
    }
    // What had not ended by then ends with the program.
    if (m_outcome.reason == ReceiveReason::None)
        m_outcome.reason = ReceiveReason::InterruptedByExit;
    Close();
}

void ReceiveTransfer::Fail(ReceiveReason reason)
{
    m_progTimer.stop();
    m_unzipTimer.stop();
    SetIcon(TransferListModel::IconStopped);
    m_outcome.reason = reason;
    ShowStatus();
    SetRowIdleCells();
    // Announced before the sound, so that a window is in front when it plays.
    SetState(State::Failed);
    Play(Sound::Error);
    Close();
}

void ReceiveTransfer::SetState(State next, ReceiveReason reason)
{
    const bool endedBefore = m_outcome.state == State::Completed ||
                             m_outcome.state == State::Interrupted ||
                             m_outcome.state == State::Failed;
    m_outcome.state = next;
    m_outcome.reason = reason;
    m_outcome.targetPath = m_targetPath;
    m_outcome.resumeOffset = m_resumeChosen ? m_resumeOffset : 0;
    m_outcome.streamBytes = m_streamBytes;
    m_outcome.receivedBytes = receivedBytes();
    emit stateChanged(m_outcome);
    const bool ends = next == State::Completed || next == State::Interrupted ||
                      next == State::Failed || next == State::Closed;
    if (ends && !endedBefore)
        emit ended(m_outcome);
}

void ReceiveTransfer::ShowStatus()
{
    m_row.Set(TransferListModel::Status, ReceiveStatusTexts::Of(m_outcome));
}

void ReceiveTransfer::SetRowIdleCells()
{
    m_row.Set(TransferListModel::Speed, QStringLiteral("-"));
    m_row.Set(TransferListModel::Progress, QStringLiteral("-"));
}

void ReceiveTransfer::SetIcon(TransferListModel::IconSlot slot)
{
    m_row.SetIcon(slot);
}

void ReceiveTransfer::Play(Sound sound)
{
    if (m_services.sounds)
        m_services.sounds->Play(sound);
}

} // namespace vantrel
