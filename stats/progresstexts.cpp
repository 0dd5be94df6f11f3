/*
 * Words the progress fields through tr so each can be translated. The two time-left forms differ
 * only in their separators and in how the hours are padded.
 */
#include "stats/progresstexts.h"

namespace vantrel {

QString ProgressTexts::Percent(int percent)
{
    return tr("%1%").arg(percent);
}

QString ProgressTexts::Speed(const QString& sizeText)
{
    return tr("%1/sec").arg(sizeText);
}

QString ProgressTexts::TimeLeft(std::optional<std::uint32_t> seconds)
{
    if (!seconds)
        return NotAvailable();
    const std::uint32_t s = *seconds;
    // For example, 3725 seconds gives 1 hour, 2 minutes and 5 seconds, shown as "01:02.05".
    return QString::asprintf("%02u:%02u.%02u", s / 3600, (s % 3600) / 60, s % 60);
}

QString ProgressTexts::ClockTimeLeft(std::optional<std::uint32_t> seconds)
{
    if (!seconds)
        return NotAvailable();
    const std::uint32_t s = *seconds;
    // The same 3725 seconds shows as "1:02:05".
    return QString::asprintf("%u:%02u:%02u", s / 3600, (s % 3600) / 60, s % 60);
}

QString ProgressTexts::Efficiency(std::int64_t percent)
{
    // With %02lld, 5 reads "05" and -1 reads "-1".
    return tr("%1% Efficiency").arg(QString::asprintf("%02lld", static_cast<long long>(percent)));
}

QString ProgressTexts::NotAvailable()
{
    return tr("N/A");
}

} // namespace vantrel
