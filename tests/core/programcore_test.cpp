/*
 * Tests ProgramCore, which holds one copy's settings store, folder, listener, transfer hub,
 * hand-off, tunnel policy and refreshers. Each test builds a core on a temporary portable profile
 * and writes settings into its store before Initialise so that they take effect. It then checks
 * what Initialise, Start, LoadStoredLists and Close do, in that order. Several tests act as a peer
 * through Connect, opening a TLS session to the core's own listener on the loopback address.
 */
#include "core/programcore.h"

#include "core/handoffreceiver.h"
#include "core/installation.h"
#include "core/transferhub.h"
#include "net/securechannel.h"
#include "net/tlssession.h"
#include "net/wirerecords.h"
#include "receive/autoreceiverules.h"
#include "receive/listener.h"
#include "receive/stagingname.h"
#include "send/sendtransfer.h"
#include "send/zipbridgeloader.h"
#include "tests/support/tempprofile.h"
#include "tests/support/testcertificates.h"
#include "tunnel/incomingpolicy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel {
namespace {

// executableFolder is the build folder; executable is a fixed path that these tests never run.
ProgramCore::Options BuildFolderOptions()
{
    ProgramCore::Options options;
    options.executableFolder = test::BuildFolder();
    options.executable = QStringLiteral("/opt/vantrel/vantrel");
    return options;
}

constexpr std::uint32_t Localhost = 0x7F000001;

std::unique_ptr<TlsSession> Connect(const QString& folder, int port)
{
    auto context = SecureChannel::CreateClientContext();
    // The server is verified against the profile's own clientcalist.pem.
    auto result =
        SecureChannel::ConnectSession(*context, folder + QStringLiteral("/clientcalist.pem"),
                                      Localhost, static_cast<std::uint16_t>(port), {});
    if (result.session) {
        // A 10-second receive timeout keeps a Read from hanging the test when the core neither
        // answers nor closes.
        timeval limit{10, 0};
        ::setsockopt(result.session->SocketDescriptor(), SOL_SOCKET, SO_RCVTIMEO, &limit,
                     sizeof limit);
    }
    // Null when the session could not be made.
    return std::move(result.session);
}

TEST(ProgramCoreTest, TwoCopiesInOneProcessKeepTheirOwnState)
{
    test::TempFolder first, second;
    ProgramCore a(Profile::Portable(first.path()));
    ProgramCore b(Profile::Portable(second.path()));
    a.store().Write(SettingsStore::MainKey, QStringLiteral("ServerPort"), QStringLiteral("4242"));
    b.store().Write(SettingsStore::MainKey, QStringLiteral("NickName"), QStringLiteral("Bee"));
    const QString currentBefore = QDir::currentPath();

    // Both cores initialise in one process, so any state kept globally would show up as one core
    // seeing the other's settings.
    ASSERT_EQ(a.Initialise(BuildFolderOptions()), ProgramCore::InitResult::Ok);
    ASSERT_EQ(b.Initialise(BuildFolderOptions()), ProgramCore::InitResult::Ok);

    EXPECT_EQ(QDir::currentPath(), currentBefore); // only the real program moves there
    EXPECT_EQ(a.folder().path(), first.path());
    EXPECT_EQ(b.folder().path(), second.path());
    EXPECT_EQ(a.settings().ServerPort(), 4242);
    // b never wrote a port, so it falls back to the default even though a wrote 4242.
    EXPECT_EQ(b.settings().ServerPort(), DefaultServerPort);
    EXPECT_EQ(b.settings().EffectiveNickName(), QStringLiteral("Bee"));
    ASSERT_NE(a.handOff(), nullptr);
    EXPECT_EQ(a.handOff()->folder().path(), first.path());
    EXPECT_NE(a.zip(), nullptr);
    EXPECT_TRUE(a.autostart().command.contains(first.path())); // starts this profile again
}

TEST(ProgramCoreTest, MakesTheProgramFolderCurrentOnlyWhenAsked)
{
    test::TempFolder temp;
    const QString before = QDir::currentPath();
    ProgramCore core(Profile::Portable(temp.path()));
    ProgramCore::Options options = BuildFolderOptions();
    options.makeProgramFolderCurrent = true;
    EXPECT_EQ(core.Initialise(options), ProgramCore::InitResult::Ok);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(QDir::currentPath()).canonicalFilePath(),
              QFileInfo(temp.path()).canonicalFilePath());
    // Restores the current folder so later tests run where they started.
    QDir::setCurrent(before);
}

