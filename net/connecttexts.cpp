/*
 * Turns connection progress and failures into translated status lines. Step and Failure map each
 * step or failure value to its own text, and fill in the peer wherever the text names one.
 */
#include "net/connecttexts.h"

namespace vantrel {

using SecureChannel::ConnectFailure;
using SecureChannel::ConnectStep;

QString ConnectTexts::Resolving()
{
    return tr("Status: Resolving Hostname...");
}

QString ConnectTexts::Unresolved(const QString& host)
{
    return tr("Status: Unable to resolve Hostname '%1'").arg(host);
}

QString ConnectTexts::Connecting(const QString& address)
{
    return tr("Status: Connecting to %1").arg(address);
}

QString ConnectTexts::TlsUnavailable()
{
    return tr("Status: Unable to initialize SSL Lib");
}

// HandShaking names the peer. Verified, and any value the switch does not list, falls to the final
// return, which does not name the peer.
QString ConnectTexts::Step(ConnectStep step, const QString& peer)
{
    switch (step) {
    case ConnectStep::HandShaking:
        return tr("Status: SSL HandShake with '%1'").arg(peer);
    case ConnectStep::Verified:
        break;
    }
    return tr("Status: SSL HandShake and Certificate Verification passed");
}

// None gives an empty string, so there is no status line to show. Verification, PublicServer and
// any unlisted value reach the final return.
QString ConnectTexts::Failure(ConnectFailure failure, const QString& peer)
{
    switch (failure) {
    case ConnectFailure::None:
        return QString();
    case ConnectFailure::TrustList:
        return tr("Status: Unable to load SSL Client Authorized Certificates List");
    case ConnectFailure::Connect:
        return tr("Status: Unable to connect to '%1'").arg(peer);
    case ConnectFailure::HandShake:
    case ConnectFailure::NotTls: // the status line keeps the handshake's words
        return tr("Status: SSL HandShake failed with '%1'").arg(peer);
    case ConnectFailure::Verification:
    case ConnectFailure::PublicServer: // the status line keeps the verification's words
        break;
    }
    return tr("Status: SSL Certificate Verification failed with '%1'").arg(peer);
}

} // namespace vantrel
