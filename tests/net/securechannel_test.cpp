/*
 * Tests SecureChannel over loopback connections. RunAttempt runs the server's accept and handshake
 * on a thread while the client connects on the test thread, and records the client's progress
 * steps, the failure kind and what the server received. The cases cover server certificates judged
 * against a trust list, authorities outside their validity, the cipher suites a listener agrees
 * to, server context construction, the cipher description text, and stopping a stalled handshake
 * through WorkerStop. Each case writes its certificates and trust list into its own TempFolder,
 * using the file names servercert.pem, serverkey.pem and clientcalist.pem.
 */
#include "net/securechannel.h"
#include "net/workerstop.h"
#include "tests/net/loopback.h"
#include "tests/support/craftedcertificate.h"
#include "tests/support/tempprofile.h"
#include "tests/support/testcertificates.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace vantrel::test {
namespace {

namespace tc = testcertificates;
using certificates::PemPair;

// One day in seconds, used for the validity offsets below.
constexpr std::int64_t Day = 24 * 3600;

using Step = SecureChannel::ConnectStep;
using Failure = SecureChannel::ConnectFailure;
using Steps = std::vector<Step>;

// Always reads servercert.pem and serverkey.pem from the folder; a null result means the pair
// could not be used.
std::unique_ptr<ServerContext> ServerContextOf(const QString& folder)
{
    return SecureChannel::CreateServerContext(folder + QStringLiteral("/servercert.pem"),
                                              folder + QStringLiteral("/serverkey.pem"));
}

// One client handshake against a server built from the folder's files. On success the
// client writes "hello" and closes; the server thread keeps whatever it receives.
struct Attempt
{
    // The steps the client reported, in order.
    Steps steps;
    Failure failure = Failure::None;
    bool clientConnected = false;
    bool serverHandshook = false;
    QByteArray serverReceived;
    bool offeredForTrust = false; // the failure kept what the server presented
};

// The server thread and this thread share attempt by reference. Each writes its own fields, and
// join() before returning makes the thread's writes visible.
Attempt RunAttempt(const QString& folder)
{
    Attempt attempt;
    LoopbackListener listener;
    auto serverContext = ServerContextOf(folder);
    auto clientContext = SecureChannel::CreateClientContext();
    if (!serverContext || !clientContext) {
        ADD_FAILURE() << "no contexts";
        return attempt;
    }
    std::thread server([&] {
        auto session = SecureChannel::AcceptSession(*serverContext, listener.Accept());
        if (!session)
            return;
        attempt.serverHandshook = true;
        // The deadline keeps the read loop from waiting for ever if the client never closes.
        SetReadDeadline(*session, 10000);
        char buffer[256];
        // Read returns 0 or less when the client closes or the deadline passes, which ends the
        // loop.
        for (int n; (n = session->Read(buffer, sizeof buffer)) > 0;)
            attempt.serverReceived.append(buffer, n);
    });
    auto result = SecureChannel::ConnectSession(
        *clientContext, folder + QStringLiteral("/clientcalist.pem"), LocalhostAddress,
        listener.port(), [&](Step step) { attempt.steps.push_back(step); });
    attempt.failure = result.failure;
    attempt.offeredForTrust = !result.presentedCertificate.isEmpty();
    if (result.session) {
        attempt.clientConnected = true;
        EXPECT_EQ(result.session->PeerAddress(), LocalhostAddress);
        EXPECT_EQ(result.session->PeerPort(), listener.port());
        EXPECT_EQ(result.session->Write("hello", 5), 5);
        result.session->Close();
    } else {
        // The listener is cancelled before join, because the server thread may still be waiting in
        // Accept when the client failed.
        listener.Cancel();
    }
    server.join();
    return attempt;
}

struct ChainCase
{
    const char* name;
    bool signedByTrustedAuthority;
    std::int64_t notBefore;
    std::int64_t notAfter;
    bool passes;
    bool offeredForTrust; // when it fails
};

class ServerCertificate : public ::testing::TestWithParam<ChainCase>
{
};

// The TLS handshake is expected to finish in every case; the certificate verdict is reached after
// it, on the client side.
TEST_P(ServerCertificate, IsJudgedAfterACompleteHandshake)
{
    const ChainCase& c = GetParam();
    TempFolder folder;
    const PemPair signer = c.signedByTrustedAuthority
                               ? tc::SharedAuthority()
                               : tc::NewAuthority(QStringLiteral("Stranger"));
    ASSERT_TRUE(tc::WriteServerFiles(folder.path(), signer, c.notBefore, c.notAfter));
    ASSERT_TRUE(tc::WriteTrustList(folder.path(), {tc::SharedAuthority()}));

    const Attempt attempt = RunAttempt(folder.path());

    // The TLS handshake itself never fails over a certificate.
    EXPECT_TRUE(attempt.serverHandshook);
    if (c.passes) {
        EXPECT_TRUE(attempt.clientConnected);
        EXPECT_EQ(attempt.steps, Steps({Step::HandShaking, Step::Verified}));
        EXPECT_EQ(attempt.serverReceived, QByteArray("hello"));
    } else {
        EXPECT_FALSE(attempt.clientConnected);
        EXPECT_EQ(attempt.steps, Steps({Step::HandShaking}));
        EXPECT_EQ(attempt.failure, Failure::Verification);
        EXPECT_EQ(attempt.offeredForTrust, c.offeredForTrust);
        // Nothing was written to a server that failed verification.
        EXPECT_TRUE(attempt.serverReceived.isEmpty());
    }
}

// Trusted is valid from an hour ago for a day. Expired and NotYetValid lie wholly in the past and
// the future. Untrusted is a current certificate from an authority missing from the trust list,
// the only failure whose certificate is kept to be offered for trust.
INSTANTIATE_TEST_SUITE_P(Chains, ServerCertificate,
                         ::testing::Values(ChainCase{"Trusted", true, -3600, Day, true, false},
                                           ChainCase{"Expired", true, -2 * Day, -Day, false, false},
                                           ChainCase{"NotYetValid", true, Day, 2 * Day, false, false},
                                           ChainCase{"Untrusted", false, -3600, Day, false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A leaf naming `issuerNameOf` as its issuer, signed with `signer`'s key, without the key
// identifier that would point chain building at the real signer.
PemPair LeafNamingIssuer(const PemPair& issuerNameOf, const PemPair& signer)
{
    // Each BIO reads directly from its QByteArray, which must stay alive until the BIO is freed
    // below.
    auto read = [](const QByteArray& pem) {
        return BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    };
    BIO* issuerBio = read(issuerNameOf.certificatePem);
    BIO* signerBio = read(signer.privateKeyPem);
    X509* issuer = PEM_read_bio_X509(issuerBio, nullptr, nullptr, nullptr);
    EVP_PKEY* signerKey = PEM_read_bio_PrivateKey(signerBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* leaf = X509_new();
    X509_set_version(leaf, X509_VERSION_3);
    // The serial is fixed at 7. The subject is CN=localhost, so the leaf fits the host name the
    // client connects to.
    ASN1_INTEGER_set(X509_get_serialNumber(leaf), 7);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(leaf), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // The issuer name is taken from issuerNameOf, while the signature below comes from signer's
    // key. With no authority key identifier, the verifier can only match the issuer by name.
    X509_set_issuer_name(leaf, X509_get_subject_name(issuer));
    // Valid from an hour ago for one day, so the leaf's own dates pass and only its authority can
    // fail it.
    X509_gmtime_adj(X509_getm_notBefore(leaf), -3600);
    X509_gmtime_adj(X509_getm_notAfter(leaf), Day);
    X509_set_pubkey(leaf, key);
    X509_sign(leaf, signerKey, EVP_sha256());
    BIO* certOut = BIO_new(BIO_s_mem());
    BIO* keyOut = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certOut, leaf);
    PEM_write_bio_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr);
    // BIO_get_mem_data returns a pointer into the BIO's memory, so the bytes are copied into a
    // QByteArray before the BIO is freed.
    auto bytes = [](BIO* bio) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        return QByteArray(data, n);
    };
    PemPair pair{bytes(certOut), bytes(keyOut)};
    BIO_free(certOut);
    BIO_free(keyOut);
    X509_free(leaf);
    EVP_PKEY_free(key);
    EVP_PKEY_free(signerKey);
    X509_free(issuer);
    BIO_free(signerBio);
    BIO_free(issuerBio);
    return pair;
}

// An authority outside its validity vouches for nothing, not even a valid certificate it
// signed; and a certificate naming it but signed by another key is refused as before.
TEST(ExpiredAuthority, VouchesForNothing)
{
    // All three authorities share the name "Twin", so a leaf naming that issuer matches any of
    // them by name. The impostor is current, but it is not the authority in the trust list.
    const PemPair expired = *certificates::MakeAuthority(QStringLiteral("Twin"), -2 * Day, -Day);
    const PemPair future = *certificates::MakeAuthority(QStringLiteral("Twin"), Day, 2 * Day);
    const PemPair impostor = tc::NewAuthority(QStringLiteral("Twin"));
    struct Case
    {
        const char* name;
        const PemPair& trusted;
        const PemPair& signer;
    } cases[] = {{"signed by the expired authority", expired, expired},
                 {"signed by a not yet valid authority", future, future},
                 {"signed by another key under its name", expired, impostor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const PemPair leaf = LeafNamingIssuer(c.trusted, c.signer);
        folder.write(QStringLiteral("servercert.pem"), leaf.certificatePem);
        folder.write(QStringLiteral("serverkey.pem"), leaf.privateKeyPem);
        ASSERT_TRUE(tc::WriteTrustList(folder.path(), {c.trusted}));
        const Attempt attempt = RunAttempt(folder.path());
        EXPECT_FALSE(attempt.clientConnected);
        EXPECT_EQ(attempt.failure, Failure::Verification);
        EXPECT_TRUE(attempt.serverReceived.isEmpty());
    }
}

// A server certificate of the shared authority with a key of the kind given.
bool WriteServerWithKey(const TempFolder& folder, CraftedCertificate::Key key)
{
    CraftedCertificate leaf;
    leaf.commonName = QStringLiteral("localhost");
    leaf.key = key;
    // A leaf constraint and the shared authority as issuer make this a server certificate that the
    // shared trust list accepts, whatever the key type.
    leaf.constraint = CraftedCertificate::Constraint::Leaf;
    leaf.issuer = tc::SharedAuthority();
    const auto made = leaf.Make();
    if (!made)
        return false;
    folder.write(QStringLiteral("servercert.pem"), made->certificatePem);
    folder.write(QStringLiteral("serverkey.pem"), made->privateKeyPem);
    return true;
}

// A client of the TLS library's own, offering only `suites` (TLS 1.2) or only TLS 1.3, against
// a listening context: the suite both agreed on, or empty when the handshake failed.
QByteArray AgreedSuite(ServerContext& context, int version, const char* suites)
{
    LoopbackListener listener;
    std::thread server([&] { SecureChannel::AcceptSession(context, listener.Accept()); });
    QByteArray agreed;
    // Setting the minimum and maximum to the same version pins the client to that one protocol
    // version.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, version);
    SSL_CTX_set_max_proto_version(ctx, version);
    // The cipher list applies only up to TLS 1.2, so TLS 1.3 skips it. offered is false when the
    // library accepts none of the listed suites.
    const bool offered = version == TLS1_3_VERSION || SSL_CTX_set_cipher_list(ctx, suites) == 1;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A ten second receive timeout keeps a stalled handshake from blocking the test.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // LocalhostAddress is in host byte order, as DottedAddress shows, so it is converted together
    // with the port.
    address.sin_port = htons(listener.port());
    address.sin_addr.s_addr = htonl(LocalhostAddress);
    SSL* ssl = SSL_new(ctx);
    if (offered && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1)
        agreed = SSL_get_cipher_name(ssl);
    else
        listener.Cancel();
    SSL_free(ssl);
    ::close(fd);
    SSL_CTX_free(ctx);
    // Clears the errors a refused handshake queues on this thread, so they do not show up in later
    // OpenSSL calls.
    ERR_clear_error();
    server.join();
    EXPECT_TRUE(offered) << suites;
    return agreed;
}

// Whatever a client offers, the listener agrees only to ephemeral key exchange with
// authenticated encryption: no CBC with SHA-1 or SHA-256, no static RSA key exchange.
TEST(ServerContext, AgreesOnlyToForwardSecretAuthenticatedEncryption)
{
    struct Case
    {
        const char* name;
        CraftedCertificate::Key key;
        int version;
        const char* suites;
        bool agrees;
    };
    using Key = CraftedCertificate::Key;
    const Case cases[] = {
        {"RSA key exchange, CBC with SHA-1", Key::Rsa, TLS1_2_VERSION, "AES128-SHA:AES256-SHA",
         false},
        {"RSA key exchange, GCM", Key::Rsa, TLS1_2_VERSION, "AES128-GCM-SHA256:AES256-GCM-SHA384",
         false},
        {"ECDHE-RSA, CBC with SHA-1", Key::Rsa, TLS1_2_VERSION,
         "ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA", false},
        {"ECDHE-ECDSA, CBC with SHA-1", Key::EcP256, TLS1_2_VERSION,
         "ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA", false},
        {"ECDHE-ECDSA, CBC with SHA-256", Key::EcP256, TLS1_2_VERSION,
         "ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA384", false},
        {"ECDHE-RSA, GCM", Key::Rsa, TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", true},
        {"ECDHE-ECDSA, GCM", Key::EcP256, TLS1_2_VERSION, "ECDHE-ECDSA-AES256-GCM-SHA384", true},
        {"ECDHE-ECDSA, ChaCha20-Poly1305", Key::EcP256, TLS1_2_VERSION,
         "ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"TLS 1.3", Key::EcP256, TLS1_3_VERSION, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_TRUE(WriteServerWithKey(folder, c.key));
        const auto context = ServerContextOf(folder.path());
        ASSERT_TRUE(context);
        const QByteArray agreed = AgreedSuite(*context, c.version, c.suites);
        EXPECT_EQ(!agreed.isEmpty(), c.agrees) << agreed.constData();
        // Each agreeing TLS 1.2 case offers exactly one suite, so the agreed name must be that
        // suite.
        if (c.version == TLS1_2_VERSION && c.agrees) {
            EXPECT_EQ(agreed, QByteArray(c.suites));
        }
    }
}

TEST(ConnectSession, MissingTrustListFailsBeforeAnyConnection)
{
    TempFolder folder;
    ASSERT_TRUE(tc::WriteServerFiles(folder.path(), tc::SharedAuthority()));
    LoopbackListener listener;
    auto context = SecureChannel::CreateClientContext();
    Steps steps;
    // clientcalist.pem was never written, so ConnectSession must fail before connecting, without
    // any step and without leaving a pending connection.
    auto result = SecureChannel::ConnectSession(
        *context, folder.file(QStringLiteral("clientcalist.pem")), LocalhostAddress,
        listener.port(), [&](Step step) { steps.push_back(step); });
    EXPECT_FALSE(result.session);
    EXPECT_EQ(result.failure, Failure::TrustList);
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(listener.HasPendingConnection());
}

TEST(ConnectSession, ClosedPortCannotBeConnected)
{
    TempFolder folder;
    ASSERT_TRUE(tc::WriteProfileCertificates(folder.path()));
    // The listener is destroyed at the end of the block, so nothing listens on its port by the
    // time of the connect.
    std::uint16_t closedPort = 0;
    {
        LoopbackListener listener;
        closedPort = listener.port();
    }
    auto context = SecureChannel::CreateClientContext();
    Steps steps;
    auto result = SecureChannel::ConnectSession(
        *context, folder.file(QStringLiteral("clientcalist.pem")), LocalhostAddress, closedPort,
        [&](Step step) { steps.push_back(step); });
    EXPECT_FALSE(result.session);
    EXPECT_EQ(result.failure, Failure::Connect);
    EXPECT_TRUE(steps.empty());
}

TEST(ConnectSession, PeerThatIsNoTlsServerFailsTheHandshake)
{
    TempFolder folder;
    ASSERT_TRUE(tc::WriteProfileCertificates(folder.path()));
    LoopbackListener listener;
    std::thread server([&] {
        const int fd = listener.Accept();
        const char notTls[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
        // sizeof notTls - 1 leaves out the terminating NUL. The reply is plain text instead of a
        // TLS ServerHello.
        EXPECT_GT(::write(fd, notTls, sizeof notTls - 1), 0);
        ::close(fd);
    });
    auto context = SecureChannel::CreateClientContext();
    Steps steps;
    auto result = SecureChannel::ConnectSession(
        *context, folder.file(QStringLiteral("clientcalist.pem")), LocalhostAddress,
        listener.port(), [&](Step step) { steps.push_back(step); });
    server.join();
    EXPECT_FALSE(result.session);
    // Told apart from a handshake that went wrong: what answers there is no receiver.
    EXPECT_EQ(result.failure, Failure::NotTls);
    EXPECT_EQ(steps, Steps({Step::HandShaking}));
}

TEST(ServerContext, NeedsReadableCertificateAndMatchingKey)
{
    TempFolder source;
    ASSERT_TRUE(tc::WriteServerFiles(source.path(), tc::SharedAuthority()));
    const auto other = certificates::MakeServerCertificate(tc::SharedAuthority(),
                                                           QStringLiteral("other"), -60, Day);
    ASSERT_TRUE(other);
    QFile certFile(source.file(QStringLiteral("servercert.pem")));
    QFile keyFile(source.file(QStringLiteral("serverkey.pem")));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QByteArray cert = certFile.readAll();
    const QByteArray key = keyFile.readAll();

    struct Case
    {
        const char* name;
        // A default-constructed QByteArray is null and stands for a missing file, while "not a
        // certificate" is written as content.
        QByteArray cert; // null: no file
        QByteArray key;
        bool builds;
    } cases[] = {
        {"matching pair", cert, key, true},
        {"no certificate file", {}, key, false},
        {"no key file", cert, {}, false},
        {"key of another certificate", cert, other->privateKeyPem, false},
        {"certificate file not PEM", "not a certificate", key, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (!c.cert.isNull())
            folder.write(QStringLiteral("servercert.pem"), c.cert);
        if (!c.key.isNull())
            folder.write(QStringLiteral("serverkey.pem"), c.key);
        EXPECT_EQ(ServerContextOf(folder.path()) != nullptr, c.builds);
    }
}

// Runs of spaces keep at most two, and the final character is dropped whatever it is. "a b  c
// d\n" becomes "a b  c  d", and "no break" loses its k. Empty input and a lone newline both give
// an empty text.
TEST(CipherText, KeepsAtMostTwoSpacesAndDropsTheLastCharacter)
{
    const struct
    {
        QByteArray description;
        QString shown;
    } cases[] = {
        {"TLS_AES_256_GCM_SHA384         TLSv1.3 Kx=any      Au=any   Enc=AESGCM(256)"
         "            Mac=AEAD\n",
         QStringLiteral(
             "TLS_AES_256_GCM_SHA384  TLSv1.3 Kx=any  Au=any  Enc=AESGCM(256)  Mac=AEAD")},
        {"a b  c   d\n", QStringLiteral("a b  c  d")},
        {"    lead\n", QStringLiteral("  lead")},
        {"no break", QStringLiteral("no brea")},
        {"trailing   \n", QStringLiteral("trailing  ")},
        {"\n", QString()},
        {"", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecureChannel::CipherTextFromDescription(c.description), c.shown)
            << c.description.constData();
}

TEST(WorkerStop, CutsAStalledClientHandshakeShort)
{
    TempFolder folder;
    ASSERT_TRUE(tc::WriteProfileCertificates(folder.path()));
    // The system completes the TCP connection from its accept backlog, so the client's handshake
    // waits for a reply that never comes.
    LoopbackListener silentServer; // the system completes the TCP handshake; nobody speaks
    auto context = SecureChannel::CreateClientContext();
    WorkerStop stop;
    std::atomic<bool> handshaking{false};
    SecureChannel::ConnectResult result;
    std::thread worker([&] {
        result = SecureChannel::ConnectSession(
            *context, folder.file(QStringLiteral("clientcalist.pem")), LocalhostAddress,
            silentServer.port(), [&](Step) { handshaking = true; }, &stop);
    });
    // The step callback runs once the handshake begins. The short sleep then gives the worker time
    // to block in it before the stop is requested.
    ASSERT_TRUE(WaitUntil([&] { return handshaking.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let it block in the handshake
    stop.RequestStop();
    worker.join();
    EXPECT_FALSE(result.session);
    // A stop during the handshake is reported as a HandShake failure, not a Connect one.
    EXPECT_EQ(result.failure, Failure::HandShake);
}

TEST(WorkerStop, CutsAStalledServerHandshakeShort)
{
    TempFolder folder;
    ASSERT_TRUE(tc::WriteProfileCertificates(folder.path()));
    auto context = ServerContextOf(folder.path());
    ASSERT_TRUE(context);
    LoopbackListener listener;
    // A client that connects and never says a word.
    const int silentClient = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.port());
    address.sin_addr.s_addr = htonl(LocalhostAddress);
    // The connect succeeds against the listening socket; the server side then waits for a
    // ClientHello that is never sent.
    ASSERT_EQ(::connect(silentClient, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    WorkerStop stop;
    std::atomic<bool> accepting{false};
    std::unique_ptr<TlsSession> session;
    std::thread worker([&] {
        const int fd = listener.Accept();
        accepting = true;
        session = SecureChannel::AcceptSession(*context, fd, &stop);
    });
    ASSERT_TRUE(WaitUntil([&] { return accepting.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.RequestStop();
    worker.join();
    // A stopped server handshake gives no session.
    EXPECT_FALSE(session);
    ::close(silentClient);
}

TEST(WorkerStop, StopRequestedEarlierPreventsTheConnection)
{
    TempFolder folder;
    ASSERT_TRUE(tc::WriteProfileCertificates(folder.path()));
    LoopbackListener listener;
    auto context = SecureChannel::CreateClientContext();
    WorkerStop stop;
    // The stop is requested before ConnectSession starts, so the call fails as Connect and never
    // reaches the listener. The empty step callback is never used.
    stop.RequestStop();
    auto result =
        SecureChannel::ConnectSession(*context, folder.file(QStringLiteral("clientcalist.pem")),
                                      LocalhostAddress, listener.port(), {}, &stop);
    EXPECT_FALSE(result.session);
    EXPECT_EQ(result.failure, Failure::Connect);
    EXPECT_FALSE(listener.HasPendingConnection());
}

TEST(SecureChannel, DottedAddress)
{
    EXPECT_EQ(SecureChannel::DottedAddress(LocalhostAddress), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(SecureChannel::DottedAddress(0xC0A80A01), QStringLiteral("192.168.10.1"));
    EXPECT_EQ(SecureChannel::DottedAddress(0), QStringLiteral("0.0.0.0"));
}

} // namespace
} // namespace vantrel::test
