// The send engine's lifecycle: pacing, closing in every state, sending again, the
// compression toggle and the dynamic DNS question.
#include "tests/send/sendfixture.h"

#include "net/workerstop.h"
#include "netutil/hostlookup.h"
#include "send/sendpresenter.h"

#include <QFile>
#include <QThread>

#include <ostream>
#include <string>

#include <unistd.h>

#include <atomic>

namespace vantrel::test {

namespace {

using State = SendTransfer::State;
using Panel = SendView::Panel;
using Col = TransferListModel::Column;

// Lets the event loop and the workers run for a short while.
void Settle(int ms = 150)
{
    // A predicate that never holds makes WaitUntil run to its full timeout, so Settle is a fixed
    // wait of ms milliseconds during which events and workers keep running.
    WaitUntil([] { return false; }, ms);
}

} // namespace

class SendLifecycleTest : public SendFixture
{
protected:
    // A source that keeps the compressor busy for a good while (a sparse file of zeros).
    QString SlowToCompress()
    {
        const QString path = Source(QStringLiteral("slow.bin"), {});
        // 3 << 30 is 3221225472 bytes (3 GiB), which does not fit in a 32-bit int, hence the
        // 64-bit literal; truncate grows the empty file with zeros without writing them, so
        // creation is quick but compression is slow.
        EXPECT_EQ(::truncate(QFile::encodeName(path), std::int64_t{3} << 30), 0);
        return path;
    }
};

TEST_F(SendLifecycleTest, BandLimitLetsOneWindowThroughPerTwoSeconds)
{
    // The transfer reads this counter instead of a real clock, so a window ends only when the test
    // advances it; 2000 is used as two seconds below. It is atomic because the worker reads it
    // from its own thread.
    std::atomic<std::uint32_t> now{50000};
    // 102400 bytes is the "100.00 Kb" total in the tick texts.
    const QByteArray bytes = RandomBytes(102400, 11);
    auto transfer = Open(Source(QStringLiteral("paced.bin"), bytes));
    const SendPresenter presenter(*transfer);
    transfer->SetClock([&] { return now.load(); });
    // With compression off, the bytes on the wire equal the source bytes, so sentBytes can be
    // compared with whole windows.
    transfer->SetCompression(false);
    transfer->SetBandLimit(10); // 10 Kb/sec: 20480 bytes per two seconds
    auto receiver = Receiver();
    SendTo(*transfer, *receiver);

    // The tick at a window's start reads the worker held in it; its first reading also
    // counts the window that passed at the start.
    const struct
    {
        const char* speed;
        const char* data;
        const char* timeLeft;
        const char* percent;
    } ticks[] = {
        {"", "", "", ""}, // the data phase's start: no tick
        {"20.00 Kb/sec", "40.00 Kb / 100.00 Kb", "00:00.03", "40%"},
        {"10.00 Kb/sec", "60.00 Kb / 100.00 Kb", "00:00.04", "60%"},
        {"10.00 Kb/sec", "80.00 Kb / 100.00 Kb", "00:00.02", "80%"},
    };
    // 102400 / 20480 is 5 windows; the loop checks only the first four, and the last 20480 bytes
    // pass once the limit is lifted.
    for (std::uint32_t window = 1; window <= 4; ++window) {
        SCOPED_TRACE(window);
        // For example, window 3 allows 61440 bytes, which is the "60.00 Kb" in ticks[2].
        const std::uint32_t allowed = window * 20480;
        // The paused sender has flushed what it wrote: the receiver has it all.
        ASSERT_TRUE(WaitUntil([&] { return receiver->receivedBytes() == allowed; }));
        // The extra wait shows that the sender really stays paused at the window's edge instead of
        // merely not having sent more yet.
        Settle();
        EXPECT_EQ(transfer->sentBytes(), allowed);
        EXPECT_EQ(receiver->receivedBytes(), allowed);
        // The first window has no earlier reading to measure against, so ticks[0] is only a
        // placeholder.
        if (window > 1) {
            transfer->ProgressTick();
            const SendView& view = presenter.view();
            // Window 2: 40960 bytes over the 2000 ms since start gives 20.00 Kb/sec, and 60 Kb
            // left at that rate is 3 seconds, shown as 00:00.03. Window 3 gives 20 Kb per 2 s =
            // 10.00 Kb/sec and 40 Kb left = 4 seconds.
            const auto& tick = ticks[window - 1];
            EXPECT_EQ(view.speed, QLatin1String(tick.speed));
            EXPECT_EQ(view.dataText, QLatin1String(tick.data));
            EXPECT_EQ(view.timeLeft, QLatin1String(tick.timeLeft));
            // The upload list's row must show the same speed text as the window.
            EXPECT_EQ(m_uploads.Cell(transfer->row().id, Col::Speed), view.speed);
            EXPECT_EQ(m_uploads.Cell(transfer->row().id, Col::Progress),
                      QLatin1String(tick.percent));
        }
        // The clock is not advanced after the fourth window, so the tick below sees only 500 ms.
        if (window < 4)
            now += 2000; // the worker's own clock ends the window, no tick needed
    }
    // A tick that comes too soon (under a second) changes no speed and opens no window.
    now += 500;
    // 500 ms is under a second, so sentBytes must stay at 81920.
    transfer->ProgressTick();
    Settle();
    EXPECT_EQ(transfer->sentBytes(), 4u * 20480);

    // A limit of 0 removes pacing, so the remaining 20480 bytes flow and the transfer completes.
    transfer->SetBandLimit(0);
    ASSERT_TRUE(WaitForState(*transfer, State::Completed));
    ASSERT_TRUE(WaitUntil([&] { return receiver->finished(); }));
    // Byte equality shows that the pauses neither lost nor repeated data.
    EXPECT_EQ(receiver->data(), bytes);
}

// Where a transfer stands when it is closed or aborted.
enum class Setup
{
    Compressing,      // a source that keeps the compressor busy
    Connecting,       // a peer that reads the request and never replies
    StreamingStalled, // a peer that accepts and then stops reading
    StreamingPaused,  // a band limit of 1 Kb/sec
};

// One row of the end matrix; name also becomes the test's suffix through CaseName.
struct EndCase
{
    const char* name;
    Setup setup;
    bool send; // sent to a receiver before the end
    // true ends the transfer with Abort, false with Close.
    bool abort;
    // The state the setup must hold the transfer in when it is ended; checked after a short
    // settle.
    State before;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

// gtest needs parameter names made of letters, digits and underscores and unique per suite; the
// case names below meet that.
std::string CaseName(const ::testing::TestParamInfo<EndCase>& param)
{
    return param.param.name;
}

class SendEndTest : public SendLifecycleTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(SendEndTest, AbortAndCloseReturnAndLeaveNothingBehind)
{
    const EndCase& c = GetParam();
    std::unique_ptr<SendTransfer> transfer;
    std::unique_ptr<ScriptedReceiver> receiver;
    ScriptedReceiver::Script script;
    switch (c.setup) {
    case Setup::Compressing:
        // The 3 GiB source keeps the transfer in Preparing or WaitingForArchive for the length of
        // the test.
        transfer = Open(SlowToCompress());
        break;
    case Setup::Connecting:
        transfer = Open(Source(QStringLiteral("c.txt"), TextBytes(1000)));
        // The peer reads the request and never replies, which holds the transfer in Connecting.
        script.answer = ScriptedReceiver::Answer::NeverReply;
        break;
    case Setup::StreamingStalled: {
        // Bigger than what the socket buffers hold, so that the writer blocks.
        const QString path = Source(QStringLiteral("s.bin"), {});
        // 64 << 20 is 67108864 bytes (64 MiB).
        ASSERT_EQ(::truncate(QFile::encodeName(path), 64 << 20), 0);
        transfer = Open(path);
        transfer->SetCompression(false);
        script.answer = ScriptedReceiver::Answer::AcceptThenStall;
        break;
    }
    case Setup::StreamingPaused:
        transfer = Open(Source(QStringLiteral("p.bin"), RandomBytes(200000)));
        transfer->SetCompression(false);
        // At 1 Kb/sec a window is 2048 bytes (by the same rule as 10 Kb/sec giving 20480), so the
        // sender pauses right after 2048 bytes.
        transfer->SetBandLimit(1);
        break;
    }
    const SendPresenter presenter(*transfer);
    const QString archive = transfer->archivePath();
    // Cases without a send never create a receiver, so it stays null and the release at the end is
    // skipped.
    if (c.send) {
        receiver = Receiver(script);
        SendTo(*transfer, *receiver);
        ASSERT_TRUE(WaitForState(*transfer, c.before));
        if (c.setup == Setup::Connecting) {
            // Waiting until the peer has read the request makes the end hit a connection that is
            // really waiting for a reply.
            ASSERT_TRUE(WaitUntil([&] { return receiver->requestRead(); }));
        }
        if (c.setup == Setup::StreamingStalled || c.setup == Setup::StreamingPaused) {
            // 2048 bytes is one window at 1 Kb/sec and proves data flowed before the stall or the
            // pause.
            ASSERT_TRUE(WaitUntil([&] { return transfer->sentBytes() >= 2048; }));
        }
    }
    Settle(50);
    // Checking after a settle proves the setup holds the state rather than passing through it.
    ASSERT_EQ(transfer->state(), c.before);

