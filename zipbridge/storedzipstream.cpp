/*
 * Presents one regular file as a zip with a single stored entry, produced on demand by Read at any
 * offset without writing the archive anywhere. The archive is an in-memory local header, then the
 * file's bytes read straight from the descriptor, then a tail of data descriptor, central record
 * and end record. The CRC grows as data is read in order, and a read that jumps first recomputes
 * it over the data before the new point. The tail is built only once every byte has been
 * checksummed and the file's size is unchanged.
 */
#include "zipbridge/storedzipstream.h"

#include "zipbridge/compressionprobe.h"
#include "zipbridge/zipbridge.h"
#include "zipformat/fullio.h"
#include "zipformat/zipcrc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

constexpr std::size_t kChecksumBlock = 1024 * 1024;

} // namespace

StoredZipStream::~StoredZipStream()
{
    if (m_fd >= 0)
        close(m_fd);
}

int StoredZipStream::Open(const std::string& filePath, std::unique_ptr<StoredZipStream>& stream)
{
    // The caller's stream is cleared first, so a failure or decline leaves it empty. made owns the
    // descriptor and closes it on every early return.
    stream.reset();
    std::unique_ptr<StoredZipStream> made(new StoredZipStream);
    made->m_fd = open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    if (made->m_fd < 0 || fstat(made->m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ZB_SOURCE_ERROR;
    made->m_fileSize = static_cast<std::uint64_t>(st.st_size);
    std::vector<unsigned char> scratch;
    // A false result means deflate pays or a sample read failed. Either way ZB_OK returns with no
    // stream, and the caller must take another route.
    if (!CompressionProbe::ShouldStore(made->m_fd, made->m_fileSize, scratch))
        return ZB_OK;
    // Beyond 4 GiB the writer needs Zip64 records, which this layout does not have; such an
    // archive cannot be sent anyway.
    if (made->m_fileSize > 0xFFFFFFFFu)
        return ZB_OK;
    posix_fadvise(made->m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    ZipEntryInfo& entry = made->m_entry;
    // The name is the text after the last '/', or the whole path when there is none, since npos +
    // 1 wraps to 0.
    entry.name = filePath.substr(filePath.rfind('/') + 1);
    if (entry.name.size() > 0xFFFF)
        return ZB_SOURCE_ERROR;
    entry.size = made->m_fileSize;
    // Only permission bits are kept, and the type is forced to regular file.
    entry.mode = static_cast<std::uint32_t>(S_IFREG | (st.st_mode & 0777));
    // The UT field holds the time in 32 bits; the DOS time is made from what it holds.
    entry.mtime = static_cast<std::uint32_t>(st.st_mtim.tv_sec);
    ZipRecordWriter::AppendLocalHeader(made->m_header, entry);
    made->m_dataStart = made->m_header.size();
    // The tail's length does not depend on the checksum it will hold.
    made->BuildTail();
    made->m_tailSize = made->m_tail.size();
    // That first build used a zero CRC only to measure the tail, so the flag is cleared and the
    // real tail is built later.
    made->m_tailBuilt = false;
    stream = std::move(made);
    return ZB_OK;
}

bool StoredZipStream::BuildTail()
{
    m_tail.clear();
    ZipRecordWriter::AppendDescriptor(m_tail, m_entry, m_crc, m_fileSize);
    // The central directory follows the descriptor directly. Example: a 50-byte header, a
    // 1000-byte file and a 16-byte descriptor put it at 1066.
    const std::uint64_t centralStart = m_dataStart + m_fileSize + m_tail.size();
    std::vector<unsigned char> central;
    ZipRecordWriter::AppendCentralRecord(central, m_entry, m_crc, m_fileSize);
    m_tail.insert(m_tail.end(), central.begin(), central.end());
    ZipRecordWriter::AppendEnd(m_tail, 1, centralStart, central.size());
    // A tail whose length differs from the one measured in Open is rejected, since reads before
    // this point were laid out by that length.
    m_tailBuilt = m_tail.size() == m_tailSize;
    return m_tailBuilt;
}

bool StoredZipStream::ChecksumPrefix(std::uint64_t dataBytes)
{
    m_crc = 0;
    m_crcThrough = 0;
    std::vector<unsigned char> block(
        static_cast<std::size_t>(std::min<std::uint64_t>(dataBytes, kChecksumBlock)));
    while (m_crcThrough < dataBytes) {
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(dataBytes - m_crcThrough, kChecksumBlock));
        if (!ReadAt(m_fd, block.data(), want, m_crcThrough))
            return false;
        m_crc = zipcrc::Update(m_crc, block.data(), want);
        m_crcThrough += want;
    }
    return true;
}

int StoredZipStream::ReadData(std::uint64_t dataOffset, unsigned char* buffer, std::size_t length,
                              std::size_t& got)
{
    got = 0;
    // Read calls this only with dataOffset inside the file, and the length is clamped to the
    // file's end.
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, m_fileSize - dataOffset));
    // The file ending early means it shrank since the size was announced.
    if (!ReadAt(m_fd, buffer, want, dataOffset))
        return ZB_SOURCE_ERROR;
    // The CRC grows only when this read continues exactly where the checksum stands. Rereads leave
    // it unchanged, and the tail check catches any gap.
    if (dataOffset == m_crcThrough) {
        m_crc = zipcrc::Update(m_crc, buffer, want);
        m_crcThrough += want;
    }
    got = want;
    return ZB_OK;
}