TEST(ProgramCoreTest, CopyListensHandsOffToTheHubAndEndsCleanly)
{
    test::TempFolder home;
    ASSERT_TRUE(test::testcertificates::WriteProfileCertificates(home.path()));
    auto core = std::make_unique<ProgramCore>(Profile::Portable(home.path()));
    // A stored policy that denies everything takes effect once the lists are loaded.
    core->store().Write(SettingsStore::PolicyKey, QStringLiteral("TunPolicy"), QStringLiteral("2"));
    ProgramCore::Options options;
    options.executableFolder = test::BuildFolder();
    options.executable = QStringLiteral("/opt/vantrel/vantrel");
    // Port 0 lets the system choose a free port, which PortInUse then reports.
    options.listenPort = 0;
    ASSERT_EQ(core->Initialise(options), ProgramCore::InitResult::Ok);
    ASSERT_TRUE(core->listener() && core->listener()->IsListening());
    TransferHub& hub = *core->hub();
    const int port = core->listener()->PortInUse();
    EXPECT_EQ(hub.services().ownServerPort(), port);
    const QString folder = core->folder().path();

    // Once the lists are loaded, a request with a default header must end as a single download row
    // with status Dropped.
    core->LoadStoredLists();
    auto dropped = Connect(folder, port);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(WriteRequest(*dropped, RequestHeader()));
    ASSERT_TRUE(test::WaitUntil([&] { return hub.downloads().rowCount() == 1; }));
    EXPECT_EQ(hub.downloads().Cell(hub.downloads().IdAt(0), TransferListModel::Status),
              QStringLiteral("Dropped"));

    // A handed-off path becomes a send with its UPLOADS row.
    home.write(QStringLiteral("letter.txt"), "hello");
    ASSERT_TRUE(core->handOff()->HandOff(home.file(QStringLiteral("letter.txt"))));
    ASSERT_TRUE(test::WaitUntil([&] { return hub.activeCount() == 1; }));
    auto* send = qobject_cast<SendTransfer*>(hub.uploads().TransferAt(0));
    ASSERT_TRUE(send);
    EXPECT_EQ(send->sourcePath(), home.file(QStringLiteral("letter.txt")));
    // RequestClose returns false while a send is active.
    EXPECT_FALSE(hub.RequestClose());

    // Ending with a live send, a silent connection and an open tunnel neither hangs nor
    // leaves the tunnel's peer waiting.
    core->policy().SetMode(PolicyMode::AcceptAll);
    auto tunnel = Connect(folder, port);
    ASSERT_TRUE(tunnel);
    RequestHeader registration;
    registration.kind = static_cast<std::int32_t>(MessageKind::TunnelRegistration);
    ASSERT_TRUE(WriteRequest(*tunnel, registration));
    ASSERT_TRUE(test::WaitUntil([&] { return hub.tunnels().rows().size() == 1; }));
    auto silent = Connect(folder, port);
    ASSERT_TRUE(silent);
    // Destroying the core with a live send, an open tunnel and a connection that sent nothing must
    // not hang, and each peer's Read must then return 0 or less.
    core.reset();
    char byte = 0;
    EXPECT_LE(tunnel->Read(&byte, 1), 0);
    EXPECT_LE(silent->Read(&byte, 1), 0);
}

