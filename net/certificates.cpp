/*
 * Makes, reads and judges X.509 certificates through OpenSSL, and hands results back as PEM text
 * or plain values. Both makers follow one path: a fresh P-256 key, a version 3 skeleton from
 * NewCertificate, the extensions of an authority or of a server, a SHA-256 signature, then ToPem.
 * The server path first checks that the authority's private key matches its certificate. Parsed
 * objects live in owning handles, so an early return frees them. CheckAuthority runs its tests in
 * a fixed order, and every public function that parses or builds with OpenSSL clears the OpenSSL
 * error queue before it returns.
 */
#include "net/certificates.h"

#include "net/opensslhandles.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace vantrel::certificates {

namespace {

// Longest common name a certificate may carry (characters).
constexpr int MaxCommonName = 64;

// BIO_get_mem_data only points into the BIO's own buffer, so the bytes are copied out before the
// BIO is freed. An empty or failing BIO gives an empty array.
QByteArray BioBytes(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? QByteArray(data, static_cast<qsizetype>(length)) : QByteArray();
}

// BIO_new_mem_buf reads the caller's bytes without copying them, so the QByteArray must outlive
// the BIO; in each caller both are locals of the same scope.
ossl::BioPtr ReadBio(const QByteArray& bytes)
{
    return ossl::BioPtr(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

// Reads the first PEM certificate in the text, with no password callback. A parse failure, or a
// BIO that could not be made, gives a null handle.
ossl::X509Ptr ParseCertificate(const QByteArray& pem)
{
    ossl::BioPtr bio = ReadBio(pem);
    return ossl::X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Same as ParseCertificate, but for a private key. Null when the text holds no readable key.
ossl::PkeyPtr ParseKey(const QByteArray& pem)
{
    ossl::BioPtr bio = ReadBio(pem);
    return ossl::PkeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                             : nullptr);
}

// EC P-256: as strong as RSA-3072 and fast to generate.
ossl::PkeyPtr NewKey()
{
    // EVP_EC_gen gives null on failure, and every caller checks for it.
    return ossl::PkeyPtr(EVP_EC_gen("P-256"));
}

bool SetSubject(X509* cert, const QString& commonName)
{
    // Cut to 64 characters before the UTF-8 encoding. A 100-character name therefore keeps its
    // first 64 characters, which can still come to more than 64 bytes.
    const QByteArray cn = commonName.left(MaxCommonName).toUtf8();
    X509_NAME* name = X509_get_subject_name(cert);
    // A loc of -1 appends the CN after any existing entries, and set 0 starts a new RDN for it.
    return X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(cn.constData()),
                                      static_cast<int>(cn.size()), -1, 0) == 1;
}

bool SetRandomSerial(X509* cert)
{
    ossl::BignumPtr serial(BN_new());
    // 63 random bits: unpredictable, positive, and within the 20 bytes a serial may take.
    if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1)
        return false;
    // Writes into the serial-number field that the certificate already owns.
    return BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    // No configuration database is attached, so the extension values must be literal texts such as
    // "hash" or "keyid:always".
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // "keyid:always" takes the authority key identifier from the issuer passed here. For the
    // self-made authority, the issuer is the certificate itself.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    // X509_add_ext stores its own copy of the extension, so the handle may free this one on
    // return.
    ossl::ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

// A common name worth naming as a DNS entry too: a plain host name.
bool LooksLikeHostName(const QString& name)
{
    // The name "localhost" is refused here because the server's alternative names already hold it.
    // Empty names and names over 253 characters are refused too.
    if (name.isEmpty() || name.size() > 253 || name == QLatin1String("localhost"))
        return false;
    for (const QChar c : name) {
        // The check keeps ASCII letters and digits only, since isLetterOrNumber alone would also
        // pass non-ASCII letters. Example: "files-1.lan" passes, while "my files" fails on its
        // space.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') &&
            c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// A certificate skeleton: version 3, random serial, subject, validity, public key.
ossl::X509Ptr NewCertificate(const QString& commonName, EVP_PKEY* key,
                             std::int64_t notBeforeSeconds, std::int64_t notAfterSeconds)
{
    ossl::X509Ptr cert(X509_new());
    // Any failing step returns null, and the handle frees the half-built certificate.
    if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1 ||
        !SetRandomSerial(cert.get()) || !SetSubject(cert.get(), commonName) ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(notBeforeSeconds)) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(notAfterSeconds)) ||
        X509_set_pubkey(cert.get(), key) != 1)
        return nullptr;
    return cert;
}

std::optional<PemPair> ToPem(X509* cert, EVP_PKEY* key)
{
    ossl::BioPtr certBio(BIO_new(BIO_s_mem()));
    ossl::BioPtr keyBio(BIO_new(BIO_s_mem()));
    // The key is written without a cipher, as plain PEM. Both BIOs must succeed, or nothing is
    // returned.
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    return PemPair{BioBytes(certBio.get()), BioBytes(keyBio.get())};
}

// Only an explicit CA:TRUE: the library also takes a version 1 self-signed certificate for an
// authority, which says nothing about what its owner meant it for.
bool MarkedAuthority(X509* cert)
{
    if (X509_get_version(cert) != X509_VERSION_3)
        return false;
    using ConstraintsPtr = std::unique_ptr<BASIC_CONSTRAINTS, decltype(&BASIC_CONSTRAINTS_free)>;
    int critical = 0;
    // X509_get_ext_d2i gives null when the basic-constraints extension is absent or appears more
    // than once, and either case counts as no authority.
    const ConstraintsPtr constraints(static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(
                                         cert, NID_basic_constraints, &critical, nullptr)),
                                     &BASIC_CONSTRAINTS_free);
    return constraints && constraints->ca != 0;
}

