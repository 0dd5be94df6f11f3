/*
 * Walks an extra field as a run of id, length and data blocks, and fails when the blocks do not
 * fill it exactly. WholeBlocks checks only that shape. ReadTimes also accepts only the timestamp
 * and owner blocks, and reads the times from the timestamp block.
 */
#include "zipformat/extrafield.h"

#include "zipformat/littleendian.h"
#include "zipformat/ziprecords.h"

namespace vantrel {

namespace {

// Calls `visit(id, data, size)` for each block in order while it returns true. False when a
// visit says so or the blocks do not exactly fill the field.
template <typename Visit>
bool EachBlock(const unsigned char* field, std::size_t length, Visit visit)
{
    std::size_t at = 0;
    while (at < length) {
        // Fewer than 4 bytes left cannot hold a block header; a trailing 2 bytes, for example,
        // rejects the field.
        if (length - at < 4)
            return false;
        const std::uint16_t id = littleendian::GetU16(field + at);
        const std::size_t size = littleendian::GetU16(field + at + 2);
        at += 4;
        if (length - at < size)
            return false;
        if (!visit(id, field + at, size))
            return false;
        at += size;
    }
    return true;
}

} // namespace

bool ExtraField::WholeBlocks(const unsigned char* field, std::size_t length)
{
    return EachBlock(field, length,
                     [](std::uint16_t, const unsigned char*, std::size_t) { return true; });
}

std::optional<ExtraField::Times> ExtraField::ReadTimes(const unsigned char* field,
                                                       std::size_t length, bool local)
{
    Times times;
    bool sawTimestamp = false;
    const bool whole = EachBlock(
        field, length, [&](std::uint16_t id, const unsigned char* data, std::size_t size) {
            // Owner blocks are accepted but not read.
            if (id == ziprecords::UnixOwnerExtra || id == ziprecords::OldUnixOwnerExtra)
                return true;
            // A second timestamp block, or any block id not handled above, rejects the whole
            // field.
            if (id != ziprecords::TimestampExtra || sawTimestamp || size < 1)
                return false;
            sawTimestamp = true;
            const unsigned flags = data[0];
            std::size_t at = 1;
            // Flag bit 0 names the modification time and bit 1 the access time, stored in that
            // order. Other flag bits are not looked at, and no bytes are read for them.
            std::optional<std::uint32_t>* slots[2] = {&times.mtime, &times.atime};
            for (unsigned bit = 0; bit < 2; ++bit) {
                if ((flags & (1u << bit)) == 0)
                    continue;
                // A central header's block may carry fewer times than its flags name.
                if (size - at < 4)
                    break;
                const std::uint32_t value = littleendian::GetU32(data + at);
                if (value >= 0x80000000u)
                    return false;
                *slots[bit] = value;
                at += 4;
            }
            return true;
        });
    // Example: a block with flags 0x03 and size 5 gives only a modification time; the access time
    // stays empty.
    if (!whole || (local && !times.mtime))
        return std::nullopt;
    return times;
}

} // namespace vantrel
