/*
 * Reads and writes fixed-size little-endian integers by shifting bytes one at a time, so the
 * result is the same on any host. Each Put has a matching Get, and the signed forms go through the
 * unsigned ones. The caller must provide 2, 4 or 8 valid bytes at `at`.
 */
#pragma once

#include <cstdint>

namespace vantrel::littleendian {

// Fixed-size little-endian fields of the wire records, the list files and the zip records,
// whatever the host's byte order.

inline void PutU16(std::uint8_t* at, std::uint16_t value)
{
    // Example: 0x1234 is stored as the bytes 0x34, 0x12.
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void PutU64(std::uint8_t* at, std::uint64_t value)
{
    PutU32(at, static_cast<std::uint32_t>(value));
    PutU32(at + 4, static_cast<std::uint32_t>(value >> 32));
}

inline void PutI32(std::uint8_t* at, std::int32_t value)
{
    PutU32(at, static_cast<std::uint32_t>(value));
}

inline std::uint16_t GetU16(const std::uint8_t* at)
{
    // Both bytes are promoted to int before the shift, so the high byte is not lost.
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t GetU32(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

inline std::uint64_t GetU64(const std::uint8_t* at)
{
    // The low word comes from the first four bytes and the high word from the next four, mirroring
    // PutU64.
    return GetU32(at) | static_cast<std::uint64_t>(GetU32(at + 4)) << 32;
}

inline std::int32_t GetI32(const std::uint8_t* at)
{
    return static_cast<std::int32_t>(GetU32(at));
}

} // namespace vantrel::littleendian
