/*
 * Builds receive transfers against a sender that the test plays itself. ScriptedSender opens a
 * loopback TLS pair, sends the request header and reads it back on the server end, then hands that
 * server session over as an IncomingConnection; its script later runs on its own thread.
 * ReceiveFixture wires the shared services in SetUp, and Open binds each transfer to a row of the
 * downloads model, turns its timers off, records its message boxes, and calls Answer before
 * Present. The zip library is loaded once per suite into a file-wide pointer that every test
 * reuses.
 */
#include "tests/receive/receivefixture.h"

#include "net/incomingconnection.h"
#include "net/securechannel.h"
#include "net/tlssession.h"
#include "send/zipbridgeloader.h"
#include "tests/net/loopback.h"
#include "tests/support/testcertificates.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

namespace vantrel::test {

namespace {

// While it lives, files of this process may not grow past `bytes`, and a write past it fails
// instead of ending the process: a disk that refuses writes.
class FileSizeLimit
{
public:
    // The old SIGXFSZ handler is saved and the signal ignored first, so a write past the limit
    // fails with an error instead of the signal's default action ending the process.
    explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        // If the current limit cannot be read, m_ok stays false; the signal stays ignored until
        // the destructor restores the handler.
        if (getrlimit(RLIMIT_FSIZE, &m_before) != 0)
            return;
        // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise
        // the soft limit back.
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit is restored only if it was changed, but the handler is restored either way,
        // because the constructor always swapped it.
        if (m_ok)
            setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return m_ok; }

private:
    rlimit m_before{};
    void (*m_handler)(int);
    bool m_ok = false;
};

} // namespace

namespace {
// Stays null when the library is not found, and SetUp then fails each test.
std::unique_ptr<ZipBridgeLoader> g_zip;
} // namespace

ScriptedSender::ScriptedSender(const QString& profileFolder, const RequestHeader& request)
{
    SessionPair pair = ConnectPair(profileFolder);
    // If any step fails, m_connection stays null, so connected() is true only when every step
    // succeeded.
    if (!pair.client || !pair.server)
        return;
    // A fault shows as a failed read, not as a test that hangs.
    SetReadDeadline(*pair.client, 30000);
    if (!WriteRequest(*pair.client, request))
        return;
    // The transfer gets the header as it was parsed off the wire, not the caller's copy.
    const std::optional<RequestHeader> read = vantrel::ReadRequest(*pair.server);
    if (!read)
        return;
    m_request = *read;
    m_client = std::move(pair.client);
    m_connection = std::make_unique<IncomingConnection>();
    m_connection->peerAddress = LocalhostAddress;
    m_connection->peerPort = pair.server->PeerPort();
    m_connection->peerName = QStringLiteral("127.0.0.1");
    m_connection->session = std::move(pair.server);
}

ScriptedSender::~ScriptedSender()
{
    Join();
}

void ScriptedSender::Start(Script script)
{
    // Needs a connected sender, because m_client is used unchecked. Call Start at most once before
    // Join: assigning to a still-joinable std::thread ends the program. The destructor joins, so
    // `this` outlives the thread.
    m_thread = std::thread([this, script = std::move(script)] {
        script(*m_client, *this);
        // Closing after the script makes a cut stream look to the receiver as if the sender had
        // gone away.
        m_client->Close();
    });
}

void ScriptedSender::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<ReplyHeader> ScriptedSender::ReadReply(TlsSession& session)
{
    std::optional<ReplyHeader> reply = vantrel::ReadReply(session);
    // Filled on the script's thread, so read it only after Join.
    if (reply)
        replies.push_back(*reply);
    return reply;
}

ScriptedSender::Script ScriptedSender::Stream(QByteArray stream, bool raw,
                                              std::optional<std::uint32_t> cutAt)
{
    return [stream = std::move(stream), raw, cutAt](TlsSession& session, ScriptedSender& sender) {
        const std::optional<ReplyHeader> reply = sender.ReadReply(session);
        if (!reply || !reply->IsAccepted())
            return;
        DataHeader header;
        header.rawFlag = raw ? 1 : 0;
        header.streamSize = static_cast<std::uint32_t>(stream.size());
        if (!WriteDataHeader(session, header))
            return;
        // The receiver decides where the stream starts. For example, with a 300000-byte archive
        // and resumeOffset 70001, the loop sends 229999 bytes: 224 full blocks and one of 623.
        std::uint32_t position = reply->resumeOffset;
        // A cut is clamped to the stream size. With cutAt 45000 and offset 0, the loop writes 43
        // blocks and then 968 bytes. If the offset is at or past the end, nothing is written.
        const std::uint32_t end =
            cutAt ? std::min<std::uint32_t>(*cutAt, header.streamSize) : header.streamSize;
        while (position < end) {
            const int block = static_cast<int>(std::min<std::uint32_t>(1024, end - position));
            // A short write ends the script, so bytesSent counts only blocks that were written in
            // full.
            if (session.Write(stream.constData() + position, block) != block)
                return;
            position += static_cast<std::uint32_t>(block);
            sender.bytesSent += static_cast<std::uint32_t>(block);
        }
    };
}

void ReceiveFixture::SetUpTestSuite()
{
    SecureChannel::Bind();
    if (!g_zip)
        g_zip = ZipBridgeLoader::Load(BuildFolder());
}

