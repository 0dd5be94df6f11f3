// The send engine against a scripted receiver over loopback TLS: what travels, and what the
// window (through its presenter) and the UPLOADS row show at each outcome.
#include "tests/send/sendfixture.h"

#include "net/securechannel.h"
#include "send/sendpresenter.h"
#include "send/sendtexts.h"
#include "send/zipbridgeloader.h"
#include "stats/formatsize.h"
#include "stats/progresstexts.h"
#include "stats/transferprogress.h"
#include "tests/send/otherserver.h"
#include "tests/support/filetree.h"
#include "tests/support/testcertificates.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

namespace vantrel::test {

namespace {

using State = SendTransfer::State;
using Panel = SendView::Panel;
using Col = TransferListModel::Column;

// Returns a marker on failure instead of an empty array. Otherwise an unreadable file would
// compare equal to the empty files this suite sends.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Adds a row lookup to the shared fixture, which provides m_uploads, m_sounds, m_counters,
// m_recent, m_services, m_hub and the data and peer folders.
class SendTransferTest : public SendFixture
{
protected:
    // Reads one column of the transfer's UPLOADS row by the row id the transfer holds, which is
    // what the list shows for that send.
    QString Cell(const SendTransfer& transfer, Col column) const
    {
        return m_uploads.Cell(transfer.row().id, column);
    }
};

// What a front door learns without reading the window: each change of state and each
// ending, with the outcome and its figures.
TEST_F(SendTransferTest, AnnouncesEachStateAndEndingWithItsOutcome)
{
    // Each receiver answer with the states announced in order and the reason the ending carries.
    const struct
    {
        const char* what;
        ScriptedReceiver::Answer answer;
        // Every state change expected before the first ending, in order; its last entry is also
        // the state of that ending.
        std::vector<State> states;
        SendReason reason;
    } cases[] = {
        {"accepted",
         ScriptedReceiver::Answer::Accept,
         {State::Connecting, State::WaitingForArchive, State::Streaming, State::Completed},
         SendReason::Delivered},
        {"refused",
         ScriptedReceiver::Answer::Refuse,
         {State::Connecting, State::Refused},
         SendReason::Refused},
        {"other version",
         ScriptedReceiver::Answer::VersionMismatch,
         {State::Connecting, State::Preparing},
         SendReason::VersionMismatch},
    };
    // Each case opens its own transfer and receiver, so no state carries over between answers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = RandomBytes(50000, 9);
        auto transfer = Open(Source(QStringLiteral("told.bin"), bytes));
        // With compression off, the bytes streamed are the file's own. That is why streamBytes
        // must equal the 50000 bytes of totalSize.
        transfer->SetCompression(false);
        std::vector<State> states;
        std::vector<SendOutcome> endings;
        // The transfer is the connection's context, so these lambdas stop firing when it is
        // destroyed, before the captured locals go out of scope.
        QObject::connect(transfer.get(), &SendTransfer::stateChanged, transfer.get(),
                         [&](const SendOutcome& outcome) { states.push_back(outcome.state); });
        QObject::connect(transfer.get(), &SendTransfer::ended, transfer.get(),
                         [&](const SendOutcome& outcome) { endings.push_back(outcome); });
        ScriptedReceiver::Script script;
        script.answer = c.answer;
        // The comment travels only with a refusal; the refused case checks it against
        // refusalComment.
        script.comment = QByteArrayLiteral("busy");
        auto receiver = Receiver(script);
        SendTo(*transfer, *receiver);
        // Waits for the first ending only. A second one appears only after Close below.
        ASSERT_TRUE(WaitUntil([&] { return !endings.empty(); }));
        EXPECT_EQ(states, c.states);
        ASSERT_EQ(endings.size(), 1u);
        const SendOutcome& ending = endings.front();
        EXPECT_EQ(ending.state, c.states.back());
        EXPECT_EQ(ending.reason, c.reason);
        // The ending carries the source path and total size for every outcome, refused and
        // mismatched included.
        EXPECT_EQ(ending.sourcePath, transfer->sourcePath());
        EXPECT_EQ(ending.totalSize, 50000u);
        // Byte counts, host and nick name are checked only for a delivery; the shorter runs end
        // before any data moves.
        if (c.reason == SendReason::Delivered) {
            EXPECT_EQ(ending.sentBytes, 50000u);
            EXPECT_EQ(ending.streamBytes, 50000u);
            EXPECT_EQ(ending.hostText, QStringLiteral("127.0.0.1"));
            EXPECT_EQ(ending.peerNickName, QStringLiteral("Bob"));
        }
        if (c.reason == SendReason::Refused) {
            EXPECT_EQ(ending.refusalComment, QStringLiteral("busy"));
        }

        // Closing is an ending of its own that keeps what the attempt ended with.
        transfer->Close();
        // Close emits one more state change (Closed) and a second ended. Its reason repeats the
        // first ending's reason and is not replaced by a cancel.
        EXPECT_EQ(states.back(), State::Closed);
        ASSERT_EQ(endings.size(), 2u);
        EXPECT_EQ(endings.back().reason, c.reason);
    }
}

// The last byte leaving is not delivery: the window and the row say "Completed" then, and
// the send settles only on the receiver's answer. Ending the session confirms; keeping it
// open past the bound is unconfirmed; vanishing breaks the send (the receiver keeps its part
// for a resume). The window comes to the front with each panel that ends an attempt.
TEST_F(SendTransferTest, DeliveredOnlyOnceTheReceiverEndsTheSession)
{
    using Ending = ScriptedReceiver::Ending;
    // Each way a receiver can end after the last byte: the state and reason the send settles on,
    // the row's status text and the panel shown.
    const struct
    {
        const char* what;
        Ending ending;
        State end;
        SendReason reason;
        const char* row;
        Panel panel;
        int broughtToFront; // at the completion panel, and again at the error panel
    } cases[] = {
        {"confirms", Ending::Confirm, State::Completed, SendReason::Delivered, "Delivered",
         Panel::Completed, 1},
        {"keeps the session open", Ending::KeepOpen, State::Completed, SendReason::Unconfirmed,
         "Not confirmed", Panel::Completed, 1},
        {"vanishes", Ending::Vanish, State::Broken, SendReason::ConnectionReset, "Connection error",
         Panel::Error, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh 200000-byte source per case. Every case expects all of it sent, including the
        // vanishing receiver.
        auto transfer = Open(Source(QStringLiteral("receipt.bin"), RandomBytes(200000, 3)));
        // The presenter is built before Send, so it sees every panel change and every bringToFront
        // of the attempt.
        const SendPresenter presenter(*transfer);
        int broughtToFront = 0;
        QObject::connect(&presenter, &SendPresenter::bringToFront, transfer.get(),
                         [&] { ++broughtToFront; });
        transfer->SetCompression(false);
        // Only the receiver that stays silent meets the bound.
        transfer->SetReceiptBound(
            std::chrono::milliseconds(c.ending == Ending::KeepOpen ? 300 : 60000));
        std::vector<SendOutcome> endings;
        // Starts true so that EXPECT_FALSE below also fails if Completed is never announced at
        // all.
        bool settledAtLastByte = true;
        QString rowAtLastByte;
        // Records what holds at the moment the state turns Completed, before the receiver's ending
        // is known.
        QObject::connect(transfer.get(), &SendTransfer::stateChanged, transfer.get(),
                         [&](const SendOutcome& outcome) {
                             if (outcome.state != State::Completed)
                                 return;
                             // At this point the send must not yet count as settled, even though
                             // every byte has left.
                             settledAtLastByte = IsSettled(outcome);
                             // Read inside the handler, because the row text changes again once
                             // the receipt settles.
                             rowAtLastByte = Cell(*transfer, Col::Status);
                         });
        QObject::connect(transfer.get(), &SendTransfer::ended, transfer.get(),
                         [&](const SendOutcome& outcome) { endings.push_back(outcome); });
        ScriptedReceiver::Script script;
        script.ending = c.ending;
        auto receiver = Receiver(script);
        SendTo(*transfer, *receiver);
        // On timeout the status line is printed, which names where the attempt stopped.
        ASSERT_TRUE(WaitUntil([&] { return !endings.empty(); })) << StatusOf(*transfer);
        EXPECT_FALSE(settledAtLastByte);
        // The row says Completed at the last byte and is changed later to "Delivered", "Not
        // confirmed" or "Connection error".
        EXPECT_EQ(rowAtLastByte, QStringLiteral("Completed"));
        ASSERT_EQ(endings.size(), 1u);
        EXPECT_EQ(endings.front().state, c.end);
        EXPECT_EQ(endings.front().reason, c.reason);
        EXPECT_EQ(endings.front().sentBytes, 200000u);
        EXPECT_EQ(Cell(*transfer, Col::Status), QString::fromLatin1(c.row));
        EXPECT_EQ(presenter.view().panel, c.panel);
        // The completion panel brings the window forward once, and the vanishing case's later
        // error panel does it once more, giving 2.
        EXPECT_EQ(broughtToFront, c.broughtToFront);
        // The receiver's own end is awaited before endedCleanly is checked. A vanished receiver
        // also counts as clean here, having ended by its script.
        ASSERT_TRUE(WaitUntil([&] { return receiver->finished(); }));
        EXPECT_TRUE(receiver->endedCleanly());
        transfer->Close();
        // Closing must add no bringToFront, so the count is the same as before Close.
        EXPECT_EQ(broughtToFront, c.broughtToFront) << "a closing window is not brought back";
    }
}

// SendAgain after a refusal resets the outcome to a fresh, unsettled request. Aborting that fresh
// request is a cancel.
TEST_F(SendTransferTest, SendAgainStartsAFreshOutcomeAndAnEarlyCloseIsACancel)
{
    auto transfer = Open(Source(QStringLiteral("again.bin"), RandomBytes(3000, 4)));
    const SendPresenter presenter(*transfer);
    transfer->SetCompression(false);
    ScriptedReceiver::Script script;
    script.answer = ScriptedReceiver::Answer::Refuse;
    auto receiver = Receiver(script);
    SendTo(*transfer, *receiver);
    // Waits on the presenter's panel rather than the transfer's state, so the refusal has reached
    // the view.
    ASSERT_TRUE(WaitUntil([&] { return presenter.view().panel == Panel::Refused; }));
    ASSERT_TRUE(transfer->Settled());

    // SendAgain is synchronous: state and reason are reset by the time it returns.
    transfer->SendAgain();
    EXPECT_EQ(transfer->state(), State::Preparing);
    EXPECT_EQ(transfer->outcome().reason, SendReason::None);
    EXPECT_FALSE(transfer->Settled()) << "it waits for SEND like a fresh send";

    std::vector<SendOutcome> endings;
    // Connected only after SendAgain, so the refusal's ending is not counted and only the abort's
    // is.
    QObject::connect(transfer.get(), &SendTransfer::ended, transfer.get(),
                     [&](const SendOutcome& outcome) { endings.push_back(outcome); });
    // Abort emits ended before it returns; the size is asserted with no wait.
    transfer->Abort();
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings.front().state, State::Closed);
    EXPECT_EQ(endings.front().reason, SendReason::Cancelled);
}

// Raw sends of 0, 1, 1024 and 307323 bytes. Each must arrive unchanged with the request fields the
// receiver parsed.
TEST_F(SendTransferTest, RawFileArrivesByteIdenticalWithTheRequestFields)
{
    const struct
    {
        const char* name;
        int size;
    } cases[] = {
        {"empty.bin", 0}, {"one.bin", 1}, {"block.bin", 1024}, {"odd.bin", 300 * 1024 + 123}};

    // Sums what the upload counter must report: 0 + 1 + 1024 + 307323 = 308348 bytes over all four
    // cases.
    std::uint32_t uploaded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = RandomBytes(c.size, static_cast<unsigned>(c.size));
        auto transfer = Open(Source(QString::fromLatin1(c.name), bytes));
        const SendPresenter presenter(*transfer);
        // The view describes the source at open time, before compression is turned off or anything
        // is sent.
        ASSERT_EQ(presenter.view().pathLabel, QStringLiteral("File to Send"));
        ASSERT_EQ(presenter.view().totalSize, FormatSizeFixed(static_cast<std::uint32_t>(c.size)));
        EXPECT_EQ(Cell(*transfer, Col::FileName), QString::fromLatin1(c.name));
        // A file's icon key is its name; the compressed test shows a folder uses "folder".
        EXPECT_EQ(m_uploads.FileIcon(transfer->row().id), QString::fromLatin1(c.name));
        transfer->SetCompression(false);
        // With compression off no archive is planned, so the path is empty and the file itself is
        // streamed.
        EXPECT_TRUE(transfer->archivePath().isEmpty());

        auto receiver = Receiver();
        SendTo(*transfer, *receiver, QStringLiteral("holiday photos"));
        // Completed is reached at the last byte. The next wait also needs Settled, which comes
        // only with the receiver's ending.
        ASSERT_TRUE(WaitForState(*transfer, State::Completed)) << StatusOf(*transfer);
        ASSERT_TRUE(WaitUntil([&] { return receiver->finished() && transfer->Settled(); }));

        // request() is dereferenced without a check; the ASSERTs above make sure the receiver has
        // finished.
        const RequestHeader& request = *receiver->request();
        EXPECT_EQ(request.nickName, QByteArrayLiteral("Alice"));
        EXPECT_EQ(request.fileName, QByteArray(c.name));
        EXPECT_EQ(request.comment, QByteArrayLiteral("holiday photos"));
        EXPECT_EQ(request.dirCount, 0u);
        EXPECT_EQ(request.fileCount, 1u);
        EXPECT_EQ(request.totalSize, static_cast<std::uint32_t>(c.size));
        EXPECT_EQ(request.senderPort, 4321);
        // Raw flag 1 goes with compression off. The compressed test expects 0 in both the request
        // and the data header.
        EXPECT_EQ(request.rawFlag, 1);
        ASSERT_TRUE(receiver->dataHeader());
        EXPECT_EQ(receiver->dataHeader()->rawFlag, 1);
        // The stream size in the data header equals the source size, because no archive is made.
        EXPECT_EQ(receiver->dataHeader()->streamSize, static_cast<std::uint32_t>(c.size));
        EXPECT_EQ(receiver->data(), bytes);
        EXPECT_TRUE(receiver->endedCleanly());

        const SendView& view = presenter.view();
        EXPECT_EQ(transfer->outcome().reason, SendReason::Delivered);
        // A delivery shows as Done, with the completion panel and Abort disabled.
        EXPECT_EQ(view.statusKind, StatusKind::Done);
        EXPECT_EQ(view.panel, Panel::Completed);
        EXPECT_FALSE(view.abortEnabled);
        // The caption uses the receiver's nick name, taken from its reply.
        EXPECT_EQ(view.caption, QStringLiteral("Sending File to Bob"));
        EXPECT_EQ(view.compressionInfo, QStringLiteral("Disabled"));
        EXPECT_EQ(Cell(*transfer, Col::Host), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(Cell(*transfer, Col::NickName), QStringLiteral("Bob"));
        EXPECT_EQ(Cell(*transfer, Col::Status), QStringLiteral("Delivered"));
        EXPECT_EQ(m_uploads.StateIcon(transfer->row().id), TransferListModel::IconSendCompleted);
        EXPECT_EQ(m_sounds.played.back(), Sound::Complete);
        uploaded += static_cast<std::uint32_t>(c.size);
    }
    // TakeAndReset returns the upload total for all four sends and clears it, so later tests start
    // from zero.
    EXPECT_EQ(m_counters.TakeAndReset().uploadBytes, uploaded);
    // An accepted direct send is remembered with the port it used.
    EXPECT_TRUE(m_recent->LoadRecentHosts().value(0).startsWith(QStringLiteral("127.0.0.1:")));
    EXPECT_TRUE(m_recent->LoadRecentHosts().value(0).endsWith(QStringLiteral(" (Bob)")));
}

TEST_F(SendTransferTest, CompressedSourcesTravelAsArchivesThatUnpackToTheSource)
{
    // The tree holds 4 folders (tree, sub, deeper, emptydir) and 3 files (a.txt, b.bin,
    // empty.txt), matching its row below.
    m_data.write(QStringLiteral("tree/a.txt"), TextBytes(50000));
    m_data.write(QStringLiteral("tree/sub/b.bin"), RandomBytes(3000));
    m_data.write(QStringLiteral("tree/sub/deeper/empty.txt"), {});
    QDir().mkpath(m_data.file(QStringLiteral("tree/emptydir")));
    // An empty folder counts as 1 folder and 0 files, with nothing inside.
    QDir().mkpath(m_data.file(QStringLiteral("bare")));
    Source(QStringLiteral("text.txt"), TextBytes(200000));
    Source(QStringLiteral("nothing.txt"), {});

    // Each compressed source: whether it is a folder, the folder and file counts expected, and
    // whether its archive is streamed instead of written first.
    const struct
    {
        const char* name;
        bool directory;
        std::uint32_t dirs;
        std::uint32_t files;
        bool streamed; // a stored single file's archive is produced while it is sent
    } cases[] = {{"text.txt", false, 0, 1, false},
                 {"nothing.txt", false, 0, 1, true},
                 {"tree", true, 4, 3, false},
                 {"bare", true, 1, 0, false}};

    // Compression is left at its default here, so every case travels as an archive.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = m_data.file(QString::fromLatin1(c.name));
        auto transfer = Open(source);
        const SendPresenter presenter(*transfer);
        const SendView& view = presenter.view();
        EXPECT_TRUE(view.compressionOn);
        // Only a file can switch compression off; a folder always goes compressed.
        EXPECT_EQ(view.compressionToggleEnabled, !c.directory);
        EXPECT_EQ(view.pathLabel, c.directory ? QStringLiteral("Directory to Send")
                                              : QStringLiteral("File to Send"));
        EXPECT_EQ(transfer->dirCount(), c.dirs);
        EXPECT_EQ(transfer->fileCount(), c.files);
        EXPECT_EQ(Cell(*transfer, Col::Dirs), QString::number(c.dirs));
        EXPECT_EQ(m_uploads.FileIcon(transfer->row().id),
                  c.directory ? QStringLiteral("folder") : QString::fromLatin1(c.name));
        // The archive path is known at open time. Its file name starts with "VN" whether or not
        // the archive is ever written.
        const QString archive = transfer->archivePath();
        EXPECT_TRUE(QFileInfo(archive).fileName().startsWith(QStringLiteral("VN")));

        auto receiver = Receiver();
        SendTo(*transfer, *receiver);
        ASSERT_TRUE(WaitForState(*transfer, State::Completed)) << view.statusText.toStdString();
        ASSERT_TRUE(WaitUntil([&] { return receiver->finished(); }));
        // Raw flag 0 in both headers marks the stream as an archive.
        EXPECT_EQ(receiver->request()->rawFlag, 0);
        EXPECT_EQ(receiver->request()->dirCount, c.dirs);
        EXPECT_EQ(receiver->dataHeader()->rawFlag, 0);
        // The bytes the component writes for the source, whether written here or not.
        EXPECT_EQ(QFile::exists(archive), !c.streamed);
        QByteArray expected;
        // A streamed archive leaves no file on this side. The same component zips the source into
        // the peer folder to get the bytes expected.
        if (c.streamed) {
            const QString written = m_peer.file(QStringLiteral("written.zip"));
            // Out-parameters for the component: progress, an unused value and a cancel flag, all
            // starting at zero so nothing is cancelled.
            std::uint32_t progress = 0, unused = 0, cancel = 0;
            ASSERT_EQ(zip()->ZipSingleFile(QFile::encodeName(written).constData(),
                                           QFile::encodeName(source).constData(), &progress,
                                           &unused, &cancel),
                      0);
            expected = ReadAll(written);
        } else {
            expected = ReadAll(archive);
        }
        // The header announces the archive's length, not the source's.
        EXPECT_EQ(receiver->dataHeader()->streamSize, static_cast<std::uint32_t>(expected.size()));
        EXPECT_EQ(receiver->data(), expected);
        EXPECT_TRUE(receiver->endedCleanly());
        // Efficiency is computed from the source size and the archive size, through the same
        // helpers the view uses.
        EXPECT_EQ(view.compressionInfo,
                  ProgressTexts::Efficiency(TransferProgress::EfficiencyPercent(
                      transfer->totalSize(), static_cast<std::uint32_t>(expected.size()))));
        // With a source of 0 bytes (nothing.txt, bare) the text is fixed at "00% Efficiency".
        if (transfer->totalSize() == 0) {
            EXPECT_EQ(view.compressionInfo, QStringLiteral("00% Efficiency"));
        }

        // The bytes received make an archive that unpacks to the source.
        const QString received = m_peer.file(QStringLiteral("received.zip"));
        // The received bytes are written out as a zip so they can go through the unpacker like any
        // archive.
        QFile out(received);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(receiver->data());
        out.close();
        std::uint32_t progress = 0;
        std::uint32_t cancel = 0;
        const QString target = m_peer.file(QStringLiteral("out-") + QString::fromLatin1(c.name));
        // A folder's target is created before unpacking; a file's target is the output file
        // itself.
        if (c.directory)
            QDir().mkpath(target);
        // The last argument is the largest uint64, so the unpacker's size limit plays no part
        // here.
        ASSERT_EQ(zip()->Unpack(c.directory, QFile::encodeName(received).constData(),
                                QFile::encodeName(target).constData(), &progress, &cancel,
                                std::numeric_limits<std::uint64_t>::max()),
                  ArchiveUnpacker::Result::Ok);
        // A folder must unpack to the same tree as the source; a file must unpack to the same
        // bytes.
        if (c.directory)
            EXPECT_EQ(TreeOf(target), TreeOf(source));
        else
            EXPECT_EQ(ReadAll(target), ReadAll(source));
        // Close removes the archive. In the streamed case it never existed, so the check holds
        // either way.
        transfer->Close();
        EXPECT_FALSE(QFile::exists(archive)) << "the archive goes with the transfer";
    }
}

