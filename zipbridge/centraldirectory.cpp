/*
 * Parses a zip's end record and central directory from a descriptor into a list of entries with
 * name, CRC, uncompressed size, mode, local header offset and whether the entry was made on Unix.
 * Only a narrow layout is accepted: one disk, no archive comment, no Zip64 markers, and a
 * directory that ends exactly where the end record begins. Anything else gives nullopt rather than
 * a partial list. The end record is read from the file's last bytes, then the whole directory in
 * one read, then its records are walked in order.
 */
#include "zipbridge/centraldirectory.h"

#include "zipformat/extrafield.h"
#include "zipformat/fullio.h"
#include "zipformat/littleendian.h"
#include "zipformat/ziprecords.h"

namespace vantrel {

namespace {

// Caps the directory's stated size so a hostile end record cannot make Read allocate more than 64
// MiB.
constexpr std::uint64_t MaxDirectory = 64ull * 1024 * 1024;

using littleendian::GetU16;
using littleendian::GetU32;

} // namespace

std::optional<std::vector<CentralDirectory::Entry>> CentralDirectory::Read(int fd,
                                                                           std::uint64_t fileSize)
{
    // A file shorter than the end record cannot hold one, and this keeps fileSize - EndSize from
    // wrapping.
    if (fileSize < ziprecords::EndSize)
        return std::nullopt;
    unsigned char end[ziprecords::EndSize];
    // Because the comment length must be zero, the end record has to be the file's final bytes, so
    // no backward search is done. Both disk numbers must be 0 and the per-disk count must equal
    // the total, which refuses spanned archives.
    if (!ReadAt(fd, end, ziprecords::EndSize, fileSize - ziprecords::EndSize) ||
        GetU32(end) != ziprecords::EndSignature || GetU16(end + ziprecords::EndDiskAt) != 0 ||
        GetU16(end + ziprecords::EndCentralDiskAt) != 0 ||
        GetU16(end + ziprecords::EndDiskEntriesAt) != GetU16(end + ziprecords::EndEntriesAt) ||
        GetU16(end + ziprecords::EndCommentLengthAt) != 0)
        return std::nullopt;
    const std::size_t count = GetU16(end + ziprecords::EndEntriesAt);
    const std::uint64_t size = GetU32(end + ziprecords::EndCentralSizeAt);
    const std::uint64_t offset = GetU32(end + ziprecords::EndCentralOffsetAt);
    // All-ones values are Zip64 markers and are refused, since no Zip64 record is read. The sum
    // cannot overflow because both parts come from 32 bits. It must equal fileSize exactly, so no
    // bytes lie between the directory and the end record.
    if (count == 0xFFFF || size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu || size > MaxDirectory ||
        offset + size + ziprecords::EndSize != fileSize)
        return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !ReadAt(fd, bytes.data(), bytes.size(), offset))
        return std::nullopt;

    std::vector<Entry> entries;
    std::size_t at = 0;
    for (std::size_t n = 0; n < count; ++n) {
        // at never exceeds bytes.size(), so this subtraction cannot wrap.
        if (bytes.size() - at < ziprecords::CentralSize)
            return std::nullopt;
        const unsigned char* p = bytes.data() + at;
        if (GetU32(p) != ziprecords::CentralSignature)
            return std::nullopt;
        const std::size_t nameLength = GetU16(p + ziprecords::CentralNameLengthAt);
        const std::size_t extraLength = GetU16(p + ziprecords::CentralExtraLengthAt);
        const std::size_t rest =
            nameLength + extraLength + GetU16(p + ziprecords::CentralCommentLengthAt);
        // The name, extra field and comment must fit in what is left, and the extra field must
        // pass ExtraField::WholeBlocks.
        if (bytes.size() - at - ziprecords::CentralSize < rest ||
            !ExtraField::WholeBlocks(p + ziprecords::CentralSize + nameLength, extraLength))
            return std::nullopt;
        Entry entry;
        entry.madeOnUnix = p[ziprecords::CentralHostAt] == ziprecords::UnixHost;
        entry.crc = GetU32(p + ziprecords::CentralCrcAt);
        entry.size = GetU32(p + ziprecords::CentralUncompressedAt);
        // The compressed size is read only to refuse the Zip64 marker; it is not kept.
        if (entry.size == 0xFFFFFFFFu || GetU32(p + ziprecords::CentralCompressedAt) == 0xFFFFFFFFu)
            return std::nullopt;
        // The high 16 bits of the external attributes hold the mode; madeOnUnix lets the caller
        // decide whether to trust it.
        entry.mode = GetU32(p + ziprecords::CentralAttributesAt) >> 16;
        entry.localOffset = GetU32(p + ziprecords::CentralLocalOffsetAt);
        entry.name.assign(reinterpret_cast<const char*>(p + ziprecords::CentralSize), nameLength);
        entries.push_back(std::move(entry));
        at += ziprecords::CentralSize + rest;
    }
    // Leftover bytes mean the stated count and size disagree.
    if (at != bytes.size())
        return std::nullopt; // bytes that belong to no entry
    return entries;
}

} // namespace vantrel