bool StrongKey(EVP_PKEY* key)
{
    if (!key)
        return false;
    // RSA keys are judged by modulus size, EC keys by their named curve, and Ed25519 and Ed448
    // keys always pass. Any other key type fails.
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
        return EVP_PKEY_get_bits(key) >= 2048;
    case EVP_PKEY_EC: {
        char curve[80] = {};
        size_t length = 0;
        // The group name can come back in either OpenSSL's or the NIST spelling, so both are
        // listed. Only the P-256, P-384 and P-521 curves pass, and a name that does not fit the
        // 80-byte buffer makes the call fail, which counts as too weak.
        if (EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &length) != 1)
            return false;
        const QByteArray name(curve, static_cast<qsizetype>(length));
        return name == "prime256v1" || name == "P-256" || name == "secp384r1" ||
               name == "P-384" || name == "secp521r1" || name == "P-521";
    }
    case EVP_PKEY_ED25519:
    case EVP_PKEY_ED448:
        return true;
    default:
        return false;
    }
}

// SHA-1 and the MD digests are forgeable; the library rates any digest it knows, and a
// rating under 112 bits is below today's minimum.
bool StrongSignature(X509* cert)
{
    int digest = NID_undef;
    int keyKind = NID_undef;
    int securityBits = 0;
    uint32_t flags = 0;
    if (X509_get_signature_info(cert, &digest, &keyKind, &securityBits, &flags) != 1)
        return false;
    // The listed digests fail before the library's rating is even looked at, whatever rating they
    // would get.
    switch (digest) {
    case NID_sha1:
    case NID_md5:
    case NID_md5_sha1:
    case NID_md4:
    case NID_md2:
    case NID_mdc2:
        return false;
    default:
        break;
    }
    // The library's signature info must be flagged as valid as well as rated high enough.
    return (flags & X509_SIG_INFO_VALID) != 0 && securityBits >= 112;
}

AuthorityCheck CheckParsedAuthority(X509* cert, time_t now)
{
    // The tests run in this order, and the first failure names the verdict. Example: a CA:TRUE
    // certificate that has expired and has a 1024-bit RSA key reports Expired, not WeakKey.
    if (!MarkedAuthority(cert))
        return AuthorityCheck::NotAuthority;
    // X509_cmp_time: below zero when the time lies before `now`.
    const ASN1_TIME* notBefore = X509_get0_notBefore(cert);
    const ASN1_TIME* notAfter = X509_get0_notAfter(cert);
    // X509_cmp_time gives 0 for an unreadable time, which lands on the failing side of both tests.
    // A start exactly at `now` counts as not yet valid, and an end exactly at `now` counts as
    // expired.
    if (!notBefore || X509_cmp_time(notBefore, &now) >= 0)
        return AuthorityCheck::NotYetValid;
    if (!notAfter || X509_cmp_time(notAfter, &now) <= 0)
        return AuthorityCheck::Expired;
    // X509_get0_pubkey may be null, and StrongKey refuses a null key.
    if (!StrongKey(X509_get0_pubkey(cert)))
        return AuthorityCheck::WeakKey;
    if (!StrongSignature(cert))
        return AuthorityCheck::WeakSignature;
    return AuthorityCheck::Acceptable;
}