// A refusal shows the receiver's comment under its nick name, marks the row Refused and leaves the
// send settled with Send disabled.
TEST_F(SendTransferTest, RefusalShowsTheCommentAndKeepsSendDisabled)
{
    auto transfer = Open(Source(QStringLiteral("f.txt"), TextBytes(5000)));
    ScriptedReceiver::Script script;
    script.answer = ScriptedReceiver::Answer::Refuse;
    script.nickName = QByteArrayLiteral("Carol");
    script.comment = QByteArrayLiteral("not today, thanks");
    auto receiver = Receiver(script);
    // Created after the receiver but before SendTo, so the one bring-to-front of the refusal is
    // counted.
    const SendPresenter presenter(*transfer);
    int broughtToFront = 0;
    QObject::connect(&presenter, &SendPresenter::bringToFront, transfer.get(),
                     [&] { ++broughtToFront; });

    SendTo(*transfer, *receiver);
    ASSERT_TRUE(WaitUntil([&] { return presenter.view().panel == Panel::Refused; }));
    const SendView& view = presenter.view();
    EXPECT_EQ(transfer->state(), State::Refused);
    EXPECT_EQ(transfer->outcome().reason, SendReason::Refused);
    EXPECT_EQ(transfer->outcome().peerNickName, QStringLiteral("Carol"));
    EXPECT_EQ(transfer->outcome().refusalComment, QStringLiteral("not today, thanks"));
    EXPECT_EQ(view.statusKind, StatusKind::Failure);
    EXPECT_EQ(view.refusalLabel, QStringLiteral("Comment from Carol"));
    EXPECT_EQ(view.refusalComment, QStringLiteral("not today, thanks"));
    // Send, Abort and the compression toggle are all disabled on the refusal panel; only SendAgain
    // leads on.
    EXPECT_FALSE(view.sendEnabled);
    EXPECT_FALSE(view.abortEnabled);
    EXPECT_FALSE(view.compressionToggleEnabled);
    EXPECT_EQ(broughtToFront, 1);
    EXPECT_EQ(Cell(*transfer, Col::Status), QStringLiteral("Refused"));
    EXPECT_EQ(Cell(*transfer, Col::NickName), QStringLiteral("Carol"));
    EXPECT_EQ(Cell(*transfer, Col::Host), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m_sounds.Count(Sound::Error), 1);
    // A refused send leaves the recent hosts empty.
    EXPECT_TRUE(m_recent->LoadRecentHosts().isEmpty()) << "only accepted sends are remembered";

    // Send does nothing here; SendAgain leads back to the request panel.
    SendTo(*transfer, *receiver);
    // The second SendTo leaves the state at Refused, so it sent nothing.
    EXPECT_EQ(transfer->state(), State::Refused);
    transfer->SendAgain();
    EXPECT_EQ(transfer->state(), State::Preparing);
    // view is a reference into the presenter, so it shows the panel after SendAgain with no fresh
    // lookup.
    EXPECT_EQ(view.panel, Panel::Request);
    EXPECT_TRUE(view.sendEnabled);
    EXPECT_TRUE(view.abortEnabled);
}

