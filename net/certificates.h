#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace vantrel {

// Certificates made with the TLS library's own API (no external tool): a private
// certificate authority per profile and a server certificate signed by it. Also used by
// the tests to make trusted, expired and untrusted chains.
namespace certificates {

struct PemPair
{
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};

// A self-signed authority (CA:TRUE), valid from `notBeforeSeconds` to `notAfterSeconds`
// relative to now.
std::optional<PemPair> MakeAuthority(const QString& commonName, std::int64_t notBeforeSeconds,
                                     std::int64_t notAfterSeconds);

// A server certificate for `commonName` signed by `authority`, validity relative to now.
std::optional<PemPair> MakeServerCertificate(const PemPair& authority, const QString& commonName,
                                             std::int64_t notBeforeSeconds,
                                             std::int64_t notAfterSeconds);

// True when the bytes hold at least one PEM certificate that parses.
bool IsPemCertificate(const QByteArray& pem);
// The certificates of a PEM bundle, each re-encoded as PEM (unparseable blocks skipped).
QList<QByteArray> SplitPemCertificates(const QByteArray& pem);
// SHA-256 fingerprint of a PEM certificate as "AB:CD:...", or empty.
QString Fingerprint(const QByteArray& certificatePem);
// The same fingerprint for people to read aloud and compare: 64 upper-case hex digits in
// 16 groups of four, eight groups to a line ("1A2B 3C4D ...\n..."); empty when there is none.
QString ReadableFingerprint(const QByteArray& certificatePem);
// The readable form of a fingerprint given as "AB:CD:...".
QString ReadableFingerprintOf(QString fingerprint);
// Whether a certificate may join the trust list, and if not, why.
enum class AuthorityCheck
{
    Acceptable,
    Unreadable,    // no certificate that parses
    NotAuthority,  // no basicConstraints CA:TRUE: a computer's certificate, a self-signed leaf,
                   // or an old one without extensions
    NotYetValid,   // its validity starts later than now
    Expired,       // its validity ended before now
    WeakKey,       // RSA under 2048 bits, EC on a curve smaller than P-256 or not a NIST one,
                   // DSA, or any other kind of key
    WeakSignature, // signed with SHA-1, MD5 or another digest that can be forged
};

// Judges an authority certificate (PEM) as of `nowSecondsSinceEpoch`: an X.509 v3 certificate
// marked CA:TRUE, valid now, whose key (RSA of 2048 bits or more, EC P-256, P-384 or P-521,
// Ed25519 or Ed448) and signature are of today's strength. The first fault found is told.
AuthorityCheck CheckAuthority(const QByteArray& certificatePem, std::int64_t nowSecondsSinceEpoch);
// True when `authorityPem` is an authority (CA:TRUE) whose key verifies the signature of
// `certificatePem`.
bool IsIssuerOf(const QByteArray& authorityPem, const QByteArray& certificatePem);
// The subject line, for messages.
QString SubjectText(const QByteArray& certificatePem);

// Writes a file with owner-only permissions (private keys).
bool WritePrivateFile(const QString& path, const QByteArray& bytes);

} // namespace certificates

} // namespace vantrel
