/*
 * Produces, on a worker thread, the archive that a send will transfer. A single file is first
 * offered to StoredArchiveReader; only when that reader says it would be deflated is the file (or,
 * for a folder, the whole tree) compressed by the zip component into a freshly created private
 * archive file. Start creates that file before the thread runs. Run sets the streamed size, the
 * streamed flag and the no-space flag before it stores the outcome with release ordering, and only
 * then calls the finished callback. A streamed or failed run removes the archive file again.
 */
#include "send/compressworker.h"

#include "base/privatefiles.h"
#include "send/storedarchivereader.h"
#include "send/zipbridgeloader.h"
#include "zipbridge/zipbridge.h"

#include <QFile>

namespace vantrel {

namespace {

// Archive numbers are shared by every transfer of the process; files already in the folder
// (from another process or an earlier run) are skipped by the exclusive creation.
std::atomic<std::uint32_t> g_nextArchiveNumber{1};

// Each attempt takes a new number from the process-wide counter, so concurrent transfers never try
// the same name. An existing file makes the exclusive open fail with the file present, and the
// loop moves on. A failed open with no file there means the folder refuses, and retrying is
// pointless. After 10000 clashes an empty path is returned.
QString CreateArchiveFile(const QString& tempFolder)
{
    // What the user sends is the user's business until it leaves.
    privatefiles::MakeFolder(tempFolder);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        // Relaxed ordering is enough: only the uniqueness of each number matters, not its order
        // against other memory.
        const std::uint32_t n = g_nextArchiveNumber.fetch_add(1, std::memory_order_relaxed);
        const QString path = tempFolder + QStringLiteral("/VN%1.zip").arg(n);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, privatefiles::FileMode))
            return path;
        if (!file.exists())
            return {}; // the folder cannot be written at all
    }
    return {};
}

} // namespace

CompressWorker::CompressWorker(ZipBridgeLoader* zip, QString sourcePath, bool isDirectory,
                               std::function<void()> finished)
    : m_zip(zip), m_sourcePath(std::move(sourcePath)), m_isDirectory(isDirectory),
      m_finished(std::move(finished))
{
}

// The thread uses m_zip, the paths and the callback, so it is stopped and joined before any member
// is destroyed.
CompressWorker::~CompressWorker()
{
    CancelAndJoin();
}

// On a missing component or an archive file that cannot be created, the outcome is Failed and no
// thread starts, so m_finished is never called on these paths; the caller must act on the false
// return.
bool CompressWorker::Start(const QString& tempFolder)
{
    if (!m_zip) {
        m_outcome.store(Outcome::Failed, std::memory_order_release);
        return false;
    }
    m_archivePath = CreateArchiveFile(tempFolder);
    if (m_archivePath.isEmpty()) {
        m_outcome.store(Outcome::Failed, std::memory_order_release);
        return false;
    }
    m_worker.Start([this] { Run(); });
    return true;
}

void CompressWorker::Run()
{
    // The component takes char paths, so both are encoded in the local file-system encoding.
    const QByteArray archive = QFile::encodeName(m_archivePath);
    const QByteArray source = QFile::encodeName(m_sourcePath);
    int result = ZB_OK;
    // TryStream is tried only for files. When it returns true the case is settled without
    // compressing: either streamed (result OK, the archive file is not needed) or unreadable
    // (ZB_SOURCE_ERROR, also handled below).
    if (!m_isDirectory && TryStream(result)) {
        DeleteArchive(m_archivePath);
    } else if (m_isDirectory) {
        result = m_zip->ZipFolder(archive.constData(), source.constData(), &m_progress, &m_cancel);
    } else {
        result = m_zip->ZipSingleFile(archive.constData(), source.constData(), &m_progress,
                                      &m_unusedOut, &m_cancel);
    }
    if (result != ZB_OK) {
        // A partial archive is of no use to anyone, and on a full disk it holds the space.
        DeleteArchive(m_archivePath);
        // Set only on failure; a destination error is told apart from every other failure.
        m_noSpace.store(result == ZB_DESTINATION_ERROR, std::memory_order_relaxed);
    }
    // The release store publishes m_streamed, m_streamedSize and m_noSpace to a thread that loads
    // the outcome with acquire ordering.
    m_outcome.store(result == ZB_OK ? Outcome::Ready : Outcome::Failed, std::memory_order_release);
    if (m_finished)
        m_finished();
}

// False only when the file would be deflated, leaving Run to compress it; otherwise `result` holds
// the settled outcome.
bool CompressWorker::TryStream(int& result)
{
    StoredArchiveReader reader(m_zip);
    switch (reader.Open(m_sourcePath)) {
    case StoredArchiveReader::Opened::Deflated:
        return false;
    case StoredArchiveReader::Opened::Unreadable:
        result = ZB_SOURCE_ERROR;
        return true;
    case StoredArchiveReader::Opened::Streamed:
        break;
    }
    m_streamedSize = reader.size();
    m_streamed = true;
    result = ZB_OK;
    return true;
}

void CompressWorker::CancelAndJoin()
{
    if (m_worker.IsRunning()) {
        m_worker.RequestStop();
        m_worker.Join();
    }
}

void CompressWorker::Join()
{
    m_worker.Join();
}

std::uint32_t CompressWorker::progress() const
{
    // The component receives the field's address and updates it while the run goes on. atomic_ref
    // reads it as an atomic, and const_cast is needed because atomic_ref requires a non-const
    // object.
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(m_progress))
        .load(std::memory_order_relaxed);
}

// An empty path counts as nothing to delete. Each of up to 10 attempts succeeds when the removal
// works or the file is already gone; false only when it still exists after all of them.
bool DeleteArchive(const QString& path)
{
    if (path.isEmpty())
        return true;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (QFile::remove(path) || !QFile::exists(path))
            return true;
    }
    return false;
}

} // namespace vantrel
