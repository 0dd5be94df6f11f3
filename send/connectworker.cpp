/*
 * Runs one send's connection phase on its own thread. For a direct send, Connect resolves the
 * host, may report a reverse-name mismatch, opens a TLS session and checks the answering authority
 * against the one remembered for the host; a tunnel send starts with the session it was given.
 * Exchange then writes the request and reads the reply, ending in an Accepted notice that carries
 * the session, a Refused notice or a ConnectFailed notice. Each notice is stamped with the run
 * number and dropped once a stop is requested. While a session is held, its socket is attached to
 * the worker's stop so a stop can cut blocking calls short; it is detached when the session is
 * handed over or closed.
 */
#include "send/connectworker.h"

#include "base/peertext.h"
#include "net/hostauthorities.h"
#include "net/securechannel.h"
#include "net/wirerecords.h"
#include "netutil/dyndnsbook.h"
#include "netutil/hostlookup.h"
#include "netutil/parsehosttext.h"
#include "send/recenthosts.h"
#include "send/sendcounters.h"
#include "send/sendnotice.h"

#include <chrono>

namespace vantrel {

ConnectWorker::ConnectWorker(SendWorkerInbox* transfer, std::uint64_t run, Request request,
                             SendCounters& shared, RecentHosts* recent, DynDnsBook* book)
    : m_transfer(transfer), m_run(run), m_request(std::move(request)), m_shared(shared),
      m_direct(!m_request.tunnelSession), m_recent(recent), m_book(book)
{
}

// Joining first means the thread no longer touches the socket. A run that returned on a stop after
// the reply still has its socket attached; the final detach covers that.
ConnectWorker::~ConnectWorker()
{
    RequestStop();
    Join();
    m_worker.stop().DetachSocket();
}

// For a tunnel send, m_direct was already fixed in the constructor from the session's presence,
// before it is moved out here. The socket is attached before the thread starts, so a stop reaches
// even the first write and read.
void ConnectWorker::Start()
{
    if (!m_direct) {
        m_session = std::move(m_request.tunnelSession);
        m_host = m_request.hostText;
        m_peerText = m_request.hostText;
        m_worker.stop().AttachSocket(m_session->SocketDescriptor());
    }
    m_worker.Start([this] { Run(); });
}

void ConnectWorker::RequestStop()
{
    m_worker.RequestStop();
}

void ConnectWorker::Join()
{
    m_worker.Join();
}

// Stamping the run number lets the transfer match the notice to this run.
void ConnectWorker::Post(SendNotice notice)
{
    if (m_worker.StopRequested())
        return;
    notice.run = m_run;
    HandOver(m_transfer, std::move(notice));
}

void ConnectWorker::Status(SendNotice::Status status, const QString& subject)
{
    SendNotice notice;
    notice.status = status;
    notice.subject = subject;
    Post(std::move(notice));
}

// Only reports; the caller ends the session itself where needed.
void ConnectWorker::Failure(SendNotice::Status status, const QString& subject)
{
    SendNotice notice;
    notice.status = status;
    notice.subject = subject;
    notice.statusKind = StatusKind::Failure;
    notice.sound = Sound::Error;
    Post(std::move(notice));
}

// The socket is detached before the close so a stop never acts on a socket being closed. The
// session is reset before the context it was made from.
void ConnectWorker::EndSession()
{
    m_worker.stop().DetachSocket();
    if (m_session)
        m_session->Close();
    m_session.reset();
    m_context.reset();
}

// On a failed connect, the notice carries whatever Connect stored: the presented certificate and
// authority, or the changed authority and the remembered fingerprint. On a stop, Connect posts no
// failure, and Post drops this notice too.
void ConnectWorker::Run()
{
    if (m_direct && !Connect()) {
        EndSession();
        SendNotice failed;
        failed.kind = SendNotice::Kind::ConnectFailed;
        failed.presentedCertificate = m_presentedCertificate;
        failed.presentedAuthority = m_presentedAuthority;
        failed.changedAuthority = m_changedAuthority;
        failed.rememberedFingerprint = m_rememberedFingerprint;
        failed.hostText = m_host;
        failed.port = m_port;
        Post(std::move(failed));
        return;
    }
    Exchange();
}

bool ConnectWorker::Connect()
{
    // Host and port are parsed before the missing-context check, so the ConnectFailed notice for
    // TlsUnavailable still names them.
    m_context = SecureChannel::CreateClientContext();
    Status(ConnectStatus::Resolving);
    const HostAndPort target = ParseHostText(m_request.hostText);
    m_host = target.host;
    m_port = target.port;
    if (!m_context) {
        Failure(ConnectStatus::TlsUnavailable);
        return false;
    }

    const hostlookup::Address address = hostlookup::Resolve(m_host, m_worker.stop());
    // A stopped lookup posts nothing, since Post would drop it anyway.
    if (address.outcome == hostlookup::Outcome::Stopped)
        return false;
    if (address.outcome == hostlookup::Outcome::NotFound) {
        Failure(ConnectStatus::Unresolved, m_host);
        return false;
    }
    m_peerText = SecureChannel::DottedAddress(address.ipv4);

    // The reverse lookup is done only for names, not literal addresses, and is skipped for hosts
    // the dynamic DNS book already holds.
    if (hostlookup::IsNameNotAddress(m_host) && !(m_book && m_book->ContainsHost(m_host))) {
        const hostlookup::Name reverse = hostlookup::ReverseName(address.ipv4, m_worker.stop());
        if (reverse.outcome == hostlookup::Outcome::Stopped)
            return false;
        if (hostlookup::ReverseNameDiffers(m_host, reverse) && !m_worker.StopRequested()) {
            // The question is asked while the connection goes on.
            HandOver(m_transfer, send::UM_DYNDNS_DETECTED{m_run, m_host, m_peerText});
        }
    }

    Status(ConnectStatus::Connecting, m_peerText);
    // Each connect step is reported with the dotted address. The stop token ends a blocked connect
    // or handshake, and handshakeBound limits the handshake.
    SecureChannel::ConnectResult result = SecureChannel::ConnectSession(
        *m_context, m_request.trustListFile, address.ipv4, m_port,
        [this](SecureChannel::ConnectStep step) { Status(step, m_peerText); }, &m_worker.stop(),
        m_request.handshakeBound);
    if (!result.session) {
        // An untrusted receiver's certificate and authority are kept for the ConnectFailed notice.
        m_presentedCertificate = result.presentedCertificate;
        m_presentedAuthority = result.presentedAuthority;
        Failure(result.failure, m_peerText);
        return false;
    }
    m_session = std::move(result.session);
    m_verifiedAuthority = result.verifiedAuthority;
    // Any trusted authority can vouch for any name: the one that answered for this host before
    // must answer again before the request (names, sizes, the data) goes out.
    if (!m_request.folder.isEmpty()) {
        // Skipped when no folder is given. Only a Changed verdict stops the send; every other
        // verdict goes on.
        const HostAuthorities known(m_request.folder);
        if (known.Judge(m_host, m_port, m_verifiedAuthority) ==
            HostAuthorities::Verdict::Changed) {
            m_changedAuthority = m_verifiedAuthority;
            m_rememberedFingerprint = known.Remembered(m_host, m_port);
            Failure(ConnectStatus::AuthorityChanged, m_host);
            return false;
        }
    }
    // Attached only after all checks. A stop that came in meanwhile makes the result false, and
    // Run then ends the session.
    m_worker.stop().AttachSocket(m_session->SocketDescriptor());
    return !m_worker.StopRequested();
}

void ConnectWorker::Exchange()
{
    RequestHeader request;
    request.nickName = m_request.nickName;
    request.fileName = m_request.fileName;
    // The comment is cut to MaxCommentBytes before it is written.
    request.comment = CutUtf8(m_request.comment, MaxCommentBytes);
    request.dirCount = m_request.dirCount;
    request.fileCount = m_request.fileCount;
    request.totalSize = m_request.totalSize;
    request.senderPort = m_request.senderPort;
    request.rawFlag = m_request.rawFlag;
    WriteRequest(*m_session, request); // a failed write shows up as a failed reply read

    Status(ConnectStatus::Awaiting);
    const std::optional<ReplyHeader> reply = ReadReply(*m_session);
    // On a stop nothing is posted; the session stays attached and the destructor detaches it.
    if (m_worker.StopRequested())
        return;

    SendNotice outcome;
    outcome.hostText = m_host;
    outcome.verifiedAuthority = m_verifiedAuthority;
    // No reply: the failure status is posted, the session is closed, then ConnectFailed follows
    // with the host and the verified authority.
    if (!reply) {
        Failure(ConnectStatus::ResetBeforeReply, m_peerText);
        EndSession();
        outcome.kind = SendNotice::Kind::ConnectFailed;
        Post(std::move(outcome));
        return;
    }

    const QString nick = PeerText(reply->nickName);
    outcome.nickName = reply->nickName;
    if (reply->IsAccepted()) {
        // Only direct sends are remembered, together with the nickname from the reply.
        if (m_direct && m_recent)
            m_recent->AddRecentHost(m_host, m_port, nick);
        Status(ConnectStatus::Confirmed, nick);
        outcome.kind = SendNotice::Kind::Accepted;
        // Where the receiver wants the data to resume.
        outcome.resumeOffset = reply->resumeOffset;
        // The data phase is the transfer's: the session goes with the notice, and a later
        // stop of this worker no longer reaches its socket.
        m_worker.stop().DetachSocket();
        outcome.session = std::move(m_session);
        Post(std::move(outcome));
        return;
    }

    if (reply->IsVersionMismatch()) {
        Failure(ConnectStatus::OtherVersion);
        EndSession();
        outcome.kind = SendNotice::Kind::ConnectFailed;
        Post(std::move(outcome));
        return;
    }

    // The Refused notice, with the receiver's comment, goes out before the failure status and the
    // close. UM_SEND_REFUSED follows only after the pause, and only when no stop was requested.
    outcome.kind = SendNotice::Kind::Refused;
    outcome.comment = reply->comment;
    Post(std::move(outcome));
    Failure(ConnectStatus::Refused, nick);
    EndSession();
    // Give the window a moment to come back from the minimized state before the panel.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!m_worker.StopRequested())
        HandOver(m_transfer, send::UM_SEND_REFUSED{m_run});
}

} // namespace vantrel
