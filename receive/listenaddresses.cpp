/*
 * Converts the ListenAddresses setting between its text and host-order IPv4 addresses.
 */
#include "receive/listenaddresses.h"

#include "net/securechannel.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include <arpa/inet.h>

namespace vantrel {

ListenAddresses ListenAddresses::Parse(const QString& text)
{
    // Commas and runs of white space separate words; empty words are skipped, so an empty setting
    // stays valid with no addresses.
    static const QRegularExpression Separators(QStringLiteral("[,\\s]+"));
    ListenAddresses result;
    for (const QString& word : text.split(Separators, Qt::SkipEmptyParts)) {
        // inet_pton takes only the four dotted decimals, nothing shortened or in octal.
        in_addr address{};
        if (::inet_pton(AF_INET, word.toUtf8().constData(), &address) != 1) {
            result.valid = false;
            result.addresses.clear();
            return result;
        }
        const std::uint32_t host = ntohl(address.s_addr);
        // A repeated address keeps only its first position.
        if (std::find(result.addresses.begin(), result.addresses.end(), host) ==
            result.addresses.end())
            result.addresses.push_back(host);
    }
    return result;
}

QString ListenAddresses::Text() const
{
    QStringList words;
    for (const std::uint32_t address : addresses)
        words << SecureChannel::DottedAddress(address);
    // Every address is written back dotted, separated by a comma and a space.
    return words.join(QStringLiteral(", "));
}

} // namespace vantrel
