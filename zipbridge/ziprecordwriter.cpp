/*
 * Serializes the zip records of an archive into byte vectors: a local header before each entry's
 * data, a data descriptor after it, one central directory record per entry, and the end records.
 * Files are written with the descriptor flag because their checksum and compressed size are only
 * known after the data; the central record repeats them with the final values. The local header
 * and the descriptor decide on Zip64 from LocalZip64 alone, so the two always agree. The central
 * record and the end records switch to Zip64 when any value they hold passes 32 bits.
 */
#include "zipbridge/ziprecordwriter.h"

#include "zipformat/littleendian.h"
#include "zipformat/zipfields.h"
#include "zipformat/ziprecords.h"

#include <algorithm>

namespace vantrel {

namespace {

// In a 32-bit size or offset field, this value tells a reader to take the real value from the
// Zip64 block.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
// The host id goes in the high byte of "version made by"; the low byte is ORed in per entry.
constexpr std::uint16_t kMadeByUnix = ziprecords::UnixHost << 8;
constexpr std::uint16_t kZip64Version = 45;
// The "UT" and "ux" fields both headers carry.
constexpr std::uint16_t kCommonExtraSize = 9 + 15;

// Takes a 32-bit value so callers can pass sizes and sums directly; only the low 16 bits are
// written.
void Put16(std::vector<unsigned char>& out, std::uint32_t v)
{
    out.resize(out.size() + 2);
    littleendian::PutU16(out.data() + out.size() - 2, static_cast<std::uint16_t>(v));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    out.resize(out.size() + 4);
    littleendian::PutU32(out.data() + out.size() - 4, v);
}

void Put64(std::vector<unsigned char>& out, std::uint64_t v)
{
    out.resize(out.size() + 8);
    littleendian::PutU64(out.data() + out.size() - 8, v);
}

// Values past 32 bits become 0xFFFFFFFF, the marker for a value held in the Zip64 block.
std::uint32_t Clamp32(std::uint64_t v)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, kMax32));
}

// A deflated entry may come out larger than it went in, so the limit is lower for it.
bool LocalZip64(const ZipEntryInfo& e)
{
    // Example: a deflated entry of 0xF0000001 bytes fits in 32 bits but still gets Zip64, so a
    // compressed size that grows past 4 GiB still has 64-bit descriptor fields.
    return !e.isDirectory && (e.size > kMax32 || (e.deflated && e.size > 0xF0000000u));
}

// 10 for stored data, 20 for deflate and directories, 45 when Zip64 fields are used.
std::uint16_t VersionNeeded(const ZipEntryInfo& e)
{
    if (e.isDirectory)
        return 20;
    if (LocalZip64(e))
        return kZip64Version;
    return e.deflated ? 20 : 10;
}

std::uint16_t Flags(const ZipEntryInfo& e)
{
    // Directories have no data and get no descriptor, so their headers do not carry the descriptor
    // flag.
    const auto* name = reinterpret_cast<const unsigned char*>(e.name.data());
    return static_cast<std::uint16_t>(
        (e.isDirectory ? 0 : ziprecords::DescriptorFlag) |
        (ZipFields::IsUtf8Name(name, e.name.size()) ? ziprecords::Utf8NameFlag : 0));
}

std::uint16_t Method(const ZipEntryInfo& e)
{
    return e.deflated ? 8 : 0;
}

std::uint32_t DosTime(const ZipEntryInfo& e)
{
    return ZipFields::DosTimeUtc(static_cast<std::int64_t>(e.mtime));
}

// The "UT" block takes a 4-byte header plus 5 bytes (9), the "ux" block 4 plus 11 (15), which
// gives the 24 of kCommonExtraSize.
void AppendCommonExtra(std::vector<unsigned char>& out, const ZipEntryInfo& e)
{
    Put16(out, ziprecords::TimestampExtra); // the modification time only
    Put16(out, 5);
    out.push_back(1);
    Put32(out, e.mtime);
    Put16(out, ziprecords::UnixOwnerExtra); // owner and group 0, four bytes each
    Put16(out, 11);
    out.push_back(1);
    out.push_back(4);
    Put32(out, 0);
    out.push_back(4);
    Put32(out, 0);
}

} // namespace

void ZipRecordWriter::AppendLocalHeader(std::vector<unsigned char>& out, const ZipEntryInfo& e)
{
    const bool zip64 = LocalZip64(e);
    // The compressed size of a deflated entry is unknown here: it follows in the descriptor.
    const std::uint64_t compressed = e.isDirectory || e.deflated ? 0 : e.size;
    const std::uint64_t size = e.isDirectory ? 0 : e.size;
    Put32(out, ziprecords::LocalSignature);
    Put16(out, VersionNeeded(e));
    Put16(out, Flags(e));
    Put16(out, Method(e));
    Put32(out, DosTime(e));
    Put32(out, 0); // the checksum follows the data
    // Under Zip64 both sizes become the marker and the real values go in the Zip64 block,
    // uncompressed size first, as the block requires.
    Put32(out, zip64 ? kMax32 : static_cast<std::uint32_t>(compressed));
    Put32(out, zip64 ? kMax32 : static_cast<std::uint32_t>(size));
    Put16(out, static_cast<std::uint32_t>(e.name.size()));
    // 20 is the Zip64 block: a 4-byte header and two 8-byte sizes.
    Put16(out, kCommonExtraSize + (zip64 ? 20 : 0));
    out.insert(out.end(), e.name.begin(), e.name.end());
    AppendCommonExtra(out, e);
    if (zip64) {
        Put16(out, ziprecords::Zip64Extra);
        Put16(out, 16);
        Put64(out, size);
        Put64(out, compressed);
    }
}

