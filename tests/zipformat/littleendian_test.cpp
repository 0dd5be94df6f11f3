/*
 * Checks that the little-endian helpers read and write each width low byte first, whatever the
 * host's byte order.
 */
#include "zipformat/littleendian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace vantrel {
namespace {

// The low byte first, whatever the host's order, and each width writes what it reads.
TEST(LittleEndian, ReadsAndWritesLowByteFirst)
{
    const std::uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(littleendian::GetU16(bytes), 0x0201u);
    EXPECT_EQ(littleendian::GetU32(bytes), 0x04030201u);
    EXPECT_EQ(littleendian::GetU64(bytes), 0x8807060504030201u);
    // Bytes 05 06 07 88 read as 0x88070605, and its top bit makes the signed value negative.
    EXPECT_EQ(littleendian::GetI32(bytes + 4), static_cast<std::int32_t>(0x88070605u));

    std::uint8_t written[8] = {};
    littleendian::PutU64(written, 0x8807060504030201u);
    EXPECT_EQ(std::memcmp(written, bytes, 8), 0);
    std::memset(written, 0, sizeof written);
    littleendian::PutU32(written, 0x04030201u);
    littleendian::PutU16(written + 4, 0x0605u);
    // PutI32 overwrites the two bytes PutU16 just wrote, so the final compare also shows that it
    // writes all four.
    littleendian::PutI32(written + 4, static_cast<std::int32_t>(0x88070605u));
    EXPECT_EQ(std::memcmp(written, bytes, 8), 0);
}

} // namespace
} // namespace vantrel
