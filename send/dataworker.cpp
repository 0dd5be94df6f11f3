/*
 * Sends one transfer's data phase on its own thread. Run opens the source (the plain file, or the
 * stored archive produced by the component, which must still have the announced size), checks the
 * resume offset and writes the data header. SendStream then copies the bytes from the resume
 * offset to the announced end, paced by the shared band pacer. Every failure goes through Fail,
 * which posts a failure notice, closes the session and, after a short pause, hands over
 * UM_SEND_BROKEN. On success the completion is posted, then the worker waits for the receiver to
 * end the session and hands over a receipt. Each post is preceded by a stop check.
 */
#include "send/dataworker.h"

#include "net/wirerecords.h"
#include "send/sendcounters.h"
#include "send/storedarchivereader.h"
#include "stats/ratecounters.h"

#include <QFile>

#include <algorithm>
#include <chrono>

namespace vantrel {

// Without counters from the transfer it uses its own, so AddUpload always has a target.
DataWorker::DataWorker(SendWorkerInbox* transfer, std::uint64_t run,
                       std::unique_ptr<TlsSession> session, Stream stream, SendCounters& shared,
                       RateCounters* counters)
    : m_transfer(transfer), m_run(run), m_session(std::move(session)), m_stream(std::move(stream)),
      m_shared(shared), m_counters(counters)
{
    if (!m_counters) {
        m_ownCounters = std::make_unique<RateCounters>();
        m_counters = m_ownCounters.get();
    }
}

// The worker's stop callback interrupts m_session, so the thread is stopped and joined here, while
// the session still exists.
DataWorker::~DataWorker()
{
    RequestStop();
    Join();
}

void DataWorker::Start()
{
    m_worker.Start([this] { Run(); });
}

void DataWorker::RequestStop()
{
    m_worker.RequestStop();
}

void DataWorker::Join()
{
    m_worker.Join();
}

void DataWorker::Status(DataStatus status)
{
    if (m_worker.StopRequested())
        return;
    SendNotice notice;
    notice.status = status;
    PostNotice(std::move(notice));
}

void DataWorker::PostNotice(SendNotice notice)
{
    notice.run = m_run;
    HandOver(m_transfer, std::move(notice));
}

// After a stop it does nothing at all, not even the close. Otherwise the close lets the receiver
// see the end before the broken message.
void DataWorker::Fail(DataStatus status)
{
    if (m_worker.StopRequested())
        return;
    SendNotice notice;
    notice.status = status;
    notice.statusKind = StatusKind::Failure;
    notice.sound = Sound::Error;
    PostNotice(std::move(notice));
    m_session->Close();
    // Give the window a moment to come back from the minimized state before the panel.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!m_worker.StopRequested())
        HandOver(m_transfer, send::UM_SEND_BROKEN{m_run});
}

bool DataWorker::OpenStoredArchive(StoredArchiveReader& reader)
{
    switch (reader.Open(m_stream.sourcePath)) {
    case StoredArchiveReader::Opened::Unreadable:
        Fail(DataStatus::SourceUnopenable);
        return false;
    case StoredArchiveReader::Opened::Deflated:
        // The file changed so much since its archive was measured that it would now be
        // deflated: the announced archive cannot be made.
        Fail(DataStatus::SourceChanged);
        return false;
    case StoredArchiveReader::Opened::Streamed:
        break;
    }
    // The size must equal streamBytes exactly, since that is the length the receiver is told to
    // expect; any difference counts as a changed source.
    if (reader.size() != m_stream.streamBytes) {
        Fail(DataStatus::SourceChanged);
        return false;
    }
    return true;
}

void DataWorker::Run()
{
    // Both objects exist, but only one is used. The reader is constructed even with a null loader
    // and is opened only when one is set.
    QFile file(m_stream.sourcePath);
    StoredArchiveReader archive(m_stream.storedArchive);
    if (m_stream.storedArchive) {
        if (!OpenStoredArchive(archive))
            return;
    } else if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        Fail(DataStatus::SourceUnopenable);
        return;
    }
    // An offset equal to the length passes: with streamBytes 1000 and resumeOffset 1000,
    // SendStream writes nothing and only flushes; 1001 fails here.
    if (m_stream.resumeOffset > m_stream.streamBytes) {
        // The other side holds more than there is to send: its copy cannot be this data.
        Fail(DataStatus::ResumeBeyondEnd);
        return;
    }
    // The plain file is positioned once here. The archive reader gets the offset with each read
    // instead.
    if (!m_stream.storedArchive && m_stream.resumeOffset > 0 && !file.seek(m_stream.resumeOffset)) {
        Fail(DataStatus::SourceUnreadable);
        return;
    }
    Source source;
    if (m_stream.storedArchive) {
        source = [&archive](std::uint64_t offset, char* buffer, std::int64_t length,
                            DataStatus& failure) -> std::int64_t {
            // The cast is lossless: length never exceeds ChunkSize.
            const std::int64_t got =
                archive.Read(offset, buffer, static_cast<std::uint32_t>(length));
            // The component fails a file it cannot read and one that changed its size alike.
            if (got < 0)
                failure = DataStatus::SourceChanged;
            return got;
        };
    } else {
        // The offset is ignored: reads go on sequentially from the position set by the seek.
        source = [&file](std::uint64_t, char* buffer, std::int64_t length,
                         DataStatus& failure) -> std::int64_t {
            const qint64 got = file.read(buffer, length);
            if (got < 0)
                failure = DataStatus::SourceUnreadable;
            return got;
        };
    }