TEST_F(SendTransferTest, FailuresBeforeAcceptanceReturnToPreparingWithSendEnabled)
{
    // Server files from a new authority that the profile does not trust, so the receiver using
    // them is untrusted.
    TempFolder stranger;
    ASSERT_TRUE(testcertificates::WriteServerFiles(
        stranger.path(), testcertificates::NewAuthority(QStringLiteral("Stranger CA"))));
    // A server of the public web: an authority of the system's store vouches for it. The
    // store is this test's own (the library reads where it is from the environment).
    TempFolder publicWeb;
    // The public authority signs the web server's certificate and is also written as the only root
    // in a store under the same folder.
    const certificates::PemPair publicAuthority =
        testcertificates::NewAuthority(QStringLiteral("Public Root CA"));
    ASSERT_TRUE(testcertificates::WriteServerFiles(publicWeb.path(), publicAuthority));
    publicWeb.write(QStringLiteral("store/roots.pem"), publicAuthority.certificatePem);
    // SSL_CERT_FILE and SSL_CERT_DIR are the variables that point the TLS library at its default
    // trust store. Here they make that store this test's own root.
    qputenv("SSL_CERT_FILE", QFile::encodeName(publicWeb.file(QStringLiteral("store/roots.pem"))));
    qputenv("SSL_CERT_DIR", QFile::encodeName(publicWeb.file(QStringLiteral("store"))));
    // Unsets the two variables when the test leaves by any path, ASSERT returns included, so later
    // tests see the usual store.
    struct Restore
    {
        ~Restore()
        {
            qunsetenv("SSL_CERT_FILE");
            qunsetenv("SSL_CERT_DIR");
        }
    } restore;

    // The kind of peer each case sends to; the Silent, PlainWeb and PublicWeb entries describe
    // themselves.
    enum class Peer
    {
        Scripted,
        Untrusted,
        Nobody,
        NoHost,
        Silent,    // accepts and never speaks
        PlainWeb,  // a web server without TLS
        PublicWeb, // a web server with TLS and a certificate of a public authority
    };
    // Each failure before acceptance with the peer, the receiver's answer (used only by scripted
    // peers) and the reason expected.
    const struct
    {
        const char* what;
        Peer peer;
        ScriptedReceiver::Answer answer;
        SendReason reason;
    } cases[] = {
        {"version mismatch", Peer::Scripted, ScriptedReceiver::Answer::VersionMismatch,
         SendReason::VersionMismatch},
        {"closed without reply", Peer::Scripted, ScriptedReceiver::Answer::CloseWithoutReply,
         SendReason::ConnectionReset},
        {"untrusted certificate", Peer::Untrusted, ScriptedReceiver::Answer::Accept,
         SendReason::NotTrusted},
        {"nobody listening", Peer::Nobody, ScriptedReceiver::Answer::Accept,
         SendReason::Unreachable},
        {"no host name", Peer::NoHost, ScriptedReceiver::Answer::Accept, SendReason::Unresolved},
        {"silent after accepting", Peer::Silent, ScriptedReceiver::Answer::Accept,
         SendReason::HandshakeFailed},
        {"a web server", Peer::PlainWeb, ScriptedReceiver::Answer::Accept, SendReason::NotVantrel},
        {"a web server with TLS", Peer::PublicWeb, ScriptedReceiver::Answer::Accept,
         SendReason::NotVantrel},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, so the single error sound is counted for this case alone.
        m_sounds.played.clear();
        auto transfer = Open(Source(QStringLiteral("f.txt"), TextBytes(5000)));
        const SendPresenter presenter(*transfer);
        ScriptedReceiver::Script script;
        script.answer = c.answer;
        std::unique_ptr<ScriptedReceiver> receiver;
        std::unique_ptr<OtherServer> other;
        QString host;
        // Silent and PlainWeb are served by OtherServer instead of a scripted receiver.
        if (c.peer == Peer::Silent || c.peer == Peer::PlainWeb) {
            other = std::make_unique<OtherServer>(
                c.peer == Peer::Silent ? OtherServer::Kind::Silent : OtherServer::Kind::PlainWeb);
            ASSERT_TRUE(other->listening());
            host = other->hostText();
        } else if (c.peer == Peer::Scripted || c.peer == Peer::Nobody) {
            receiver = Receiver(script);
            host = receiver->hostText();
            // The receiver's host text is kept and then the receiver is destroyed, so the send
            // dials a closed port and the reason is Unreachable.
            if (c.peer == Peer::Nobody)
                receiver.reset(); // the port is closed again
        } else if (c.peer == Peer::Untrusted || c.peer == Peer::PublicWeb) {
            // The same scripted receiver, serving certificates the profile does not trust: the
            // stranger's or the public web's.
            receiver = std::make_unique<ScriptedReceiver>(
                c.peer == Peer::Untrusted ? stranger.path() : publicWeb.path(), script);
            host = receiver->hostText();
        } else {
            // A host text with nothing before the port, so name resolution fails and the reason is
            // Unresolved.
            host = QStringLiteral(":12666 (Nobody)");
        }

        // The handshake's bound, shortened; the wait for a person's answer has none.
        transfer->SetHandshakeBound(std::chrono::milliseconds(300));
        // Only the host text is set; the tunnel test shows that direct sending is chosen by
        // default.
        SendInputs inputs;
        inputs.hostText = host;
        // Send moves to Connecting before it returns, so the checks that follow need no wait.
        transfer->Send(inputs);
        EXPECT_EQ(transfer->state(), State::Connecting);
        EXPECT_FALSE(presenter.view().sendEnabled);
        EXPECT_EQ(m_uploads.StateIcon(transfer->row().id), TransferListModel::IconWaiting);
        // Every case here ends by returning to Preparing, not Broken, because nothing was
        // accepted.
        ASSERT_TRUE(WaitForState(*transfer, State::Preparing));
        const SendView& view = presenter.view();
        EXPECT_EQ(transfer->outcome().reason, c.reason);
        EXPECT_TRUE(transfer->Settled());
        EXPECT_EQ(view.statusKind, StatusKind::Failure);
        EXPECT_TRUE(view.sendEnabled);
        // The toggle stays disabled after a failed attempt, keeping the compression the attempt
        // was prepared with.
        EXPECT_FALSE(view.compressionToggleEnabled) << "compression stays as it was sent";
        // An untrusted receiver's certificate is shown, to be trusted or not.
        EXPECT_EQ(view.panel, c.peer == Peer::Untrusted ? Panel::Trust : Panel::Request);
        EXPECT_EQ(m_sounds.Count(Sound::Error), 1);
        // No peer is recorded for a failed attempt: the row shows "N/A" for the host and "-" for
        // the status.
        EXPECT_EQ(Cell(*transfer, Col::Host), QStringLiteral("N/A"));
        EXPECT_EQ(Cell(*transfer, Col::Status), QStringLiteral("-"));
        // Both a silent peer and a plain web server fail the TLS handshake and get the same status
        // text.
        if (c.peer == Peer::Silent || c.peer == Peer::PlainWeb) {
            EXPECT_EQ(view.statusText,
                      QStringLiteral("Status: SSL HandShake failed with '127.0.0.1'"));
        }
        // The public authority makes the certificate valid for the system store, yet verification
        // still fails, and no certificate is offered to trust.
        if (c.peer == Peer::PublicWeb) {
            EXPECT_EQ(view.statusText,
                      QStringLiteral("Status: SSL Certificate Verification failed with "
                                     "'127.0.0.1'"));
            EXPECT_TRUE(transfer->presentedCertificate().isEmpty()) << "nothing to trust";
        }
        // For the peers with a scripted receiver, none gets a data header, and an untrusted peer
        // gets no request either.
        if (receiver) {
            ASSERT_TRUE(WaitUntil([&] { return receiver->finished(); }));
            EXPECT_FALSE(receiver->dataHeader());
            if (c.peer == Peer::Untrusted || c.peer == Peer::PublicWeb) {
                EXPECT_FALSE(receiver->request()) << "nothing is written to an untrusted peer";
            }
        }
    }
}

