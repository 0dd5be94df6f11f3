/*
 * Turns the verdict of an authority check into a reason phrase, and supplies the remedy text and a
 * one-line subject, each passed through tr so that it can be translated.
 */
#include "net/authoritytexts.h"

#include "base/onelinetext.h"

namespace vantrel {

QString AuthorityTexts::Unfit(certificates::AuthorityCheck check)
{
    using Check = certificates::AuthorityCheck;
    // Each failing verdict has its own phrase. Acceptable breaks out of the switch and gets an
    // empty string, so an empty result means the authority passed every test.
    switch (check) {
    case Check::NotYetValid:
        return tr("it is not valid yet (or this computer's clock is behind)");
    case Check::Expired:
        return tr("it has expired");
    case Check::WeakKey:
        return tr("its key is too weak (at least RSA of 2048 bits, EC P-256 or Ed25519 is "
                  "needed)");
    case Check::WeakSignature:
        return tr("it is signed with SHA-1 or MD5, whose signatures can be forged");
    case Check::NotAuthority:
        return tr("it is no authority (not CA:TRUE)");
    case Check::Unreadable:
        return tr("it cannot be read");
    case Check::Acceptable:
        break;
    }
    return {};
}

QString AuthorityTexts::NewAuthorityRemedy()
{
    // The file names in the remedy text are part of the translated string, so a translation has to
    // keep them as they stand.
    return tr("Its owner needs to make a new one (vantrel --install there, with ca.pem and "
              "cakey.pem moved away) and new certificates with it.");
}

QString AuthorityTexts::SubjectLine(const QByteArray& certificatePem)
{
    // An unreadable certificate makes SubjectText return an empty string, and that empty string is
    // what gets passed on here.
    return OneLineText(certificates::SubjectText(certificatePem));
}

} // namespace vantrel