// The ListenAddresses setting, kept beside the others in the settings file, binds the
// listener to what it names; the file keeps its other keys.
TEST(ProgramCoreTest, ListenAddressesSettingBindsOnlyThoseAddresses)
{
    test::TempFolder home;
    ASSERT_TRUE(test::testcertificates::WriteProfileCertificates(home.path()));
    ProgramCore core(Profile::Portable(home.path()));
    core.store().Write(SettingsStore::MainKey, QStringLiteral("NickName"), QStringLiteral("Ann"));
    core.store().Write(SettingsStore::MainKey, QStringLiteral("ListenAddresses"),
                       QStringLiteral("127.0.0.2"));
    ProgramCore::Options options = BuildFolderOptions();
    options.listenPort = 0;
    ASSERT_EQ(core.Initialise(options), ProgramCore::InitResult::Ok);
    ASSERT_TRUE(core.listener() && core.listener()->IsListening());
    EXPECT_EQ(core.listener()->addresses().Text(), QStringLiteral("127.0.0.2"));
    const auto port = static_cast<std::uint16_t>(core.listener()->PortInUse());
    const QString trustList = core.folder().file(QStringLiteral("clientcalist.pem"));
    for (const std::uint32_t address : {Localhost, 0x7F000002u}) {
        auto context = SecureChannel::CreateClientContext();
        const auto result = SecureChannel::ConnectSession(*context, trustList, address, port, {});
        EXPECT_EQ(result.session != nullptr, address != Localhost) << std::hex << address;
        EXPECT_EQ(result.failure, address == Localhost ? SecureChannel::ConnectFailure::Connect
                                                       : SecureChannel::ConnectFailure::None);
    }
    // Writing ListenAddresses must not cost the file its NickName key.
    EXPECT_EQ(core.store().ReadString(SettingsStore::MainKey, QStringLiteral("NickName")),
              QStringLiteral("Ann"));
}

// A peer of another version learns the nickname in force, not the one loaded at start.
TEST(ProgramCoreTest, VersionMismatchReplyNamesTheNickNameInForce)
{
    test::TempFolder home;
    ASSERT_TRUE(test::testcertificates::WriteProfileCertificates(home.path()));
    auto core = std::make_unique<ProgramCore>(Profile::Portable(home.path()));
    core->store().Write(SettingsStore::MainKey, QStringLiteral("NickName"),
                        QStringLiteral("Loaded"));
    ProgramCore::Options options = BuildFolderOptions();
    options.listenPort = 0;
    ASSERT_EQ(core->Initialise(options), ProgramCore::InitResult::Ok);
    const int port = core->listener()->PortInUse();
    auto replyNick = [&]() -> QByteArray {
        auto session = Connect(core->folder().path(), port);
        if (!session)
            return "no connection";
        RequestHeader request;
        // A versionB of 3 draws a version-mismatch reply that carries the core's nickname.
        request.versionB = 3;
        if (!WriteRequest(*session, request))
            return "not written";
        const std::optional<ReplyHeader> reply = ReadReply(*session);
        if (!reply || !reply->IsVersionMismatch())
            return "no version-mismatch reply";
        return reply->nickName;
    };
    EXPECT_EQ(replyNick(), QByteArray("Loaded"));
    // The reply follows the new setting once PublishNickName is called.
    core->settings().nickName = QStringLiteral("Renamed");
    core->PublishNickName();
    EXPECT_EQ(replyNick(), QByteArray("Renamed"));
    // An empty nickname is published as "Anonymous".
    core->settings().nickName.clear();
    core->PublishNickName();
    EXPECT_EQ(replyNick(), QByteArray("Anonymous"));
}

