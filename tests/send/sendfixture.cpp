/*
 * Builds the surroundings a SendTransfer needs in tests. These are a temporary profile with
 * certificates, a Temp folder, settings and recent hosts, a peer certificate folder for
 * ScriptedReceiver, and a TransferServices bundle whose pointers refer to the fixture's members.
 * The zip bridge is loaded once into a file-level pointer that every test in the process shares,
 * and SetUp fails the test when it is absent. Helpers open a transfer on a fresh UPLOADS row,
 * write source files, start receivers, send to them and poll for states.
 */
#include "tests/send/sendfixture.h"

#include "net/securechannel.h"
#include "send/sendstatustexts.h"
#include "send/zipbridgeloader.h"
#include "tests/support/testcertificates.h"

#include <QDir>

#include <random>

namespace vantrel::test {

namespace {
// Survives across tests. If loading fails it stays null, and the next suite's SetUpTestSuite tries
// again.
std::unique_ptr<ZipBridgeLoader> g_zip;
} // namespace

void SendFixture::SetUpTestSuite()
{
    SecureChannel::Bind();
    if (!g_zip)
        g_zip = ZipBridgeLoader::Load(BuildFolder());
}

ZipBridgeLoader* SendFixture::zip()
{
    return g_zip.get();
}

void SendFixture::SetUp()
{
    // ASSERT in a void SetUp returns early, so the services below stay unset for a failing test.
    ASSERT_TRUE(g_zip) << "libzipbridge.so not found in " << BuildFolder().toStdString();
    ASSERT_TRUE(testcertificates::WriteProfileCertificates(m_profile.path()));
    ASSERT_TRUE(
        testcertificates::WriteServerFiles(m_peer.path(), testcertificates::SharedAuthority()));
    QDir().mkpath(TempFolderPath());
    m_store = std::make_unique<SettingsStore>(m_profile.file(QStringLiteral("Vantrel.ini")));
    m_recent = std::make_unique<RecentHosts>(*m_store);

    // The services hold raw pointers into this fixture, so a transfer built from them must not
    // outlive it.
    m_services.folder = ProgramFolder(m_profile.path());
    m_services.counters = &m_counters;
    m_services.sounds = &m_sounds;
    m_services.zip = g_zip.get();
    m_services.recentHosts = m_recent.get();
    m_services.book = &m_book;
    m_services.hub = &m_hub;
    // The sender's own nickname is fixed here; a default Script answers as "Bob".
    m_services.ownNickName = [] { return QByteArrayLiteral("Alice"); };
    m_services.ownServerPort = [] { return 4321; };
}

std::unique_ptr<SendTransfer> SendFixture::Open(const QString& path)
{
    // The row gets a placeholder entry first. The transfer is attached after it is constructed,
    // since the transfer itself needs the row.
    const RowRef row{&m_uploads, m_uploads.InsertTop(nullptr, QStringLiteral("N/A"))};
    auto transfer = std::make_unique<SendTransfer>(m_services, path, row);
    m_uploads.Attach(row.id, transfer.get());
    transfer->FirstShow();
    return transfer;
}

QString SendFixture::Source(const QString& relativeName, const QByteArray& bytes)
{
    m_data.write(relativeName, bytes);
    return m_data.file(relativeName);
}

std::unique_ptr<ScriptedReceiver> SendFixture::Receiver(ScriptedReceiver::Script script)
{
    auto receiver = std::make_unique<ScriptedReceiver>(m_peer.path(), std::move(script));
    // EXPECT rather than ASSERT: a receiver that failed to listen is still returned, with port 0.
    EXPECT_TRUE(receiver->listening());
    return receiver;
}

void SendFixture::SendTo(SendTransfer& transfer, const ScriptedReceiver& receiver,
                         const QString& description)
{
    SendInputs inputs;
    inputs.hostText = receiver.hostText();
    inputs.description = description;
    transfer.Send(inputs);
}

bool SendFixture::WaitForState(const SendTransfer& transfer, SendTransfer::State state,
                               int timeoutMs)
{
    // Polls the state until it matches or the timeout passes; returns false on timeout.
    return WaitUntil([&] { return transfer.state() == state; }, timeoutMs);
}

std::string SendFixture::StatusOf(const SendTransfer& transfer)
{
    return SendStatusTexts::Of(transfer.facts().status).toStdString();
}

QStringList SendFixture::TempFiles() const
{
    return QDir(TempFolderPath()).entryList(QDir::Files);
}

QByteArray RandomBytes(int size, unsigned seed)
{
    // A fixed seed makes the bytes repeatable from run to run; different seeds give different
    // contents.
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

QByteArray TextBytes(int size)
{
    QByteArray text;
    // Whole lines are appended until the size is reached, then the text is cut. Each early line is
    // 38 bytes, so size 100 takes three lines (114 bytes) and truncates to 100.
    for (int line = 0; text.size() < size; ++line)
        text += "line " + QByteArray::number(line) + " of a text that compresses well\n";
    text.truncate(size);
    return text;
}

} // namespace vantrel::test
