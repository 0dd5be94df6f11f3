/*
 * Tests the transfer hub end to end over real TLS connections on localhost. Each test gets a fresh
 * profile folder, a hub built from services and stores, and a listener on a free port that hands
 * what it receives to the hub. Tests send requests with Send, then wait for the hub's signals,
 * which HubSignals records. They then check the download, upload and tunnel models, the active
 * count, tray animation, close permission and what Closing saves or deletes. ScriptedAnswerer
 * records how a request stood when the hub passed it on, and answers later from the event loop.
 */
#include "core/transferhub.h"

#include "base/settingsstore.h"
#include "net/securechannel.h"
#include "net/tlssession.h"
#include "net/wirerecords.h"
#include "netutil/dyndnsbook.h"
#include "receive/autoreceiverules.h"
#include "receive/listener.h"
#include "receive/receivetransfer.h"
#include "receive/requestanswerer.h"
#include "receive/resumecache.h"
#include "send/recenthosts.h"
#include "send/sendtransfer.h"
#include "send/zipbridgeloader.h"
#include "stats/ratecounters.h"
#include "tests/support/recordingsoundplayer.h"
#include "tests/support/tempprofile.h"
#include "tests/support/testcertificates.h"
#include "tunnel/incomingpolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {
namespace {

// The loopback address as a 32-bit number; every Send connects here.
constexpr std::uint32_t Localhost = 0x7F000001;
using Model = TransferListModel;

// Tests read these values back: 1536 bytes shows as "1.50 Kb" (1536 / 1024), and port 9000 appears
// in the recent-hosts entry "host:9000 (Ann)". The tunnel test passes kind 3 to make a
// registration instead of a file request.
RequestHeader SampleRequest(std::int32_t kind = 0)
{
    RequestHeader request;
    request.kind = kind;
    request.nickName = QByteArrayLiteral("Ann");
    request.fileName = QByteArrayLiteral("photos");
    request.dirCount = 2;
    request.fileCount = 7;
    request.totalSize = 1536;
    request.senderPort = 9000;
    return request;
}

// What the hub tells the windows, as they would see it.
struct HubSignals
{
    std::vector<ReceiveTransfer*> receives; // who was announced; may be gone since
    // The same, guarded: a scripted answer may close a transfer before the test looks at it.
    std::vector<QPointer<ReceiveTransfer>> liveReceives;
    // Every SendTransfer announced by sendOpened, in order.
    std::vector<SendTransfer*> sends;
    // Each transfer passed to transferClosing, in order.
    std::vector<QObject*> closing;
    // Every value of activeCountChanged in order, so {1, 0} means one transfer opened and then
    // finished.
    std::vector<int> counts;
    // Counts of restoreRequested and showAllTransferWindows emissions.
    int restores = 0;
    int showAll = 0;

    // Connects with the hub as context, so Qt drops these connections when the hub is destroyed.
    // It must run before any request arrives, or the first announcement is missed.
    void Watch(TransferHub& hub)
    {
        // Both vectors grow together, so an index in one names the same transfer in the other.
        QObject::connect(&hub, &TransferHub::receiveOpened, &hub, [this](ReceiveTransfer* t) {
            receives.push_back(t);
            liveReceives.emplace_back(t);
        });
        QObject::connect(&hub, &TransferHub::sendOpened, &hub,
                         [this](SendTransfer* t) { sends.push_back(t); });
        QObject::connect(&hub, &TransferHub::transferClosing, &hub,
                         [this](QObject* t) { closing.push_back(t); });
        QObject::connect(&hub, &TransferHub::activeCountChanged, &hub,
                         [this](int n) { counts.push_back(n); });
        QObject::connect(&hub, &TransferHub::restoreRequested, &hub, [this] { ++restores; });
        QObject::connect(&hub, &TransferHub::showAllTransferWindows, &hub, [this] { ++showAll; });
    }
};

// A test's answerer: notes how each request stood when it arrived, then answers it from the
// event loop as scripted (no script: it leaves the request waiting).
class ScriptedAnswerer : public RequestAnswerer
{
public:
    // A snapshot taken at the moment of hand-over: the transfer's state, how many new-request
    // sounds had played, and the Status text of the model's first row.
    struct Taken
    {
        ReceiveTransfer* transfer = nullptr;
        ReceiveState state = ReceiveState::Closed;
        int requestSounds = 0;
        QString rowStatus;
    };

