#pragma once

#include "net/certificates.h"

#include <QCoreApplication>
#include <QString>

namespace vantrel {

// Why an authority cannot be trusted, in words that follow its name: "CN=x: it has expired".
// One table for every door that trusts (--trust, the Trusted Computers import, the send
// window's and the command line's trust at first use).
class AuthorityTexts
{
    Q_DECLARE_TR_FUNCTIONS(AuthorityTexts)
public:
    static QString Unfit(certificates::AuthorityCheck check);
    // What the owner of an unfit authority has to do, after the reason.
    static QString NewAuthorityRemedy();
    // A certificate's subject as its maker wrote it, on one line (for terminals and logs).
    static QString SubjectLine(const QByteArray& certificatePem);
};

} // namespace vantrel
