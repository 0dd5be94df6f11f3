#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vantrel {

// The addresses the listener binds, as the ListenAddresses setting names them: dotted IPv4
// addresses separated by commas or blanks. None (the setting empty or missing) means every
// IPv4 address of this computer.
struct ListenAddresses
{
    std::vector<std::uint32_t> addresses; // host order, each once, in the setting's order
    // False when the text holds something that is no IPv4 address: the listener then binds
    // nothing rather than everything.
    bool valid = true;

    static ListenAddresses Parse(const QString& text);
    bool all() const { return valid && addresses.empty(); }
    // "127.0.0.1, 192.168.1.20", for messages.
    QString Text() const;
};

} // namespace vantrel