    if (c.abort)
        transfer->Abort();
    else
        transfer->Close();
    // Close and Abort must leave the state Closed by the time they return; there is no wait before
    // this check.
    EXPECT_EQ(transfer->state(), State::Closed);
    EXPECT_FALSE(presenter.view().sendEnabled);
    EXPECT_FALSE(presenter.view().abortEnabled);
    // The path is empty when compression is off, as in both streaming setups, and then there is no
    // archive to check.
    if (!archive.isEmpty()) {
        EXPECT_FALSE(QFile::exists(archive)) << "the archive is deleted";
    }
    // Only Abort marks the row; a plain Close leaves its status as it was.
    if (c.abort) {
        EXPECT_EQ(m_uploads.Cell(transfer->row().id, Col::Status), QStringLiteral("Aborted"));
        EXPECT_EQ(m_uploads.StateIcon(transfer->row().id), TransferListModel::IconStopped);
    }
    // The hub must hear of the close exactly once.
    ASSERT_TRUE(WaitUntil([&] { return m_hub.closed.size() == 1; }));
    EXPECT_EQ(m_hub.closed.front(), transfer.get());
    if (receiver) {
        // Once released, the scripted peer must notice that its connection has ended.
        receiver->Release();
        // The peer sees its connection end.
        ASSERT_TRUE(WaitUntil([&] { return receiver->finished(); }));
    }
    // Nothing more arrives once closed.
    const SendView after = presenter.view();
    // If any late worker report reached the presenter after the close, the status line would
    // differ from the snapshot.
    Settle(100);
    EXPECT_EQ(presenter.view().statusText, after.statusText);
    // Closing an already closed transfer must not notify the hub again.
    transfer->Close(); // a second close changes nothing
    EXPECT_EQ(m_hub.closed.size(), 1u);
    EXPECT_TRUE(TempFiles().isEmpty());
}

// Six cases cover all four setups; Compressing is used for a close, an abort and an accepted
// request whose archive is not ready.
INSTANTIATE_TEST_SUITE_P(
    EveryState, SendEndTest,
    ::testing::Values(
        EndCase{"PreparingClosed", Setup::Compressing, false, false, State::Preparing},
        EndCase{"PreparingAborted", Setup::Compressing, false, true, State::Preparing},
        EndCase{"ConnectingToASilentPeerAborted", Setup::Connecting, true, true, State::Connecting},
        EndCase{"AcceptedArchiveNotReadyClosed", Setup::Compressing, true, false,
                State::WaitingForArchive},
        EndCase{"StreamingToAStalledPeerAborted", Setup::StreamingStalled, true, true,
                State::Streaming},
        EndCase{"StreamingPausedByTheBandLimitClosed", Setup::StreamingPaused, true, false,
                State::Streaming}),
    CaseName);

TEST_F(SendLifecycleTest, SendAgainAfterCompletionStartsANewRowAndReusesTheArchive)
{
    auto transfer = Open(Source(QStringLiteral("again.txt"), TextBytes(80000)));
    const SendPresenter presenter(*transfer);
    const auto firstRow = transfer->row().id;
    const QString archive = transfer->archivePath();
    auto first = Receiver();
    SendTo(*transfer, *first);
    ASSERT_TRUE(WaitForState(*transfer, State::Completed));
    // Settled is awaited as well so that SendAgain starts from a transfer whose workers have
    // finished.
    ASSERT_TRUE(WaitUntil([&] { return first->finished() && transfer->Settled(); }));

    // SendAgain returns to Preparing at once, with both buttons enabled and a fresh row.
    transfer->SendAgain();
    EXPECT_EQ(transfer->state(), State::Preparing);
    EXPECT_EQ(presenter.view().panel, Panel::Request);
    EXPECT_TRUE(presenter.view().sendEnabled);
    EXPECT_TRUE(presenter.view().abortEnabled);
    ASSERT_EQ(m_uploads.rowCount(), 2);
    const auto secondRow = transfer->row().id;
    EXPECT_NE(secondRow, firstRow);
    // The list orders rows newest first, so the new row is at index 0.
    EXPECT_EQ(m_uploads.IdAt(0), secondRow) << "the new row goes to the top";
    EXPECT_EQ(m_uploads.Cell(firstRow, Col::Status), QStringLiteral("Delivered"));
    // Only the current send's row is active; the delivered one keeps its status.
    EXPECT_FALSE(m_uploads.IsActive(m_uploads.RowOf(firstRow)));
    EXPECT_TRUE(m_uploads.IsActive(m_uploads.RowOf(secondRow)));
    // The source columns are copied from the earlier row, while the per-send columns start over as
    // "-" and Host as "N/A".
    for (const auto column : {Col::FileName, Col::Dirs, Col::Files, Col::Size})
        EXPECT_EQ(m_uploads.Cell(secondRow, column), m_uploads.Cell(firstRow, column));
    EXPECT_EQ(m_uploads.FileIcon(secondRow), QStringLiteral("again.txt"));
    for (const auto column : {Col::NickName, Col::Status, Col::Speed, Col::Progress})
        EXPECT_EQ(m_uploads.Cell(secondRow, column), QStringLiteral("-"));
    EXPECT_EQ(m_uploads.Cell(secondRow, Col::Host), QStringLiteral("N/A"));

    auto second = Receiver();
    SendTo(*transfer, *second);
    ASSERT_TRUE(WaitForState(*transfer, State::Completed));
    ASSERT_TRUE(WaitUntil([&] { return second->finished() && transfer->Settled(); }));
    // The archive is not rebuilt, so the second peer receives exactly the bytes of the first.
    EXPECT_EQ(transfer->archivePath(), archive);
    EXPECT_EQ(second->data(), first->data()) << "the same archive travels again";
    EXPECT_EQ(m_uploads.Cell(secondRow, Col::Status), QStringLiteral("Delivered"));
}

TEST_F(SendLifecycleTest, CompressionToggleDeletesThePartialArchiveAndRestartsUnderANewName)
{
    auto transfer = Open(SlowToCompress());
    const SendPresenter presenter(*transfer);
    const QString first = transfer->archivePath();
    // With compression on by default, opening starts an archive at once.
    ASSERT_TRUE(QFile::exists(first));

    // Turning compression off deletes the partial archive and clears the path.
    transfer->SetCompression(false);
    EXPECT_FALSE(presenter.view().compressionOn);
    EXPECT_EQ(presenter.view().compressionCaption, QStringLiteral("Auto-Compression Disabled"));
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(transfer->archivePath().isEmpty());

    // Turning it back on starts a new archive at a path different from the deleted one.
    transfer->SetCompression(true);
    EXPECT_EQ(presenter.view().compressionCaption, QStringLiteral("Auto-Compression Enabled"));
    const QString second = transfer->archivePath();
    EXPECT_NE(second, first);
    EXPECT_TRUE(QFile::exists(second));

    // From the first Send on, the compression setting is frozen.
    ScriptedReceiver::Script script;
    // The version mismatch returns the transfer to Preparing after a Send, which is where a toggle
    // could otherwise act.
    script.answer = ScriptedReceiver::Answer::VersionMismatch;
    auto receiver = Receiver(script);
    SendTo(*transfer, *receiver);
    ASSERT_TRUE(WaitForState(*transfer, State::Preparing));
    // The toggle is ignored now: compression stays on and the archive is kept.
    transfer->SetCompression(false);
    EXPECT_TRUE(presenter.view().compressionOn);
    EXPECT_EQ(transfer->archivePath(), second);
    // Close deletes the archive, so no temporary file remains.
    transfer->Close();
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(SendLifecycleTest, DynamicDnsQuestionComesOnlyForNamesThatDoNotReverseToThemselves)
{
    char name[256] = {};
    // Passing size - 1 keeps the last byte zero, so the name stays terminated even if gethostname
    // truncates it.
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    const QString hostName = QString::fromUtf8(name);
    WorkerStop stop;
    const auto address = hostlookup::Resolve(hostName, stop);
    // The question can only come for a name whose reverse lookup differs, so the test is skipped
    // on machines where it does not.
    if (address.outcome != hostlookup::Outcome::Found ||
        !hostlookup::ReverseNameDiffers(hostName, hostlookup::ReverseName(address.ipv4, stop)))
        GTEST_SKIP() << "this machine's name reverses to itself";

    const struct
    {
        QString host;
        bool inBook;
        bool asked;
    } cases[] = {{hostName, false, true},
                 {hostName, true, false},
                 {QStringLiteral("127.0.0.1"), false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.toStdString() + (c.inBook ? " in book" : ""));
        DynDnsBook book;
        if (c.inBook)
            book.AddEntry(c.host, {});
        m_services.book = &book;
        auto transfer = Open(Source(QStringLiteral("d.txt"), TextBytes(100)));
        QStringList questions;
        QObject::connect(transfer.get(), &SendTransfer::dynDnsDetected, transfer.get(),
                         [&](const QString& host, const QString& dotted) {
                             questions << host + QStringLiteral(" - ") + dotted;
                         });
        SendInputs inputs;
        // Port 1 has no listener, so the attempt fails and the transfer returns to Preparing.
        inputs.hostText = c.host + QStringLiteral(":1"); // nothing listens: the attempt fails
        transfer->Send(inputs);
        ASSERT_TRUE(WaitForState(*transfer, State::Preparing));
        if (c.asked) {
            ASSERT_EQ(questions.size(), 1);
            // The dotted address depends on the machine, so it is taken from the signal itself.
            const QString dotted = questions.front().section(QStringLiteral(" - "), 1);
            EXPECT_EQ(questions.front(), c.host + QStringLiteral(" - ") + dotted);
            // Refusing leaves the book unchanged; accepting adds the host.
            transfer->AnswerDynDns(false, c.host, dotted);
            EXPECT_FALSE(book.ContainsHost(c.host));
            transfer->AnswerDynDns(true, c.host, dotted);
            EXPECT_TRUE(book.ContainsHost(c.host));
        } else {
            EXPECT_TRUE(questions.isEmpty());
        }
        transfer->Close();
        m_services.book = &m_book;
    }
}

TEST_F(SendLifecycleTest, RecentHostsAreLoadedAtCreationAndCanBeCleared)
{
    m_recent->AddRecentHost(QStringLiteral("pc1"), 12666, QStringLiteral("Bob"));
    m_recent->AddRecentHost(QStringLiteral("pc2"), 9000, QStringLiteral("Ann"));
    auto transfer = Open(Source(QStringLiteral("r.txt"), TextBytes(10)));
    // Newest first; port 12666 is left out of the text while 9000 is kept.
    EXPECT_EQ(transfer->recentHosts(),
              (QStringList{QStringLiteral("pc2:9000 (Ann)"), QStringLiteral("pc1 (Bob)")}));
    transfer->ClearRecentHosts();
    EXPECT_TRUE(transfer->recentHosts().isEmpty());
    // Clearing also empties the stored list, not just the transfer's copy.
    EXPECT_TRUE(m_recent->LoadRecentHosts().isEmpty());
}

} // namespace vantrel::test
