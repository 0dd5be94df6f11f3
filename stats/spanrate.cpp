#include "stats/spanrate.h"

namespace vantrel {

void SpanRate::Add(std::uint32_t nowMs, std::uint32_t bytes)
{
    m_samples.push_back({nowMs, bytes});
    // Keep one reading a span old or older, and everything newer.
    while (m_samples.size() > 2 && nowMs - m_samples[1].time >= m_spanMs)
        m_samples.pop_front();
}

std::optional<std::uint32_t> SpanRate::BytesPerSecond() const
{
    if (m_samples.size() < 2)
        return std::nullopt;
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const std::uint32_t elapsed = last.time - first.time; // unsigned: right across the wrap
    if (elapsed < m_spanMs || elapsed == 0)
        return std::nullopt;
    const std::uint64_t moved = last.bytes >= first.bytes ? last.bytes - first.bytes : 0;
    return static_cast<std::uint32_t>(moved * 1000 / elapsed);
}

} // namespace vantrel
