// Receive tunnels between two complete copies over loopback TLS: Bob (the receiver, as if
// behind a firewall) opens tunnels to Alice (the sender), who sends through them.
#include "core/installation.h"
#include "core/transferhub.h"
#include "net/certificates.h"
#include "net/linkliveness.h"
#include "send/recenthosts.h"
#include "tests/engine/rawpeer.h"
#include "tests/engine/twocopies.h"
#include "tests/support/craftedcertificate.h"
#include "tunnel/incomingpolicy.h"
#include "tunnel/tunnellist.h"
#include "tunnel/tunnelopener.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <thread>

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// Every tunnel in these tests is opened by Bob. TwoCopies supplies m_alice and m_bob, and the
// opener is built on Bob's services and Bob's tunnel list.
class Tunnels : public TwoCopies
{
protected:
    void SetUp() override
    {
        TwoCopies::SetUp();
        m_opener = std::make_unique<TunnelOpener>(m_bob->hub().services(), bobList());
    }
    void TearDown() override
    {
        // The opener holds references into Bob's hub, so it must be destroyed before TwoCopies
        // tears down the copies.
        m_opener.reset();
        TwoCopies::TearDown();
    }

    TunnelList& aliceList() { return m_alice->hub().tunnels(); }
    TunnelList& bobList() { return m_bob->hub().tunnels(); }

    // Opens a tunnel from Bob with `hostText`; true once it is listed at Bob.
    bool Open(const QString& hostText)
    {
        bool opened = false;
        // The handler is connected before Open is called, so an opened signal emitted during Open
        // is still seen. It is disconnected afterwards because the lambda captures the local
        // `opened` by reference.
        const auto connection =
            QObject::connect(m_opener.get(), &TunnelOpener::opened, [&] { opened = true; });
        m_opener->Open(hostText);
        const bool done = WaitUntil([&] { return opened || m_opener->view().failure; });
        QObject::disconnect(connection);
        // Returns false both on timeout and on a reported failure.
        return done && opened;
    }
    // Bob opens a tunnel to Alice, and Alice lists `incomingRows` rows.
    void OpenToAlice(std::size_t incomingRows)
    {
        ASSERT_TRUE(Open(m_alice->hostText())) << m_opener->view().statusText.toStdString();
        // Alice's row count is cumulative, so repeated callers pass 1, 2, 3 and so on.
        ASSERT_TRUE(WaitUntil([&] { return aliceList().rows().size() == incomingRows; }));
    }

    // Alice sends `name` through the tunnel choice `choice`; Bob accepts it.
    void SendThrough(const TunnelChoice& choice, const QString& name, int receives)
    {
        // Writes 300000 random bytes, using 7 as the seed.
        WriteFile(Source(name), RandomData(300000, 7));
        QPointer<SendTransfer> send = m_alice->OpenSend(Source(name), false);
        ASSERT_TRUE(send);
        SendInputs inputs;
        // The send goes through a tunnel rather than directly, and names the tunnel by both its
        // text and its id.
        inputs.direct = false;
        inputs.tunnelText = choice.text;
        inputs.tunnelId = choice.id;
        send->Send(inputs);
        // `receives` is the number of receives Bob has seen so far, counting this one.
        QPointer<ReceiveTransfer> receive = m_bob->WaitForReceive(receives);
        ASSERT_TRUE(receive) << StatusOf(send) << Describe(*m_bob);
        EXPECT_EQ(receive->request().nickName, QByteArrayLiteral("Alice"));
        receive->Accept(Destination(name));
        ASSERT_TRUE(WaitForState(send, SendTransfer::State::Completed)) << StatusOf(send);
        ASSERT_TRUE(WaitForState(receive, ReceiveTransfer::State::Completed)) << StatusOf(receive);
        // An empty difference means the received tree matches the source tree.
        EXPECT_EQ(TreeDifference(Source(name), Destination(name)), QString());
    }

    std::unique_ptr<TunnelOpener> m_opener;
};