    // Holds references only, so the sound player and model must outlive the answerer.
    ScriptedAnswerer(const test::RecordingSoundPlayer& sounds, TransferListModel& downloads)
        : m_sounds(sounds), m_downloads(downloads)
    {
    }

    // The snapshot is taken synchronously, so it shows the request before the hub presents it. The
    // answer is queued with the transfer as context, so Qt skips it if the transfer is deleted
    // first.
    void TakeRequest(ReceiveTransfer& transfer) override
    {
        taken.push_back({&transfer, transfer.state(), m_sounds.Count(Sound::NewRequest),
                         m_downloads.Cell(m_downloads.IdAt(0), TransferListModel::Status)});
        if (script)
            QMetaObject::invokeMethod(
                &transfer, [this, &transfer] { script(transfer); }, Qt::QueuedConnection);
    }

    // Read when a request arrives, so a test can change it between requests.
    std::function<void(ReceiveTransfer&)> script;
    std::vector<Taken> taken;

private:
    const test::RecordingSoundPlayer& m_sounds;
    TransferListModel& m_downloads;
};

class TransferHubTest : public ::testing::Test
{
protected:
    // Watch runs before the listener starts, so no announcement is missed. Port 0 lets the system
    // pick a free port, which Send reads back through PortInUse.
    void SetUp() override
    {
        // Binding the secure channel and writing the profile certificates must come first; Send
        // needs the certificate list written here.
        ASSERT_TRUE(SecureChannel::Bind());
        ASSERT_TRUE(test::testcertificates::WriteProfileCertificates(m_profile.path()));
        ASSERT_TRUE(QDir().mkpath(m_folder.tempFolder()));
        // The zip bridge is loaded from the build folder and serves as both zip and unpacker in
        // the services.
        m_zip = ZipBridgeLoader::Load(test::BuildFolder());
        ASSERT_TRUE(m_zip);

        TransferServices services;
        services.folder = m_folder;
        services.counters = &m_counters;
        services.sounds = &m_sounds;
        services.zip = m_zip.get();
        services.unpacker = m_zip.get();
        services.resumes = &m_resumes;
        services.recentHosts = &m_recentHosts;
        services.book = &m_book;
        // The hub's own nickname and server port are given as callables, so they are read when
        // needed.
        services.ownNickName = [] { return QByteArrayLiteral("Hub"); };
        services.ownServerPort = [] { return 12666; };
        TransferHub::Stores stores;
        // Only counts calls; the closing test expects exactly one save.
        stores.saveSettings = [this] { ++m_settingsSaves; };
        stores.policy = &m_policy;
        stores.store = &m_store;
        stores.rules = &m_rules;
        m_hub = std::make_unique<TransferHub>(services, stores);
        m_signals.Watch(*m_hub);
        // The listener also needs the hub as the object it reports incoming connections to.
        m_listener = std::make_unique<Listener>(
            m_folder, m_policy, m_book, [] { return QByteArrayLiteral("Hub"); }, m_hub.get());
        ASSERT_TRUE(m_listener->Start(0));
    }

    // Connects a client session to the listener and writes the request. The caller keeps the
    // returned session, because dropping it closes the connection. A 10-second receive timeout
    // stops ReadReply or Read from blocking forever if no answer comes. If the connection fails, a
    // failed expectation is recorded and null is returned.
    std::unique_ptr<TlsSession> Send(const RequestHeader& request)
    {
        auto context = SecureChannel::CreateClientContext();
        auto result = SecureChannel::ConnectSession(
            *context, m_profile.file(QStringLiteral("clientcalist.pem")), Localhost,
            static_cast<std::uint16_t>(m_listener->PortInUse()), {});
        EXPECT_TRUE(result.session);
        if (!result.session)
            return nullptr;
        timeval limit{10, 0};
        ::setsockopt(result.session->SocketDescriptor(), SOL_SOCKET, SO_RCVTIMEO, &limit,
                     sizeof limit);
        EXPECT_TRUE(WriteRequest(*result.session, request));
        return std::move(result.session);
    }

