// The send side's words for what the secure channel and the data worker report.
#include "send/sendstatustexts.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using SecureChannel::ConnectFailure;
using SecureChannel::ConnectStep;

const QString Peer = QStringLiteral("10.0.0.7");
// The source path for every data-side case; each expected text that names a source shows it quoted
// as '/data/a.zip'.
const QString Source = QStringLiteral("/data/a.zip");

// Each connect status with the subject it is given. An empty subject goes with a text that names
// nothing, and the expected strings are compared exactly, spacing included.
TEST(SendStatusTexts, ConnectStatuses)
{
    // One row per status: the status, the subject handed to Connect, and the exact text expected
    // back.
    const struct
    {
        ConnectStatus status;
        const char* subject;
        const char* text;
    } cases[] = {
        {ConnectStatus::Resolving, "", "Status: Resolving Hostname..."},
        {ConnectStatus::TlsUnavailable, "", "Status: Unable to initialize SSL Lib"},
        {ConnectStatus::Unresolved, "pc1", "Status: Unable to resolve Hostname 'pc1'"},
        {ConnectStatus::Connecting, "10.0.0.7", "Status: Connecting to 10.0.0.7"},
        {ConnectStatus::Awaiting, "", "Status: Awaiting confirmation by other side"},
        {ConnectStatus::ResetBeforeReply, "10.0.0.7",
         "Status: Connection reset by peer '10.0.0.7'"},
        {ConnectStatus::Confirmed, "Bob", "Status:Bob confirmed your request"},
        {ConnectStatus::OtherVersion, "", "Status: Other side has a different version of Vantrel"},
        {ConnectStatus::Refused, "Bob", "Status: Bob has refused your request"},
    };
    // fromLatin1 turns an empty subject into an empty QString, so the rows with "" show that those
    // statuses ignore the subject.
    for (const auto& c : cases)
        EXPECT_EQ(SendStatusTexts::Connect(c.status, QString::fromLatin1(c.subject)),
                  QLatin1String(c.text));
}

// A step and a failure both take the peer, but only some of their texts use it. Verified, for
// example, gets Peer and its text still names no one.
TEST(SendStatusTexts, ConnectStepsAndFailures)
{
    // HandShaking quotes the peer, unlike Connecting above, which puts the address in without
    // quotes.
    EXPECT_EQ(SendStatusTexts::Step(ConnectStep::HandShaking, Peer),
              QStringLiteral("Status: SSL HandShake with '10.0.0.7'"));
    EXPECT_EQ(SendStatusTexts::Step(ConnectStep::Verified, Peer),
              QStringLiteral("Status: SSL HandShake and Certificate Verification passed"));
    const struct
    {
        ConnectFailure failure;
        const char* text;
    } cases[] = {
        {ConnectFailure::None, ""},
        {ConnectFailure::TrustList,
         "Status: Unable to load SSL Client Authorized Certificates List"},
        {ConnectFailure::Connect, "Status: Unable to connect to '10.0.0.7'"},
        {ConnectFailure::HandShake, "Status: SSL HandShake failed with '10.0.0.7'"},
        {ConnectFailure::Verification,
         "Status: SSL Certificate Verification failed with '10.0.0.7'"},
    };
    // None maps to an empty string, so Failure gives no words when nothing failed, not a generic
    // status.
    for (const auto& c : cases)
        EXPECT_EQ(SendStatusTexts::Failure(c.failure, Peer), QLatin1String(c.text));
}

// Data statuses take the source path. Only the four source rows below put it into their text; the
// others ignore it.
TEST(SendStatusTexts, DataStatuses)
{
    // One row per data status with its exact text. The path always appears in single quotes.
    const struct
    {
        DataStatus status;
        const char* text;
    } cases[] = {
        {DataStatus::SendingHeader, "Status: Sending header to other side"},
        {DataStatus::SendingData, "Status: Sending data to other side"},
        {DataStatus::Completed, "Status: File Transfer Completed"},
        {DataStatus::ConnectionReset, "Status: Connection reset by peer"},
        {DataStatus::SourceUnopenable, "Status: Unable to open '/data/a.zip'"},
        {DataStatus::SourceUnreadable, "Status: Unable to read '/data/a.zip'"},
        {DataStatus::SourceShrank, "Status: '/data/a.zip' became shorter while it was sent"},
        {DataStatus::SourceChanged, "Status: '/data/a.zip' changed while it was sent"},
        {DataStatus::ResumeBeyondEnd,
         "Status: Other side asked to resume beyond the end of the data"},
    };
    // The row's own text is streamed into a failure message, so a mismatch shows which status it
    // came from.
    for (const auto& c : cases)
        EXPECT_EQ(SendStatusTexts::Data(c.status, Source), QLatin1String(c.text)) << c.text;
    // A path is shown as it is, whatever it holds.
    EXPECT_EQ(SendStatusTexts::Data(DataStatus::SourceUnreadable, QStringLiteral("/x/%1 %2")),
              QStringLiteral("Status: Unable to read '/x/%1 %2'"));
}

