// What a copy's listener lets through, and what the sending side then sees: other versions,
// the incoming policy, damaged requests, odd kinds and untrusted certificates.
#include "core/transferhub.h"
#include "stats/formatsize.h"
#include "tests/engine/rawpeer.h"
#include "tests/engine/twocopies.h"
#include "tunnel/incomingpolicy.h"

#include <QFileInfo>

namespace vantrel::test {
namespace {

using Column = TransferListModel::Column;

// Builds a valid request for one 4096-byte file; each test changes only the field it probes.
RequestHeader SampleRequest()
{
    RequestHeader request;
    request.nickName = QByteArrayLiteral("Scripted");
    request.fileName = QByteArrayLiteral("report.pdf");
    request.comment = QByteArrayLiteral("by hand");
    request.dirCount = 0;
    request.fileCount = 1;
    request.totalSize = 4096;
    request.senderPort = 12666;
    request.rawFlag = 1;
    return request;
}

// Turns a request header into the exact bytes a hand-driven client writes on the socket.
QByteArray Encoded(const RequestHeader& request)
{
    const auto bytes = request.Encode();
    // Copies RequestHeader::Size bytes from Encode()'s buffer.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), RequestHeader::Size);
}

// Runs on TwoCopies, a pair of engine copies named Alice and Bob; each test ends by checking what
// Bob's listener did.
class Admission : public TwoCopies
{
protected:
    // A real send from Alice that Bob accepts: proves Bob's listener still serves.
    void SendOneThrough(int expectedReceives)
    {
        WriteFile(Source(QStringLiteral("after.bin")), RandomData(20000, 5));
        QPointer<SendTransfer> send = m_alice->OpenSend(Source(QStringLiteral("after.bin")), false);
        EngineCopy::SendTo(*send, *m_bob);
        // Callers pass 1 because the raw probes that come before this send create no receive on
        // Bob.
        QPointer<ReceiveTransfer> receive = m_bob->WaitForReceive(expectedReceives);
        ASSERT_TRUE(receive);
        ASSERT_EQ(receive->request().fileName, QByteArrayLiteral("after.bin"));
        receive->Accept(Destination(QStringLiteral("after.bin")));
        ASSERT_TRUE(WaitForState(send, SendTransfer::State::Completed));
        ASSERT_TRUE(WaitForState(receive, ReceiveTransfer::State::Completed));
        // An empty difference means the received file is identical to the source.
        EXPECT_EQ(TreeDifference(Source(QStringLiteral("after.bin")),
                                 Destination(QStringLiteral("after.bin"))),
                  QString());
    }
};

// A client of another protocol version is told so, and nothing reaches the lists.
TEST_F(Admission, OtherVersionOfClientIsAnsweredAndNotListed)
{
    // A hand-driven connection that uses Alice's trust list to reach Bob's port, so the test can
    // write any bytes it likes.
    RawClient client(m_alice->trustListFile(), m_bob->port());
    ASSERT_TRUE(client.connected());
    RequestHeader request = SampleRequest();
    // Version fields set to values that Bob is expected to reject.
    request.versionA = 1;
    request.versionB = 3;
    ASSERT_TRUE(client.WriteBytes(Encoded(request)));
    const std::optional<ReplyHeader> reply = client.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->IsVersionMismatch());
    EXPECT_FALSE(reply->IsAccepted());
    // Even a refusal names the answering copy.
    EXPECT_EQ(reply->nickName, QByteArrayLiteral("Bob"));
    client.Close();