std::optional<PemPair> Finish(std::optional<PemPair> result)
{
    // Leaves no queued OpenSSL error from a failed step behind for unrelated later calls.
    ERR_clear_error();
    return result;
}

} // namespace

std::optional<PemPair> MakeAuthority(const QString& commonName, std::int64_t notBeforeSeconds,
                                     std::int64_t notAfterSeconds)
{
    ossl::PkeyPtr key = NewKey();
    if (!key)
        return Finish(std::nullopt);
    ossl::X509Ptr cert = NewCertificate(commonName, key.get(), notBeforeSeconds, notAfterSeconds);
    X509* c = cert.get();
    // The authority is self-issued: its issuer name is its own subject, its extensions name itself
    // as issuer, and it is signed with its own new key.
    if (!c || X509_set_issuer_name(c, X509_get_subject_name(c)) != 1 ||
        !AddExtension(c, c, NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(c, c, NID_subject_key_identifier, "hash") ||
        !AddExtension(c, c, NID_authority_key_identifier, "keyid:always") ||
        X509_sign(c, key.get(), EVP_sha256()) <= 0)
        return Finish(std::nullopt);
    return Finish(ToPem(c, key.get()));
}

std::optional<PemPair> MakeServerCertificate(const PemPair& authority, const QString& commonName,
                                             std::int64_t notBeforeSeconds,
                                             std::int64_t notAfterSeconds)
{
    ossl::X509Ptr issuer = ParseCertificate(authority.certificatePem);
    ossl::PkeyPtr issuerKey = ParseKey(authority.privateKeyPem);
    ossl::PkeyPtr key = NewKey();
    // The authority's key must match its certificate, or the new certificate would carry a
    // signature that its named issuer never made.
    if (!issuer || !issuerKey || !key || X509_check_private_key(issuer.get(), issuerKey.get()) != 1)
        return Finish(std::nullopt);
    ossl::X509Ptr cert = NewCertificate(commonName, key.get(), notBeforeSeconds, notAfterSeconds);
    X509* c = cert.get();
    QByteArray altNames = "DNS:localhost,IP:127.0.0.1";
    if (LooksLikeHostName(commonName))
        altNames += ",DNS:" + commonName.toLatin1();
    // The issuer name comes from the authority's subject, and the authority key identifier comes
    // from the authority certificate.
    if (!c || X509_set_issuer_name(c, X509_get_subject_name(issuer.get())) != 1 ||
        !AddExtension(c, issuer.get(), NID_basic_constraints, "CA:FALSE") ||
        !AddExtension(c, issuer.get(), NID_key_usage,
                      "critical,digitalSignature,keyEncipherment") ||
        !AddExtension(c, issuer.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(c, issuer.get(), NID_subject_alt_name, altNames.constData()) ||
        !AddExtension(c, issuer.get(), NID_subject_key_identifier, "hash") ||
        !AddExtension(c, issuer.get(), NID_authority_key_identifier, "keyid:always") ||
        X509_sign(c, issuerKey.get(), EVP_sha256()) <= 0)
        return Finish(std::nullopt);
    // The PEM pair holds the new server certificate with its own new key, not the authority's key.
    return Finish(ToPem(c, key.get()));
}

bool IsPemCertificate(const QByteArray& pem)
{
    // True as soon as at least one certificate block parses.
    return !SplitPemCertificates(pem).isEmpty();
}

QList<QByteArray> SplitPemCertificates(const QByteArray& pem)
{
    // Each block is parsed on its own, so one damaged block does not hide the rest.
    static const QByteArray Begin = "-----BEGIN CERTIFICATE-----";
    static const QByteArray End = "-----END CERTIFICATE-----";
    QList<QByteArray> result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype begin = pem.indexOf(Begin, from);
        if (begin < 0)
            break;
        // Each END is searched for after its BEGIN. A BEGIN with no END after it ends the scan,
        // and any text in between is skipped.
        const qsizetype end = pem.indexOf(End, begin + Begin.size());
        if (end < 0)
            break;
        from = end + End.size();
        // A block that does not parse is left out. A block that does parse is written out again by
        // OpenSSL, so the result holds regenerated PEM rather than the input bytes.
        ossl::X509Ptr cert = ParseCertificate(pem.mid(begin, from - begin) + '\n');
        ossl::BioPtr out(BIO_new(BIO_s_mem()));
        if (cert && out && PEM_write_bio_X509(out.get(), cert.get()) == 1)
            result.append(BioBytes(out.get()));
    }
    ERR_clear_error();
    return result;
}

QString Fingerprint(const QByteArray& certificatePem)
{
    ossl::X509Ptr cert = ParseCertificate(certificatePem);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-256 over the certificate's DER form gives 32 bytes.
    const bool ok = cert && X509_digest(cert.get(), EVP_sha256(), digest, &length) == 1;
    ERR_clear_error();
    if (!ok)
        return {};
    // Upper-case hex pairs joined by colons, such as "AB:CD:…", 95 characters for 32 bytes. An
    // unreadable certificate gives an empty string instead.
    QByteArray hex = QByteArray(reinterpret_cast<const char*>(digest), length).toHex(':');
    return QString::fromLatin1(hex.toUpper());
}

QString ReadableFingerprint(const QByteArray& certificatePem)
{
    return ReadableFingerprintOf(Fingerprint(certificatePem));
}

QString ReadableFingerprintOf(QString fingerprint)
{
    // The 64 hex digits left after removing the colons are grouped four at a time. Spaces separate
    // the groups, and a newline replaces the space every 32 digits, which gives two lines of eight
    // groups. An empty fingerprint gives empty text.
    fingerprint.remove(QLatin1Char(':'));
    QString text;
    for (qsizetype at = 0; at < fingerprint.size(); at += 4) {
        if (at > 0)
            text += at % 32 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        text += fingerprint.mid(at, 4);
    }
    return text;
}

AuthorityCheck CheckAuthority(const QByteArray& certificatePem, std::int64_t nowSecondsSinceEpoch)
{
    ossl::X509Ptr cert = ParseCertificate(certificatePem);
    // A certificate that cannot be parsed is reported as Unreadable rather than run through any
    // test.
    const AuthorityCheck verdict =
        cert ? CheckParsedAuthority(cert.get(), static_cast<time_t>(nowSecondsSinceEpoch))
             : AuthorityCheck::Unreadable;
    ERR_clear_error();
    return verdict;
}

bool IsIssuerOf(const QByteArray& authorityPem, const QByteArray& certificatePem)
{
    ossl::X509Ptr authority = ParseCertificate(authorityPem);
    ossl::X509Ptr cert = ParseCertificate(certificatePem);
    EVP_PKEY* key = authority ? X509_get0_pubkey(authority.get()) : nullptr;
    // X509_check_ca is the library's own view, which also accepts a version 1 self-signed
    // certificate, unlike MarkedAuthority. Only the signature is verified, with the authority's
    // public key; names and validity times are not compared.
    const bool ok =
        cert && key && X509_check_ca(authority.get()) > 0 && X509_verify(cert.get(), key) == 1;
    ERR_clear_error();
    return ok;
}

QString SubjectText(const QByteArray& certificatePem)
{
    ossl::X509Ptr cert = ParseCertificate(certificatePem);
    ossl::BioPtr out(BIO_new(BIO_s_mem()));
    // Names kept in UTF-8 rather than escaped.
    const unsigned long flags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
    const bool ok = cert && out &&
                    X509_NAME_print_ex(out.get(), X509_get_subject_name(cert.get()), 0, flags) >= 0;
    ERR_clear_error();
    // An empty string when the certificate cannot be read or printed.
    return ok ? QString::fromUtf8(BioBytes(out.get())) : QString();
}

bool WritePrivateFile(const QString& path, const QByteArray& bytes)
{
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    // Created owner-only; an existing file is narrowed before anything is written to it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        return false;
    // Narrows an existing file to owner-only before any byte of the secret is written. If this
    // fails, nothing is written.
    if (!file.setPermissions(ownerOnly))
        return false;
    // Succeeds only if every byte is written and flushed, so a short write reports failure.
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace vantrel::certificates