void ReceiveFixture::SetUp()
{
    ASSERT_TRUE(g_zip) << "libzipbridge.so not found in " << BuildFolder().toStdString();
    ASSERT_TRUE(testcertificates::WriteProfileCertificates(m_profile.path()));
    m_folder = ProgramFolder(m_profile.path());
    QDir().mkpath(m_folder.tempFolder());
    // The folders must exist before ResumeCache is built on them.
    QDir().mkpath(m_folder.cachedResumesFolder());
    m_resumes = std::make_unique<ResumeCache>(m_folder);

    m_services.folder = m_folder;
    m_services.counters = &m_counters;
    m_services.sounds = &m_sounds;
    m_services.zip = g_zip.get();
    // One loaded library serves as both zipper and unpacker.
    m_services.unpacker = g_zip.get();
    m_services.resumes = m_resumes.get();
    m_services.hub = &m_hub;
    m_services.ownNickName = [] { return QByteArrayLiteral("Bob"); };
    m_services.ownServerPort = [] { return 12666; };
}

RequestHeader ReceiveFixture::Request(const QByteArray& fileName, std::uint32_t dirCount,
                                      std::uint32_t fileCount, std::uint32_t totalSize, int rawFlag)
{
    RequestHeader request;
    request.nickName = QByteArrayLiteral("Alice");
    request.fileName = fileName;
    request.comment = QByteArrayLiteral("holiday pictures");
    request.dirCount = dirCount;
    request.fileCount = fileCount;
    request.totalSize = totalSize;
    request.senderPort = 12666;
    request.rawFlag = rawFlag;
    return request;
}

std::unique_ptr<ScriptedSender> ReceiveFixture::Sender(const RequestHeader& request)
{
    auto sender = std::make_unique<ScriptedSender>(m_profile.path(), request);
    EXPECT_TRUE(sender->connected());
    return sender;
}

std::unique_ptr<ReceiveTransfer> ReceiveFixture::Open(ScriptedSender& sender,
                                                      std::optional<AutoReceiveMatch> match)
{
    // The row is inserted with no transfer, because the transfer needs the row; it is attached
    // after construction.
    const RowRef row{&m_downloads, m_downloads.InsertTop(nullptr, QStringLiteral("127.0.0.1"))};
    auto transfer = std::make_unique<ReceiveTransfer>(m_services, sender.TakeConnection(),
                                                      sender.request(), row, std::move(match));
    m_downloads.Attach(row.id, transfer.get());
    transfer->SetTimersEnabled(false);
    // What a window would show of it, and the boxes it would show.
    auto* presenter = new ReceivePresenter(*transfer, transfer.get());
    // The lambda's context is the transfer, so the connection ends when the transfer is destroyed.
    QObject::connect(
        presenter, &ReceivePresenter::messageBox, transfer.get(),
        [this](const QString& text, const QString& title) { m_boxes.emplace_back(text, title); });
    Answer(*transfer);
    transfer->Present();
    return transfer;
}

QByteArray ReceiveFixture::Pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // An xorshift32 generator (shifts 13, 17, 5) whose start state is offset by the seed; each
    // byte is the low 8 bits of the state after a step.
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(seed);
    for (int i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state & 0xff);
    }
    return bytes;
}

QByteArray ReceiveFixture::ZipFile(const QString& path)
{
    // The archive is named after the hash of the source path and removed first, so the library
    // writes a fresh one rather than reusing an older archive.
    const QString archive = m_data.file(QStringLiteral("archive-%1.zip").arg(qHash(path)));
    QFile::remove(archive);
    std::uint32_t progress = 0, unused = 0, cancel = 0;
    g_zip->ZipSingleFile(QFile::encodeName(archive).constData(),
                         QFile::encodeName(path).constData(), &progress, &unused, &cancel);
    return ReadAll(archive);
}

QByteArray ReceiveFixture::ZipFolder(const QString& path)
{
    const QString archive = m_data.file(QStringLiteral("archive-%1.zip").arg(qHash(path)));
    QFile::remove(archive);
    std::uint32_t progress = 0, cancel = 0;
    g_zip->ZipFolder(QFile::encodeName(archive).constData(), QFile::encodeName(path).constData(),
                     &progress, &cancel);
    return ReadAll(archive);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file returns empty, which looks the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList ReceiveFixture::TempFiles() const
{
    // Hidden files count too, so dot-named leftovers are listed.
    return QDir(m_folder.tempFolder()).entryList(QDir::Files | QDir::Hidden);
}

bool ReceiveFixture::WaitForState(ReceiveTransfer& transfer, ReceiveTransfer::State state,
                                  int timeoutMs)
{
    return WaitUntil([&] { return transfer.state() == state; }, timeoutMs);
}

bool ReceiveFixture::AcceptUnderFileSizeLimit(ReceiveTransfer& transfer, const QString& target,
                                              std::uint64_t bytes)
{
    // The limit holds only during Accept and the wait. If it could not be set, the function
    // returns false without accepting.
    const FileSizeLimit limit(static_cast<rlim_t>(bytes));
    if (!limit.ok())
        return false;
    transfer.Accept(target);
    return WaitForState(transfer, ReceiveTransfer::State::Interrupted);
}

} // namespace vantrel::test
