/*
 * Turns the port field's text into a port number, using the default port when the text is
 * unusable, and applies the shared nickname rule to the nickname field.
 */
#include "base/programsettings.h"

namespace vantrel {

std::optional<int> ParsePortText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Five digits at most keep the sum below 100000, so it cannot overflow; leading zeros pass, so
    // " 00080 " gives 80.
    if (trimmed.isEmpty() || trimmed.size() > 5)
        return std::nullopt;
    int port = 0;
    for (QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        port = port * 10 + (c.unicode() - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

int Settings::ServerPort() const
{
    return ParsePortText(serverPortText).value_or(DefaultServerPort);
}

QString Settings::EffectiveNickName() const
{
    return vantrel::EffectiveNickName(nickName);
}

} // namespace vantrel