int StoredZipStream::Read(std::uint64_t offset, unsigned char* buffer, std::size_t length,
                          std::size_t& got)
{
    got = 0;
    const std::uint64_t dataEnd = m_dataStart + m_fileSize;
    // Example: a read starting 300 bytes into the data after some other position rechecksums those
    // 300 bytes. A start within the header means 0 bytes, and a start in the tail means the whole
    // file.
    if (offset != m_position) {
        // A new starting point: the checksum must cover the data before it.
        const std::uint64_t before =
            offset <= m_dataStart ? 0 : std::min(offset - m_dataStart, m_fileSize);
        if (!ChecksumPrefix(before))
            return ZB_SOURCE_ERROR;
        // The CRC was recomputed, so any tail already built may hold a stale value.
        m_tailBuilt = false;
    }
    while (got < length && offset + got < Size()) {
        const std::uint64_t at = offset + got;
        unsigned char* out = buffer + got;
        const std::size_t room = length - got;
        // Three regions in order: the header copied from memory, the data read from the file, and
        // the tail.
        if (at < m_dataStart) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(room, m_dataStart - at));
            std::memcpy(out, m_header.data() + at, n);
            got += n;
        } else if (at < dataEnd) {
            std::size_t n = 0;
            const int rc = ReadData(at - m_dataStart, out, room, n);
            if (rc != ZB_OK)
                return rc;
            got += n;
        } else {
            if (!m_tailBuilt) {
                // A file that grew or shrank since it was counted gives no archive worth
                // finishing, even when the bytes read so far were all there.
                struct stat st = {};
                // m_crcThrough equal to the size shows that every data byte went through the CRC
                // in sequence.
                if (m_crcThrough != m_fileSize || fstat(m_fd, &st) != 0 ||
                    static_cast<std::uint64_t>(st.st_size) != m_fileSize || !BuildTail())
                    return ZB_SOURCE_ERROR;
            }
            const auto from = static_cast<std::size_t>(at - dataEnd);
            // The loop stops at Size(), so from stays inside the tail.
            const std::size_t n = std::min(room, m_tail.size() - from);
            std::memcpy(out, m_tail.data() + from, n);
            got += n;
        }
    }
    // The next read that starts here counts as sequential and skips the prefix checksum.
    m_position = offset + got;
    return ZB_OK;
}

} // namespace vantrel