    // Declared first because the members below are built from its path, and members are
    // initialized in declaration order.
    test::TempFolder m_profile;
    ProgramFolder m_folder{m_profile.path()};
    SettingsStore m_store{m_profile.file(QStringLiteral("Vantrel.ini"))};
    RecentHosts m_recentHosts{m_store};
    ResumeCache m_resumes{m_folder};
    AutoReceiveRules m_rules;
    IncomingPolicy m_policy;
    DynDnsBook m_book;
    RateCounters m_counters;
    test::RecordingSoundPlayer m_sounds;
    std::unique_ptr<ZipBridgeLoader> m_zip;
    int m_settingsSaves = 0;
    std::unique_ptr<TransferHub> m_hub;
    HubSignals m_signals;
    // Declared after the hub: it stops before the hub that its threads post to goes.
    std::unique_ptr<Listener> m_listener;
};

TEST_F(TransferHubTest, IncomingRequestOpensAReceiveUntilItCloses)
{
    auto client = Send(SampleRequest());
    ASSERT_TRUE(test::WaitUntil([&] { return m_signals.receives.size() == 1; }));
    ReceiveTransfer* transfer = m_signals.receives.front();
    // Depending on name resolution, the peer may show as a name or as the bare address, so either
    // is accepted.
    const QString peer = transfer->peerName();
    EXPECT_TRUE(peer == QLatin1String("localhost") || peer == QLatin1String("127.0.0.1"));

    Model& downloads = m_hub->downloads();
    ASSERT_EQ(downloads.rowCount(), 1);
    EXPECT_TRUE(downloads.IsActive(0));
    EXPECT_EQ(downloads.TransferAt(0), transfer);
    EXPECT_FALSE(transfer->isAutoReceive());
    EXPECT_EQ(transfer->nickName(), QStringLiteral("Ann"));
    EXPECT_EQ(m_recentHosts.LoadRecentHosts().value(0), peer + QStringLiteral(":9000 (Ann)"));
    EXPECT_EQ(m_hub->activeCount(), 1);
    EXPECT_EQ(m_signals.counts, std::vector<int>{1});
    EXPECT_EQ(m_signals.restores, 1);
    EXPECT_TRUE(m_hub->trayAnimating());
    EXPECT_EQ(m_hub->ActiveTransfers(Model::Kind::Downloads), std::vector<QObject*>{transfer});

    // While it is open the program does not close; its window is shown instead.
    EXPECT_FALSE(m_hub->RequestClose());
    EXPECT_EQ(m_signals.showAll, 1);

    // The user refuses: the answer stops the animation, the close retires the transfer.
    QPointer<QObject> watch(transfer);
    // Present comes before Abort, as when a window shows the request. The tray animation stops at
    // once on the answer, but the transfer retires later from the event loop, hence the wait.
    transfer->Present();
    transfer->Abort(QByteArrayLiteral("busy"));
    EXPECT_FALSE(m_hub->trayAnimating());
    // The sender reads a refusal, which is possible because Send set a receive timeout.
    const auto reply = ReadReply(*client);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->IsAccepted());
    ASSERT_TRUE(test::WaitUntil([&] { return m_hub->activeCount() == 0; }));
    EXPECT_EQ(m_signals.closing, std::vector<QObject*>{transfer});
    EXPECT_EQ(m_signals.counts, (std::vector<int>{1, 0}));
    EXPECT_FALSE(downloads.IsActive(0));
    EXPECT_TRUE(downloads.data(downloads.index(0, 0), Model::FinishedRole).toBool());
    EXPECT_EQ(downloads.Cell(downloads.IdAt(0), Model::FileName), QStringLiteral("photos"));
    EXPECT_TRUE(m_hub->RequestClose());
    // Runs pending deleteLater calls, so the check shows whether the closed transfer was scheduled
    // for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(TransferHubTest, AutoReceiveRuleMarksTheRequest)
{
    AutoReceiveRules::Fields rule{QStringLiteral("127.0.0.1"), m_profile.path(),
                                  QStringLiteral("0")};
    ASSERT_EQ(m_rules.Add(rule), AutoReceiveRules::Check::Ok);
    auto client = Send(SampleRequest());
    ASSERT_TRUE(test::WaitUntil([&] { return m_signals.receives.size() == 1; }));
    ReceiveTransfer* transfer = m_signals.receives.front();
    EXPECT_TRUE(transfer->isAutoReceive());
    EXPECT_EQ(transfer->nickName(), QStringLiteral("Ann"));
    transfer->Close();
    ASSERT_TRUE(test::WaitUntil([&] { return m_hub->activeCount() == 0; }));
}

// The answerer has each request as soon as the hub does, before the transfer presents itself
// (no window is shown here), and its answer is what the sender reads.
TEST_F(TransferHubTest, EachRequestGoesToTheAnswererAtOnceAndItsAnswerReachesTheSender)
{
    // Each case pairs an answer script with the accepted flag and comment the sender must read.
    struct Case
    {
        const char* name;
        std::function<void(ReceiveTransfer&)> script;
        bool accepted;
        QByteArray comment;
    };
    const QString target = m_profile.file(QStringLiteral("in/photos"));
    ASSERT_TRUE(QDir().mkpath(m_profile.file(QStringLiteral("in"))));
    const Case cases[] = {
        {"refuses", [](ReceiveTransfer& t) { t.Abort(QByteArrayLiteral("not now, thanks")); },
         false, QByteArrayLiteral("not now, thanks")},
        {"accepts", [&](ReceiveTransfer& t) { t.Accept(target); }, true, {}},
    };
    ScriptedAnswerer answerer(m_sounds, m_hub->downloads());
    m_hub->SetAnswerer(&answerer);
    // Set by a second receiveOpened handler. Qt runs handlers in connection order, so this one
    // runs after Watch's, at announcement time.
    std::pair<int, QString> presented; // request sounds, row status
    QObject::connect(m_hub.get(), &TransferHub::receiveOpened, m_hub.get(), [&] {
        presented = {m_sounds.Count(Sound::NewRequest),
                     m_hub->downloads().Cell(m_hub->downloads().IdAt(0), Model::Status)};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every recorder is reset so each case starts from zero sounds and no announcements.
        answerer.taken.clear();
        m_signals.receives.clear();
        m_signals.liveReceives.clear();
        m_sounds.played.clear();
        presented = {};
        answerer.script = c.script;
        auto client = Send(SampleRequest());
        ASSERT_TRUE(test::WaitUntil([&] { return m_signals.receives.size() == 1; }));
        // Guarded, because the refusing script may close and delete the transfer before the wait
        // below ends.
        QPointer<ReceiveTransfer> transfer = m_signals.liveReceives.front();

        ASSERT_EQ(answerer.taken.size(), 1u);
        EXPECT_EQ(answerer.taken[0].transfer, m_signals.receives.front());
        EXPECT_EQ(answerer.taken[0].state, ReceiveState::Pending);
        // Not yet presented when it arrived: no sound, no status in its row.
        EXPECT_EQ(answerer.taken[0].requestSounds, 0);
        EXPECT_NE(answerer.taken[0].rowStatus, QStringLiteral("New receive request"));
        // Presented by the hub itself right after, before it announces the request.
        EXPECT_EQ(presented, (std::pair<int, QString>(1, QStringLiteral("New receive request"))));

        // The script answers from the event loop.
        ASSERT_TRUE(test::WaitUntil(
            [&] { return !transfer || transfer->state() != ReceiveState::Pending; }));
        const auto reply = ReadReply(*client);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->IsAccepted(), c.accepted);
        EXPECT_EQ(reply->comment, c.comment);
        // Only an accepted transfer is still open; closing it lets the active count fall to zero.
        if (c.accepted) {
            ASSERT_TRUE(transfer);
            EXPECT_EQ(transfer->outcome().targetPath, target);
            transfer->Close();
        }
        // Dropping the sender's side of the connection before waiting for the count to reach zero.
        client.reset();
        ASSERT_TRUE(test::WaitUntil([&] { return m_hub->activeCount() == 0; }));
    }
    // Cleared before the local answerer goes out of scope, so the hub keeps no pointer to it.
    m_hub->SetAnswerer(nullptr);
}

// A request an auto-receive rule matched is accepted by itself, whatever its answerer does.
TEST_F(TransferHubTest, RuleMatchedRequestIsAcceptedWhileItsAnswererWaits)
{
    // The answerer has no script, so only the rule can accept this request.
    ASSERT_EQ(m_rules.Add({QStringLiteral("127.0.0.1"), m_profile.path(), QStringLiteral("0")}),
              AutoReceiveRules::Check::Ok);
    ScriptedAnswerer answerer(m_sounds, m_hub->downloads());
    m_hub->SetAnswerer(&answerer);
    auto client = Send(SampleRequest());
    // Polls the recorded transfer until it moves to WaitingForData, the state the rule's
    // acceptance leads to.
    ASSERT_TRUE(test::WaitUntil([&] {
        return answerer.taken.size() == 1 &&
               answerer.taken[0].transfer->state() == ReceiveState::WaitingForData;
    }));
    const auto reply = ReadReply(*client);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->IsAccepted());
    ReceiveTransfer* transfer = answerer.taken[0].transfer;
    EXPECT_TRUE(transfer->isAutoReceive());
    // The target is the rule's folder joined with the request's file name.
    EXPECT_EQ(transfer->targetPath(), m_profile.file(QStringLiteral("photos")));
    client.reset();
    transfer->Close();
    ASSERT_TRUE(test::WaitUntil([&] { return m_hub->activeCount() == 0; }));
    m_hub->SetAnswerer(nullptr);
}