// A notice's subject goes to the connect worker's statuses; the data worker's name the source.
TEST(SendStatusTexts, NoticeStatusesReachTheirWords)
{
    // Every row builds a SendNotice::Status from a different enum (ConnectStatus, ConnectStep,
    // ConnectFailure, DataStatus), so Status can be built from each of these kinds.
    const struct
    {
        SendNotice::Status status;
        const char* text;
    } cases[] = {
        {ConnectStatus::Connecting, "Status: Connecting to 10.0.0.7"},
        {ConnectStep::HandShaking, "Status: SSL HandShake with '10.0.0.7'"},
        {ConnectFailure::HandShake, "Status: SSL HandShake failed with '10.0.0.7'"},
        {DataStatus::SourceUnopenable, "Status: Unable to open '/data/a.zip'"},
    };
    // Of gets both texts and picks one by the kind of status. The first three rows use Peer and
    // the last uses Source.
    for (const auto& c : cases)
        EXPECT_EQ(SendStatusTexts::Of(c.status, Peer, Source), QLatin1String(c.text)) << c.text;
}

// The failures the transfer finds itself; a reason only a worker reports has no words here.
TEST(SendStatusTexts, FoundFailures)
{
    // Found takes a reason, an optional subject and a folder flag. The flag chooses between "file"
    // and "folder", and a non-empty subject names an entry inside the folder.
    const struct
    {
        SendReason reason;
        const char* subject;
        bool folder;
        const char* text;
    } cases[] = {
        {SendReason::NotSendable, "", false,
         "Status: Only regular files and directories can be sent"},
        {SendReason::TooLarge, "", true, "Status: Too large to send (4 GB or more)"},
        {SendReason::NoName, "", false, "Status: This path has no name to send"},
        {SendReason::NameTooLong, "", false, "Status: Name too long to send (more than 255 bytes)"},
        {SendReason::SourceUnreadable, "", false, "Status: This file cannot be read"},
        {SendReason::SourceUnreadable, "", true, "Status: This folder cannot be read"},
        {SendReason::SourceUnreadable, "sub/a b", true,
         "Status: Cannot read \"sub/a b\" in the folder to send"},
        {SendReason::TunnelClosed, "", false, "Status: Tunnel Closed "},
        {SendReason::TrustListUnwritable, "", false,
         "Status: Cannot write the list of trusted computers"},
        {SendReason::NoSpaceToCompress, "", false,
         "Status: Not enough disk space to compress the data to send"},
        {SendReason::CompressionFailed, "", false, "Status: Unable to compress the data to send"},
        {SendReason::ArchiveTooLarge, "", false,
         "Status: The archive is too large to send (4 GB or more)"},
        {SendReason::ConnectionReset, "", false, "Status: Connection reset by peer"},
        {SendReason::VersionMismatch, "", false, ""},
    };
    // TooLarge with folder true gives the same text a file would. VersionMismatch maps to an empty
    // string, because the worker reports it in its own words.
    for (const auto& c : cases)
        EXPECT_EQ(SendStatusTexts::Found(c.reason, QString::fromLatin1(c.subject), c.folder),
                  QLatin1String(c.text))
            << c.text;
}

// The status line from a send's facts: idle, a worker's status, or a failure found.
TEST(SendStatusTexts, FactsReachTheirWords)
{
    // A default-built fact has no status and no reason, and it reads as idle.
    SendStatusFact fact;
    EXPECT_EQ(SendStatusTexts::Of(fact), QStringLiteral("Status: Idle"));
    // A fact's what can hold a worker's status. A data status takes the source from the fact, not
    // the subject.
    fact.what = SendNotice::Status(DataStatus::SourceUnreadable);
    // Both subject and source are set, so the next two checks show which of them each kind of
    // status reads.
    fact.subject = Peer;
    fact.source = Source;
    EXPECT_EQ(SendStatusTexts::Of(fact), QStringLiteral("Status: Unable to read '/data/a.zip'"));
    // With the same fields, a connect status reads the subject instead. Peer is simply put into
    // the unresolved-hostname text.
    fact.what = SendNotice::Status(ConnectStatus::Unresolved);
    EXPECT_EQ(SendStatusTexts::Of(fact),
              QStringLiteral("Status: Unable to resolve Hostname '10.0.0.7'"));
    // what can also hold a SendReason directly, and that reason goes through Found.
    fact.what = SendReason::SourceUnreadable;
    // The subject is cleared because a non-empty one would give the "Cannot read ... in the
    // folder" wording instead.
    fact.subject.clear();
    fact.folder = true;
    EXPECT_EQ(SendStatusTexts::Of(fact), QStringLiteral("Status: This folder cannot be read"));
}

} // namespace
} // namespace vantrel
