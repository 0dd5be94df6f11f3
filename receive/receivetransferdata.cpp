// The data phase of a receive transfer: the worker's events, the output it writes, the
// ticks that show its progress, and how it ends.
#include "receive/receivetransfer.h"

#include "base/soundplayer.h"
#include "net/incomingconnection.h"
#include "net/tlssession.h"
#include "receive/partialrecords.h"
#include "receive/rawpartialnotes.h"
#include "receive/resumecache.h"
#include "receive/temparchive.h"
#include "stats/formatsize.h"
#include "stats/progresstexts.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vantrel {

namespace {

// Replaces `to` (the placeholder made for the name) in one step. Across file systems (a Temp
// folder on a disk of its own) the bytes are copied over it instead, and `from` goes only once
// the copy is whole: a copy that fails (that disk full) leaves it where it was.
bool MoveOver(const QString& from, const QString& to)
{
    namespace fs = std::filesystem;
    const fs::path source(QFile::encodeName(from).toStdString());
    const fs::path target(QFile::encodeName(to).toStdString());
    std::error_code error;
    fs::rename(source, target, error);
    if (!error)
        return true;
    if (error != std::errc::cross_device_link ||
        !fs::copy_file(source, target, fs::copy_options::overwrite_existing, error))
        return false;
    fs::remove(source, error);
    return true;
}

} // namespace

void ReceiveTransfer::Take(recv::UM_RECV_AUTO_ACCEPT)
{
    if (state() != State::Closed)
        AnswerAutoAccept();
}

void ReceiveTransfer::Take(recv::UM_RECV_AUTO_RESUME)
{
    if (state() != State::Closed)
        Resume();
}

void ReceiveTransfer::Take(recv::UM_RECV_AUTO_SAVE)
{
    if (state() != State::Closed)
        SaveForLaterResume();
}

// A closed transfer has retired its worker's run, so the checks of the run cover it too.
void ReceiveTransfer::Take(recv::DataHeaderArrived message)
{
    if (!m_workerRuns.IsStale(message) && state() == State::WaitingForData)
        OnDataHeader(message.header);
}

void ReceiveTransfer::Take(recv::UM_RECV_NO_DATA message)
{
    if (m_workerRuns.IsStale(message) || state() != State::WaitingForData)
        return;
    m_worker.Join();
    Fail(ReceiveReason::NoDataHeader);
}

void ReceiveTransfer::Take(recv::UM_RECV_BROKEN message)
{
    if (!m_workerRuns.IsStale(message) && state() == State::Receiving)
        OnBroken(message.outcome);
}

void ReceiveTransfer::Take(recv::DecompressionStarted message)
{
    if (!m_workerRuns.IsStale(message) && state() == State::Receiving)
        OnDecompressionStarted();
}

void ReceiveTransfer::Take(recv::UM_RECV_COMPLETED message)
{
    if (!m_workerRuns.IsStale(message) &&
        (state() == State::Receiving || state() == State::Decompressing))
        OnCompleted(message.outcome);
}

void ReceiveTransfer::OnDataHeader(const DataHeader& header)
{
    m_worker.Join(); // its run has ended; the next one streams
    // A directory only ever travels as an archive.
    const bool announcedRaw = m_isFile && m_request.rawFlag != RawFlagArchive;
    if (header.IsRaw() != announcedRaw) {
        // The stream is not what the request announced (and, on a resume, not what the
        // partial copy holds): nothing sound can be made of it.
        Fail(ReceiveReason::DataMismatch);
        return;
    }
    const std::uint32_t start = m_resumeChosen ? m_resumeOffset : 0;
    // The file itself is exactly the size the request announced (a larger stream would be
    // written past it and still be reported as the announced size), and a stream never ends
    // before the point a resume continues from.
    if ((header.IsRaw() && header.streamSize != m_request.totalSize) || start > header.streamSize) {
        Fail(ReceiveReason::DataMismatch);
        return;
    }
    m_receivedRaw = header.IsRaw();
    m_streamBytes = header.streamSize;

    ReceiveReason failure = ReceiveReason::None;
    if (!PrepareOutput(header, &failure)) {
        Fail(failure);
        return;
    }

    m_cipher = m_connection->session->CipherText();
    m_figures = ReceiveProgress{start, m_streamBytes, std::nullopt};
    SetState(State::Receiving);
    m_progress.Start(m_clock(), start); // the first speed counts only bytes of this run
    ShowStatus();
    SetIcon(TransferListModel::IconTransferring);
    if (m_timersEnabled)
        m_progTimer.start();

    ReceiveWorker::Plan plan;
    plan.session = m_connection->session.get();
    plan.output = &m_output;
    plan.counters = m_services.counters ? m_services.counters : &m_spareCounters;
    plan.unpacker = m_services.unpacker;
    plan.streamBytes = m_streamBytes;
    plan.startBytes = start;
    plan.raw = m_receivedRaw;
    plan.directory = !m_isFile;
    plan.totalSize = m_request.totalSize;
    plan.archivePath = m_tempArchivePath;
    plan.targetPath = m_targetPath;
    plan.targetReserved = !m_reservedPath.isEmpty();
    plan.clock = m_clock;
    m_worker.StartData(std::move(plan), m_workerRuns.Begin());
}

