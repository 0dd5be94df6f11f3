#pragma once

#include "stats/transferprogress.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vantrel {

// The figures of a send's current attempt: how far its archive is made while it prepares,
// then, from the start of the data phase, the stream's position, speed and session.
// "Send Again" starts them afresh.
struct SendProgress
{
    // The bar: the source compressed so far of its size, then the stream sent of its length.
    std::uint32_t position = 0;
    std::uint32_t maximum = 100;

    bool dataPhase = false; // the data phase has started: what follows is known
    // The stream position at the last progress tick; 0 until the first, also on a resume.
    std::uint32_t sent = 0;
    std::uint32_t streamBytes = 0;
    // The speed and the time left at the last whole-second reading; none before one.
    std::optional<TransferProgress::Reading> reading;
    QString cipher; // of the session
    // What the archive saves on its content, in percent; none when the file travels as it is.
    std::optional<std::int64_t> efficiency;
};

} // namespace vantrel
