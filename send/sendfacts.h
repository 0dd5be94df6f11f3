#pragma once

#include "net/certificates.h"
#include "send/sendstatusfact.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vantrel {

// What one outgoing transfer has found out, and what was chosen for it, beside its outcome
// and its figures: what its window and the command line word.
struct SendFacts
{
    // The source, as the first show found it.
    bool shown = false;    // the first show has happened
    bool examined = false; // the source existed and was counted
    bool isDirectory = false;
    std::uint32_t dirCount = 0;
    std::uint32_t fileCount = 0;
    std::uint64_t sourceBytes = 0; // its size, also when that is too large to send
    bool sourceRefused = false;    // it cannot be offered at all: nothing is sent

    bool compressionOn = true; // the source travels as an archive
    // That can no longer change: a folder, a refused source, or from the first SEND on.
    bool compressionLocked = false;

    SendStatusFact status; // what the status line reports

    // The attempt's connect step has not ended: after a refusal it is still telling it (the
    // status line and the sound come first, then a pause before the step ends).
    bool connectRunning = false;
    // The receiver's certificate did not pass, and whether to trust it is open until it is
    // answered or the next SEND.
    bool trustQuestion = false;
    // What that receiver presented at the last attempt (PEM): its certificate, and the
    // authority that signed it when one came along. Empty otherwise.
    QByteArray presentedCertificate;
    QByteArray presentedAuthority;
    // A trusted authority answered for a host that another one answered for before: the new
    // one (PEM), the fingerprint remembered, and the host and port, until the question is
    // answered. Empty otherwise.
    QByteArray changedAuthority;
    QString rememberedFingerprint;
    QString changedHost;
    std::uint16_t changedPort = 0;
    // Whether that authority may be trusted at all, judged when it was presented: only an
    // Acceptable one is offered.
    certificates::AuthorityCheck presentedAuthorityCheck = certificates::AuthorityCheck::Unreadable;
    QString acceptedBy; // the nickname of the receiver that accepted last; empty before
};

} // namespace vantrel