TEST_F(Tunnels, OpenedTunnelCarriesOneTransferAndBothRowsTurnUsed)
{
    // A recent-hosts entry with port and nickname opens to that port; the row keeps the host.
    const QString typed = QStringLiteral("  127.0.0.1:%1 (Alice)").arg(m_alice->port());
    std::vector<QString> statuses;
    // Records the status text at every view change, so the order of the stages can be checked
    // afterwards.
    QObject::connect(m_opener.get(), &TunnelOpener::viewChanged,
                     [&] { statuses.push_back(m_opener->view().statusText); });
    ASSERT_TRUE(Open(typed)) << m_opener->view().statusText.toStdString();
    // The first change is Idle, emitted when OPEN is disabled, and it comes before the resolving
    // stage.
    ASSERT_EQ(statuses.front(), QStringLiteral("Status: Idle")) << "OPEN disabled";
    EXPECT_EQ(statuses.at(1), QStringLiteral("Status: Resolving Hostname..."));
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                        QStringLiteral("Status: Connecting to 127.0.0.1")),
              statuses.end());
    EXPECT_NE(
        std::find(statuses.begin(), statuses.end(),
                  QStringLiteral("Status: SSL HandShake and Certificate Verification passed")),
        statuses.end());
    EXPECT_TRUE(m_opener->view().openEnabled);
    EXPECT_TRUE(m_bob->sounds().played.empty());
    // Opening a tunnel must not add the typed host to Bob's recent hosts.
    EXPECT_TRUE(m_bob->recentHosts().LoadRecentHosts().isEmpty()) << "a tunnel is no recent host";

    ASSERT_EQ(bobList().rows().size(), 1u);
    const TunnelList::Row& outgoing = bobList().rows()[0];
    EXPECT_EQ(outgoing.type(), QStringLiteral("Outgoing"));
    EXPECT_EQ(outgoing.host, QStringLiteral("127.0.0.1"));
    // Before any transfer, Bob's row shows "-" for the nickname; after the send it shows "Alice".
    EXPECT_EQ(outgoing.nickName, QStringLiteral("-"));
    EXPECT_EQ(outgoing.status(), QStringLiteral("Open"));

    ASSERT_TRUE(WaitUntil([&] { return aliceList().rows().size() == 1u; }));
    const TunnelList::Row& incoming = aliceList().rows()[0];
    EXPECT_EQ(incoming.type(), QStringLiteral("Incoming"));
    EXPECT_EQ(incoming.nickName, QStringLiteral("Bob"));
    // Alice lists Bob's registration as an incoming row that is usable for sending.
    EXPECT_EQ(incoming.statusImage(), TunnelImageUsable);
    const std::vector<TunnelChoice> choices = aliceList().TunnelChoices();
    ASSERT_EQ(choices.size(), 1u);
    // The choice text is Alice's incoming host followed by Bob's nickname in parentheses.
    ASSERT_EQ(choices[0].text, incoming.host + QStringLiteral(" (Bob)"));

    SendThrough(choices[0], QStringLiteral("through.bin"), 1);
    EXPECT_EQ(incoming.status(), QStringLiteral("Used"));
    EXPECT_EQ(outgoing.status(), QStringLiteral("Used"));
    EXPECT_EQ(outgoing.nickName, QStringLiteral("Alice"));
    EXPECT_EQ(outgoing.statusImage(), TunnelImageUnusable);
    // A tunnel carries one transfer, so Bob's row has released its handle once the tunnel is used.
    EXPECT_FALSE(outgoing.handle);
    EXPECT_TRUE(aliceList().TunnelChoices().empty()) << "a tunnel carries one transfer";
    // The request came through Bob's hub as any other: its DOWNLOADS row names the tunnel's host.
    EXPECT_EQ(TopCell(m_bob->downloads(), TransferListModel::Column::Host),
              QStringLiteral("127.0.0.1"));
}