// The receiver asks to resume at an offset into the 5000-byte stream, and only the bytes after it
// must travel.
TEST_F(SendTransferTest, ResumeSendsOnlyTheRestOfTheStream)
{
    const QByteArray bytes = RandomBytes(5000, 7);
    const struct
    {
        std::uint32_t offset;
        State outcome;
    } cases[] = {{1000, State::Completed},
                 {4999, State::Completed},
                 {5000, State::Completed},
                 {5001, State::Broken}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        auto transfer = Open(Source(QStringLiteral("resume.bin"), bytes));
        const SendPresenter presenter(*transfer);
        transfer->SetCompression(false);
        ScriptedReceiver::Script script;
        script.resumeOffset = c.offset;
        auto receiver = Receiver(script);
        SendTo(*transfer, *receiver);
        ASSERT_TRUE(WaitForState(*transfer, c.outcome)) << StatusOf(*transfer);
        ASSERT_TRUE(WaitUntil([&] { return receiver->finished(); }));
        if (c.outcome == State::Completed) {
            // The header still announces all 5000 bytes, so the receiver can tell its part plus
            // the rest make the whole.
            EXPECT_EQ(receiver->dataHeader()->streamSize, 5000u) << "the whole length is announced";
            // mid(5000) is empty, so at offset 5000 the receiver gets no data and still completes.
            EXPECT_EQ(receiver->data(), bytes.mid(static_cast<qsizetype>(c.offset)));
            EXPECT_TRUE(receiver->endedCleanly());
            // The counter holds only the bytes sent: 5000 - 1000 = 4000, then 1, then 0.
            EXPECT_EQ(m_counters.TakeAndReset().uploadBytes, 5000u - c.offset);
        } else {
            // A peer holding more than there is cannot hold this data: nothing is sent.
            EXPECT_FALSE(receiver->dataHeader());
            EXPECT_EQ(presenter.view().statusKind, StatusKind::Failure);
        }
    }
}

