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
};

} // namespace vantrel
