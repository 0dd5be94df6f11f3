/*
 * Turns the facts a send reports into the text of its status line. Of(SendStatusFact) is the entry
 * point. An empty variant gives the idle line, and a failure the transfer found itself goes
 * through Found. A worker's notice goes through the other Of, which picks Connect, Step, Failure
 * or Data by the alternative the notice holds. Step, Failure and four of the connect statuses take
 * their wording from ConnectTexts. Every other text goes through tr in the SendStatusTexts
 * context.
 */
#include "send/sendstatustexts.h"

#include "net/connecttexts.h"

namespace vantrel {

using SecureChannel::ConnectFailure;
using SecureChannel::ConnectStep;

QString SendStatusTexts::Connect(ConnectStatus status, const QString& subject)
{
    // Refused is worded after the switch, so Refused and any value not listed here both get the
    // refusal line.
    switch (status) {
    case ConnectStatus::Resolving:
        return ConnectTexts::Resolving();
    case ConnectStatus::TlsUnavailable:
        return ConnectTexts::TlsUnavailable();
    case ConnectStatus::Unresolved:
        return ConnectTexts::Unresolved(subject);
    case ConnectStatus::Connecting:
        return ConnectTexts::Connecting(subject);
    case ConnectStatus::Awaiting:
        return tr("Status: Awaiting confirmation by other side");
    case ConnectStatus::ResetBeforeReply:
        return tr("Status: Connection reset by peer '%1'").arg(subject);
    case ConnectStatus::Confirmed:
        return tr("Status:%1 confirmed your request").arg(subject);
    case ConnectStatus::OtherVersion:
        return tr("Status: Other side has a different version of Vantrel");
    case ConnectStatus::AuthorityChanged:
        return tr("Status: '%1' answered with another authority than before").arg(subject);
    case ConnectStatus::Refused:
        break;
    }
    // The same subject that the other statuses name is the one that refused.
    return tr("Status: %1 has refused your request").arg(subject);
}

QString SendStatusTexts::Step(ConnectStep step, const QString& peer)
{
    return ConnectTexts::Step(step, peer);
}

QString SendStatusTexts::Failure(ConnectFailure failure, const QString& peer)
{
    return ConnectTexts::Failure(failure, peer);
}

// Only the three source cases put `source` into the text; the rest ignore it, which is why Found
// can pass an empty string here.
QString SendStatusTexts::Data(DataStatus status, const QString& source)
{
    switch (status) {
    case DataStatus::SendingHeader:
        return tr("Status: Sending header to other side");
    case DataStatus::SendingData:
        return tr("Status: Sending data to other side");
    case DataStatus::Completed:
        return tr("Status: File Transfer Completed");
    case DataStatus::ConnectionReset:
        return tr("Status: Connection reset by peer");
    case DataStatus::SourceUnopenable:
        return tr("Status: Unable to open '%1'").arg(source);
    case DataStatus::SourceUnreadable:
        return tr("Status: Unable to read '%1'").arg(source);
    case DataStatus::SourceShrank:
        return tr("Status: '%1' became shorter while it was sent").arg(source);
    case DataStatus::SourceChanged:
        return tr("Status: '%1' changed while it was sent").arg(source);
    case DataStatus::ResumeBeyondEnd:
        break;
    }
    // ResumeBeyondEnd and any value not listed in the switch reach this line.
    return tr("Status: Other side asked to resume beyond the end of the data");
}

// The alternatives are tested in a fixed order, and whatever is not a connect status, step or
// failure is read with std::get. The variant must therefore hold a DataStatus by then, or
// std::bad_variant_access is thrown.
QString SendStatusTexts::Of(const SendNotice::Status& status, const QString& subject,
                            const QString& source)
{
    if (const auto* connect = std::get_if<ConnectStatus>(&status))
        return Connect(*connect, subject);
    // Steps and failures receive `subject` as their peer argument.
    if (const auto* step = std::get_if<ConnectStep>(&status))
        return Step(*step, subject);
    if (const auto* failure = std::get_if<ConnectFailure>(&status))
        return Failure(*failure, subject);
    return Data(std::get<DataStatus>(status), source);
}

QString SendStatusTexts::Found(SendReason reason, const QString& subject, bool folder)
{
    switch (reason) {
    case SendReason::NotSendable:
        return tr("Status: Only regular files and directories can be sent");
    case SendReason::TooLarge:
        return tr("Status: Too large to send (4 GB or more)");
    case SendReason::NoName:
        return tr("Status: This path has no name to send");
    case SendReason::NameTooLong:
        return tr("Status: Name too long to send (more than 255 bytes)");
    case SendReason::SourceUnreadable:
        // A non-empty subject is the entry inside the folder that cannot be read, relative to the
        // folder. An empty one means the source itself, and `folder` picks which noun is used.
        if (!subject.isEmpty())
            return tr("Status: Cannot read \"%1\" in the folder to send").arg(subject);
        return folder ? tr("Status: This folder cannot be read")
                      : tr("Status: This file cannot be read");
    case SendReason::TunnelClosed:
        return tr("Status: Tunnel Closed ");
    case SendReason::TrustListUnwritable:
        return tr("Status: Cannot write the list of trusted computers");
    case SendReason::NoSpaceToCompress:
        return tr("Status: Not enough disk space to compress the data to send");
    case SendReason::CompressionFailed:
        return tr("Status: Unable to compress the data to send");
    case SendReason::ArchiveTooLarge:
        return tr("Status: The archive is too large to send (4 GB or more)");
    // This borrows the data worker's reset wording with no source, so both resets read the same.
    case SendReason::ConnectionReset: // the session was gone before the data phase
        return Data(DataStatus::ConnectionReset, QString());
    // Each of these reasons leaves the switch and gets an empty string. Listing them all keeps the
    // switch exhaustive, so a SendReason left unlisted can be caught by a switch warning.
    case SendReason::None:
    case SendReason::Delivered:
    case SendReason::Unconfirmed:
    case SendReason::Refused:
    case SendReason::VersionMismatch:
    case SendReason::Unresolved:
    case SendReason::Unreachable:
    case SendReason::NotTrusted:
    case SendReason::AuthorityChanged:
    case SendReason::HandshakeFailed:
    case SendReason::NotVantrel:
    case SendReason::TlsUnavailable:
    case SendReason::TrustListUnreadable:
    case SendReason::PathMissing:
    case SendReason::SourceShrank:
    case SendReason::ChangedWhileSent:
    case SendReason::ResumeBeyondEnd:
    case SendReason::Cancelled:
        break;
    }
    return {};
}

// A worker's status is tested first, then a reason the transfer found; a monostate falls through
// to the idle line.
QString SendStatusTexts::Of(const SendStatusFact& fact)
{
    if (const auto* status = std::get_if<SendNotice::Status>(&fact.what))
        return Of(*status, fact.subject, fact.source);
    if (const auto* reason = std::get_if<SendReason>(&fact.what))
        return Found(*reason, fact.subject, fact.folder);
    return tr("Status: Idle");
}

} // namespace vantrel