TEST_F(TransferHubTest, DroppedRequestAddsAPlainRowAndLeavesTheCount)
{
    // With every incoming request denied, the request gets only a finished row and never becomes a
    // transfer.
    m_policy.SetMode(PolicyMode::DenyAll);
    auto client = Send(SampleRequest());
    Model& downloads = m_hub->downloads();
    ASSERT_TRUE(test::WaitUntil([&] { return downloads.rowCount() == 1; }));

    const Model::RowId id = downloads.IdAt(0);
    const QString host = downloads.Cell(id, Model::Host);
    EXPECT_TRUE(host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1"));
    const std::pair<Model::Column, QString> cells[] = {
        {Model::NickName, QStringLiteral("Ann")}, {Model::FileName, QStringLiteral("photos")},
        {Model::Dirs, QStringLiteral("2")},       {Model::Files, QStringLiteral("7")},
        {Model::Size, QStringLiteral("1.50 Kb")}, {Model::Status, QStringLiteral("Dropped")},
        {Model::Speed, QStringLiteral("-")},      {Model::Progress, QStringLiteral("-")},
    };
    // The column is streamed with a failed check, so the message names the cell that differed.
    for (const auto& [column, text] : cells)
        EXPECT_EQ(downloads.Cell(id, column), text) << column;
    EXPECT_EQ(downloads.StateIcon(id), Model::IconDropped);
    EXPECT_FALSE(downloads.IsActive(0));
    EXPECT_TRUE(downloads.data(downloads.index(0, 0), Model::FinishedRole).toBool());

    EXPECT_EQ(m_hub->activeCount(), 0);
    // A dropped request never changes the active count, so no change is signalled.
    EXPECT_TRUE(m_signals.counts.empty());
    EXPECT_FALSE(m_hub->trayAnimating());
    EXPECT_TRUE(m_hub->RequestClose());

    // Removes finished rows; the dropped row is finished, so the list becomes empty.
    m_hub->ClearInactive(Model::Kind::Downloads);
    EXPECT_EQ(downloads.rowCount(), 0);
}

TEST_F(TransferHubTest, HandedOffPathOpensASendUntilItCloses)
{
    m_profile.write(QStringLiteral("outbox/letter.txt"), QByteArrayLiteral("hello"));
    // OpenSend returns the new transfer at once and announces it through sendOpened.
    SendTransfer* transfer = m_hub->OpenSend(m_profile.file(QStringLiteral("outbox/letter.txt")));
    ASSERT_TRUE(transfer);
    EXPECT_EQ(m_signals.sends, std::vector<SendTransfer*>{transfer});

    Model& uploads = m_hub->uploads();
    ASSERT_EQ(uploads.rowCount(), 1);
    const Model::RowId id = uploads.IdAt(0);
    // Before connecting, a send shows N/A as its host and a dash in every column from NickName up
    // to ColumnCount.
    EXPECT_EQ(uploads.Cell(id, Model::Host), QStringLiteral("N/A"));
    for (int column = Model::NickName; column < Model::ColumnCount; ++column)
        EXPECT_EQ(uploads.Cell(id, static_cast<Model::Column>(column)), QStringLiteral("-"));
    EXPECT_TRUE(uploads.IsActive(0));
    EXPECT_EQ(m_hub->activeCount(), 1);
    EXPECT_EQ(m_signals.counts, std::vector<int>{1});
    EXPECT_FALSE(m_hub->RequestClose());

    // The row keeps its N/A host after closing, and only goes inactive.
    transfer->Close();
    ASSERT_TRUE(test::WaitUntil([&] { return m_hub->activeCount() == 0; }));
    EXPECT_EQ(m_signals.counts, (std::vector<int>{1, 0}));
    EXPECT_FALSE(uploads.IsActive(0));
    EXPECT_EQ(uploads.Cell(id, Model::Host), QStringLiteral("N/A"));
    EXPECT_TRUE(m_hub->RequestClose());
}

TEST_F(TransferHubTest, ClosingSavesEverythingAndDeletesOnlyTemporarySendArchives)
{
    // Sets policy and rules to non-default values, so Closing's saved files can be checked for
    // them.
    m_policy.SetMode(PolicyMode::AcceptOnly);
    ASSERT_EQ(m_rules.Add({QStringLiteral("pc1"), m_profile.path(), QStringLiteral("5")}),
              AutoReceiveRules::Check::Ok);
    const QString temp = m_folder.tempFolder() + QLatin1Char('/');
    // Files inside Temp that do and don't begin with the uppercase "VN"; one more VN archive sits
    // outside Temp.
    for (const char* name : {"VN1.zip", "VN77.zip", "VNx", "ZIV1.zip", "vn2.zip", "notes.txt"})
        m_profile.write(QStringLiteral("Temp/") + QLatin1String(name), "x");
    m_profile.write(QStringLiteral("VN3.zip"), "x");

    m_hub->Closing();

    // Closing calls the settings saver exactly once, writes the policy as "3", and writes both the
    // resume list and the auto-receive rules.
    EXPECT_EQ(m_settingsSaves, 1);
    EXPECT_EQ(m_store.ReadString(SettingsStore::PolicyKey, QStringLiteral("TunPolicy")),
              QStringLiteral("3"));
    EXPECT_TRUE(QFile::exists(m_folder.file(QStringLiteral("cachedreslist.vnt"))));
    AutoReceiveRules reloaded;
    reloaded.Load(m_folder.file(QStringLiteral("autorec.vnt")));
    ASSERT_EQ(reloaded.rules().size(), 1u);
    EXPECT_EQ(reloaded.rules().front().host, QStringLiteral("pc1"));

    // Sorted first so the order does not depend on the directory; uppercase sorts before
    // lowercase, so ZIV1.zip comes first.
    QStringList left = QDir(m_folder.tempFolder()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("ZIV1.zip"), QStringLiteral("notes.txt"),
                                 QStringLiteral("vn2.zip")}));
    EXPECT_TRUE(QFile::exists(m_folder.file(QStringLiteral("VN3.zip"))));
}

