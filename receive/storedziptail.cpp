/*
 * Confirms that what follows a stored entry's data is exactly an optional data descriptor, one
 * central directory record and an end record without a comment, all agreeing with what
 * StoredEntryTracker saw. Check reads the end record from the tail's last EndSize bytes. It uses
 * that record's central offset to find the gap before the directory, then compares each field of
 * the central record with the tracker. On success it returns the file's permission bits; on any
 * disagreement it returns nothing.
 */
#include "receive/storedziptail.h"

#include "receive/storedentrytracker.h"
#include "zipformat/extrafield.h"
#include "zipformat/littleendian.h"
#include "zipformat/ziprecords.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace vantrel {

namespace {

using littleendian::GetU16;
using littleendian::GetU32;

// The data descriptor between the data and the central directory, when the entry has one.
bool DescriptorAgrees(const StoredEntryTracker& entry, const unsigned char* p, std::size_t length)
{
    // No bytes between the data and the directory are valid only when the flags promise no
    // descriptor.
    if (length == 0)
        return (entry.flags() & ziprecords::DescriptorFlag) == 0;
    if ((entry.flags() & ziprecords::DescriptorFlag) == 0)
        return false;
    // The signed form skips its 4-byte signature, so both forms read CRC and sizes at p, p + 4 and
    // p + 8.
    if (length == ziprecords::DescriptorSize) {
        if (GetU32(p) != ziprecords::DescriptorSignature)
            return false;
        p += 4;
    } else if (length != 12) {
        return false; // Zip64 sizes, or bytes that belong to nothing
    }
    // The entry is stored, so both sizes must equal its size.
    return GetU32(p) == entry.crc() && GetU32(p + 4) == entry.size() &&
           GetU32(p + 8) == entry.size();
}

} // namespace

std::optional<StoredZipTail::Entry> StoredZipTail::Check(const StoredEntryTracker& entry,
                                                         const unsigned char* tail,
                                                         std::size_t tailLength,
                                                         std::uint64_t archiveSize)
{
    if (!entry.Complete() || tailLength < ziprecords::EndSize + ziprecords::CentralSize)
        return std::nullopt;
    const std::uint64_t dataEnd = entry.dataOffset() + entry.size();
    // The tail must run from the data's end to the archive's end, e.g. offset 40, size 1000 and a
    // 150-byte tail make 1190.
    if (dataEnd + tailLength != archiveSize)
        return std::nullopt;

    const unsigned char* end = tail + tailLength - ziprecords::EndSize;
    const std::uint32_t centralSize = GetU32(end + ziprecords::EndCentralSizeAt);
    const std::uint32_t centralOffset = GetU32(end + ziprecords::EndCentralOffsetAt);
    // One disk, one entry and no comment, so the end record is exactly the last EndSize bytes.
    if (GetU32(end) != ziprecords::EndSignature || GetU16(end + ziprecords::EndDiskAt) != 0 ||
        GetU16(end + ziprecords::EndCentralDiskAt) != 0 ||
        GetU16(end + ziprecords::EndDiskEntriesAt) != 1 ||
        GetU16(end + ziprecords::EndEntriesAt) != 1 ||
        GetU16(end + ziprecords::EndCommentLengthAt) != 0)
        return std::nullopt;
    // The directory must start at or after the data's end and stop just where the end record
    // starts.
    if (centralOffset < dataEnd ||
        std::uint64_t{centralOffset} + centralSize + ziprecords::EndSize != archiveSize)
        return std::nullopt;
    // With the check above, gap equals tailLength - centralSize - EndSize, so it lies within the
    // tail.
    const std::size_t gap = centralOffset - dataEnd;
    if (!DescriptorAgrees(entry, tail, gap))
        return std::nullopt;

    const unsigned char* central = tail + gap;
    if (centralSize < ziprecords::CentralSize || GetU32(central) != ziprecords::CentralSignature)
        return std::nullopt;
    const unsigned host = central[ziprecords::CentralHostAt];
    const std::uint16_t flags = GetU16(central + ziprecords::CentralFlagsAt);
    const std::uint16_t method = GetU16(central + ziprecords::CentralMethodAt);
    const std::uint32_t crc = GetU32(central + ziprecords::CentralCrcAt);
    const std::uint32_t compressed = GetU32(central + ziprecords::CentralCompressedAt);
    const std::uint32_t size = GetU32(central + ziprecords::CentralUncompressedAt);
    const std::size_t nameLength = GetU16(central + ziprecords::CentralNameLengthAt);
    const std::size_t extraLength = GetU16(central + ziprecords::CentralExtraLengthAt);
    const std::size_t commentLength = GetU16(central + ziprecords::CentralCommentLengthAt);
    const std::uint16_t disk = GetU16(central + ziprecords::CentralDiskAt);
    const std::uint32_t external = GetU32(central + ziprecords::CentralAttributesAt);
    const std::uint32_t localOffset = GetU32(central + ziprecords::CentralLocalOffsetAt);
    // The three lengths must fill the record exactly, so the name and extra field read below stay
    // inside the tail.
    if (ziprecords::CentralSize + nameLength + extraLength + commentLength != centralSize)
        return std::nullopt;
    const std::string& name = entry.name();
    // Local offset 0 matches a tracker fed from the archive's first byte. A trailing '/' marks a
    // folder entry, and the tracker has already refused an empty name.
    if (host != ziprecords::UnixHost || flags != entry.flags() || method != 0 ||
        crc != entry.crc() || compressed != entry.size() || size != entry.size() || disk != 0 ||
        localOffset != 0 || nameLength != name.size() ||
        std::memcmp(central + ziprecords::CentralSize, name.data(), nameLength) != 0 ||
        name.back() == '/')
        return std::nullopt;
    // Without a descriptor the local header carries the CRC itself.
    if ((entry.flags() & ziprecords::DescriptorFlag) == 0 && entry.localCrc() != entry.crc())
        return std::nullopt;
    // A Unix host keeps the mode in the high 16 bits, e.g. 0x81A40000 gives 0100644: a regular
    // file with rw-r--r--.
    const std::uint32_t mode = external >> 16;
    if ((mode & S_IFMT) != S_IFREG)
        return std::nullopt;
    const std::optional<ExtraField::Times> times = ExtraField::ReadTimes(
        central + ziprecords::CentralSize + nameLength, extraLength, /*local=*/false);
    // A time is compared only when the central record carries it.
    if (!times || (times->mtime && times->mtime != entry.mtime()) ||
        (times->atime && times->atime != entry.atime()))
        return std::nullopt;
    // Only the permission bits are returned; set-id and sticky bits are dropped.
    return Entry{mode & 0777u};
}

} // namespace vantrel