TEST_F(Tunnels, EmptyHostTextDoesNothingAndAFailureLetsTheUserTryAgain)
{
    // A null string and a string of only spaces both leave the opener idle, with OPEN enabled.
    for (const QString& text : {QString(), QStringLiteral("   ")}) {
        m_opener->Open(text);
        EXPECT_FALSE(m_opener->running());
        EXPECT_EQ(m_opener->view().statusText, QStringLiteral("Status: Idle"));
        EXPECT_TRUE(m_opener->view().openEnabled);
    }

    // Nobody listens on a port just closed.
    int port = 0;
    {
        SilentListener closed;
        port = closed.port();
    }
    m_opener->Open(QStringLiteral("127.0.0.1:%1").arg(port));
    // OPEN is disabled while the attempt runs and enabled again after the failure.
    EXPECT_FALSE(m_opener->view().openEnabled);
    ASSERT_TRUE(WaitUntil([&] { return m_opener->view().failure; }));
    EXPECT_EQ(m_opener->view().statusText,
              QStringLiteral("Status: Unable to connect to '127.0.0.1'"));
    EXPECT_TRUE(m_opener->view().openEnabled);
    // A failed attempt plays exactly one error sound and lists no row.
    EXPECT_EQ(m_bob->sounds().Count(Sound::Error), 1);
    EXPECT_TRUE(bobList().rows().empty());

    // The window shown again starts from Idle; the next attempt succeeds.
    m_opener->Reset();
    EXPECT_EQ(m_opener->view().statusText, QStringLiteral("Status: Idle"));
    EXPECT_FALSE(m_opener->view().failure);
    OpenToAlice(1);
}

// Opening a tunnel to a sender this copy does not trust offers its authority, as a send
// does; trusting it opens the tunnel, declining leaves everything as it was.
TEST_F(Tunnels, UntrustedSenderIsOfferedForTrustAndOpensOnceTrusted)
{
    ASSERT_TRUE(EngineCopy::DistrustEachOther(*m_alice, *m_bob));
    // Alice is made to trust Bob's authority again, so the refusal comes only from Bob's side,
    // when he checks Alice.
    ASSERT_TRUE(installation::TrustAuthority(m_alice->folder(),
                                             m_bob->folder().file(installation::AuthorityFile))
                    .ok);
    // The first pass declines and the second trusts. After declining, the next Open must show the
    // trust panel again, with nothing changed.
    for (const bool trust : {false, true}) {
        SCOPED_TRACE(trust ? "trusted" : "declined");
        m_opener->Open(m_alice->hostText());
        const TunnelOpener::View& view = m_opener->view();
        ASSERT_TRUE(WaitUntil([&] { return view.trustShown; })) << view.statusText.toStdString();
        EXPECT_TRUE(view.failure);
        EXPECT_TRUE(view.trustOffered);
        QFile authority(m_alice->folder().file(installation::AuthorityFile));
        ASSERT_TRUE(authority.open(QIODevice::ReadOnly));
        // The offered fingerprint must be that of Alice's authority file as stored in her folder.
        EXPECT_EQ(view.trustFingerprint, certificates::ReadableFingerprint(authority.readAll()));
        EXPECT_TRUE(bobList().rows().empty());
        if (!trust) {
            m_opener->DeclineTrust();
            EXPECT_FALSE(m_opener->view().trustShown);
            continue;
        }
        bool opened = false;
        QObject::connect(m_opener.get(), &TunnelOpener::opened, [&] { opened = true; });
        m_opener->TrustPeer();
        // The tunnel opens after TrustPeer without a second call to Open.
        ASSERT_TRUE(WaitUntil([&] { return opened || m_opener->view().failure; }))
            << m_opener->view().statusText.toStdString();
        EXPECT_TRUE(opened) << m_opener->view().statusText.toStdString();
        EXPECT_FALSE(m_opener->view().trustShown);
    }
    ASSERT_TRUE(WaitUntil([&] { return aliceList().rows().size() == 1u; }));
}

