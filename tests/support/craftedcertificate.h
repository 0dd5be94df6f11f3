#pragma once

#include "net/certificates.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vantrel::test {

// Certificates of every kind the program may be handed, made with the TLS library's API:
// weak keys and digests, version 1 without extensions, leaves posing as authorities, any
// validity. The program's own maker only makes sound ones.
struct CraftedCertificate
{
    enum class Key
    {
        EcP224,
        EcP256,
        EcP384,
        Ed25519,
        Rsa, // of rsaBits
    };
    enum class Digest
    {
        Sha256,
        Sha1,
        Md5,
    };
    enum class Constraint
    {
        Authority, // basicConstraints critical CA:TRUE, keyCertSign
        Leaf,      // CA:FALSE, a server's usages and names
        None,      // no basicConstraints at all
    };

    QString commonName = QStringLiteral("Crafted");
    Key key = Key::EcP256;
    int rsaBits = 2048;
    Digest digest = Digest::Sha256;
    bool version3 = true; // false: version 1, which carries no extensions
    Constraint constraint = Constraint::Authority;
    std::int64_t notBeforeSeconds = -3600; // from now
    std::int64_t notAfterSeconds = 24 * 3600;
    // Signed by this authority; self-signed when there is none.
    std::optional<certificates::PemPair> issuer;

    // Certificate and key as PEM; nothing when the library refused a step.
    std::optional<certificates::PemPair> Make() const;
};

// A receiver's files in `folder` (made when missing): a "localhost" server certificate that
// `authority` issued, presented together with that authority, and its key. False when a step
// failed.
bool WritePresentingServer(const QString& folder, const certificates::PemPair& authority);

} // namespace vantrel::test