// The source is deleted, cut to 70000 bytes or emptied after the request is made. The send must
// end broken, naming the source.
TEST_F(SendTransferTest, SourceThatVanishesOrShrinksEndsBroken)
{
    const QByteArray bytes = RandomBytes(200000, 3);
    const struct
    {
        const char* what;
        std::function<void(const QString&)> change;
        SendReason reason;
    } cases[] = {
        {"deleted", [](const QString& path) { QFile::remove(path); }, SendReason::SourceUnreadable},
        {"truncated", [](const QString& path) { EXPECT_EQ(::truncate(QFile::encodeName(path), 70000), 0); },
         SendReason::SourceShrank},
        {"emptied", [](const QString& path) { EXPECT_EQ(::truncate(QFile::encodeName(path), 0), 0); },
         SendReason::SourceShrank},
    };

    // The same path is used again each case; Source is expected to rewrite the 200000 bytes before
    // each opening.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_sounds.played.clear();
        const QString path = Source(QStringLiteral("moving.bin"), bytes);
        auto transfer = Open(path);
        const SendPresenter presenter(*transfer);
        transfer->SetCompression(false);
        ScriptedReceiver::Script script;
        // beforeReply runs in the receiver before it answers the request, so the change lands
        // after the source was described and before streaming.
        script.beforeReply = [&] { c.change(path); };
        auto receiver = Receiver(script);
        SendTo(*transfer, *receiver);
        ASSERT_TRUE(WaitForState(*transfer, State::Broken)) << StatusOf(*transfer);
        const SendView& view = presenter.view();
        EXPECT_EQ(transfer->outcome().reason, c.reason) << view.statusText.toStdString();
        // Every reason here puts the source path in the status line.
        EXPECT_TRUE(view.statusText.contains(path)) << "the status line names the source";
        EXPECT_EQ(view.statusKind, StatusKind::Failure);
        EXPECT_EQ(view.panel, Panel::Error);
        EXPECT_FALSE(view.sendEnabled);
        EXPECT_FALSE(view.abortEnabled);
        EXPECT_EQ(Cell(*transfer, Col::Status), QStringLiteral("Connection error"));
        EXPECT_EQ(Cell(*transfer, Col::Speed), QStringLiteral("-"));
        // The icon stays at waiting while the error panel is up; only the Abort below turns it to
        // stopped.
        EXPECT_EQ(m_uploads.StateIcon(transfer->row().id), TransferListModel::IconWaiting);
        EXPECT_EQ(m_sounds.Count(Sound::Error), 1);
        ASSERT_TRUE(WaitUntil([&] { return receiver->finished(); }));
        // The receiver got fewer bytes than the source's original size, so the send did not pad or
        // finish the stream.
        EXPECT_LT(receiver->data().size(), bytes.size());

        // Abort from the error panel keeps the row's status.
        transfer->Abort();
        // Abort after a break leaves the row's status text as "Connection error" and changes only
        // the icon.
        EXPECT_EQ(Cell(*transfer, Col::Status), QStringLiteral("Connection error"));
        EXPECT_EQ(m_uploads.StateIcon(transfer->row().id), TransferListModel::IconStopped);
    }
}