// A sender whose authority has expired is shown with why, and cannot be trusted from here.
TEST_F(Tunnels, SenderWithAnExpiredAuthorityIsShownButNotOffered)
{
    // The certificate was valid from two days ago until one day ago, with times given as seconds
    // relative to now.
    CraftedCertificate authority;
    authority.commonName = QStringLiteral("Expired Authority");
    authority.notBeforeSeconds = -2 * 24 * 3600;
    authority.notAfterSeconds = -24 * 3600;
    const auto expired = authority.Make();
    ASSERT_TRUE(expired);
    TempFolder peer;
    ASSERT_TRUE(WritePresentingServer(peer.path(), *expired));
    // The server presents the expired certificate and runs an empty script once connected.
    OneRequestServer hostile(peer.path(), OneRequestServer::Script{});
    ASSERT_TRUE(hostile.listening());
    QFile list(m_bob->trustListFile());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The trust list is read now so it can be compared after TrustPeer, which must not change it.
    const QByteArray listBefore = list.readAll();

    m_opener->Open(hostile.hostText());
    const TunnelOpener::View& view = m_opener->view();
    ASSERT_TRUE(WaitUntil([&] { return view.trustShown; })) << view.statusText.toStdString();
    EXPECT_FALSE(view.trustOffered);
    EXPECT_EQ(view.trustFingerprint, certificates::ReadableFingerprint(expired->certificatePem));
    EXPECT_TRUE(view.trustText.contains(QStringLiteral("it has expired")))
        << view.trustText.toStdString();
    // TrustPeer is called although trust is not offered; the file comparison below shows that it
    // wrote nothing.
    m_opener->TrustPeer();
    QFile after(m_bob->trustListFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), listBefore);
}

