#include "stats/bandpacer.h"
#include "stats/progresstexts.h"
#include "stats/spanrate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace vantrel {
namespace {

// A stream held to a band limit moves a window's bytes in a burst at the window's start. Read
// every 250 ms (as the command line does), the rate over two windows stays at the limit,
// wherever the readings fall against the windows and across the wrap of the clock.
TEST(SpanRate, ABurstyLimitedStreamReadsSteadilyAtItsLimit)
{
    constexpr std::uint32_t LimitKb = 500;
    constexpr std::uint32_t Burst = LimitKb * BandPacer::WindowBytesPerKb;
    constexpr std::uint32_t Expected = LimitKb * 1024;
    for (const std::uint32_t start : {0u, 130u, std::numeric_limits<std::uint32_t>::max() - 3000}) {
        SCOPED_TRACE(start);
        SpanRate rate(2 * BandPacer::WindowMs);
        std::uint32_t readings = 0;
        for (std::uint32_t elapsed = 0; elapsed <= 30000; elapsed += 250) {
            // The bursts of the windows begun so far.
            const std::uint32_t bytes = (elapsed / BandPacer::WindowMs + 1) * Burst;
            rate.Add(start + elapsed, bytes);
            const std::optional<std::uint32_t> reading = rate.BytesPerSecond();
            if (elapsed < 2 * BandPacer::WindowMs) {
                EXPECT_FALSE(reading) << elapsed;
                continue;
            }
            ASSERT_TRUE(reading) << elapsed;
            ++readings;
            EXPECT_GE(*reading, Expected * 9 / 10) << elapsed;
            EXPECT_LE(*reading, Expected * 11 / 10) << elapsed;
        }
        EXPECT_GT(readings, 100u);
    }
}

TEST(ProgressTexts, ClockTimeLeftIsHoursMinutesSeconds)
{
    const struct
    {
        std::optional<std::uint32_t> seconds;
        const char* text;
    } cases[] = {
        {std::nullopt, "N/A"}, {0, "0:00:00"},    {3, "0:00:03"},
        {59, "0:00:59"},       {3725, "1:02:05"}, {360000, "100:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressTexts::ClockTimeLeft(c.seconds), QLatin1String(c.text)) << c.text;
}

} // namespace
} // namespace vantrel
