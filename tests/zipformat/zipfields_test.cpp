/*
 * Checks ZipFields' conversion of Unix seconds to a packed DOS date and time, and its test for
 * names that need the UTF-8 flag, each against a table of named cases.
 */
#include "zipformat/zipfields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vantrel {
namespace {

struct DosTimeCase
{
    const char* what;
    std::int64_t seconds;
    std::uint32_t dosTime;
};

// Date in the high half (years since 1980, month, day), time in the low (hours, minutes,
// seconds / 2), always of UTC; instants outside what the fields hold are clamped.
TEST(ZipFields, DosTimeIsUtcInTwoSecondStepsClampedToItsRange)
{
    // For the ordinary instant, 0x52CF holds year 41, month 6 and day 15, and 0x645C holds 12
    // hours, 34 minutes and 28 double-seconds. The upper clamp stores 29 double-seconds, so
    // 23:59:59 comes back as 23:59:58. The lower clamp 0x00210000 is year 0, month 1, day 1 at
    // midnight.
    const DosTimeCase cases[] = {
        {"an ordinary instant", 1623760496, 0x52CF645Cu}, // 2021-06-15 12:34:56
        {"an odd second rounds down", 1623760497, 0x52CF645Cu},
        {"the first instant it holds", 315532800, 0x00210000u},
        {"just before it", 315532799, 0x00210000u},
        {"the epoch", 0, 0x00210000u},
        {"before the epoch", -86400, 0x00210000u},
        {"the last second it holds", 4354819199, 0xFF9FBF7Du}, // 2107-12-31 23:59:59
        {"just after it", 4354819200, 0xFF9FBF7Du},
    };
    for (const DosTimeCase& c : cases)
        EXPECT_EQ(ZipFields::DosTimeUtc(c.seconds), c.dosTime) << c.what;
}

struct NameCase
{
    const char* what;
    std::string name;
    bool utf8Flag;
};

TEST(ZipFields, Utf8FlagOnlyForNonAsciiValidUtf8Names)
{
    // Only names that contain a non-ASCII byte and are also valid UTF-8 get the flag. ASCII needs
    // none, while overlong forms, surrogates and code points past U+10FFFF count as invalid.
    const NameCase cases[] = {
        {"empty", "", false},
        {"ASCII", "notes/plain.txt", false},
        {"two-byte character", "caf\xC3\xA9.txt", true},
        {"three-byte character", "\xE2\x82\xAC", true},
        {"four-byte character", "\xF0\x9F\x98\x80", true},
        {"Latin-1 byte", "caf\xE9.txt", false},
        {"stray continuation byte", "a\x80", false},
        {"cut off at the end", "caf\xC3", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const NameCase& c : cases) {
        const auto* name = reinterpret_cast<const unsigned char*>(c.name.data());
        EXPECT_EQ(ZipFields::IsUtf8Name(name, c.name.size()), c.utf8Flag) << c.what;
    }
}

} // namespace
} // namespace vantrel