TEST_F(SendTransferTest, SourcesThatCannotBeDescribedAreRefusedAtFirstShow)
{
    // Sparse files: 4 GiB of size without the disk space.
    const QString big = Source(QStringLiteral("big.bin"), {});
    // Sets a sparse size of 2^32 = 4294967296 bytes, one past the 32-bit size field, shown as
    // 4294967296 / 1048576 = "4096.00 Mb".
    ASSERT_EQ(::truncate(QFile::encodeName(big), std::int64_t{1} << 32), 0);
    // The tree's files are 1 byte and 2^32 - 1 bytes. Neither alone is too large, but together
    // they make exactly 2^32.
    m_data.write(QStringLiteral("bigtree/small.txt"), "x");
    const QString inTree = m_data.file(QStringLiteral("bigtree/huge.bin"));
    // Opening for writing creates the empty file that truncate then grows.
    QFile(inTree).open(QIODevice::WriteOnly);
    ASSERT_EQ(::truncate(QFile::encodeName(inTree), (std::int64_t{1} << 32) - 1), 0);
    const QString fifo = m_data.file(QStringLiteral("pipe"));
    // A named pipe is neither a regular file nor a folder; its size shows as "0 bytes".
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo), 0600), 0);

    const struct
    {
        QString path;
        SendReason reason;
        const char* status;
        const char* sizeText;
    } cases[] = {
        {big, SendReason::TooLarge, "Status: Too large to send (4 GB or more)", "4096.00 Mb"},
        {m_data.file(QStringLiteral("bigtree")), SendReason::TooLarge,
         "Status: Too large to send (4 GB or more)", "4096.00 Mb"},
        {fifo, SendReason::NotSendable, "Status: Only regular files and directories can be sent",
         "0 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        m_sounds.played.clear();
        // Open shows the transfer, so the refusal is in place before anything is sent.
        auto transfer = Open(c.path);
        const SendPresenter presenter(*transfer);
        const SendView& view = presenter.view();
        EXPECT_EQ(transfer->outcome().reason, c.reason);
        EXPECT_TRUE(transfer->Settled());
        // These words are the transfer's own, not a lower layer's.
        EXPECT_EQ(view.statusText, QString::fromLatin1(c.status));
        EXPECT_EQ(view.statusKind, StatusKind::Failure);
        EXPECT_EQ(view.totalSize, QString::fromLatin1(c.sizeText));
        EXPECT_FALSE(view.sendEnabled);
        EXPECT_FALSE(view.compressionToggleEnabled);
        // No archive is planned for a refused source, so no temporary file is made for it.
        EXPECT_TRUE(transfer->archivePath().isEmpty()) << "nothing is compressed";
        EXPECT_EQ(m_sounds.Count(Sound::Error), 1);

        SendInputs inputs;
        inputs.hostText = QStringLiteral("127.0.0.1:1");
        // A host is given, yet Send leaves the state at Preparing because the source was refused.
        transfer->Send(inputs);
        EXPECT_EQ(transfer->state(), State::Preparing) << "nothing is sent";
    }
    // No temporary file is left by any of the three refused sources.
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(SendTransferTest, MissingPathSaysSoAndCloses)
{
    // A row of its own is put at the top of the list, because this transfer is built directly
    // rather than through Open.
    const RowRef row{&m_uploads, m_uploads.InsertTop(nullptr, QStringLiteral("N/A"))};
    // Built directly, so FirstShow below must be called by hand to make the transfer look at its
    // path.
    SendTransfer transfer(m_services, m_data.file(QStringLiteral("gone.txt")), row);
    const SendPresenter presenter(transfer);
    QString text, title;
    // messageBox passes the text first and the caption second.
    QObject::connect(&presenter, &SendPresenter::messageBox, &transfer,
                     [&](const QString& t, const QString& c) {
                         text = t;
                         title = c;
                     });
    transfer.FirstShow();
    EXPECT_EQ(text, QStringLiteral("Unable to Find that Path"));
    EXPECT_EQ(title, QStringLiteral("Init Error!"));
    // Closed before FirstShow returns, while the hub hears of it later, hence the wait.
    EXPECT_EQ(transfer.state(), State::Closed);
    ASSERT_TRUE(WaitUntil([&] { return !m_hub.closed.empty(); }));
    EXPECT_EQ(m_hub.closed.front(), &transfer);
}

TEST_F(SendTransferTest, TunnelSendUsesTheTakenSessionAndRemembersNoHost)
{
    // No tunnel left for the host: the attempt ends at once.
    QStringList asked;
    // The first tunnel lookup finds no session. It records the host asked for and checks the
    // tunnel id is passed through unchanged.
    m_services.takeTunnel = [&](const QString& host, std::uint64_t tunnelId) {
        asked << host;
        EXPECT_EQ(tunnelId, 7u);
        return std::unique_ptr<TlsSession>();
    };
    auto transfer = Open(Source(QStringLiteral("t.txt"), TextBytes(20000)));
    const SendPresenter presenter(*transfer);
    int refreshes = 0;
    QObject::connect(transfer.get(), &SendTransfer::refreshTunnelChoices, transfer.get(),
                     [&] { ++refreshes; });
    SendInputs inputs;
    inputs.direct = false;
    // The tunnel text carries a nick in parentheses, and the lookup is asked for "pc1" alone.
    inputs.tunnelText = QStringLiteral("pc1 (Ann)");
    inputs.tunnelId = 7;
    transfer->Send(inputs);
    EXPECT_EQ(asked, QStringList{QStringLiteral("pc1")});
    EXPECT_EQ(transfer->outcome().reason, SendReason::TunnelClosed);
    EXPECT_EQ(presenter.view().statusText, QStringLiteral("Status: Tunnel Closed "));
    EXPECT_EQ(presenter.view().statusKind, StatusKind::Failure);
    EXPECT_TRUE(presenter.view().sendEnabled);
    EXPECT_EQ(transfer->state(), State::Preparing);
    // A missing tunnel makes the transfer ask once for the tunnel choices to be refreshed.
    EXPECT_EQ(refreshes, 1);

    // A tunnel: this side is the TLS server of the session, the receiver its client.
    ScriptedReceiver::Script accepting;
    // The receiver's end is opened with a plain client handshake to a one-shot listener.
    TempFolder tunnelPeer;
    // Writes the profile certificates into a folder of its own, whose client list is used when the
    // receiver's end checks the sender.
    ASSERT_TRUE(testcertificates::WriteProfileCertificates(tunnelPeer.path()));
    std::unique_ptr<TlsSession> senderSide;
    std::unique_ptr<TlsSession> receiverSide;
    {
        // This side's server context from the profile's certificate and key, as the sender's half
        // of a tunnel is the TLS server.
        auto server =
            SecureChannel::CreateServerContext(m_profile.file(QStringLiteral("servercert.pem")),
                                               m_profile.file(QStringLiteral("serverkey.pem")));
        ASSERT_TRUE(server);
        const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Bound to loopback with port 0 (sin_port is zeroed), so the system picks a free port;
        // getsockname then reads it back.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listenFd, 1), 0);
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
        // The client handshake runs on a thread because accept and AcceptSession block until it
        // connects; each side needs the other running.
        std::thread client([&] {
            auto context = SecureChannel::CreateClientContext();
            auto result = SecureChannel::ConnectSession(
                *context, tunnelPeer.file(QStringLiteral("clientcalist.pem")), 0x7F000001,
                ntohs(address.sin_port), {});
            receiverSide = std::move(result.session);
        });
        // accept4 with SOCK_CLOEXEC keeps the accepted socket from being inherited by child
        // processes, matching the listener.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        senderSide = SecureChannel::AcceptSession(*server, fd);
        // Joined before the listener closes and before the sessions are used, so receiverSide is
        // set by the time it is read.
        client.join();
        ::close(listenFd);
    }
    ASSERT_TRUE(senderSide && receiverSide);
    // The receiver speaks over the session already opened, not over a listener of its own.
    auto receiver = std::make_unique<ScriptedReceiver>(std::move(receiverSide), accepting);
    // The second lookup hands over the prepared session. The move leaves senderSide null, so a
    // further lookup would get nothing.
    m_services.takeTunnel = [&](const QString& host, std::uint64_t) {
        asked << host;
        return std::move(senderSide);
    };
    auto tunnelled = Open(Source(QStringLiteral("t.txt"), TextBytes(20000)));
    const SendPresenter tunnelledPresenter(*tunnelled);
    // The same inputs as the failed attempt, now met by a live tunnel.
    tunnelled->Send(inputs);
    ASSERT_TRUE(WaitForState(*tunnelled, State::Completed)) << StatusOf(*tunnelled);
    ASSERT_TRUE(WaitUntil([&] { return receiver->finished(); }));
    EXPECT_EQ(receiver->request()->fileName, QByteArrayLiteral("t.txt"));
    // One lookup per attempt, both for "pc1".
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(tunnelledPresenter.view().caption, QStringLiteral("Sending File to Bob"));
    // A tunnel send's row shows the tunnel's host name, not an address.
    EXPECT_EQ(Cell(*tunnelled, Col::Host), QStringLiteral("pc1"));
    EXPECT_TRUE(m_recent->LoadRecentHosts().isEmpty()) << "a tunnel send adds no recent host";
}

} // namespace vantrel::test
