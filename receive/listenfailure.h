#pragma once

namespace vantrel {

// Why the listener does not accept connections; the front doors word it.
enum class ListenFailure
{
    None,            // listening, or not started yet
    PortInvalid,     // outside 0..65535
    PortInUse,       // another program (or copy) holds it
    PortNotAllowed,  // a privileged port this user may not take
    PortUnavailable, // any other socket failure
    Certificate,     // the server certificate or key cannot be used
    AddressInvalid,  // the listen addresses setting names something that is no IPv4 address
    AddressNotLocal, // a listen address is none of this computer's
};

} // namespace vantrel