// A copy starts once: the update checks, then the step its windows put there (their address
// list), then the stored lists. It closes once: a second closing writes nothing.
TEST(ProgramCoreTest, StartsOnceInItsOrderAndClosesOnce)
{
    test::TempFolder home;
    ProgramCore core(Profile::Portable(home.path()));
    const QString& key = SettingsStore::PolicyKey;
    const QString policy = QStringLiteral("TunPolicy");
    core.store().Write(key, policy, QStringLiteral("2"));
    ProgramCore::Options options = BuildFolderOptions();
    // With listen set to false, Initialise opens no port.
    options.listen = false;
    ASSERT_EQ(core.Initialise(options), ProgramCore::InitResult::Ok);
    // Initialise does not start the core: the update timer stays off until Start.
    EXPECT_FALSE(core.started());
    EXPECT_FALSE(core.updates()->timer()->isActive());

    int between = 0;
    // The callback runs after the update checks and before the lists load, so the timer is on
    // while the stored "2" has not yet turned the policy into DenyAll.
    core.Start([&] {
        ++between;
        EXPECT_TRUE(core.updates()->timer()->isActive());
        EXPECT_EQ(core.policy().mode(), PolicyMode::AcceptAll); // not loaded yet
    });
    EXPECT_TRUE(core.started());
    EXPECT_EQ(between, 1);
    EXPECT_EQ(core.policy().mode(), PolicyMode::DenyAll);
    core.policy().SetMode(PolicyMode::AcceptOnly);
    // A second Start neither calls its callback nor reloads the lists.
    core.Start([&] { ++between; });
    EXPECT_EQ(between, 1);
    EXPECT_EQ(core.policy().mode(), PolicyMode::AcceptOnly); // not loaded again

    core.Close();
    EXPECT_TRUE(core.closed());
    // Close writes the mode in force, AcceptOnly, as "3".
    EXPECT_EQ(core.store().ReadString(key, policy), QStringLiteral("3"));
    core.policy().SetMode(PolicyMode::AcceptAll);
    // A second Close writes nothing, so AcceptAll never reaches the store.
    core.Close();
    EXPECT_EQ(core.store().ReadString(key, policy), QStringLiteral("3"));
}

// The start removes the staging that receives of a copy that died left where targets go (the
// program folder and every rule's folder), and leaves the staging of a copy that runs.
TEST(ProgramCoreTest, LoadingTheListsRemovesStagingThatDeadCopiesLeft)
{
    test::TempFolder home, rulesFolder, disabledRuleFolder;
    // A child that exits at once and is reaped yields the id of a process that has ended, used for
    // a dead copy's staging names.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(dead, &status, 0);
    ProgramCore core(Profile::Portable(home.path()));
    ProgramCore::Options options = BuildFolderOptions();
    options.listen = false;
    ASSERT_EQ(core.Initialise(options), ProgramCore::InitResult::Ok);
    AutoReceiveRules rules;
    ASSERT_EQ(rules.Add({QStringLiteral("peer"), rulesFolder.path(), QStringLiteral("0")}),
              AutoReceiveRules::Check::Ok);
    ASSERT_EQ(rules.Add({QStringLiteral("other"), disabledRuleFolder.path(), QStringLiteral("0")}),
              AutoReceiveRules::Check::Ok);
    // Rule 1 is disabled, yet the staging in its folder must be removed as well.
    rules.SetEnabled(1, false);
    ASSERT_TRUE(rules.Save(core.folder().file(QStringLiteral("autorec.vnt"))));

    // Each staging name carries a process id, which is how loading tells a dead copy's staging
    // from a running one's.
    const auto staging = [](StagingName::Kind kind, const char* name, pid_t pid) {
        return QFile::decodeName(StagingName::Make(kind, name, pid, 1).c_str());
    };
    const QString inProgramFolder = staging(StagingName::Kind::File, "a.bin", dead);
    const QString inRuleFolder = staging(StagingName::Kind::Folder, "tree", dead);
    const QString inDisabledRuleFolder = staging(StagingName::Kind::File, "b.bin", dead);
    // Made with this process's id, so it belongs to a running copy and must survive.
    const QString ours = staging(StagingName::Kind::File, "c.bin", ::getpid());
    QFile leftover(core.folder().file(inProgramFolder));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    rulesFolder.write(inRuleFolder + QStringLiteral("/sub/file"), "x");
    disabledRuleFolder.write(inDisabledRuleFolder, "x");
    rulesFolder.write(ours, "x");

    core.LoadStoredLists();
    EXPECT_TRUE(core.StagingFolders().contains(rulesFolder.path()));
    EXPECT_FALSE(QFileInfo::exists(core.folder().file(inProgramFolder)));
    EXPECT_FALSE(QFileInfo::exists(rulesFolder.file(inRuleFolder)));
    EXPECT_FALSE(QFileInfo::exists(disabledRuleFolder.file(inDisabledRuleFolder)));
    EXPECT_TRUE(QFileInfo::exists(rulesFolder.file(ours)));
}