    // The one row Bob lists afterwards comes from this send, so the mismatched request added no
    // row.
    SendOneThrough(1);
    EXPECT_EQ(m_bob->downloads().rowCount(), 1);
}

// A real send that meets a server of another version says so, and may be sent again.
TEST_F(Admission, OtherVersionOfServerStopsTheSendWhichMayGoAgain)
{
    // A scripted server that takes one request and answers with a canned version mismatch.
    OneRequestServer server(m_bob->folder().path(),
                            ReplyHeader::VersionMismatch(QByteArrayLiteral("Old")));
    ASSERT_TRUE(server.listening());
    WriteFile(Source(QStringLiteral("doc.txt")), TextData(3000));
    QPointer<SendTransfer> send = m_alice->OpenSend(Source(QStringLiteral("doc.txt")));
    SendInputs inputs;
    // Sent to the scripted server's address directly rather than through SendTo.
    inputs.hostText = server.hostText();
    send->Send(inputs);

    // The send returns to Preparing rather than to a final state, which is what lets the same send
    // go again below.
    ASSERT_TRUE(WaitUntil(
        [&] { return send->state() == SendTransfer::State::Preparing && send->Settled(); }));
    EXPECT_EQ(send->outcome().reason, SendReason::VersionMismatch);
    EXPECT_EQ(send->facts().status.kind, StatusKind::Failure);
    EXPECT_FALSE(send->facts().trustQuestion) << "nothing to trust: back to the request";
    EXPECT_EQ(m_alice->sounds().Count(Sound::Error), 1);
    ASSERT_TRUE(WaitUntil([&] { return server.finished(); }));
    ASSERT_TRUE(server.request());
    EXPECT_EQ(server.request()->fileName, QByteArrayLiteral("doc.txt"));

    // The same send object, now pointed at the real Bob.
    EngineCopy::SendTo(*send, *m_bob);
    QPointer<ReceiveTransfer> receive = m_bob->WaitForReceive(1);
    ASSERT_TRUE(receive);
    receive->Accept(Destination(QStringLiteral("doc.txt")));
    ASSERT_TRUE(WaitForState(send, SendTransfer::State::Completed));
    ASSERT_TRUE(WaitForState(receive, ReceiveTransfer::State::Completed));
    EXPECT_EQ(
        TreeDifference(Source(QStringLiteral("doc.txt")), Destination(QStringLiteral("doc.txt"))),
        QString());
}

// Deny-all drops the request without a reply; the receiver keeps a plain record of it.
TEST_F(Admission, PolicyDenialResetsTheSenderAndListsTheDroppedRequest)
{
    m_bob->policy().SetMode(PolicyMode::DenyAll);
    WriteSampleTree(Source(QStringLiteral("tree")));
    QPointer<SendTransfer> send = m_alice->OpenSend(Source(QStringLiteral("tree")));
    EngineCopy::SendTo(*send, *m_bob);

    ASSERT_TRUE(WaitUntil(
        [&] { return send->state() == SendTransfer::State::Preparing && send->Settled(); }));
    EXPECT_EQ(send->outcome().reason, SendReason::ConnectionReset);
    EXPECT_EQ(send->facts().status.kind, StatusKind::Failure);

    // The dropped request is listed after the fact, so the test waits for the row.
    ASSERT_TRUE(WaitUntil([&] { return m_bob->downloads().rowCount() == 1; }));
    TransferListModel& list = m_bob->downloads();
    EXPECT_EQ(TopCell(list, Column::Status), QStringLiteral("Dropped"));
    EXPECT_EQ(TopIcon(list), TransferListModel::IconDropped);
    EXPECT_EQ(TopCell(list, Column::NickName), QStringLiteral("Alice"));
    EXPECT_EQ(TopCell(list, Column::FileName), QStringLiteral("tree"));
    // The counts and size in the dropped row match what Alice's send offered.
    EXPECT_EQ(TopCell(list, Column::Dirs), QString::number(send->dirCount()));
    EXPECT_EQ(TopCell(list, Column::Files), QString::number(send->fileCount()));
    EXPECT_EQ(TopCell(list, Column::Size), FormatSize(send->totalSize()));
    // The dropped row is inactive: no receive object exists and the hub counts no active transfer.
    EXPECT_FALSE(list.IsActive(0));
    EXPECT_TRUE(m_bob->receives().empty());
    EXPECT_EQ(m_bob->hub().activeCount(), 0);
}

// A request cut short lists nothing; the next one is served as usual.
TEST_F(Admission, ShortRequestListsNothingAndTheListenerServesOn)
{
    RawClient client(m_alice->trustListFile(), m_bob->port());
    ASSERT_TRUE(client.connected());
    // Writes only the first 300 bytes of the header, then closes.
    ASSERT_TRUE(client.WriteBytes(Encoded(SampleRequest()).left(300)));
    client.Close();

    SendOneThrough(1);
    // Exactly one row and one receive, both from the real send that follows the cut-off request.
    EXPECT_EQ(m_bob->downloads().rowCount(), 1);
    EXPECT_EQ(m_bob->receives().size(), 1u);
}

// Any kind other than a tunnel registration is a transfer request.
TEST_F(Admission, UnknownKindIsTakenAsATransferRequest)
{
    RawClient client(m_alice->trustListFile(), m_bob->port());
    ASSERT_TRUE(client.connected());
    RequestHeader request = SampleRequest();
    // A kind value other than the tunnel registration one.
    request.kind = 7;
    ASSERT_TRUE(client.WriteBytes(Encoded(request)));

    QPointer<ReceiveTransfer> receive = m_bob->WaitForReceive(1);
    ASSERT_TRUE(receive);
    EXPECT_EQ(receive->request().fileName, QByteArrayLiteral("report.pdf"));
    EXPECT_EQ(TopCell(m_bob->downloads(), Column::FileName), QStringLiteral("report.pdf"));
    EXPECT_EQ(TopCell(m_bob->downloads(), Column::NickName), QStringLiteral("Scripted"));
    // The request becomes an active receive and plays the new-request sound, just as a normal
    // request does.
    EXPECT_EQ(m_bob->hub().activeCount(), 1);
    EXPECT_EQ(m_bob->sounds().Count(Sound::NewRequest), 1);

    // The abort comment reaches the raw client in a reply that is neither accepted nor a version
    // mismatch.
    receive->Abort(QByteArrayLiteral("not from strangers"));
    const std::optional<ReplyHeader> reply = client.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->IsAccepted());
    EXPECT_FALSE(reply->IsVersionMismatch());
    EXPECT_EQ(reply->comment, QByteArrayLiteral("not from strangers"));
    EXPECT_EQ(reply->nickName, QByteArrayLiteral("Bob"));
}

