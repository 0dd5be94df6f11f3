/*
 * Wraps another unpacker and forwards every extraction unchanged, counting them in two public
 * counters that tests read afterwards.
 */
#pragma once

#include "base/archiveunpacker.h"

#include <atomic>

namespace vantrel::test {

// Counts the archives that reach each kind of extraction, and passes them on.
class CountingUnpacker final : public ArchiveUnpacker
{
public:
    explicit CountingUnpacker(const ArchiveUnpacker* inner) : m_inner(inner) {}
    Result Unpack(bool directory, const char* archivePath, const char* target,
                  std::uint32_t* progress, std::uint32_t* cancel,
                  std::uint64_t limitBytes) const override
    {
        // Counted before forwarding, so an ordinary extraction that fails still counts.
        ++calls;
        return m_inner->Unpack(directory, archivePath, target, progress, cancel, limitBytes);
    }
    Result UnpackWhileArriving(const char* archivePath, const char* target, std::uint32_t* progress,
                               std::uint32_t* cancel, std::uint64_t limitBytes,
                               const std::uint64_t* arrived,
                               const std::uint32_t* complete) const override
    {
        const Result result = m_inner->UnpackWhileArriving(archivePath, target, progress, cancel,
                                                           limitBytes, arrived, complete);
        // NotStreamable means the inner unpacker declined to overlap the stream, so it is not
        // counted. Any other result counts, failures included.
        if (result != Result::NotStreamable)
            ++whileArriving;
        return result;
    }
    // These are mutable so the const overrides can count, and atomic so a test can read them while
    // unpacking runs elsewhere.
    mutable std::atomic<int> calls{0};         // the ordinary extraction
    mutable std::atomic<int> whileArriving{0}; // overlapping the stream, and not declined

private:
    // Never deleted here, so whatever it points to must outlive this wrapper.
    const ArchiveUnpacker* m_inner;
};

} // namespace vantrel::test
