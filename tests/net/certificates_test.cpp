/*
 * Tests the certificates functions with OpenSSL and crafted certificates. The tests cover how a
 * made server certificate names its host and issuer, and that it is refused when the authority's
 * certificate and key do not belong together. They also check how PEM bundles are split and
 * fingerprints formatted, when one certificate counts as the issuer of another, and which
 * authorities pass CheckAuthority. The last test checks that private files end up owner-only even
 * when they existed before. Invalid input is expected to give empty or failing results rather than
 * errors.
 */
#include "net/certificates.h"
#include "tests/support/craftedcertificate.h"
#include "tests/support/tempprofile.h"
#include "tests/support/testcertificates.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace vantrel::test {
namespace {

using certificates::PemPair;

TEST(Certificates, ServerCertificateNamesTheLocalHostAndItsAuthority)
{
    const PemPair& authority = testcertificates::SharedAuthority();
    const auto server =
        certificates::MakeServerCertificate(authority, QStringLiteral("pc-7.lan"), -60, 3600);
    ASSERT_TRUE(server);
    // The memory BIO reads straight from the QByteArray, so the PEM has to outlive parsing; the
    // cert and BIO are freed once the checks are done.
    BIO* bio = BIO_new_mem_buf(server->certificatePem.constData(),
                               static_cast<int>(server->certificatePem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    ASSERT_TRUE(cert);
    // X509_check_host and X509_check_ip_asc return 1 on a match, so the certificate must cover
    // localhost, the given host name and 127.0.0.1. X509_check_ca returning 0 means it is not an
    // authority.
    EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_host(cert, "pc-7.lan", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_ip_asc(cert, "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_ca(cert), 0);
    X509_free(cert);
    BIO_free(bio);

    EXPECT_EQ(certificates::SubjectText(server->certificatePem), QStringLiteral("CN=pc-7.lan"));
    EXPECT_EQ(certificates::SubjectText(authority.certificatePem),
              QStringLiteral("CN=Vantrel Test Authority"));
}

TEST(Certificates, ServerCertificateNeedsTheAuthoritysOwnKey)
{
    const PemPair& authority = testcertificates::SharedAuthority();
    const PemPair other = testcertificates::NewAuthority(QStringLiteral("Other"));
    // The authority's certificate paired with another authority's key must be refused, so the
    // maker has to check that key and certificate belong together.
    const PemPair mixed{authority.certificatePem, other.privateKeyPem};
    EXPECT_FALSE(certificates::MakeServerCertificate(mixed, QStringLiteral("x"), 0, 60));
    EXPECT_FALSE(certificates::MakeServerCertificate({"junk", "junk"}, QStringLiteral("x"), 0, 60));
}

TEST(Certificates, BundlesSplitIntoParseableCertificates)
{
    const PemPair a = testcertificates::NewAuthority(QStringLiteral("A"));
    const PemPair b = testcertificates::NewAuthority(QStringLiteral("B"));
    const QByteArray damaged = "-----BEGIN CERTIFICATE-----\nAAAA!!notbase64\n"
                               "-----END CERTIFICATE-----\n";
    // Leading text is ignored, and the damaged block between two good certificates is dropped. The
    // result keeps the good ones in order, as the fingerprint checks below show.
    const QByteArray bundle = "leading text\n" + a.certificatePem + damaged + b.certificatePem;

    const QList<QByteArray> parts = certificates::SplitPemCertificates(bundle);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(certificates::Fingerprint(parts[0]), certificates::Fingerprint(a.certificatePem));
    EXPECT_EQ(certificates::Fingerprint(parts[1]), certificates::Fingerprint(b.certificatePem));
    EXPECT_NE(certificates::Fingerprint(parts[0]), certificates::Fingerprint(parts[1]));

    EXPECT_TRUE(certificates::IsPemCertificate(bundle));
    EXPECT_FALSE(certificates::IsPemCertificate(damaged));
    EXPECT_FALSE(certificates::IsPemCertificate(a.privateKeyPem));
    EXPECT_FALSE(certificates::IsPemCertificate({}));
    EXPECT_TRUE(certificates::Fingerprint("junk").isEmpty());
}

TEST(Certificates, FingerprintIsColonSeparatedUpperCaseSha256)
{
    const QString fingerprint =
        certificates::Fingerprint(testcertificates::SharedAuthority().certificatePem);
    // A SHA-256 digest is 32 bytes, giving 32 pairs of hex digits joined by 31 colons: 64 + 31 =
    // 95 characters. Positions 2, 5, 8 and so on (i % 3 == 2) are the colons.
    ASSERT_EQ(fingerprint.size(), 32 * 3 - 1);
    for (int i = 0; i < fingerprint.size(); ++i) {
        const QChar c = fingerprint[i];
        if (i % 3 == 2)
            EXPECT_EQ(c, QLatin1Char(':'));
        else
            EXPECT_TRUE(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))) << i;
    }
}

TEST(Certificates, ReadableFingerprintIsTheSameDigitsInTwoLinesOfEightGroups)
{
    const QByteArray pem = testcertificates::SharedAuthority().certificatePem;
    const QString readable = certificates::ReadableFingerprint(pem);
    const QStringList lines = readable.split(QLatin1Char('\n'));
    // The 64 hex digits make two lines of eight groups of four: 2 × 8 × 4 = 64. Removing the
    // whitespace must give the colon-free fingerprint.
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines) {
        const QStringList groups = line.split(QLatin1Char(' '));
        EXPECT_EQ(groups.size(), 8);
        for (const QString& group : groups)
            EXPECT_EQ(group.size(), 4);
    }
    EXPECT_EQ(QString(readable).remove(QRegularExpression(QStringLiteral("\\s"))),
              certificates::Fingerprint(pem).remove(QLatin1Char(':')));
    EXPECT_TRUE(certificates::ReadableFingerprint("junk").isEmpty());
}

TEST(Certificates, IssuerIsTheAuthorityWhoseKeySignedTheCertificate)
{
    const certificates::PemPair& shared = testcertificates::SharedAuthority();
    const certificates::PemPair other = testcertificates::NewAuthority(QStringLiteral("other"));
    const auto server =
        certificates::MakeServerCertificate(shared, QStringLiteral("host"), 0, 3600);
    ASSERT_TRUE(server);
    // Only the authority whose key signed the certificate counts as its issuer; a different
    // current authority does not.
    EXPECT_TRUE(certificates::IsIssuerOf(shared.certificatePem, server->certificatePem));
    EXPECT_FALSE(certificates::IsIssuerOf(other.certificatePem, server->certificatePem));
    // A certificate that is no authority signs nothing, not even itself.
    EXPECT_FALSE(certificates::IsIssuerOf(server->certificatePem, server->certificatePem));
    // Unreadable issuer text yields false rather than an error.
    EXPECT_FALSE(certificates::IsIssuerOf("junk", server->certificatePem));
}

// Only an authority that is one by its own say, valid now, and neither of a weak key nor of a
// forgeable signature may join the trust list.
TEST(Certificates, OnlyACurrentAuthorityOfTodaysStrengthIsAcceptable)
{
    using Check = certificates::AuthorityCheck;
    using Key = CraftedCertificate::Key;
    using Digest = CraftedCertificate::Digest;
    using Constraint = CraftedCertificate::Constraint;
    // Validity offsets in these cases are seconds relative to now.
    constexpr std::int64_t Day = 24 * 3600;
    // Each case starts from a default CraftedCertificate and changes only the fields its lambda
    // sets. The unchanged default is the "EC P-256" case and is expected to be Acceptable.
    const auto crafted = [](auto change) {
        CraftedCertificate certificate;
        change(certificate);
        return certificate;
    };
    // Every rejected case differs from an acceptable one in a single property, so each verdict is
    // tied to that property.
    const struct
    {
        const char* what;
        CraftedCertificate certificate;
        Check verdict;
    } cases[] = {
        {"EC P-256", crafted([](auto&) {}), Check::Acceptable},
        {"EC P-384", crafted([](auto& c) { c.key = Key::EcP384; }), Check::Acceptable},
        {"Ed25519", crafted([](auto& c) { c.key = Key::Ed25519; }), Check::Acceptable},
        {"RSA-2048", crafted([](auto& c) { c.key = Key::Rsa; }), Check::Acceptable},
        {"self-signed leaf", crafted([](auto& c) { c.constraint = Constraint::Leaf; }),
         Check::NotAuthority},
        {"no basic constraints", crafted([](auto& c) { c.constraint = Constraint::None; }),
         Check::NotAuthority},
        {"version 1 without extensions", crafted([](auto& c) { c.version3 = false; }),
         Check::NotAuthority},
        {"a computer's certificate", crafted([](auto& c) {
             c.constraint = Constraint::Leaf;
             c.issuer = testcertificates::SharedAuthority();
         }),
         Check::NotAuthority},
        {"expired", crafted([](auto& c) {
             c.notBeforeSeconds = -2 * Day;
             c.notAfterSeconds = -Day;
         }),
         Check::Expired},
        {"future-dated", crafted([](auto& c) {
             c.notBeforeSeconds = Day;
             c.notAfterSeconds = 2 * Day;
         }),
         Check::NotYetValid},
        {"RSA-1024", crafted([](auto& c) {
             c.key = Key::Rsa;
             c.rsaBits = 1024;
         }),
         Check::WeakKey},
        {"EC P-224", crafted([](auto& c) { c.key = Key::EcP224; }), Check::WeakKey},
        {"SHA-1 signed", crafted([](auto& c) { c.digest = Digest::Sha1; }), Check::WeakSignature},
        {"MD5 signed", crafted([](auto& c) {
             c.key = Key::Rsa;
             c.digest = Digest::Md5;
         }),
         Check::WeakSignature},
    };
    // now is read once, so every case is judged at the same instant and nothing changes between
    // cases.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto made = c.certificate.Make();
        ASSERT_TRUE(made);
        EXPECT_EQ(certificates::CheckAuthority(made->certificatePem, now), c.verdict);
    }
    const PemPair& own = testcertificates::SharedAuthority();
    EXPECT_EQ(certificates::CheckAuthority(own.certificatePem, now), Check::Acceptable);
    // Judged as of the time given, not the clock's.
    EXPECT_EQ(certificates::CheckAuthority(own.certificatePem, now + 2 * Day), Check::Expired);
    EXPECT_EQ(certificates::CheckAuthority(own.certificatePem, now - 2 * Day), Check::NotYetValid);
    EXPECT_EQ(certificates::CheckAuthority("no certificate", now), Check::Unreadable);
}

TEST(Certificates, PrivateFilesAreOwnerOnlyEvenWhenTheyExisted)
{
    TempFolder folder;
    const QString fresh = folder.file(QStringLiteral("fresh.pem"));
    const QString existing = folder.file(QStringLiteral("existing.pem"));
    // The older, longer content and the group and other read bits set next let the test show that
    // content is replaced in full and permissions are narrowed.
    folder.write(QStringLiteral("existing.pem"), "old and longer content");
    QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    for (const QString& path : {fresh, existing}) {
        ASSERT_TRUE(certificates::WritePrivateFile(path, "secret"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("secret"));
        // Qt adds ReadUser and WriteUser for the current user's access, so these are masked out
        // before comparing with owner-only.
        EXPECT_EQ(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly)
            << path.toStdString();
    }
    // Writing fails when the parent folder does not exist; the folder is not created.
    EXPECT_FALSE(certificates::WritePrivateFile(folder.file(QStringLiteral("no/such/dir")), "x"));
}

} // namespace
} // namespace vantrel::test
