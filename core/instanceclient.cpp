/*
 * Client end of the local channel that a later start uses to reach the running copy of its
 * profile. Connect tries each path from localchannel::ConnectPaths in turn and keeps the first
 * connection whose socket file and peer process both belong to this user. Deliver and AskToShow
 * send one byte through Exchange and read a one-byte answer. AskRules sends a framed request (type
 * byte, then a big-endian 32-bit length, then the payload) and reads a framed reply. A completed
 * exchange ends by disconnecting, so the next request needs a fresh Connect, and each exchange has
 * one deadline shared by writing and reading.
 */
#include "core/instanceclient.h"

#include "core/localchannel.h"
#include "core/singleinstance.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QtEndian>

namespace vantrel {

InstanceClient::InstanceClient(Profile profile)
    : m_profile(std::move(profile)), m_socket(std::make_unique<QLocalSocket>())
{
}

InstanceClient::~InstanceClient() = default;

bool InstanceClient::Connect(int timeoutMs)
{
    // When already connected, a repeated call keeps the connection rather than dialling again.
    if (m_socket->state() == QLocalSocket::ConnectedState)
        return true;
    // One deadline covers every path tried. With 1000 ms and a first path that takes 700 ms, the
    // second path gets at most 300 ms.
    const QDeadlineTimer deadline(timeoutMs);
    for (const QString& path : localchannel::ConnectPaths(m_profile)) {
        // Another user's socket would take the paths handed to it and answer the rule options
        // with a list of its own: it is never talked to, not even connected to.
        if (!localchannel::IsOwnSocket(path))
            continue;
        // Drops whatever the previous path left, so each path starts from an unconnected socket.
        m_socket->abort();
        m_socket->connectToServer(path);
        // The peer's user is checked as well, because the file check alone says nothing of the
        // process that listens on it.
        if (m_socket->waitForConnected(int(deadline.remainingTime())) &&
            localchannel::IsOwnPeer(m_socket->socketDescriptor()))
            return true;
    }
    // No path answered, so the socket is left unconnected and every other call then fails at its
    // state check.
    m_socket->abort();
    return false;
}

std::optional<QByteArray> InstanceClient::AskRules(const QByteArray& request, int timeoutMs)
{
    // An oversize request is refused before anything is written, so the stream never holds a
    // half-sent frame from this side.
    if (m_socket->state() != QLocalSocket::ConnectedState ||
        request.size() > qsizetype(SingleInstance::MaxRulesPayload))
        return std::nullopt;
    QDeadlineTimer deadline(timeoutMs);
    // The length follows the type byte; a 300-byte request gives the length bytes 00 00 01 2C.
    char header[SingleInstance::FrameHeaderSize] = {SingleInstance::RulesByte};
    qToBigEndian<quint32>(quint32(request.size()), header + 1);
    m_socket->write(header, SingleInstance::FrameHeaderSize);
    m_socket->write(request);
    m_socket->flush();
    // Waits until the buffer has drained; a stall past the deadline gives nothing.
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime())))
            return std::nullopt;
    }
    // Blocks until `bytes` are buffered. It gives false once the deadline has passed or the
    // connection delivers nothing more in time.
    auto waitFor = [&](qint64 bytes) {
        while (m_socket->bytesAvailable() < bytes) {
            if (deadline.hasExpired() || !m_socket->waitForReadyRead(int(deadline.remainingTime())))
                return false;
        }
        return true;
    };
    if (!waitFor(SingleInstance::FrameHeaderSize))
        return std::nullopt;
    const QByteArray answer = m_socket->read(SingleInstance::FrameHeaderSize);
    const quint32 size = qFromBigEndian<quint32>(answer.constData() + 1);
    // The reply must carry the same type byte and a length within MaxRulesReply, so a bad header
    // never makes it wait for or read an unbounded amount.
    if (answer.front() != SingleInstance::RulesByte || size > SingleInstance::MaxRulesReply ||
        !waitFor(size))
        return std::nullopt;
    QByteArray reply = m_socket->read(size);
    m_socket->disconnectFromServer();
    return reply;
}

InstanceClient::Delivery InstanceClient::Deliver(int timeoutMs)
{
    return Exchange(SingleInstance::NotifyByte, timeoutMs);
}

InstanceClient::Delivery InstanceClient::AskToShow(int timeoutMs)
{
    return Exchange(SingleInstance::ShowByte, timeoutMs);
}

InstanceClient::Delivery InstanceClient::Exchange(char byte, int timeoutMs)
{
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return Delivery::Failed;
    QDeadlineTimer deadline(timeoutMs);
    if (m_socket->write(&byte, 1) != 1)
        return Delivery::Failed;
    m_socket->flush();
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime())))
            return Delivery::Failed;
    }
    // Waits for at least one byte of answer, under the same deadline the writing used.
    while (m_socket->bytesAvailable() == 0) {
        if (deadline.hasExpired() || !m_socket->waitForReadyRead(int(deadline.remainingTime())))
            return Delivery::Failed;
    }
    const QByteArray answer = m_socket->read(1);
    // Disconnects before judging the answer, so every outcome past this point leaves the
    // connection closed.
    m_socket->disconnectFromServer();
    // The copy echoes the byte to accept and answers RefusedByte to decline; any other byte counts
    // as Failed.
    if (answer == QByteArray(1, byte))
        return Delivery::Taken;
    if (answer == QByteArray(1, SingleInstance::RefusedByte))
        return Delivery::Refused;
    return Delivery::Failed;
}

} // namespace vantrel
