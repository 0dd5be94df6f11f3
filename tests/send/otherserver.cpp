/*
 * A loopback server that handles one connection on its own thread, used as a peer that is not a
 * receiver. The constructor binds to a port the kernel picks. Only if bind, listen and getsockname
 * all succeed does it keep the descriptor and port and start Run; otherwise listening() stays
 * false and no thread exists. Run waits for one connection, then either answers it with an HTTP
 * 400 and drains it, or holds it open. The destructor sets the cancel flag, which ends Run's 20 ms
 * polls, then joins the thread before closing the listener.
 */
#include "tests/send/otherserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::test {

namespace {

// Waits for `fd` to become readable, looking at `cancel` every 20 ms.
bool Readable(int fd, const std::atomic<bool>& cancel)
{
    // A poll timeout or error just loops again, so the only way to return false is the cancel flag
    // being set.
    while (!cancel.load()) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 20) > 0)
            return true;
    }
    return false;
}

} // namespace

OtherServer::OtherServer(Kind kind) : m_kind(kind)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port is left at zero by the value-initialisation, so the kernel picks a free port;
    // getsockname reads it back into the same struct.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    m_listenFd = fd;
    m_port = ntohs(address.sin_port);
    // The thread starts only after m_listenFd is set, because Run reads it immediately.
    m_thread = std::thread([this] { Run(); });
}

OtherServer::~OtherServer()
{
    // The flag must be set before the join; otherwise Run's wait loops never end.
    m_cancel.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void OtherServer::Run()
{
    if (!Readable(m_listenFd, m_cancel))
        return;
    const int socketFd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (socketFd < 0)
        return;
    if (m_kind == Kind::PlainWeb && Readable(socketFd, m_cancel)) {
        char request[4096];
        // The request text is thrown away; all that matters is that the client's bytes arrived
        // before the answer goes out.
        [[maybe_unused]] const auto got = ::read(socketFd, request, sizeof request);
        static const char Answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                                     "Connection: close\r\n\r\n";
        // The size excludes the string's terminating null. MSG_NOSIGNAL keeps a peer that has
        // already gone from raising SIGPIPE.
        [[maybe_unused]] const auto sent =
            ::send(socketFd, Answer, sizeof Answer - 1, MSG_NOSIGNAL);
        ::shutdown(socketFd, SHUT_WR);
        // Closed only once the peer has gone, so that the answer is not cut off by a reset.
        while (Readable(socketFd, m_cancel) && ::read(socketFd, request, sizeof request) > 0) {
        }
    }
    // Silent: hold the connection until the test ends.
    while (m_kind == Kind::Silent && !m_cancel.load()) {
        // No events are requested and the result is ignored, so poll serves only as a 20 ms pause
        // between checks of the flag.
        pollfd entry{socketFd, 0, 0};
        ::poll(&entry, 1, 20);
    }
    ::close(socketFd);
}

} // namespace vantrel::test
