/*
 * Runs one tunnel-opening attempt on its own thread. Run posts Status notices for resolving,
 * connecting and each connect step. It then posts at most one Failed or Opened notice, and none
 * once a stop is requested before it. Each notice carries the run number given at construction,
 * which lets the opener drop those of an ended attempt. The stop token is passed to the lookup and
 * the connect, and the socket is attached to it while the registration is written.
 */
#include "tunnel/tunnelopenworker.h"

#include "net/clientcontext.h"
#include "net/connecttexts.h"
#include "net/securechannel.h"
#include "net/tlssession.h"
#include "net/wirerecords.h"
#include "netutil/hostlookup.h"
#include "netutil/parsehosttext.h"

namespace vantrel {

using tunnel::OpenerNotice;

TunnelOpenWorker::TunnelOpenWorker(Accepts<OpenerNotice>* opener, std::uint64_t run,
                                   Request request)
    : m_opener(opener), m_run(run), m_request(std::move(request))
{
}

TunnelOpenWorker::~TunnelOpenWorker()
{
    // Stopping before joining keeps a destroyed worker from waiting on a blocked step, and the
    // thread ends before the members it uses go.
    RequestStop();
    Join();
}

void TunnelOpenWorker::Start()
{
    // The thread calls Run through this, so the object must outlive the thread; the destructor's
    // Join ensures that.
    m_worker.Start([this] { Run(); });
}

void TunnelOpenWorker::RequestStop()
{
    m_worker.RequestStop();
}

void TunnelOpenWorker::Join()
{
    m_worker.Join();
}

void TunnelOpenWorker::Post(OpenerNotice::Kind kind, const QString& text)
{
    // After a stop is requested, no notice is posted.
    if (m_worker.StopRequested())
        return;
    OpenerNotice notice;
    notice.kind = kind;
    notice.run = m_run;
    notice.statusText = text;
    HandOver(m_opener, std::move(notice));
}

void TunnelOpenWorker::Run()
{
    Post(OpenerNotice::Kind::Status, ConnectTexts::Resolving());
    const HostAndPort target = ParseHostText(m_request.hostText);
    const std::unique_ptr<ClientContext> context = SecureChannel::CreateClientContext();
    // Without a TLS client context, the attempt fails before any network work.
    if (!context) {
        Post(OpenerNotice::Kind::Failed, ConnectTexts::TlsUnavailable());
        return;
    }

    const hostlookup::Address address = hostlookup::Resolve(target.host, m_worker.stop());
    // A stopped lookup ends the attempt without any notice.
    if (address.outcome == hostlookup::Outcome::Stopped)
        return;
    if (address.outcome == hostlookup::Outcome::NotFound) {
        Post(OpenerNotice::Kind::Failed, ConnectTexts::Unresolved(target.host));
        return;
    }

    // The dotted address names the target in every later status text.
    const QString dotted = SecureChannel::DottedAddress(address.ipv4);
    Post(OpenerNotice::Kind::Status, ConnectTexts::Connecting(dotted));
    SecureChannel::ConnectResult result = SecureChannel::ConnectSession(
        *context, m_request.trustListFile, address.ipv4, target.port,
        [&](SecureChannel::ConnectStep step) {
            // Runs on the worker thread for each connect step; Post drops it once a stop is
            // requested.
            Post(OpenerNotice::Kind::Status, ConnectTexts::Step(step, dotted));
        },
        &m_worker.stop());
    if (!result.session) {
        // A connect cut short by a stop reports nothing.
        if (m_worker.StopRequested())
            return;
        OpenerNotice failed;
        failed.kind = OpenerNotice::Kind::Failed;
        failed.run = m_run;
        failed.statusText = ConnectTexts::Failure(result.failure, dotted);
        // The presented certificate and authority let the opener offer trust. Post carries only
        // text, so this notice is built here.
        failed.presentedCertificate = result.presentedCertificate;
        failed.presentedAuthority = result.presentedAuthority;
        HandOver(m_opener, std::move(failed));
        return;
    }
    std::unique_ptr<TlsSession> session = std::move(result.session);

    RequestHeader registration;
    registration.kind = static_cast<std::int32_t>(MessageKind::TunnelRegistration);
    registration.nickName = m_request.nickName; // cut to its field by the encoder
    registration.senderPort = m_request.senderPort;
    registration.rawFlag = 0;
    // Attaching the socket lets a stop act on it while the registration is being written.
    m_worker.stop().AttachSocket(session->SocketDescriptor());
    // The peer never answers a registration, and a refused one shows as a closed tunnel.
    WriteRequest(*session, registration);
    m_worker.stop().DetachSocket();
    // A stop during the write drops the session and reports nothing, so the attempt lists no
    // tunnel.
    if (m_worker.StopRequested()) {
        session->Drop();
        return;
    }

    OpenerNotice opened;
    opened.kind = OpenerNotice::Kind::Opened;
    opened.run = m_run;
    // The session's ownership moves into the notice and so to the opener.
    opened.session = std::move(session);
    opened.host = target.host;
    opened.verifiedAuthority = result.verifiedAuthority;
    HandOver(m_opener, std::move(opened));
}

} // namespace vantrel
