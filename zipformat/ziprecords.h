#pragma once

#include <cstddef>
#include <cstdint>

// The fixed parts of the zip records that both the compression component and the receiving
// side read or write: signatures, the lengths of the fixed-size records, the flags and host
// value they test, and the ids of the extra field blocks they carry.
namespace vantrel::ziprecords {

constexpr std::uint32_t LocalSignature = 0x04034b50;
constexpr std::uint32_t DescriptorSignature = 0x08074b50;
constexpr std::uint32_t CentralSignature = 0x02014b50;
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t Zip64EndSignature = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;

// Lengths of the fixed parts, names and extra fields not counted.
constexpr std::size_t LocalSize = 30;
constexpr std::size_t DescriptorSize = 16; // with its signature, 32-bit sizes
constexpr std::size_t CentralSize = 46;
constexpr std::size_t EndSize = 22;

// Where the fields of the fixed parts lie, in bytes from their signature.
constexpr std::size_t LocalFlagsAt = 6;
constexpr std::size_t LocalMethodAt = 8;
constexpr std::size_t LocalDosTimeAt = 10;
constexpr std::size_t LocalCrcAt = 14;
constexpr std::size_t LocalCompressedAt = 18;
constexpr std::size_t LocalUncompressedAt = 22;
constexpr std::size_t LocalNameLengthAt = 26;
constexpr std::size_t LocalExtraLengthAt = 28;

constexpr std::size_t CentralHostAt = 5; // the high byte of "version made by"
constexpr std::size_t CentralFlagsAt = 8;
constexpr std::size_t CentralMethodAt = 10;
constexpr std::size_t CentralDosTimeAt = 12;
constexpr std::size_t CentralCrcAt = 16;
constexpr std::size_t CentralCompressedAt = 20;
constexpr std::size_t CentralUncompressedAt = 24;
constexpr std::size_t CentralNameLengthAt = 28;
constexpr std::size_t CentralExtraLengthAt = 30;
constexpr std::size_t CentralCommentLengthAt = 32;
constexpr std::size_t CentralDiskAt = 34;       // where the entry starts
constexpr std::size_t CentralAttributesAt = 38; // external: st_mode in the high half on Unix
constexpr std::size_t CentralLocalOffsetAt = 42;

constexpr std::size_t EndDiskAt = 4;
constexpr std::size_t EndCentralDiskAt = 6;
constexpr std::size_t EndDiskEntriesAt = 8;
constexpr std::size_t EndEntriesAt = 10;
constexpr std::size_t EndCentralSizeAt = 12;
constexpr std::size_t EndCentralOffsetAt = 16;
constexpr std::size_t EndCommentLengthAt = 20;

// General-purpose flags.
constexpr std::uint16_t EncryptedFlag = 1u << 0;
constexpr std::uint16_t DescriptorFlag = 1u << 3; // CRC and sizes follow the data
constexpr std::uint16_t Utf8NameFlag = 1u << 11;

// Ids of extra field blocks.
constexpr std::uint16_t Zip64Extra = 0x0001;        // sizes and offset past 32 bits
constexpr std::uint16_t TimestampExtra = 0x5455;    // "UT": modification and access times
constexpr std::uint16_t UnixOwnerExtra = 0x7875;    // "ux": owner and group ids of any width
constexpr std::uint16_t OldUnixOwnerExtra = 0x7855; // "Ux": 16-bit owner and group ids

// The "version made by" high byte of a Unix system, whose external attributes hold st_mode.
constexpr unsigned UnixHost = 3;

} // namespace vantrel::ziprecords
