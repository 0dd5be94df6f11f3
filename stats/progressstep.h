#pragma once

#include "stats/transferprogress.h"

#include <QString>

#include <cstdint>

namespace vantrel {

// One progress tick of a transfer in either direction, in words.
struct ProgressStep
{
    QString data; // "done / total"
    // A whole second has passed since the last reading: speed, time left and percent are due.
    bool measured = false;
    QString speed;
    QString timeLeft;
    QString percent;
};

// Measures `progress` at `nowMs` with `done` of `total` bytes, sizes worded by `format`.
ProgressStep StepProgress(TransferProgress& progress, std::uint32_t nowMs, std::uint32_t done,
                          std::uint32_t total, QString (*format)(std::uint32_t));

} // namespace vantrel