    Status(DataStatus::SendingHeader);
    DataHeader header;
    header.rawFlag = m_stream.rawFlag;
    // The header gives the whole stream size, not what remains after the resume offset.
    header.streamSize = m_stream.streamBytes;
    if (!WriteDataHeader(*m_session, header)) {
        Fail(DataStatus::ConnectionReset);
        return;
    }
    Status(DataStatus::SendingData);

    // A stop makes SendStream return ConnectionReset, but it is not reported.
    const DataStatus outcome = SendStream(source);
    if (m_worker.StopRequested())
        return;
    if (outcome != DataStatus::Completed) {
        Fail(outcome);
        return;
    }

    SendNotice done;
    done.status = DataStatus::Completed;
    done.statusKind = StatusKind::Done;
    done.sound = Sound::Complete;
    if (m_worker.StopRequested())
        return;
    PostNotice(std::move(done));
    file.close();
    HandOver(m_transfer, send::UM_SEND_COMPLETED{m_run});

    // The last bytes may still sit in socket buffers: only the receiver's own shutdown says
    // that they reached its disk.
    const TlsSession::PeerEnd end =
        m_session->AwaitPeerEnd(m_stream.receiptBound, [this] { return m_worker.StopRequested(); });
    if (end == TlsSession::PeerEnd::Stopped || m_worker.StopRequested())
        return;
    m_session->Close();
    const send::Receipt receipt = end == TlsSession::PeerEnd::Closed   ? send::Receipt::Confirmed
                                  : end == TlsSession::PeerEnd::Silent ? send::Receipt::Unconfirmed
                                                                       : send::Receipt::Lost;
    if (!m_worker.StopRequested())
        HandOver(m_transfer, send::UM_SEND_RECEIPT{m_run, receipt});
}

DataStatus DataWorker::SendStream(const Source& source)
{
    TlsSession& session = *m_session;
    // With buffered writes the session gathers the pieces, so an explicit Flush is needed at
    // pauses and at the end.
    session.SetBufferedWrites(true);
    const auto buffer = std::make_unique<char[]>(ChunkSize);
    // Counts the absolute stream position, so the bytes the receiver already holds are included.
    std::uint32_t sent = m_stream.resumeOffset;
    const std::uint32_t total = m_stream.streamBytes;
    BandPacer& pacer = m_shared.pacer;
    pacer.Start(m_stream.clock);

    while (sent < total) {
        if (m_worker.StopRequested())
            return DataStatus::ConnectionReset;
        // Example: 1,000,000 bytes from offset 0 are read as 524288 and then 475712. Each read is
        // written as pieces of at most 65536 bytes, unless the pacer allows less.
        const auto wanted = static_cast<qint64>(std::min<std::uint32_t>(ChunkSize, total - sent));
        // Preset so that a source returning a negative count without setting a status still
        // reports one.
        DataStatus failure = DataStatus::SourceUnreadable;
        const qint64 got = source(sent, buffer.get(), wanted, failure);
        if (got < 0)
            return failure;
        // A zero read before `total` means the source ended early.
        if (got == 0)
            return DataStatus::SourceShrank; // it ended before the announced length

        for (qint64 offset = 0; offset < got;) {
            // The allowance may be smaller than the piece, ending the window exactly at the limit;
            // the rest of the piece follows after the wait.
            const std::uint32_t block = pacer.Allowance(
                static_cast<std::uint32_t>(std::min<qint64>(WriteBytes, got - offset)));
            if (block == 0) {
                // A limit lowered below what this window has moved already.
                if (!session.Flush())
                    return DataStatus::ConnectionReset;
                // The wait ends at the next window or on a stop. Continue then retries the same
                // offset.
                pacer.Wait([this] { return m_worker.StopRequested(); });
                if (m_worker.StopRequested())
                    return DataStatus::ConnectionReset;
                continue;
            }
            const int length = static_cast<int>(block);
            // A short write counts as a lost connection.
            if (session.Write(buffer.get() + offset, length) != length)
                return DataStatus::ConnectionReset;
            offset += length;
            sent += block;
            // Stored for readers on other threads.
            m_shared.sentBytes.store(sent, std::memory_order_relaxed);
            m_counters->AddUpload(block);
            if (pacer.Count(block)) {
                // What was written so far leaves now, not after the pause; a peer that has
                // gone shows here, not only once the write buffer has filled.
                if (!session.Flush())
                    return DataStatus::ConnectionReset;
                pacer.Wait([this] { return m_worker.StopRequested(); });
            }
        }
    }
    // Pushes out what the buffered writes still hold; a failed flush counts as a lost connection.
    return session.Flush() ? DataStatus::Completed : DataStatus::ConnectionReset;
}

} // namespace vantrel