bool ReceiveTransfer::PrepareOutput(const DataHeader& header, ReceiveReason* failure)
{
    const std::uint32_t start = m_resumeChosen ? m_resumeOffset : 0;
    if (header.IsRaw()) {
        // A resume continues exactly where the reply said, whatever has happened to the
        // file since: bytes beyond that point are cut off, a file now shorter cannot go on.
        const bool opened =
            m_resumeChosen ? m_output.OpenAt(m_targetPath, start) : m_output.Create(m_targetPath);
        if (!opened) {
            *failure = ReceiveReason::CannotWriteTarget;
            m_outcome.problemPath = m_targetPath;
            return false;
        }
        m_reservedPath.clear(); // the destination now
        // Before any byte lands: the file is this offer's partial copy until it is whole.
        m_rawNotePath = RawPartialNotes(m_services.folder).Write(m_targetPath, m_request);
        return true;
    }

    m_tempArchivePath = CreateTempArchive(m_services.folder.tempFolder(), QStringLiteral("ZIV"));
    if (m_tempArchivePath.isEmpty()) {
        *failure = ReceiveReason::NoTemporaryArchive;
        return false;
    }
    // Before any byte lands there (and before a cached archive moves there): should this copy
    // die, its next start finds the archive by the note and keeps it for a resume.
    m_recordPath = PartialRecords(m_services.folder).Write(m_tempArchivePath, m_request);
    if (!m_resumeChosen) {
        if (!m_output.Create(m_tempArchivePath)) {
            *failure = ReceiveReason::CannotWriteTarget;
            m_outcome.problemPath = m_tempArchivePath;
            return false;
        }
        return true;
    }
    // Take the cached partial archive: found again by its id, since the resumes window may
    // have deleted it after the reply promised its bytes to the sender.
    ResumeCache* cache = m_services.resumes;
    const bool present = cache && m_matchedResumeId && cache->FindById(*m_matchedResumeId);
    if (!present || !MoveOver(cache->EntryFile(*m_matchedResumeId), m_tempArchivePath)) {
        *failure = ReceiveReason::PartialCopyGone;
        return false;
    }
    cache->Remove(*m_matchedResumeId);
    m_matchedResumeId.reset();
    if (!m_output.OpenAt(m_tempArchivePath, start)) {
        *failure = ReceiveReason::PartialCopyGone;
        return false;
    }
    return true;
}

void ReceiveTransfer::OnDecompressionStarted()
{
    m_figures = ReceiveProgress{0, m_request.totalSize, std::nullopt};
    SetState(State::Decompressing);
    m_progTimer.stop();
    SetIcon(TransferListModel::IconCompressing);
    ShowStatus();
    m_row.Set(TransferListModel::Progress, QStringLiteral("100%"));
    if (m_timersEnabled)
        m_unzipTimer.start();
}

void ReceiveTransfer::OnCompleted(Outcome outcome)
{
    m_worker.Join();
    m_progTimer.stop();
    m_unzipTimer.stop();
    if (outcome == Outcome::DestinationError) {
        // The archive arrived whole but could not be unpacked (a full disk, a folder that
        // cannot be written), and the component took back what it wrote. The archive is kept
        // like a broken stream's: a resume once there is room asks for nothing more and
        // unpacks it again.
        ShowBroken(true);
        return;
    }
    m_figures.done = m_figures.total;
    if (!m_tempArchivePath.isEmpty()) {
        QFile::remove(m_tempArchivePath);
        m_tempArchivePath.clear();
    }
    PartialRecords::Remove(m_recordPath);
    m_recordPath.clear();
    RawPartialNotes::Remove(m_rawNotePath);
    m_rawNotePath.clear();
    switch (outcome) {
    case Outcome::Completed:
    case Outcome::CompletedWithSkippedEntries:
        m_reservedPath.clear(); // delivered there
        break;
    case Outcome::ArchiveTooLarge:
        Fail(ReceiveReason::ArchiveTooLarge);
        return;
    default:
        Fail(ReceiveReason::ArchiveDamaged);
        return;
    }

    SetState(State::Completed, outcome == Outcome::CompletedWithSkippedEntries
                                   ? ReceiveReason::ReceivedWithSkippedEntries
                                   : ReceiveReason::Received);
    SetIcon(TransferListModel::IconReceiveCompleted);
    ShowStatus();
    SetRowIdleCells();
    Play(Sound::Complete);
}

void ReceiveTransfer::OnBroken(Outcome outcome)
{
    m_worker.Join();
    ShowBroken(outcome == Outcome::DiskWriteError);
}

void ReceiveTransfer::ShowBroken(bool diskError)
{
    m_progTimer.stop();
    SetIcon(TransferListModel::IconStopped);
    m_outcome.reason = diskError ? ReceiveReason::DiskWriteError : ReceiveReason::ConnectionReset;
    ShowStatus();
    SetRowIdleCells();
    // Announced before the sound, so that a window is in front when it plays.
    Interrupt();
    Play(Sound::Error);
    if (m_autoMatch)
        HandOver(this, recv::UM_RECV_AUTO_SAVE{});
}

void ReceiveTransfer::Interrupt()
{
    SetState(State::Interrupted);
}

void ReceiveTransfer::ProgressTick()
{
    if (state() != State::Receiving)
        return;
    const std::uint32_t received = receivedBytes();
    m_figures = ReceiveProgress{received, m_streamBytes,
                                m_progress.Measure(m_clock(), received, m_streamBytes)};
    if (m_figures.reading) {
        m_row.Set(TransferListModel::Progress,
                  ProgressTexts::Percent(TransferProgress::Percent(received, m_streamBytes)));
        m_row.Set(TransferListModel::Speed,
                  ProgressTexts::Speed(FormatSize(m_figures.reading->bytesPerSecond)));
    }
    emit progressed(m_figures);
}

void ReceiveTransfer::UnzipTick()
{
    if (state() != State::Decompressing)
        return;
    m_figures = ReceiveProgress{m_worker.UnzipProgress(), m_request.totalSize, std::nullopt};
    emit progressed(m_figures);
}

} // namespace vantrel
