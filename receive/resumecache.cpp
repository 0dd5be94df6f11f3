/*
 * Keeps the list of partial transfers saved for a later resume. The list file holds an 8-byte
 * header with the entry count and the last number given out, followed by one fixed 272-byte record
 * per entry; each entry's data lives in CachedResumes/<id>.resume. Load rebuilds the entries from
 * the list and drops any entry whose data file is missing, and Keep moves an archive in under a
 * new number. Add, Remove, Discard and DiscardAll change only the in-memory list and emit changed,
 * so the caller must call Save to persist them.
 */
#include "receive/resumecache.h"

#include "base/atomicfile.h"
#include "base/privatefiles.h"
#include "net/wirerecords.h"
#include "receive/fixedrecord.h"
#include "stats/formatsize.h"
#include "zipformat/littleendian.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace vantrel {

namespace {

const QString ListFileName = QStringLiteral("cachedreslist.vnt");

// The list file: a header, then one record per entry.
constexpr int HeaderSize = 8;
constexpr int HeaderCount = 0;
constexpr int HeaderLastResumeId = 4;

// A record is a 4-byte id, a 256-byte name at offset 4, and three 4-byte words at offsets 260, 264
// and 268: 4 + 256 + 12 = 272 bytes.
constexpr int RecordSize = 272;
constexpr int RecordId = 0;
constexpr int RecordFileName = 4;
constexpr int RecordDirCount = 260;
constexpr int RecordFileCount = 264;
constexpr int RecordTotalSize = 268;
constexpr int FileNameWidth = 256;

} // namespace

QString ResumeEntry::ActualSizeText() const
{
    return actualSize ? FormatSizeFixed(*actualSize) : QString();
}

QString ResumeEntry::ProgressText() const
{
    if (!actualSize)
        return QString();
    // An empty offer has no meaningful share; very large ratios of a damaged entry are capped
    // instead of overflowing the integer.
    double percent = totalSize == 0 ? 0.0 : double(*actualSize) / double(totalSize) * 100.0;
    percent = std::min(percent, double(std::numeric_limits<int>::max()));
    return QCoreApplication::translate("ResumeEntry", "%1%").arg(static_cast<int>(percent));
}

ResumeCache::ResumeCache(ProgramFolder folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder))
{
}

QString ResumeCache::EntryFile(std::uint32_t id) const
{
    return m_folder.file(QStringLiteral("CachedResumes/%1.resume").arg(id));
}

void ResumeCache::Load()
{
    using namespace fixedrecord;
    using namespace littleendian;
    m_entries.clear();
    m_lastResumeId = 0;

    QFile file(m_folder.file(ListFileName));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (bytes.size() >= HeaderSize) {
            const std::uint32_t count = GetU32(At(bytes, HeaderCount));
            m_lastResumeId = GetU32(At(bytes, HeaderLastResumeId));
            // A short or damaged file keeps its complete records only.
            const qsizetype available = (bytes.size() - HeaderSize) / RecordSize;
            const qsizetype records = std::min<qsizetype>(count, available);
            for (qsizetype i = 0; i < records; ++i) {
                const std::uint8_t* record = At(bytes, HeaderSize + i * RecordSize);
                ResumeEntry entry;
                entry.id = GetU32(record + RecordId);
                entry.fileName = GetText(record + RecordFileName, FileNameWidth);
                entry.dirCount = GetU32(record + RecordDirCount);
                entry.fileCount = GetU32(record + RecordFileCount);
                entry.totalSize = GetU32(record + RecordTotalSize);
                m_entries.push_back(entry);
            }
        }
    }

    // Entries whose file has gone are dropped; the list file keeps them until the next Save.
    std::erase_if(m_entries, [this](ResumeEntry& entry) {
        const QFileInfo info(EntryFile(entry.id));
        if (!info.isFile())
            return true;
        // The size on disk is capped at the largest 32-bit value instead of wrapping around.
        entry.actualSize = static_cast<std::uint32_t>(
            std::min<qint64>(info.size(), std::numeric_limits<std::uint32_t>::max()));
        return false;
    });
    emit changed();
}

