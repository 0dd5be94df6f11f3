#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace vantrel {

// A transfer's rate over the last span of time rather than between two neighbouring
// readings. Under a band limit the bytes move in one burst at the start of each window, so a
// rate between readings swings between two values; over a span of whole windows it is
// steady.
class SpanRate
{
public:
    explicit SpanRate(std::uint32_t spanMs) : m_spanMs(spanMs) {}

    // A reading: the bytes moved so far, at `nowMs` (a clock that wraps at 2^32).
    void Add(std::uint32_t nowMs, std::uint32_t bytes);
    // Bytes per second from the newest reading at least a span older than the last one to
    // the last one; nothing until a span has been seen.
    std::optional<std::uint32_t> BytesPerSecond() const;

private:
    struct Sample
    {
        std::uint32_t time;
        std::uint32_t bytes;
    };
    std::uint32_t m_spanMs;
    std::deque<Sample> m_samples;
};

} // namespace vantrel
