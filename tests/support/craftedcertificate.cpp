/*
 * Builds test X.509 certificates and keys with OpenSSL from the fields of CraftedCertificate, and
 * writes a server's certificate files. Make generates its own key and reads an issuer's PEM pair
 * when one is given; otherwise the certificate signs itself. It then sets version, serial,
 * subject, issuer, validity and public key, adds extensions by constraint for version 3, signs,
 * and writes certificate and key as PEM through memory BIOs. Every OpenSSL object is held in a
 * unique_ptr with the library's free function, so each early return releases it.
 * WritePresentingServer uses Make for a localhost leaf and writes the files a receiver presents.
 */
#include "tests/support/craftedcertificate.h"

#include <QDir>
#include <QFile>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <memory>

namespace vantrel::test {

namespace {

// Adapts a library free function to unique_ptr, so the pointer types below free their objects on
// every path out of Make.
template <typename T, void (*Free)(T*)> struct Deleter
{
    void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Copies what a memory BIO holds; a length of zero or less gives an empty array.
QByteArray BioBytes(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? QByteArray(data, static_cast<qsizetype>(length)) : QByteArray();
}

// The memory BIO reads the array's buffer in place, so the array must outlive the BIO.
BioPtr ReadBio(const QByteArray& bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

// Returns null when generation fails, which Make checks. rsaBits is used only for RSA.
PkeyPtr NewKey(CraftedCertificate::Key key, int rsaBits)
{
    switch (key) {
    case CraftedCertificate::Key::EcP224:
        return PkeyPtr(EVP_EC_gen("P-224"));
    case CraftedCertificate::Key::EcP256:
        return PkeyPtr(EVP_EC_gen("P-256"));
    case CraftedCertificate::Key::EcP384:
        return PkeyPtr(EVP_EC_gen("P-384"));
    case CraftedCertificate::Key::Ed25519:
        return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    case CraftedCertificate::Key::Rsa:
        return PkeyPtr(EVP_RSA_gen(static_cast<unsigned>(rsaBits)));
    }
    return nullptr;
}

// Giving the context both issuer and subject lets values such as "hash" be computed from the
// certificate's own public key. Adding at -1 appends the extension, and the local copy is freed
// when this returns.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

} // namespace

std::optional<certificates::PemPair> CraftedCertificate::Make() const
{
    PkeyPtr ownKey = NewKey(key, rsaBits);
    X509Ptr issuerCert;
    PkeyPtr issuerKey;
    // An issuer pair that fails to parse ends Make with nothing rather than self-signing.
    if (issuer) {
        BioPtr certBio = ReadBio(issuer->certificatePem);
        BioPtr keyBio = ReadBio(issuer->privateKeyPem);
        issuerCert.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
        issuerKey.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
        if (!issuerCert || !issuerKey)
            return std::nullopt;
    }
    X509Ptr cert(X509_new());
    if (!ownKey || !cert)
        return std::nullopt;
    X509* c = cert.get();
    // Without an issuer the certificate is its own signer, so its issuer name is copied from its
    // own subject. That is why the CN entry precedes the issuer name in the chain below.
    X509* signerCert = issuerCert ? issuerCert.get() : c;
    EVP_PKEY* signerKey = issuerKey ? issuerKey.get() : ownKey.get();
    const QByteArray cn = commonName.toUtf8();
    // The && chain stops at the first refused step. Validity is offset from the current time, so
    // the default -3600 puts the start an hour in the past.
    bool ok = X509_set_version(c, version3 ? X509_VERSION_3 : X509_VERSION_1) == 1 &&
              ASN1_INTEGER_set(X509_get_serialNumber(c), 0x5eed) == 1 &&
              X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(cn.constData()),
                                         static_cast<int>(cn.size()), -1, 0) == 1 &&
              X509_set_issuer_name(c, X509_get_subject_name(signerCert)) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(c), static_cast<long>(notBeforeSeconds)) &&
              X509_gmtime_adj(X509_getm_notAfter(c), static_cast<long>(notAfterSeconds)) &&
              X509_set_pubkey(c, ownKey.get()) == 1;
    // Version 1 certificates carry no extensions, so the whole block is skipped for them.
    if (ok && version3) {
        switch (constraint) {
        case Constraint::Authority:
            ok = AddExtension(c, signerCert, NID_basic_constraints, "critical,CA:TRUE") &&
                 AddExtension(c, signerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
            break;
        case Constraint::Leaf:
            ok = AddExtension(c, signerCert, NID_basic_constraints, "CA:FALSE") &&
                 AddExtension(c, signerCert, NID_key_usage,
                              "critical,digitalSignature,keyEncipherment") &&
                 AddExtension(c, signerCert, NID_ext_key_usage, "serverAuth") &&
                 AddExtension(c, signerCert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
            break;
        case Constraint::None:
            break;
        }
        // The subject key identifier is added for every version 3 constraint, None included.
        ok = ok && AddExtension(c, signerCert, NID_subject_key_identifier, "hash");
    }
    // Ed25519 signs without a separate digest.
    const EVP_MD* md = nullptr;
    // The choice follows the signer's key type, not the new key's, so an Ed25519 issuer signs an
    // EC leaf with no digest. Any digest other than SHA-1 or MD5 falls back to SHA-256.
    if (EVP_PKEY_get_id(signerKey) != EVP_PKEY_ED25519)
        md = digest == Digest::Sha1 ? EVP_sha1() : digest == Digest::Md5 ? EVP_md5() : EVP_sha256();
    ok = ok && X509_sign(c, signerKey, md) > 0;
    BioPtr certOut(BIO_new(BIO_s_mem()));
    BioPtr keyOut(BIO_new(BIO_s_mem()));
    ok = ok && certOut && keyOut && PEM_write_bio_X509(certOut.get(), c) == 1 &&
         PEM_write_bio_PrivateKey(keyOut.get(), ownKey.get(), nullptr, nullptr, 0, nullptr,
                                  nullptr) == 1;
    // Clears errors that refused steps left in the thread's queue, so they do not show up in later
    // library calls.
    ERR_clear_error();
    if (!ok)
        return std::nullopt;
    return certificates::PemPair{BioBytes(certOut.get()), BioBytes(keyOut.get())};
}

// servercert.pem holds the leaf followed by the authority's certificate, so the server presents
// both. The folder is made before either file is written.
bool WritePresentingServer(const QString& folder, const certificates::PemPair& authority)
{
    CraftedCertificate leaf;
    leaf.commonName = QStringLiteral("localhost");
    leaf.constraint = CraftedCertificate::Constraint::Leaf;
    leaf.issuer = authority;
    const auto server = leaf.Make();
    const auto write = [&folder](const QString& name, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    return server && QDir().mkpath(folder) &&
           write(QStringLiteral("servercert.pem"),
                 server->certificatePem + authority.certificatePem) &&
           write(QStringLiteral("serverkey.pem"), server->privateKeyPem);
}

} // namespace vantrel::test