// Copies that do not trust each other never get as far as a request.
TEST_F(Admission, UntrustedServerIsRefusedBeforeAnyRequest)
{
    // With trust removed, the handshake fails before any request header is sent.
    ASSERT_TRUE(EngineCopy::DistrustEachOther(*m_alice, *m_bob));
    WriteFile(Source(QStringLiteral("secret.txt")), TextData(1000));
    QPointer<SendTransfer> send = m_alice->OpenSend(Source(QStringLiteral("secret.txt")));
    EngineCopy::SendTo(*send, *m_bob);

    ASSERT_TRUE(WaitUntil(
        [&] { return send->state() == SendTransfer::State::Preparing && send->Settled(); }));
    EXPECT_EQ(send->outcome().reason, SendReason::NotTrusted);
    EXPECT_EQ(m_alice->sounds().Count(Sound::Error), 1);

    // Trusted again, the same window gets through.
    ASSERT_TRUE(EngineCopy::TrustEachOther(*m_alice, *m_bob));
    // The send object left in Preparing by the refusal is reused.
    EngineCopy::SendTo(*send, *m_bob);
    QPointer<ReceiveTransfer> receive = m_bob->WaitForReceive(1);
    ASSERT_TRUE(receive);
    EXPECT_EQ(m_bob->downloads().rowCount(), 1);
    // An abort with no comment; Alice's send ends as Refused.
    receive->Abort({});
    EXPECT_TRUE(WaitForState(send, SendTransfer::State::Refused));
}

} // namespace
} // namespace vantrel::test
