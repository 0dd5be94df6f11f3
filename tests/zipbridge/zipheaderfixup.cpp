/*
 * Rewrites, in place through a file descriptor, the general-purpose flags and DOS modification
 * time of every entry in a finished zip archive, in both its central record and its local header.
 * FindCentralDirectory locates the directory from the end record, following the Zip64 locator when
 * a field is saturated. Apply reads the whole directory into memory, and ReadExtras pulls each
 * record's local header offset and Unix time from its extra fields. Local headers are written as
 * the records are walked, and the edited directory goes back in one write at the end.
 */
#include "tests/zipbridge/zipheaderfixup.h"

#include "zipformat/fullio.h"
#include "zipformat/littleendian.h"
#include "zipformat/zipfields.h"
#include "zipformat/ziprecords.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace vantrel::test::zip {

namespace {

using littleendian::GetU16;
using littleendian::GetU32;
using littleendian::GetU64;
using littleendian::PutU16;
using littleendian::PutU32;

struct CentralDirectory
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

bool FindCentralDirectory(int fd, CentralDirectory& cd)
{
    struct stat st = {};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(ziprecords::EndSize))
        return false;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
    // libarchive writes no archive comment: the end record is the last 22 bytes.
    unsigned char end[ziprecords::EndSize];
    if (!ReadAt(fd, end, ziprecords::EndSize, fileSize - ziprecords::EndSize) ||
        GetU32(end) != ziprecords::EndSignature)
        return false;
    cd.entries = GetU16(end + 10);
    cd.size = GetU32(end + 12);
    cd.offset = GetU32(end + 16);
    // Saturated fields mean a Zip64 end record, found through the locator before this one.
    // (Exactly 65535 entries saturate the count without one.)
    if (cd.entries == 0xFFFF || cd.size == 0xFFFFFFFFu || cd.offset == 0xFFFFFFFFu) {
        unsigned char locator[20];
        unsigned char end64[56];
        // The 20-byte locator sits right before the end record; its bytes from offset 8 hold the
        // Zip64 end record's position.
        if (fileSize >= ziprecords::EndSize + sizeof locator &&
            ReadAt(fd, locator, sizeof locator, fileSize - ziprecords::EndSize - sizeof locator) &&
            GetU32(locator) == ziprecords::Zip64LocatorSignature) {
            if (!ReadAt(fd, end64, sizeof end64, GetU64(locator + 8)) ||
                GetU32(end64) != ziprecords::Zip64EndSignature)
                return false;
            cd.entries = GetU64(end64 + 32);
            cd.size = GetU64(end64 + 40);
            cd.offset = GetU64(end64 + 48);
        } else if (cd.size == 0xFFFFFFFFu || cd.offset == 0xFFFFFFFFu) {
            return false;
        }
    }
    // The directory must end within the file, so the read in Apply stays in bounds.
    return cd.offset + cd.size <= fileSize;
}

// The local header offset and UT modification time of one central record.
bool ReadExtras(const unsigned char* record, std::size_t nameLength, std::size_t extraLength,
                std::uint64_t& localOffset, bool& hasMtime, std::int64_t& mtime)
{
    localOffset = GetU32(record + 42);
    // Each Zip64 field exists in the extra only when its central field is saturated, in the order
    // uncompressed size, compressed size, offset.
    const bool wantSize = GetU32(record + 24) == 0xFFFFFFFFu;
    const bool wantCompressed = GetU32(record + 20) == 0xFFFFFFFFu;
    const bool wantOffset = localOffset == 0xFFFFFFFFu;
    const unsigned char* extra = record + ziprecords::CentralSize + nameLength;
    std::size_t at = 0;
    while (at + 4 <= extraLength) {
        const std::uint16_t id = GetU16(extra + at);
        const std::uint16_t length = GetU16(extra + at + 2);
        const unsigned char* data = extra + at + 4;
        if (at + 4 + length > extraLength)
            return false;
        // Bit 0 of the timestamp flags byte says a four-byte modification time follows.
        if (id == ziprecords::TimestampExtra && length >= 5 && (data[0] & 1)) {
            hasMtime = true;
            mtime = GetU32(data + 1);
        } else if (id == ziprecords::Zip64Extra && wantOffset) {
            // Example: with both sizes saturated, skip is 16, so the offset is read from data + 16
            // and the field needs at least 24 bytes.
            const std::size_t skip = (wantSize ? 8 : 0) + (wantCompressed ? 8 : 0);
            if (length < skip + 8)
                return false;
            localOffset = GetU64(data + skip);
        }
        at += 4 + length;
    }
    return true;
}

} // namespace

bool ZipHeaderFixup::Apply(int fd)
{
    CentralDirectory cd;
    if (!FindCentralDirectory(fd, cd))
        return false;
    std::vector<unsigned char> central(static_cast<std::size_t>(cd.size));
    // A zero-size directory (no entries) skips the read, and the final write is skipped for it
    // too.
    if (!central.empty() && !ReadAt(fd, central.data(), central.size(), cd.offset))
        return false;

    std::size_t at = 0;
    for (std::uint64_t i = 0; i < cd.entries; ++i) {
        // These checks keep each record, with its name, extra and comment, inside the buffer
        // before any of its fields are read.
        if (at + ziprecords::CentralSize > central.size())
            return false;
        unsigned char* record = central.data() + at;
        if (GetU32(record) != ziprecords::CentralSignature)
            return false;
        const std::size_t nameLength = GetU16(record + 28);
        const std::size_t extraLength = GetU16(record + 30);
        const std::size_t commentLength = GetU16(record + 32);
        const std::size_t recordSize =
            ziprecords::CentralSize + nameLength + extraLength + commentLength;
        if (at + recordSize > central.size())
            return false;

        std::uint64_t localOffset = 0;
        bool hasMtime = false;
        std::int64_t mtime = 0;
        if (!ReadExtras(record, nameLength, extraLength, localOffset, hasMtime, mtime))
            return false;

        const unsigned char* name = record + ziprecords::CentralSize;
        std::uint16_t flags = GetU16(record + 8);
        // The UTF-8 name flag is set or cleared from the name bytes themselves, whatever it said
        // before.
        if (ZipFields::IsUtf8Name(name, nameLength))
            flags = static_cast<std::uint16_t>(flags | ziprecords::Utf8NameFlag);
        else
            flags = static_cast<std::uint16_t>(flags & ~ziprecords::Utf8NameFlag);
        // Without a UT time the existing DOS time is kept, so only the flags change.
        const std::uint32_t dosTime = hasMtime ? ZipFields::DosTimeUtc(mtime) : GetU32(record + 12);
        PutU16(record + 8, flags);
        PutU32(record + 12, dosTime);

        unsigned char local[ziprecords::LocalSize];
        if (!ReadAt(fd, local, ziprecords::LocalSize, localOffset) ||
            GetU32(local) != ziprecords::LocalSignature)
            return false;
        // The local header gets the same flags and time as its central record, at its own offsets
        // 6 and 10.
        PutU16(local + 6, flags);
        PutU32(local + 10, dosTime);
        if (!WriteAt(fd, local, ziprecords::LocalSize, localOffset))
            return false;
        at += recordSize;
    }
    return central.empty() || WriteAt(fd, central.data(), central.size(), cd.offset);
}

} // namespace vantrel::test::zip