void ZipRecordWriter::AppendDescriptor(std::vector<unsigned char>& out, const ZipEntryInfo& e,
                                       std::uint32_t crc, std::uint64_t compressedSize)
{
    if (e.isDirectory)
        return;
    Put32(out, ziprecords::DescriptorSignature);
    Put32(out, crc);
    // The width follows LocalZip64 rather than the actual compressed size, so it matches what the
    // local header announced.
    if (LocalZip64(e)) {
        Put64(out, compressedSize);
        Put64(out, e.size);
    } else {
        Put32(out, static_cast<std::uint32_t>(compressedSize));
        Put32(out, static_cast<std::uint32_t>(e.size));
    }
}

void ZipRecordWriter::AppendCentralRecord(std::vector<unsigned char>& out, const ZipEntryInfo& e,
                                          std::uint32_t crc, std::uint64_t compressedSize)
{
    const std::uint64_t size = e.isDirectory ? 0 : e.size;
    const std::uint64_t compressed = e.isDirectory ? 0 : compressedSize;
    // Zip64 is needed here when any of the three values passes 32 bits, even if the local header
    // had none.
    const bool zip64 = compressed > kMax32 || size > kMax32 || e.offset > kMax32;
    std::vector<unsigned char> zip64Field;
    if (zip64) {
        // Only fields whose header slot holds the marker go in the block, in the order size,
        // compressed size, offset. ">=" also covers a value of exactly 0xFFFFFFFF, which would
        // otherwise read as the marker. Example: an entry at offset 5 GiB with small sizes gets an
        // 8-byte block holding just the offset, and an extra length of 24 + 4 + 8 = 36.
        if (size >= kMax32)
            Put64(zip64Field, size);
        if (compressed >= kMax32)
            Put64(zip64Field, compressed);
        if (e.offset >= kMax32)
            Put64(zip64Field, e.offset);
    }
    const std::uint16_t version = VersionNeeded(e);
    Put32(out, ziprecords::CentralSignature);
    Put16(out, kMadeByUnix | version);
    // The needed version rises to 45 whenever this record uses Zip64, for example for an offset
    // alone.
    Put16(out, zip64 ? std::max(version, kZip64Version) : version);
    Put16(out, Flags(e));
    Put16(out, Method(e));
    Put32(out, DosTime(e));
    Put32(out, crc);
    Put32(out, Clamp32(compressed));
    Put32(out, Clamp32(size));
    Put16(out, static_cast<std::uint32_t>(e.name.size()));
    Put16(out, static_cast<std::uint32_t>(kCommonExtraSize + (zip64 ? 4 + zip64Field.size() : 0)));
    Put16(out, 0); // comment
    Put16(out, 0); // disk
    Put16(out, 0); // internal attributes
    // With the Unix host byte, the high half of the external attributes holds st_mode.
    Put32(out, e.mode << 16);
    Put32(out, Clamp32(e.offset));
    out.insert(out.end(), e.name.begin(), e.name.end());
    AppendCommonExtra(out, e);
    if (zip64) {
        Put16(out, ziprecords::Zip64Extra);
        Put16(out, static_cast<std::uint32_t>(zip64Field.size()));
        out.insert(out.end(), zip64Field.begin(), zip64Field.end());
    }
}

void ZipRecordWriter::AppendEnd(std::vector<unsigned char>& out, std::uint64_t entries,
                                std::uint64_t centralOffset, std::uint64_t centralSize)
{
    // The Zip64 end record and its locator are written only when some value does not fit the
    // classic end record.
    if (centralSize > kMax32 || centralOffset > kMax32 || entries > 0xFFFF) {
        Put32(out, ziprecords::Zip64EndSignature);
        // 44 is the record's 56 fixed bytes less the signature and this 8-byte size.
        Put64(out, 44); // the size of the rest of this record
        Put16(out, kZip64Version);
        Put16(out, kZip64Version);
        Put32(out, 0); // disk
        Put32(out, 0); // disk of the directory
        Put64(out, entries);
        Put64(out, entries);
        Put64(out, centralSize);
        Put64(out, centralOffset);
        Put32(out, ziprecords::Zip64LocatorSignature);
        Put32(out, 0);
        // This offset is right only if the caller places this output immediately after the central
        // directory.
        Put64(out, centralOffset + centralSize); // where the record above starts
        // The total number of disks.
        Put32(out, 1);
    }
    // Example: 70000 entries are written here as 0xFFFF, and the Zip64 record above holds the real
    // count.
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(entries, 0xFFFF));
    Put32(out, ziprecords::EndSignature);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, count);
    Put16(out, count);
    Put32(out, Clamp32(centralSize));
    Put32(out, Clamp32(centralOffset));
    Put16(out, 0); // comment
}

} // namespace vantrel
