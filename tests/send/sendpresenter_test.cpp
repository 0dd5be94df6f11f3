// What the send window shows for where its transfer stands, composed from the transfer's
// outcome, facts and figures alone.
#include "send/sendfacts.h"
#include "send/sendoutcome.h"
#include "send/sendpresenter.h"
#include "send/sendprogress.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using Panel = SendView::Panel;
using SecureChannel::ConnectFailure;

// Builds a status fact from a notice status; the fixed source path is what the "broken" case's
// text quotes.
SendStatusFact Reported(SendNotice::Status status, const QString& subject = {},
                        StatusKind kind = StatusKind::Work)
{
    SendStatusFact fact;
    fact.what = status;
    fact.subject = subject;
    fact.source = QStringLiteral("/d/a.bin");
    fact.kind = kind;
    return fact;
}

// Builds a failure fact from a reason, marked as concerning a folder.
SendStatusFact Found(SendReason reason, const QString& subject = {})
{
    SendStatusFact fact;
    fact.what = reason;
    fact.subject = subject;
    fact.folder = true;
    fact.kind = StatusKind::Failure;
    return fact;
}

// Each place a send can stand: the panel in view, the buttons, and the status line.
TEST(SendPresenter, EachOutcomeHasItsPanelButtonsAndStatusLine)
{
    // The peer address appears in the connecting and trust texts.
    const QString peer = QStringLiteral("10.0.0.7");
    const struct
    {
        const char* what;
        SendState state;
        SendReason reason;
        SendStatusFact status;
        bool connectRunning;
        bool trustQuestion;
        bool sourceRefused;
        Panel panel;
        bool send;
        bool abort;
        const char* statusText;
    } cases[] = {
        {"fresh", SendState::Preparing, SendReason::None, SendStatusFact(), false, false, false,
         Panel::Request, true, true, "Status: Idle"},
        {"source too large", SendState::Preparing, SendReason::TooLarge,
         Found(SendReason::TooLarge), false, false, true, Panel::Request, false, true,
         "Status: Too large to send (4 GB or more)"},
        {"entry unreadable", SendState::Preparing, SendReason::SourceUnreadable,
         Found(SendReason::SourceUnreadable, QStringLiteral("sub/x")), false, false, true,
         Panel::Request, false, true, "Status: Cannot read \"sub/x\" in the folder to send"},
        {"connecting", SendState::Connecting, SendReason::None,
         Reported(ConnectStatus::Connecting, peer), true, false, false, Panel::Request, false, true,
         "Status: Connecting to 10.0.0.7"},
        {"not trusted", SendState::Preparing, SendReason::NotTrusted,
         Reported(ConnectFailure::Verification, peer, StatusKind::Failure), false, true, false,
         Panel::Trust, true, true, "Status: SSL Certificate Verification failed with '10.0.0.7'"},
        {"tunnel gone", SendState::Preparing, SendReason::TunnelClosed,
         Found(SendReason::TunnelClosed), false, false, false, Panel::Request, true, true,
         "Status: Tunnel Closed "},
        {"refusal being told", SendState::Refused, SendReason::Refused,
         Reported(ConnectStatus::Refused, QStringLiteral("Carol"), StatusKind::Failure), true,
         false, false, Panel::Request, false, true, "Status: Carol has refused your request"},
        {"refused", SendState::Refused, SendReason::Refused,
         Reported(ConnectStatus::Refused, QStringLiteral("Carol"), StatusKind::Failure), false,
         false, false, Panel::Refused, false, false, "Status: Carol has refused your request"},
        {"accepted", SendState::WaitingForArchive, SendReason::None,
         Reported(ConnectStatus::Confirmed, QStringLiteral("Bob")), false, false, false,
         Panel::Progress, false, true, "Status:Bob confirmed your request"},
        {"streaming", SendState::Streaming, SendReason::None, Reported(DataStatus::SendingData),
         false, false, false, Panel::Progress, false, true, "Status: Sending data to other side"},
        {"delivered", SendState::Completed, SendReason::Delivered,
         Reported(DataStatus::Completed, {}, StatusKind::Done), false, false, false,
         Panel::Completed, false, false, "Status: File Transfer Completed"},
        {"broken", SendState::Broken, SendReason::SourceShrank,
         Reported(DataStatus::SourceShrank, {}, StatusKind::Failure), false, false, false,
         Panel::Error, false, false, "Status: '/d/a.bin' became shorter while it was sent"},
        {"no room to compress", SendState::Broken, SendReason::NoSpaceToCompress,
         Found(SendReason::NoSpaceToCompress), false, false, false, Panel::Error, false, false,
         "Status: Not enough disk space to compress the data to send"},
        {"closed", SendState::Closed, SendReason::Cancelled, SendStatusFact(), false, false, false,
         Panel::Request, false, false, "Status: Idle"},
    };
    // The two refused rows differ only in connectRunning: while the connection still runs, the
    // Request panel stays with Abort enabled; after it ends, the Refused panel shows with both
    // buttons off. Texts are compared exactly, spacing included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendOutcome outcome;
        outcome.state = c.state;
        outcome.reason = c.reason;
        SendFacts facts;
        // Marked as shown and examined so that the status line comes from the facts.
        facts.shown = true;
        facts.examined = true;
        facts.status = c.status;
        facts.connectRunning = c.connectRunning;
        facts.trustQuestion = c.trustQuestion;
        facts.sourceRefused = c.sourceRefused;
        const SendView view = SendPresenter::Compose(outcome, facts, SendProgress());
        EXPECT_EQ(view.panel, c.panel);
        EXPECT_EQ(view.sendEnabled, c.send);
        EXPECT_EQ(view.abortEnabled, c.abort);
        EXPECT_EQ(view.statusText, QString::fromUtf8(c.statusText));
        // The status kind comes from the fact unchanged; the fresh and closed rows use a default
        // fact.
        EXPECT_EQ(view.statusKind, c.status.kind);
    }
}

