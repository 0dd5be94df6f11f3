/*
 * Checks the extra-field parser's two entry points against hand-built fields. WholeBlocks is
 * tested on whether a run of id/length/data blocks exactly fills its bytes, and ReadTimes on which
 * fields yield times. The helpers build each block low byte first, and a case can claim a length
 * that differs from its data. Each table row names its case, so a failing expectation says which
 * one it was.
 */
#include "zipformat/extrafield.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace vantrel {
namespace {

using Bytes = std::vector<unsigned char>;

// One block: its id and its data, with the length it claims (the data's own by default).
Bytes Block(std::uint16_t id, const Bytes& data, std::optional<std::size_t> claimed = {})
{
    // A claimed length lets a block misstate its size. By default the length matches the data, so
    // the block is well formed.
    const std::size_t length = claimed.value_or(data.size());
    // The id and length go low byte first, so Block(0x1234, {1, 2}, 3) gives 34 12 03 00 01 02,
    // which claims one byte more than follows.
    Bytes block = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                   static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8)};
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An extended timestamp block with these flags and times.
Bytes Timestamp(unsigned char flags, std::initializer_list<std::uint32_t> times)
{
    Bytes data = {flags};
    // Each time is written as four bytes, low byte first, after the single flags byte.
    for (const std::uint32_t t : times)
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<unsigned char>(t >> (8 * i)));
    return Block(0x5455, data);
}

const Bytes Owner = Block(0x7875, {1, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0});
const Bytes OldOwner = Block(0x7855, {0, 0, 0, 0});

struct WholeCase
{
    const char* what;
    Bytes field;
    bool whole;
};

TEST(ExtraField, WholeBlocksOnlyWhenTheBlocksExactlyFillTheField)
{
    // A block that claims 1 of its 2 bytes leaves a lone byte behind. That byte is too short for a
    // next block's header, so the field fails just as a partial header does.
    const WholeCase cases[] = {
        {"empty", {}, true},
        {"one empty block", Block(0x1234, {}), true},
        {"two blocks", Join({Block(0x1234, {1, 2, 3}), Block(0x0001, {4})}), true},
        {"a block longer than the field", Block(0x1234, {1, 2}, 3), false},
        {"a block shorter than its data", Block(0x1234, {1, 2}, 1), false},
        {"a partial block header", Join({Block(0x1234, {}), Bytes{0x34, 0x12, 0}}), false},
        {"a lone byte", {0x55}, false},
    };
    for (const WholeCase& c : cases)
        EXPECT_EQ(ExtraField::WholeBlocks(c.field.data(), c.field.size()), c.whole) << c.what;
}

struct TimesCase
{
    const char* what;
    Bytes field;
    bool local;
    std::optional<std::uint32_t> mtime;
    std::optional<std::uint32_t> atime;
    bool read;
};

TEST(ExtraField, ReadsTimesOnlyFromBlocksItKnows)
{
    // In a central field the flags may name both times while only the modification time follows;
    // that still reads, with atime empty. A local field without a modification time fails to read,
    // and so does any block id outside those used here, a repeated or empty timestamp, or a time
    // at or past 0x80000000.
    const TimesCase cases[] = {
        {"local modification time", Timestamp(1, {1000}), true, 1000, {}, true},
        {"local both times", Timestamp(3, {1000, 2000}), true, 1000, 2000, true},
        {"central names both, holds one", Timestamp(3, {1000}), false, 1000, {}, true},
        {"owner ids beside it", Join({Owner, Timestamp(1, {7}), OldOwner}), true, 7, {}, true},
        {"central with no block", {}, false, {}, {}, true},
        {"central with owner ids only", Owner, false, {}, {}, true},
        {"local with no modification time", Timestamp(2, {2000}), true, {}, {}, false},
        {"local with no block", {}, true, {}, {}, false},
        {"an unknown block",
         Join({Timestamp(1, {7}), Block(0x0001, Bytes(16))}),
         true,
         {},
         {},
         false},
        {"two timestamps", Join({Timestamp(1, {7}), Timestamp(1, {8})}), true, {}, {}, false},
        {"an empty timestamp", Block(0x5455, {}), false, {}, {}, false},
        {"a time past 2038", Timestamp(1, {0x80000000u}), true, {}, {}, false},
        {"the last time before it", Timestamp(1, {0x7FFFFFFFu}), true, 0x7FFFFFFFu, {}, true},
        {"a block longer than the field", Block(0x5455, {1, 0, 0, 0, 0}, 6), true, {}, {}, false},
    };
    // ASSERT ends the test at the first case whose read succeeds or fails wrongly, so the times of
    // a result that should not exist are never compared.
    for (const TimesCase& c : cases) {
        const std::optional<ExtraField::Times> times =
            ExtraField::ReadTimes(c.field.data(), c.field.size(), c.local);
        ASSERT_EQ(times.has_value(), c.read) << c.what;
        if (!times)
            continue;
        EXPECT_EQ(times->mtime, c.mtime) << c.what;
        EXPECT_EQ(times->atime, c.atime) << c.what;
    }
}

} // namespace
} // namespace vantrel