bool ResumeCache::Save() const
{
    using namespace fixedrecord;
    using namespace littleendian;
    QByteArray bytes(HeaderSize + qsizetype(m_entries.size()) * RecordSize, '\0');
    PutU32(At(bytes, HeaderCount), static_cast<std::uint32_t>(m_entries.size()));
    // With no entries the stored last number is 0. After the next Load, numbering starts again
    // from 1, still skipping any number whose file exists.
    PutU32(At(bytes, HeaderLastResumeId), m_entries.empty() ? 0 : m_lastResumeId);
    qsizetype offset = HeaderSize;
    for (const ResumeEntry& entry : m_entries) {
        std::uint8_t* record = At(bytes, offset);
        PutU32(record + RecordId, entry.id);
        PutText(record + RecordFileName, FileNameWidth, entry.fileName);
        PutU32(record + RecordDirCount, entry.dirCount);
        PutU32(record + RecordFileCount, entry.fileCount);
        PutU32(record + RecordTotalSize, entry.totalSize);
        offset += RecordSize;
    }

    // atomicfile::Write is given the whole list at once. Save emits no changed signal, because it
    // does not alter the entries.
    return atomicfile::Write(m_folder.file(ListFileName), bytes);
}

std::optional<ResumeEntry> ResumeCache::FindResume(const RequestHeader& request) const
{
    for (const ResumeEntry& entry : m_entries) {
        // An entry matches when its name and all three counts are equal to the request's, and the
        // first matching entry in list order is returned.
        if (entry.fileName == request.fileName && entry.dirCount == request.dirCount &&
            entry.fileCount == request.fileCount && entry.totalSize == request.totalSize)
            return entry;
    }
    return std::nullopt;
}

std::optional<ResumeEntry> ResumeCache::FindById(std::uint32_t id) const
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [id](const ResumeEntry& entry) { return entry.id == id; });
    if (it == m_entries.end())
        return std::nullopt;
    return *it;
}

std::uint32_t ResumeCache::Add(const RequestHeader& request)
{
    // The next number, passing over any number still held by an entry or by a file in the
    // folder, so that the caller's move can never land on a kept archive.
    std::uint32_t id = m_lastResumeId;
    do {
        ++id;
    } while (id == 0 || FindById(id) || QFileInfo::exists(EntryFile(id)));
    m_lastResumeId = id;

    ResumeEntry entry;
    entry.id = id;
    // The name is cut to 255 bytes of UTF-8, so it fits the 256-byte field with a byte to spare.
    entry.fileName = CutUtf8(request.fileName, FileNameWidth - 1);
    entry.dirCount = request.dirCount;
    entry.fileCount = request.fileCount;
    entry.totalSize = request.totalSize;
    m_entries.push_back(entry);
    emit changed();
    return id;
}

bool ResumeCache::Complete(std::uint32_t id)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [id](const ResumeEntry& entry) { return entry.id == id; });
    if (it == m_entries.end())
        return false;
    const QFileInfo info(EntryFile(id));
    // The call fails when the number is unknown or its data file is missing. Otherwise it records
    // the file's size, capped as in Load.
    if (!info.isFile())
        return false;
    it->actualSize = static_cast<std::uint32_t>(
        std::min<qint64>(info.size(), std::numeric_limits<std::uint32_t>::max()));
    emit changed();
    return true;
}

std::optional<std::uint32_t> ResumeCache::Keep(const RequestHeader& request,
                                               const QString& archivePath)
{
    privatefiles::MakeFolder(m_folder.cachedResumesFolder());
    const std::uint32_t id = Add(request);
    if (QFile::rename(archivePath, EntryFile(id)) && Complete(id))
        return id;
    // On failure the entry is removed, but the number stays used because Add has already advanced
    // the last number.
    Remove(id);
    return std::nullopt;
}

void ResumeCache::Remove(std::uint32_t id)
{
    // changed is emitted only when an entry was actually removed, so removing an unknown number is
    // silent.
    if (std::erase_if(m_entries, [id](const ResumeEntry& entry) { return entry.id == id; }) > 0)
        emit changed();
}

void ResumeCache::Discard(std::uint32_t id)
{
    // An unknown number leaves the folder untouched, so no file is deleted unless it belongs to a
    // listed entry.
    if (!FindById(id))
        return;
    // A file that is already gone is no failure: the entry goes all the same.
    QFile::remove(EntryFile(id));
    Remove(id);
}

void ResumeCache::DiscardAll()
{
    if (m_entries.empty())
        return;
    // Each entry's file is removed before the list is cleared, and a file that is already missing
    // does not stop the others from being removed.
    for (const ResumeEntry& entry : m_entries)
        QFile::remove(EntryFile(entry.id));
    m_entries.clear();
    emit changed();
}

} // namespace vantrel