// The progress panel: what the archive has come to, then the stream from its first byte.
TEST(SendPresenter, FiguresFillTheProgressPanel)
{
    SendProgress compressing;
    // Before the data phase the bar follows the archive's progress, here 40 of 200.
    compressing.position = 40;
    compressing.maximum = 200;
    SendProgress started;
    started.dataPhase = true;
    // 102400 bytes is the "100.00 Kb" total.
    started.streamBytes = 102400;
    started.cipher = QStringLiteral("TLS_AES_256_GCM_SHA384");
    // An efficiency of 60 is shown as "60% Efficiency" with its scale hint; the measured case
    // leaves it unset and shows "Disabled".
    started.efficiency = 60;
    SendProgress measured;
    measured.dataPhase = true;
    measured.sent = 40960;
    measured.streamBytes = 102400;
    measured.position = 40960;
    measured.maximum = 102400;
    // The reading gives the speed and time left: 10240 bytes is 10.00 Kb/sec and 6 is 00:00.06,
    // which matches 61440 remaining bytes at that speed.
    measured.reading = TransferProgress::Reading{10240, 6};
    const struct
    {
        const char* what;
        SendProgress progress;
        const char* operation;
        const char* data;
        const char* speed;
        const char* timeLeft;
        const char* compression;
        const char* hint;
        bool sending;
    } cases[] = {
        {"compressing", compressing, "Compression in progress...", "N/A", "N/A", "N/A", "N/A",
         "Auto-Compression is Disabled", false},
        {"archive starts", started, "Sending data ...", "0 bytes / 100.00 Kb", "N/A", "N/A",
         "60% Efficiency", "Compression Efficiency: 0% worst <-> 100% best", true},
        {"raw file measured", measured, "Sending data ...", "40.00 Kb / 100.00 Kb", "10.00 Kb/sec",
         "00:00.06", "Disabled", "Auto-Compression is Disabled", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendOutcome outcome;
        // The state follows the phase, so each row is composed in the state it would actually
        // have.
        outcome.state = c.progress.dataPhase ? SendState::Streaming : SendState::WaitingForArchive;
        const SendView view = SendPresenter::Compose(outcome, SendFacts(), c.progress);
        EXPECT_EQ(view.progressPosition, c.progress.position);
        EXPECT_EQ(view.progressMax, c.progress.maximum);
        EXPECT_EQ(view.operation, QLatin1String(c.operation));
        EXPECT_EQ(view.dataText, QLatin1String(c.data));
        EXPECT_EQ(view.speed, QLatin1String(c.speed));
        EXPECT_EQ(view.timeLeft, QLatin1String(c.timeLeft));
        EXPECT_EQ(view.compressionInfo, QLatin1String(c.compression));
        EXPECT_EQ(view.compressionHint, QLatin1String(c.hint));
        // The cipher appears only in the data phase; before that it reads "N/A".
        EXPECT_EQ(view.cipher, c.progress.dataPhase ? c.progress.cipher : QStringLiteral("N/A"));
        EXPECT_EQ(view.progressSending, c.sending);
    }
}

// The top panel and the captions: nothing of the source before the first show, then what it
// was found to be; the receiver's name once one accepted, and its comment once one refused.
TEST(SendPresenter, TopPanelAndCaptionsFollowWhatWasFound)
{
    SendOutcome outcome;
    outcome.sourcePath = QStringLiteral("/d/tree");
    SendFacts facts;
    // Nothing has been shown or examined yet, so the path and size stay empty even though the
    // source path is set.
    SendView view = SendPresenter::Compose(outcome, facts, SendProgress());
    EXPECT_EQ(view.caption, QStringLiteral("New Send Request"));
    EXPECT_EQ(view.pathLabel, QStringLiteral("Directory"));
    EXPECT_TRUE(view.path.isEmpty());
    EXPECT_TRUE(view.totalSize.isEmpty());
    EXPECT_TRUE(view.compressionToggleEnabled);
    EXPECT_EQ(view.compressionCaption, QStringLiteral("Auto-Compression Enabled"));

    facts.shown = true;
    facts.examined = true;
    facts.isDirectory = true;
    facts.dirCount = 3;
    facts.fileCount = 12;
    // 5 << 30 is 5368709120 bytes, shown as 5120.00 Mb because sizes do not step up past Mb.
    facts.sourceBytes = std::uint64_t{5} << 30;
    // Locking compression disables its toggle.
    facts.compressionLocked = true;
    // A count of 1 gives the singular text followed by the names.
    outcome.leftOutCount = 1;
    outcome.leftOut = QStringList{QStringLiteral("pipe")};
    view = SendPresenter::Compose(outcome, facts, SendProgress());
    EXPECT_EQ(view.pathLabel, QStringLiteral("Directory to Send"));
    EXPECT_EQ(view.path, QStringLiteral("/d/tree"));
    EXPECT_EQ(view.dirCount, QStringLiteral("3"));
    EXPECT_EQ(view.fileCount, QStringLiteral("12"));
    EXPECT_EQ(view.totalSize, QStringLiteral("5120.00 Mb"));
    EXPECT_EQ(view.leftOut, QStringLiteral("Left out: 1 link, pipe or other special file: pipe"));
    EXPECT_FALSE(view.compressionToggleEnabled);

    facts.isDirectory = false;
    facts.compressionOn = false;
    // The caption names who accepted, while the refusal label and comment come from the outcome's
    // peer, so the two are read separately.
    facts.acceptedBy = QStringLiteral("Bob");
    outcome.reason = SendReason::Refused;
    outcome.peerNickName = QStringLiteral("Carol");
    outcome.refusalComment = QStringLiteral("not today");
    view = SendPresenter::Compose(outcome, facts, SendProgress());
    EXPECT_EQ(view.pathLabel, QStringLiteral("File to Send"));
    EXPECT_FALSE(view.compressionOn);
    EXPECT_EQ(view.compressionCaption, QStringLiteral("Auto-Compression Disabled"));
    EXPECT_EQ(view.caption, QStringLiteral("Sending File to Bob"));
    EXPECT_EQ(view.refusalLabel, QStringLiteral("Comment from Carol"));
    EXPECT_EQ(view.refusalComment, QStringLiteral("not today"));
}

} // namespace
} // namespace vantrel
