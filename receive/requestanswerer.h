#pragma once

namespace vantrel {

class ReceiveTransfer;

// Who answers the incoming requests of one running copy: the person at its windows, the rules
// of a copy without a display, or a test's script. The hub hands each request over as soon as
// it has it, before the transfer presents itself (its sound, its row and, for a request an
// auto-receive rule matched, the automatic accept); nothing waits for a window to be shown.
// UI thread only.
class RequestAnswerer
{
public:
    virtual ~RequestAnswerer() = default;

    // A new request, its transfer Pending. The answer (Accept, Resume, Overwrite, Abort) comes
    // later, from the event loop: never from inside this call, which runs before the
    // transfer has presented itself.
    virtual void TakeRequest(ReceiveTransfer& transfer) = 0;
};

} // namespace vantrel
