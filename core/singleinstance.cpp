#include "core/singleinstance.h"

#include "base/privatefiles.h"
#include "core/localchannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QtEndian>

namespace vantrel {

SingleInstance::SingleInstance(Profile profile, QObject* parent)
    : QObject(parent), m_profile(std::move(profile))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

SingleInstance::Outcome SingleInstance::TryBecomeInstance()
{
    if (m_server)
        return Outcome::Became;
    // Nobody else may enter the profile, nor have made it: its lists, keys and the paths
    // handed over are the user's alone.
    if (!privatefiles::MakeFolder(m_profile.configFolder())) {
        m_errorText = tr("Cannot create the profile folder %1, or it belongs to another user")
                          .arg(m_profile.configFolder());
        return Outcome::Failed;
    }
    auto lock = std::make_unique<QLockFile>(m_profile.lockFile());
    // A running holder is never stale, however old its lock; a dead one is detected by pid.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return Outcome::AlreadyRunning;
        m_errorText = tr("Cannot lock the profile %1").arg(m_profile.lockFile());
        return Outcome::Failed;
    }
    privatefiles::Restrict(m_profile.lockFile());

    if (!localchannel::PrepareFolder(m_profile)) {
        m_errorText = QStringLiteral("Cannot listen for other starts of the program: %1 cannot "
                                     "be created, is not this user's alone, or makes the "
                                     "socket's path too long")
                          .arg(localchannel::Folder(m_profile));
        return Outcome::Failed;
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = localchannel::ListenPath(m_profile);
    // Holding the lock, any socket left under this name belongs to a copy that died.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        m_errorText = QStringLiteral("Cannot listen for other starts of the program: %1")
                          .arg(server->errorString());
        delete server;
        return Outcome::Failed;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::AcceptConnections);
    m_lock = std::move(lock);
    m_server = server;
    return Outcome::Became;
}

void SingleInstance::SetNotifyTarget(HandOffNotifyInbox* target)
{
    m_target = target;
    m_targetObject = dynamic_cast<QObject*>(target);
    if (!m_targetObject)
        return;
    std::vector<QPointer<QLocalSocket>> waiting;
    waiting.swap(m_waitingNotices);
    for (const QPointer<QLocalSocket>& socket : waiting) {
        // A start that gave up has told its user the path was not taken: it must not open.
        if (socket && socket->state() == QLocalSocket::ConnectedState)
            AnswerNotice(socket);
    }
}

void SingleInstance::AnswerNotice(QLocalSocket* socket)
{
    // Synchronous: the file is read before the answer lets the start (and the next) go on.
    m_target->Take(hub::UM_HANDOFF_NOTIFY{});
    socket->write(&NotifyByte, 1);
    socket->flush();
}

void SingleInstance::SetShowHandler(std::function<void()> handler)
{
    m_showHandler = std::move(handler);
    std::vector<QPointer<QLocalSocket>> waiting;
    waiting.swap(m_waitingShows);
    for (const QPointer<QLocalSocket>& socket : waiting) {
        if (socket && socket->state() == QLocalSocket::ConnectedState)
            AnswerShow(socket);
    }
}

void SingleInstance::AnswerShow(QLocalSocket* socket)
{
    if (m_showHandler)
        m_showHandler();
    socket->write(m_showHandler ? &ShowByte : &RefusedByte, 1);
    socket->flush();
}

void SingleInstance::SetRulesHandler(RulesHandler handler)
{
    m_rulesHandler = std::move(handler);
    std::vector<PendingRules> pending;
    pending.swap(m_pendingRules);
    for (const PendingRules& request : pending) {
        if (request.socket)
            AnswerRules(request.socket, request.request);
    }
}

void SingleInstance::AcceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Only the user's own starts hand off paths or touch the rules: another user's process
        // that reached the socket anyway (through a folder opened to others) goes unheard.
        if (!localchannel::IsOwnPeer(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadMessages(socket); });
    }
}

void SingleInstance::ReadMessages(QLocalSocket* socket)
{
    char first = 0;
    while (socket->peek(&first, 1) == 1) {
        if (first == RulesByte) {
            const QByteArray header = socket->peek(FrameHeaderSize);
            if (header.size() < FrameHeaderSize)
                break; // the rest of the frame is still on its way
            const quint32 size = qFromBigEndian<quint32>(header.constData() + 1);
            if (size > MaxRulesPayload) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < FrameHeaderSize + qint64(size))
                break;
            socket->skip(FrameHeaderSize);
            AnswerRules(socket, socket->read(size));
            continue;
        }
        socket->skip(1);
        if (first == ShowByte) {
            if (m_showHandler || m_refuseHandOffs)
                AnswerShow(socket);
            else
                m_waitingShows.emplace_back(socket);
            continue;
        }
        if (first != NotifyByte)
            continue;
        if (m_refuseHandOffs) {
            socket->write(&RefusedByte, 1);
            continue;
        }
        if (m_targetObject)
            AnswerNotice(socket);
        else
            m_waitingNotices.emplace_back(socket);
    }
    socket->flush();
}

void SingleInstance::AnswerRules(QLocalSocket* socket, const QByteArray& request)
{
    if (!m_rulesHandler) {
        m_pendingRules.push_back({socket, request});
        return;
    }
    const QByteArray reply = m_rulesHandler(request);
    char header[FrameHeaderSize] = {RulesByte};
    qToBigEndian<quint32>(quint32(reply.size()), header + 1);
    socket->write(header, FrameHeaderSize);
    socket->write(reply);
    socket->flush();
}

} // namespace vantrel
