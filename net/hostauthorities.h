#pragma once

#include "base/programfolder.h"

#include <QString>

#include <cstdint>

namespace vantrel {

// Which trusted authority answered for each host this profile sent to, remembered at the first
// verified connection: any trusted authority can sign a certificate for any name, so a later
// answer from another one may be another computer in its place. Kept in "hostauthorities.ini"
// in the program folder, keyed by the host as the user wrote it (case aside) and the port.
class HostAuthorities
{
public:
    static inline const QString RecordFile = QStringLiteral("hostauthorities.ini");

    enum class Verdict
    {
        First,   // nothing was remembered for the host: this authority now is
        Same,    // the authority that answered before
        Changed, // another authority than before: nothing may go to it unless the user agrees
    };

    explicit HostAuthorities(ProgramFolder folder);

    // Judges the authority `authorityPem` that verified `host`:`port`, remembering it when the
    // host is new. An empty authority (none verified) is judged First and not remembered.
    Verdict Judge(const QString& host, std::uint16_t port, const QByteArray& authorityPem) const;
    // The user accepted the change: `authorityPem` answers for the host from now on.
    void Accept(const QString& host, std::uint16_t port, const QByteArray& authorityPem) const;
    // The fingerprint remembered for the host (colon-separated hex), empty when none is.
    QString Remembered(const QString& host, std::uint16_t port) const;

private:
    ProgramFolder m_folder;
};

} // namespace vantrel
