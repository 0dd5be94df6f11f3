#pragma once

#include "stats/transferprogress.h"

#include <cstdint>
#include <optional>

namespace vantrel {

// How far a receive has come at one tick: while receiving, the stream position of the stream's
// bytes; while decompressing, the bytes unpacked of the announced total.
struct ReceiveProgress
{
    std::uint32_t done = 0;
    std::uint32_t total = 0;
    // A whole second has passed since the last reading: the speed and time left are due.
    std::optional<TransferProgress::Reading> reading;
};

} // namespace vantrel
