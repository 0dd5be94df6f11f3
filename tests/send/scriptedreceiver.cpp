/*
 * Plays the receiving end of one transfer on a worker thread. It either listens on a kernel-chosen
 * loopback port and accepts a single TLS connection, or it drives a session that was handed in.
 * Run picks the session, Play reads the request and writes the scripted reply, and ReadStream
 * counts stream bytes against the data header's size minus the resume offset. The test thread
 * follows progress through the atomic flags and the byte counter. The request, header, data and
 * endedCleanly are written by the worker and are meant to be read only after finished() reports
 * true.
 */
#include "tests/send/scriptedreceiver.h"

#include "net/securechannel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::test {

ScriptedReceiver::ScriptedReceiver(const QString& certificateFolder, Script script)
    : m_script(std::move(script))
{
    // If the context cannot be built, the socket is still created below, but the failure branch
    // closes it again.
    m_context =
        SecureChannel::CreateServerContext(certificateFolder + QStringLiteral("/servercert.pem"),
                                           certificateFolder + QStringLiteral("/serverkey.pem"));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so bind lets the kernel choose one. getsockname
    // then writes the chosen port back into this same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Short-circuit order matters: bind, listen and getsockname run only when both the context and
    // the socket exist. Any failure ends up in the one cleanup branch.
    if (!m_context || fd < 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        // No thread is started here. So finished() is already true, listening() stays false
        // because m_listenFd is still -1, and the destructor finds nothing to join.
        m_finished.store(true);
        return;
    }
    m_listenFd = fd;
    m_port = ntohs(address.sin_port);
    // The thread starts last, after m_listenFd and m_port are set, so Run polls a valid socket.
    m_thread = std::thread([this] { Run(); });
}

ScriptedReceiver::ScriptedReceiver(std::unique_ptr<TlsSession> session, Script script)
    : m_script(std::move(script)), m_givenSession(std::move(session))
{
    // No socket is opened on this path. m_listenFd stays -1 and port() stays 0.
    m_thread = std::thread([this] { Run(); });
}

ScriptedReceiver::~ScriptedReceiver()
{
    // Cancel ends the accept loop within one 20 ms poll, and Release wakes a stalled
    // AcceptThenStall. A handed-in session gets Interrupt because the thread may be blocked
    // reading it. The listening socket is closed only after the join, since Run polls it until
    // then.
    m_cancel.store(true);
    Release();
    if (m_givenSession)
        m_givenSession->Interrupt();
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void ScriptedReceiver::Release()
{
    // The flag is set under the mutex, so a waiter checking its predicate cannot miss the wake.
    // Calling Release before the stall begins also works, because wait tests m_release before it
    // blocks.
    std::lock_guard lock(m_mutex);
    m_release = true;
    m_released.notify_all();
}

void ScriptedReceiver::Run()
{
    if (m_givenSession) {
        Play(*m_givenSession);
        m_givenSession->Close();
        m_finished.store(true, std::memory_order_release);
        return;
    }
    int socketFd = -1;
    // Polls in 20 ms slices so that a destructor's cancel is seen even if no connection ever
    // arrives. Only the first connection is accepted.
    while (!m_cancel.load()) {
        pollfd entry{m_listenFd, POLLIN, 0};
        if (::poll(&entry, 1, 20) > 0) {
            // A failed accept leaves -1; the script is then skipped and the receiver just reports
            // finished.
            socketFd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            break;
        }
    }
    if (socketFd >= 0) {
        std::unique_ptr<TlsSession> session = SecureChannel::AcceptSession(*m_context, socketFd);
        if (session) {
            Play(*session);
            session->Close();
        }
    }
    // This release store pairs with finished()'s acquire load. That makes every result written
    // above visible to the test thread.
    m_finished.store(true, std::memory_order_release);
}

void ScriptedReceiver::Play(TlsSession& session)
{
    // The optional is stored before requestRead is published. An empty optional stops the script
    // right after the flag is set.
    m_request = ReadRequest(session);
    m_requestRead.store(true, std::memory_order_release);
    if (!m_request)
        return;
    if (m_script.beforeReply)
        m_script.beforeReply();

    switch (m_script.answer) {
    case Answer::Accept:
    case Answer::AcceptThenStall:
        // Any positive offset selects the Resume form, even one beyond the file, such as 501 for a
        // 500-byte file.
        WriteReply(session, m_script.resumeOffset > 0
                                ? ReplyHeader::Resume(m_script.nickName, m_script.resumeOffset)
                                : ReplyHeader::Accept(m_script.nickName));
        break;
    case Answer::Refuse:
        WriteReply(session, ReplyHeader::Refuse(m_script.nickName, m_script.comment));
        return;
    case Answer::VersionMismatch:
        WriteReply(session, ReplyHeader::VersionMismatch(m_script.nickName));
        return;
    case Answer::CloseWithoutReply:
        return;
    case Answer::NeverReply: {
        char byte = 0;
        // The one-byte read blocks until the far end sends something or goes away.
        session.Read(&byte, 1); // returns once the sender has gone
        return;
    }
    }

    m_dataHeader = ReadDataHeader(session);
    if (!m_dataHeader)
        return;
    // The data header has been read, but the stream is never drained, so the sender's writes back
    // up until Release or the destructor ends the wait.
    if (m_script.answer == Answer::AcceptThenStall) {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] { return m_release; });
        return;
    }
    ReadStream(session);
}

void ScriptedReceiver::ReadStream(TlsSession& session)
{
    // Clamped at zero. A 20000-byte stream with offset 0 expects 20000 bytes; offset 501 over a
    // 500-byte stream expects 0, so the loop below never runs.
    const std::uint32_t expected = m_dataHeader->streamSize > m_script.resumeOffset
                                       ? m_dataHeader->streamSize - m_script.resumeOffset
                                       : 0;
    char buffer[16384];
    std::uint32_t received = 0;
    while (received < expected) {
        const int got = session.Read(buffer, sizeof buffer);
        // A close or error before the expected count leaves endedCleanly false and skips the
        // ending.
        if (got <= 0)
            return;
        if (m_script.keepData)
            m_data.append(buffer, got);
        received += static_cast<std::uint32_t>(got);
        m_received.store(received, std::memory_order_release);
    }
    // A read can overshoot: expected 100 with 16384 bytes arriving gives received 16384. That
    // counts as not clean, and no ending is played.
    if (received != expected)
        return;
    switch (m_script.ending) {
    case Ending::Confirm:
        session.SendCloseNotify();
        break;
    case Ending::KeepOpen:
        break;
    case Ending::Vanish:
        // Vanish counts as clean without reading anything further.
        session.Drop();
        m_endedCleanly = true;
        return;
    }
    // Nothing may follow the announced end: the sender closes.
    m_endedCleanly = session.Read(buffer, sizeof buffer) <= 0;
}

} // namespace vantrel::test
