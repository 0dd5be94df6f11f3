/*
 * Turns one reading of a transfer into the words of a progress tick. The "done / total" text is
 * always filled; speed, time left and percent are filled, and measured set, only when
 * TransferProgress::Measure yields a reading, and otherwise stay empty.
 */
#include "stats/progressstep.h"

#include "stats/progresstexts.h"

namespace vantrel {

ProgressStep StepProgress(TransferProgress& progress, std::uint32_t nowMs, std::uint32_t done,
                          std::uint32_t total, QString (*format)(std::uint32_t))
{
    ProgressStep step;
    step.data = format(done) + QStringLiteral(" / ") + format(total);
    const std::optional<TransferProgress::Reading> reading = progress.Measure(nowMs, done, total);
    if (!reading)
        return step;
    step.measured = true;
    // The speed is worded with the same size formatter as the byte counts.
    step.speed = ProgressTexts::Speed(format(reading->bytesPerSecond));
    step.timeLeft = ProgressTexts::TimeLeft(reading->secondsLeft);
    step.percent = ProgressTexts::Percent(TransferProgress::Percent(done, total));
    return step;
}

} // namespace vantrel