TEST_F(Tunnels, RegistrationDroppedByPolicyClosesTheOpenersRow)
{
    // Alice denies all registrations, yet TLS still completes, so Bob first lists the tunnel as
    // Open.
    m_alice->policy().SetMode(PolicyMode::DenyAll);
    std::vector<DroppedConnection> told;
    QObject::connect(&m_alice->hub(), &TransferHub::connectionDropped,
                     [&](const DroppedConnection& dropped) { told.push_back(dropped); });
    ASSERT_TRUE(Open(m_alice->hostText()));
    ASSERT_EQ(bobList().rows().size(), 1u);
    // Listed as Open at first; Alice's listener then closes the connection.
    ASSERT_TRUE(WaitUntil([&] { return bobList().rows()[0].state == TunnelState::Closed; }));
    EXPECT_FALSE(bobList().rows()[0].handle);
    ASSERT_TRUE(WaitUntil([&] { return aliceList().rows().size() == 1u; }));
    const TunnelList::Row& dropped = aliceList().rows()[0];
    EXPECT_EQ(dropped.status(), QStringLiteral("Dropped"));
    EXPECT_EQ(dropped.statusImage(), TunnelImageUnusable);
    EXPECT_TRUE(aliceList().TunnelChoices().empty());
    // Front doors learn of it once, as a registration, with the address and the policy.
    ASSERT_EQ(told.size(), 1u);
    // The dropped connection is reported once, as a registration rather than a request, with the
    // address and the policy in force.
    EXPECT_FALSE(told[0].request);
    EXPECT_EQ(told[0].address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(told[0].policy, PolicyMode::DenyAll);

    // "Close Selected Tunnel" leaves a row that is not Open alone.
    aliceList().CloseRow(dropped.id);
    EXPECT_EQ(aliceList().rows()[0].status(), QStringLiteral("Dropped"));
}

TEST_F(Tunnels, TwoTunnelsFromOneHostAreBothOfferedAndTheChosenOneCarriesTheSend)
{
    OpenToAlice(1);
    OpenToAlice(2);
    // Rows are ordered with the newest first, so rows[0] is the newer tunnel, and choices[1]
    // corresponds to the older row.
    const std::vector<TunnelList::Row>& rows = aliceList().rows();
    ASSERT_EQ(rows[0].host, rows[1].host);
    const std::vector<TunnelChoice> choices = aliceList().TunnelChoices();
    ASSERT_EQ(choices.size(), 2u);
    // Both tunnels come from the same host and nickname, so the two choices have the same text and
    // differ only by id.
    EXPECT_EQ(choices[0].text, choices[1].text);

    // The older row, chosen, carries the transfer, though a newer one from that host is open.
    SendThrough(choices[1], QStringLiteral("older.bin"), 1);
    EXPECT_EQ(rows[1].status(), QStringLiteral("Used"));
    EXPECT_EQ(rows[0].status(), QStringLiteral("Open"));
    EXPECT_EQ(bobList().rows()[1].status(), QStringLiteral("Used"));
    EXPECT_EQ(bobList().rows()[0].status(), QStringLiteral("Open"));

    // The newer one still carries the next transfer.
    ASSERT_EQ(aliceList().TunnelChoices().size(), 1u);
    // This is Bob's second receive, so 2 is passed as the expected count.
    SendThrough(aliceList().TunnelChoices()[0], QStringLiteral("newer.bin"), 2);
    EXPECT_EQ(bobList().rows()[0].status(), QStringLiteral("Used"));

    // Clearing keeps Open rows only.
    OpenToAlice(3);
    aliceList().ClearInactive();
    bobList().ClearInactive();
    ASSERT_EQ(aliceList().rows().size(), 1u);
    EXPECT_EQ(aliceList().rows()[0].status(), QStringLiteral("Open"));
    ASSERT_EQ(bobList().rows().size(), 1u);
    EXPECT_EQ(bobList().rows()[0].status(), QStringLiteral("Open"));
}

// One address cannot hold tunnels without end: one more than the limit closes its oldest.
TEST_F(Tunnels, RegistrationsPastTheLimitOfAnAddressCloseItsOldest)
{
    // Opens MaxOpenPerAddress + 1 tunnels. Each call waits for Alice to list i rows, so the row
    // closed by the limit stays listed. With a limit of N there are N+1 rows, and the last one,
    // rows[N], is the oldest.
    for (int i = 1; i <= TunnelList::MaxOpenPerAddress + 1; ++i)
        OpenToAlice(static_cast<std::size_t>(i));
    const std::vector<TunnelList::Row>& rows = aliceList().rows();
    for (int i = 0; i < TunnelList::MaxOpenPerAddress; ++i)
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].status(), QStringLiteral("Open")) << i;
    EXPECT_EQ(rows.back().status(), QStringLiteral("Closed"));
    // Only the rows that are still Open are offered, which gives exactly the limit.
    EXPECT_EQ(aliceList().TunnelChoices().size(),
              static_cast<std::size_t>(TunnelList::MaxOpenPerAddress));
    // Bob's waiter on the closed one sees its tunnel go.
    ASSERT_TRUE(
        WaitUntil([&] { return bobList().rows().back().status() == QStringLiteral("Closed"); }));
}

TEST_F(Tunnels, ProbeFindsAClosedPeerOnTheTimerAndOnDemand)
{
    // Each pass opens a fresh tunnel and ends by clearing both lists, so rows()[0] is always that
    // pass's tunnel.
    for (const bool byTimer : {false, true}) {
        SCOPED_TRACE(byTimer ? "IncTunCheckTimer" : "Refresh Active Tunnels");
        OpenToAlice(1);
        // Bob closes his end: his waiter stops at once, without waiting for Alice.
        QElapsedTimer clock;
        clock.start();
        bobList().CloseRow(bobList().rows()[0].id);
        // Closing must return within 2 s, because Bob's waiter must not wait for Alice.
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(bobList().rows()[0].status(), QStringLiteral("Closed"));

        const TunnelList::Row& row = aliceList().rows()[0];
        if (byTimer) {
            QTimer* timer = aliceList().checkTimer();
            EXPECT_EQ(timer->objectName(), QStringLiteral("IncTunCheckTimer"));
            EXPECT_EQ(timer->interval(), 60000);
            EXPECT_TRUE(timer->isActive());
            // Shortens the probe timer, which runs every minute, so that it fires within the test.
            timer->setInterval(20);
            ASSERT_TRUE(WaitUntil([&] { return row.state == TunnelState::Closed; }));
        } else {
            // ProbeAll runs again on every poll until Alice's row turns Closed.
            ASSERT_TRUE(WaitUntil([&] {
                aliceList().ProbeAll();
                return row.state == TunnelState::Closed;
            }));
        }
        // Once closed, the row releases its handle and is no longer offered as a choice.
        EXPECT_FALSE(row.handle);
        EXPECT_TRUE(aliceList().TunnelChoices().empty());
        aliceList().ClearInactive();
        bobList().ClearInactive();
        ASSERT_TRUE(aliceList().rows().empty());
    }
}

