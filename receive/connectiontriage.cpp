/*
 * Handles one accepted connection on a worker thread before the hub sees it. It completes the TLS
 * accept, reads one request header, names the peer, asks the incoming policy, and hands the hub a
 * tunnel registration, an incoming request or a dropped request. The owning thread polls
 * ExpireIfLate and PendingDeadline; m_mutex guards m_pending and m_session, so that a stop can
 * interrupt the session while the request is being read. The socket belongs to this object until
 * Run takes it.
 */
#include "receive/connectiontriage.h"

#include "base/hubmessages.h"
#include "base/nickname.h"
#include "net/incomingrequest.h"
#include "net/securechannel.h"
#include "net/tlssession.h"
#include "net/wirerecords.h"
#include "netutil/dyndnsbook.h"
#include "tunnel/incomingpolicy.h"
#include "tunnel/tunnelhandle.h"
#include "tunnel/tunnelregistration.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Peer names are cut to 511 UTF-8 bytes.
constexpr int MaxPeerNameBytes = 511;

std::optional<QString> ReverseLookup(std::uint32_t ipv4HostOrder)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The address is kept in host order and converted here to network order.
    address.sin_addr.s_addr = htonl(ipv4HostOrder);
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes getnameinfo fail instead of returning the numeric form when no name
    // exists, which leaves NamePeer's own fallback to decide.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host,
                      sizeof host, nullptr, 0, NI_NAMEREQD) != 0 ||
        host[0] == '\0')
        return std::nullopt;
    return QString::fromUtf8(host);
}

} // namespace

ConnectionTriage::ConnectionTriage(const TriageServices& services, int socketFd,
                                   std::uint32_t peerAddress, std::uint16_t peerPort,
                                   Clock::time_point deadline)
    : m_services(services), m_socketFd(socketFd), m_peerAddress(peerAddress), m_peerPort(peerPort),
      m_deadline(deadline)
{
}

ConnectionTriage::~ConnectionTriage()
{
    // Stop first, then join: the worker reads members until it returns.
    Interrupt();
    Join();
    if (m_socketFd >= 0) // never started: the socket is still ours
        ::close(m_socketFd);
}

void ConnectionTriage::Start()
{
    m_worker.Start([this] { Run(); });
}

void ConnectionTriage::ExpireIfLate(Clock::time_point now)
{
    {
        std::lock_guard lock(m_mutex);
        // Once the request has been read, or the run has ended, the deadline no longer applies.
        if (!m_pending || now < m_deadline)
            return;
    }
    m_worker.RequestStop();
}

std::optional<ConnectionTriage::Clock::time_point> ConnectionTriage::PendingDeadline() const
{
    std::lock_guard lock(m_mutex);
    // Once cut short, the connection only has to notice; its clock no longer matters.
    if (!m_pending || m_worker.StopRequested())
        return std::nullopt;
    return m_deadline;
}

void ConnectionTriage::Interrupt()
{
    m_worker.RequestStop();
}

// Runs after the stop flag is set: a request phase entered before sees it here, one entered
// after sees the flag.
void ConnectionTriage::InterruptSession()
{
    std::lock_guard lock(m_mutex);
    if (m_session)
        m_session->Interrupt();
}

void ConnectionTriage::Join()
{
    m_worker.Join();
}

QString ConnectionTriage::NamePeer(const DynDnsBook* book, std::uint32_t ipv4HostOrder)
{
    std::optional<QString> name;
    if (book)
        name = book->NameForAddress(ipv4HostOrder);
    if (!name)
        name = ReverseLookup(ipv4HostOrder);
    if (!name || name->isEmpty())
        name = SecureChannel::DottedAddress(ipv4HostOrder);
    return QString::fromUtf8(CutUtf8(name->toUtf8(), MaxPeerNameBytes));
}

bool ConnectionTriage::EnterRequestPhase(TlsSession* session)
{
    std::lock_guard lock(m_mutex);
    // This runs under the same lock as InterruptSession, so either the stop is seen here or the
    // session is registered before the interrupt looks for it.
    if (m_worker.StopRequested())
        return false;
    m_session = session;
    return true;
}

void ConnectionTriage::LeaveRequestPhase()
{
    std::lock_guard lock(m_mutex);
    m_session = nullptr;
    // Clearing the pending state here means a slow policy or name lookup afterwards is not cut
    // short by the deadline.
    m_pending = false;
}

void ConnectionTriage::Run()
{
    // Taking the descriptor here means the destructor no longer closes it.
    const int fd = std::exchange(m_socketFd, -1);
    std::unique_ptr<TlsSession> session =
        SecureChannel::AcceptSession(*m_services.context, fd, &m_worker.stop());
    if (session)
        Triage(std::move(session));
    {
        std::lock_guard lock(m_mutex);
        // Cleared on every path, a failed accept included.
        m_pending = false;
    }
    // Release ordering, so that a reader loading this flag with acquire ordering sees everything
    // the run did before it.
    m_finished.store(true, std::memory_order_release);
}

void ConnectionTriage::Triage(std::unique_ptr<TlsSession> session)
{
    if (!EnterRequestPhase(session.get())) {
        session->Drop();
        return;
    }
    const std::optional<RequestHeader> request = ReadRequest(*session);
    LeaveRequestPhase();
    // A connection stopped meanwhile (late, or the listener ending) has a dead socket even
    // if the record got through.
    if (m_worker.StopRequested()) {
        session->Drop();
        return;
    }
    if (!request) {
        session->Close();
        return;
    }
    // Checked before the kind, so that a registration from another version learns why too.
    if (!request->VersionMatches()) {
        const QByteArray nick = OwnNickName(m_services.ownNickName);
        WriteReply(*session, ReplyHeader::VersionMismatch(nick));
        session->Close();
        return;
    }

    // Naming may wait on a reverse lookup, so a stop is checked again afterwards.
    const QString peerName = NamePeer(m_services.book, m_peerAddress);
    const bool allowed = m_services.policy->Allows(peerName, m_peerAddress);
    if (m_worker.StopRequested()) {
        session->Drop();
        return;
    }

    if (request->IsTunnelRegistration()) {
        auto registration = std::make_unique<TunnelRegistration>();
        registration->peerName = peerName;
        registration->peerAddress = m_peerAddress;
        registration->nickName = request->nickName;
        if (allowed) {
            // An allowed registration keeps the session inside its tunnel handle. A refused one is
            // still handed over, with the Dropped state.
            registration->state = TunnelState::Open;
            registration->tunnel = std::make_unique<TunnelHandle>();
            registration->tunnel->session = std::move(session);
        } else {
            registration->state = TunnelState::Dropped;
            session->Drop();
        }
        HandOver(m_services.eventTarget, hub::UM_TUNNEL_REGISTERED{std::move(registration)});
        return;
    }

    auto incoming = std::make_unique<IncomingRequest>();
    incoming->request = *request;
    incoming->connection = std::make_unique<IncomingConnection>();
    incoming->connection->peerAddress = m_peerAddress;
    incoming->connection->peerPort = m_peerPort;
    incoming->connection->peerName = peerName;
    if (allowed) {
        // The session goes with the request only when it is allowed; the dropped case carries no
        // session.
        incoming->connection->session = std::move(session);
        HandOver(m_services.eventTarget, hub::UM_INCOMING_REQUEST{std::move(incoming)});
    } else {
        // No reply: the peer only sees the connection go.
        session->Drop();
        HandOver(m_services.eventTarget, hub::UM_REQUEST_DROPPED{std::move(incoming)});
    }
}

} // namespace vantrel
