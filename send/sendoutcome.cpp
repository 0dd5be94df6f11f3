/*
 * Maps where a send stands, and what its workers report, onto the SendReason that tells its
 * endings apart. IsSettled decides from the state alone, except for Completed and Preparing, where
 * it asks whether a reason is set. ReasonOf sends each of a notice's status alternatives to its
 * own table. Each table returns None for a status that is a step rather than a failure.
 */
#include "send/sendoutcome.h"

namespace vantrel {

using SecureChannel::ConnectFailure;
using SecureChannel::ConnectStep;

bool IsSettled(const SendOutcome& outcome)
{
    switch (outcome.state) {
    case SendState::Completed:
        return outcome.reason != SendReason::None; // the receipt is known
    case SendState::Refused:
    case SendState::Broken:
    case SendState::Closed:
        return true;
    case SendState::Connecting:
    case SendState::WaitingForArchive:
    case SendState::Streaming:
        return false;
    // A Preparing send is settled only once a reason is set: an attempt ended there and waits for
    // the user. With None it is still preparing.
    case SendState::Preparing:
        break;
    }
    return outcome.reason != SendReason::None;
}

namespace {

SendReason ConnectReason(ConnectStatus status)
{
    switch (status) {
    case ConnectStatus::TlsUnavailable:
        return SendReason::TlsUnavailable;
    case ConnectStatus::Unresolved:
        return SendReason::Unresolved;
    case ConnectStatus::ResetBeforeReply:
        return SendReason::ConnectionReset;
    case ConnectStatus::OtherVersion:
        return SendReason::VersionMismatch;
    case ConnectStatus::Refused:
        return SendReason::Refused;
    case ConnectStatus::AuthorityChanged:
        return SendReason::AuthorityChanged;
    // Progress steps of the connect worker carry no ending, so they fall through to None.
    case ConnectStatus::Resolving:
    case ConnectStatus::Connecting:
    case ConnectStatus::Awaiting:
    case ConnectStatus::Confirmed:
        break;
    }
    return SendReason::None;
}

SendReason FailureReason(ConnectFailure failure)
{
    switch (failure) {
    case ConnectFailure::TrustList:
        return SendReason::TrustListUnreadable;
    case ConnectFailure::Connect:
        return SendReason::Unreachable;
    case ConnectFailure::HandShake:
        return SendReason::HandshakeFailed;
    case ConnectFailure::NotTls:
    // A peer that does not speak TLS and a public web server both map to one reason: something
    // other than a receiver listens there.
    case ConnectFailure::PublicServer:
        return SendReason::NotVantrel;
    case ConnectFailure::Verification:
        return SendReason::NotTrusted;
    case ConnectFailure::None:
        break;
    }
    return SendReason::None;
}

SendReason DataReason(DataStatus status)
{
    switch (status) {
    case DataStatus::ConnectionReset:
        return SendReason::ConnectionReset;
    // Failing to open the source and failing to read it are not told apart in the outcome.
    case DataStatus::SourceUnopenable:
    case DataStatus::SourceUnreadable:
        return SendReason::SourceUnreadable;
    case DataStatus::SourceShrank:
        return SendReason::SourceShrank;
    case DataStatus::SourceChanged:
        return SendReason::ChangedWhileSent;
    case DataStatus::ResumeBeyondEnd:
        return SendReason::ResumeBeyondEnd;
    case DataStatus::SendingHeader:
    case DataStatus::SendingData:
    case DataStatus::Completed: // delivered only once the transfer has seen it through
        break;
    }
    return SendReason::None;
}

} // namespace

SendReason ReasonOf(const SendNotice::Status& status)
{
    if (const auto* connect = std::get_if<ConnectStatus>(&status))
        return ConnectReason(*connect);
    // Handshake steps are progress only and never carry a reason.
    if (std::holds_alternative<ConnectStep>(status))
        return SendReason::None;
    if (const auto* failure = std::get_if<ConnectFailure>(&status))
        return FailureReason(*failure);
    // By elimination, the variant holds a DataStatus here.
    return DataReason(std::get<DataStatus>(status));
}

} // namespace vantrel