// Short probes show within seconds what the standard figures do within a minute: a peer that
// is alive answers every probe, so neither an idle registered tunnel nor a sender awaiting the
// receiving user's answer is cut off, however long either stays quiet.
TEST_F(Tunnels, ProbesEndNeitherAnIdleTunnelNorAnUnansweredRequestOfALivePeer)
{
    // Restores the standard liveness figures at scope exit, including when an assertion returns
    // early.
    struct StandardFiguresAfterwards
    {
        ~StandardFiguresAfterwards() { LinkLiveness::Use(LinkLiveness::Standard); }
    } restore;
    // Given up after 2 s without an answer; the first probe after 1 s of quiet.
    LinkLiveness::Use({1, 1, 2, 2000});
    OpenToAlice(1);
    const QString name = QStringLiteral("late.bin");
    WriteFile(Source(name), RandomData(300000, 9));
    QPointer<SendTransfer> send = m_alice->OpenSend(Source(name), false);
    EngineCopy::SendTo(*send, *m_bob);
    QPointer<ReceiveTransfer> receive = m_bob->WaitForReceive(1);
    ASSERT_TRUE(receive);

    // The predicate never holds, so this simply runs events for 5 s of quiet while probes go back
    // and forth.
    WaitUntil([] { return false; }, 5000); // quiet through several rounds of probes
    aliceList().ProbeAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(aliceList().rows()[0].status(), QStringLiteral("Open"));
    EXPECT_EQ(bobList().rows()[0].status(), QStringLiteral("Open"));
    // After the quiet, the request is still awaiting Bob's answer and the sender is still
    // connecting.
    ASSERT_EQ(receive->state(), ReceiveTransfer::State::Pending) << StatusOf(receive);
    ASSERT_EQ(send->state(), SendTransfer::State::Connecting) << StatusOf(send);

    receive->Accept(Destination(name));
    ASSERT_TRUE(WaitForState(send, SendTransfer::State::Completed)) << StatusOf(send);
    ASSERT_TRUE(WaitForState(receive, ReceiveTransfer::State::Completed)) << StatusOf(receive);
    EXPECT_EQ(TreeDifference(Source(name), Destination(name)), QString());
    ASSERT_FALSE(aliceList().TunnelChoices().empty());
    // The same tunnel is still offered afterwards and carries a second transfer, which is Bob's
    // second receive.
    SendThrough(aliceList().TunnelChoices().front(), QStringLiteral("through.bin"), 2);
}

TEST_F(Tunnels, RequestOfAnotherVersionOnAnOutgoingTunnelIsAnswered)
{
    std::optional<ReplyHeader> reply;
    // The server acts as a sender of a newer protocol version: it sends a request with versionB
    // one higher, then reads Bob's reply.
    OneRequestServer peer(m_alice->folder().path(), [&](TlsSession& session) {
        RequestHeader request;
        request.nickName = QByteArrayLiteral("Future");
        request.fileName = QByteArrayLiteral("new.bin");
        request.versionB = ProtocolVersionB + 1;
        WriteRequest(session, request);
        reply = ReadReply(session);
    });
    ASSERT_TRUE(peer.listening());
    ASSERT_TRUE(Open(peer.hostText()));
    ASSERT_TRUE(WaitUntil([&] { return peer.finished(); }));
    ASSERT_TRUE(peer.request());
    // The server first sees Bob's registration, which uses his nickname and listening port and
    // matches the version.
    EXPECT_TRUE(peer.request()->IsTunnelRegistration());
    EXPECT_TRUE(peer.request()->VersionMatches());
    EXPECT_EQ(peer.request()->nickName, QByteArrayLiteral("Bob"));
    EXPECT_EQ(peer.request()->senderPort, m_bob->port());
    ASSERT_TRUE(reply);
    // Bob answers the newer version with a mismatch reply that carries his own nickname.
    EXPECT_TRUE(reply->IsVersionMismatch());
    EXPECT_EQ(reply->nickName, QByteArrayLiteral("Bob"));

    // Bob then closes the tunnel. The row takes the nickname from the request, and no download row
    // is created.
    ASSERT_TRUE(WaitUntil([&] { return bobList().rows()[0].state == TunnelState::Closed; }));
    EXPECT_EQ(bobList().rows()[0].nickName, QStringLiteral("Future"));
    EXPECT_EQ(m_bob->downloads().rowCount(), 0);
}