TEST_F(TransferHubTest, ResumeListIsSavedWhenATransferSaysItChanged)
{
    const QString list = m_folder.file(QStringLiteral("cachedreslist.vnt"));
    ASSERT_FALSE(QFile::exists(list));
    // Posts the message to the hub. The list is written when the event loop handles it, so the
    // test waits for the file.
    HandOver(m_hub.get(), hub::UM_RESUMES_CHANGED{});
    ASSERT_TRUE(test::WaitUntil([&] { return QFile::exists(list); }));
}

TEST_F(TransferHubTest, TunnelsAreListedTakenOnceAndClosedWithTheHub)
{
    // Kind 3 is a tunnel registration: it adds tunnel rows but no download row and leaves the
    // active count unchanged.
    RequestHeader registration = SampleRequest(3);
    registration.nickName = QByteArrayLiteral("Bob");
    auto first = Send(registration);
    ASSERT_TRUE(test::WaitUntil([&] { return m_hub->tunnels().rows().size() == 1; }));
    // A second user of the same computer opens a tunnel of their own.
    registration.nickName = QByteArrayLiteral("Ann");
    auto second = Send(registration);
    ASSERT_TRUE(test::WaitUntil([&] { return m_hub->tunnels().rows().size() == 2; }));
    // The third registration is denied and listed as Dropped without a session handle.
    m_policy.SetMode(PolicyMode::DenyAll);
    auto denied = Send(registration);
    ASSERT_TRUE(test::WaitUntil([&] { return m_hub->tunnels().rows().size() == 3; }));

    const auto& rows = m_hub->tunnels().rows();
    // Rows are newest first: the denied one, then Ann's, then Bob's. Image 4 marks dropped or used
    // rows, 2 open ones.
    EXPECT_EQ(rows[0].status(), QStringLiteral("Dropped"));
    EXPECT_EQ(rows[0].statusImage(), 4);
    EXPECT_FALSE(rows[0].handle);
    const QString host = rows[1].host;
    EXPECT_EQ(rows[1].nickName, QStringLiteral("Ann"));
    EXPECT_EQ(rows[2].nickName, QStringLiteral("Bob"));
    for (int i : {1, 2}) {
        EXPECT_EQ(rows[i].type(), QStringLiteral("Incoming"));
        EXPECT_EQ(rows[i].status(), QStringLiteral("Open"));
        EXPECT_EQ(rows[i].statusImage(), 2);
    }
    EXPECT_TRUE(m_hub->downloads().rowCount() == 0 && m_hub->activeCount() == 0);

    // The choices name each row; the one chosen is the one taken, though the other user's
    // is newer. A host must match exactly.
    const std::vector<TunnelChoice> choices = m_hub->tunnels().TunnelChoices();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1].text, host + QStringLiteral(" (Bob)"));
    EXPECT_EQ(choices[1].id, rows[2].id);
    // Taking needs an exact host match; a wrong host fails whatever id is given.
    EXPECT_FALSE(m_hub->services().takeTunnel(QStringLiteral("elsewhere"), 0));
    EXPECT_FALSE(m_hub->services().takeTunnel(QStringLiteral("elsewhere"), choices[1].id));
    // Case is only tested when upper-casing changes the host, which a bare address would not.
    if (host != host.toUpper()) {
        EXPECT_FALSE(m_hub->services().takeTunnel(host.toUpper(), 0));
    }
    // Taking marks only that row Used; Ann's newer tunnel stays Open.
    std::unique_ptr<TlsSession> taken = m_hub->services().takeTunnel(host, choices[1].id);
    ASSERT_TRUE(taken);
    EXPECT_EQ(rows[2].status(), QStringLiteral("Used"));
    EXPECT_EQ(rows[2].statusImage(), 4);
    EXPECT_EQ(rows[1].status(), QStringLiteral("Open"));
    // The taken session is Bob's registered connection, so what is written on it reaches the first
    // client.
    ASSERT_TRUE(WriteRequest(*taken, SampleRequest()));
    ASSERT_TRUE(ReadRequest(*first));
    // A second take of the same row fails.
    EXPECT_FALSE(m_hub->services().takeTunnel(host, choices[1].id)) << "taken once";

    // The one still open is closed with the hub.
    m_listener.reset();
    m_hub.reset();
    char byte = 0;
    EXPECT_LE(second->Read(&byte, 1), 0);
}

} // namespace
} // namespace vantrel