// The book comes from the store with the other lists, resolves at once (here from a table),
// names a connecting peer after its entry, and goes back to the store at closing.
TEST(ProgramCoreTest, DynamicDnsBookIsLoadedResolvedAndSaved)
{
    test::TempFolder home;
    ASSERT_TRUE(test::testcertificates::WriteProfileCertificates(home.path()));
    ProgramCore core(Profile::Portable(home.path()));
    const QString& key = SettingsStore::DynDnsKey;
    // AHost03 is missing: loading stops before AHost04.
    core.store().WriteValues(key, {{QStringLiteral("RefreshTime"), QStringLiteral("45")},
                                   {QStringLiteral("AHost01"), QStringLiteral("home.dyn.test")},
                                   {QStringLiteral("AHost02"), QStringLiteral("gone.dyn.test")},
                                   {QStringLiteral("AHost04"), QStringLiteral("unread.dyn.test")}});
    core.store().Write(SettingsStore::PolicyKey, QStringLiteral("TunPolicy"), QStringLiteral("2"));
    ProgramCore::Options options = BuildFolderOptions();
    options.listenPort = 0;
    // A fixed table in place of real lookups: only home.dyn.test resolves.
    options.resolveHost = [](const QString& host) -> std::optional<QString> {
        if (host == QLatin1String("home.dyn.test"))
            return QStringLiteral("127.0.0.1");
        return std::nullopt;
    };
    ASSERT_EQ(core.Initialise(options), ProgramCore::InitResult::Ok);
    ASSERT_NE(core.refresher(), nullptr);
    // Before LoadStoredLists the refresher has no period and the book is empty.
    EXPECT_EQ(core.refresher()->periodMs(), 0);
    EXPECT_EQ(core.book().size(), 0);

    core.LoadStoredLists();
    EXPECT_EQ(core.refresher()->periodText(), QStringLiteral("45"));
    // RefreshTime is in minutes: 45 becomes 45 × 60000 = 2700000 ms.
    EXPECT_EQ(core.refresher()->periodMs(), 45 * 60000);
    // Waits until the first resolving round has finished.
    ASSERT_TRUE(test::WaitUntil([&] { return !core.refresher()->view().running; }));
    const std::vector<DynDnsBook::Entry> entries = core.book().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].address, QStringLiteral("127.0.0.1"));
    // An entry that does not resolve shows "-".
    EXPECT_EQ(entries[1].address, QStringLiteral("-"));

    // The dropped row carries the name the book gave the peer.
    TransferHub& hub = *core.hub();
    auto peer = Connect(core.folder().path(), core.listener()->PortInUse());
    ASSERT_TRUE(peer);
    ASSERT_TRUE(WriteRequest(*peer, RequestHeader()));
    ASSERT_TRUE(test::WaitUntil([&] { return hub.downloads().rowCount() == 1; }));
    EXPECT_EQ(hub.downloads().Cell(hub.downloads().IdAt(0), TransferListModel::Host),
              QStringLiteral("home.dyn.test"));

    // After entry 0 is removed, gone.dyn.test is first; a period of "0" is stored back as "30".
    core.book().RemoveEntry(0);
    core.refresher()->SetPeriodText(QStringLiteral("0"));
    // Closing writes the book from AHost01 on, so the remaining entry moves to AHost01 and AHost02
    // goes, while AHost04, which was never loaded, stays.
    hub.Closing();
    EXPECT_EQ(core.store().ReadString(key, QStringLiteral("RefreshTime")), QStringLiteral("30"));
    EXPECT_EQ(core.store().ReadString(key, QStringLiteral("AHost01")),
              QStringLiteral("gone.dyn.test"));
    EXPECT_FALSE(core.store().Contains(key, QStringLiteral("AHost02")));
    EXPECT_TRUE(core.store().Contains(key, QStringLiteral("AHost04")));
}

} // namespace
} // namespace vantrel