TEST_F(Tunnels, RequestSplitAcrossRecordsStillArrives)
{
    OneRequestServer peer(m_alice->folder().path(), [](TlsSession& session) {
        RequestHeader request;
        request.nickName = QByteArrayLiteral("Slow");
        request.fileName = QByteArrayLiteral("piece.bin");
        request.fileCount = 1;
        request.totalSize = 10;
        request.rawFlag = 1;
        const auto bytes = request.Encode();
        // Writes the first 100 bytes, pauses 50 ms, then writes the rest, so the header arrives in
        // separate TLS records.
        session.Write(bytes.data(), 100);
        std::this_thread::sleep_for(50ms);
        session.Write(bytes.data() + 100, RequestHeader::Size - 100);
        // Keeps the session open until Bob replies or closes, so the request is not cut short.
        ReadReply(session); // until Bob answers or closes
    });
    ASSERT_TRUE(Open(peer.hostText()));
    QPointer<ReceiveTransfer> receive = m_bob->WaitForReceive(1);
    ASSERT_TRUE(receive);
    EXPECT_EQ(receive->request().fileName, QByteArrayLiteral("piece.bin"));
    EXPECT_EQ(bobList().rows()[0].status(), QStringLiteral("Used"));
    EXPECT_EQ(bobList().rows()[0].nickName, QStringLiteral("Slow"));
    // Aborts with an empty reason, so the test ends without a transfer.
    receive->Abort(QByteArray());
}

TEST_F(Tunnels, AbortDuringTheHandshakeReturnsAtOnceAndListsNothing)
{
    SilentListener silent;
    ASSERT_TRUE(silent.listening());
    m_opener->Open(QStringLiteral("127.0.0.1:%1").arg(silent.port()));
    // The silent listener never answers TLS, so the opener is still in the handshake when Abort is
    // called.
    ASSERT_TRUE(WaitUntil([&] {
        return m_opener->view().statusText.startsWith(QStringLiteral("Status: SSL HandShake with"));
    })) << m_opener->view().statusText.toStdString();
    QElapsedTimer clock;
    clock.start();
    m_opener->Abort();
    // Abort must return within 1 s, leave the opener stopped with OPEN enabled, list no row and
    // play no sound.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(m_opener->running());
    EXPECT_TRUE(m_opener->view().openEnabled);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bobList().rows().empty());
    EXPECT_TRUE(m_bob->sounds().played.empty());
}

TEST_F(Tunnels, EndingTheProgramWithAWaiterBlockedIsPrompt)
{
    OpenToAlice(1);
    OpenToAlice(2);
    // Closes the older of the two tunnels, so shutdown meets one closed row and one open row.
    bobList().CloseRow(bobList().rows()[1].id); // a closed row among open ones
    QElapsedTimer clock;
    clock.start();
    // Destroys the opener and then Bob's whole copy; both together must finish within 3 s, despite
    // the waiter on the open tunnel.
    m_opener.reset();
    m_bob.reset();
    EXPECT_LT(clock.elapsed(), 3000);
    // Alice finds both gone.
    ASSERT_TRUE(WaitUntil([&] { return aliceList().TunnelChoices().empty(); }));
}

} // namespace
} // namespace vantrel::test
