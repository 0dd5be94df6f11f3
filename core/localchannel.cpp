#include "core/localchannel.h"

#include "base/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel::localchannel {

namespace {

// $XDG_RUNTIME_DIR when it can be trusted with the socket: a relative, missing, shared or
// another user's folder is not used.
std::optional<QString> RuntimeFolder()
{
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return std::nullopt;
    struct stat st = {};
    if (::stat(QFile::encodeName(value).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0700)
        return std::nullopt;
    return QDir::cleanPath(value);
}

// Spelled the same by every process of the profile, whatever path led it there, so that all
// of them agree on whether a socket fits in it.
QString ProfileFolder(const Profile& profile)
{
    const QString canonical = QFileInfo(profile.configFolder()).canonicalFilePath();
    return (canonical.isEmpty() ? profile.configFolder() : canonical) + QStringLiteral("/run");
}

// The last resort when the profile's path is too long for a socket's: a folder of this user's
// in the temporary folder, as other programs keep theirs there.
QString TemporaryFolder()
{
    return QDir::tempPath() + QStringLiteral("/vantrel-") + QString::number(::geteuid());
}

QString SocketIn(const QString& folder, const Profile& profile)
{
    return folder + QLatin1Char('/') + profile.InstanceName();
}

bool Fits(const QString& socketPath)
{
    return QFile::encodeName(socketPath).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// The places to listen in, the most fitting first. The temporary folder, which anybody may
// have made first, is one only for a profile that leaves no room for a socket.
QStringList Folders(const Profile& profile)
{
    QStringList folders;
    if (const std::optional<QString> runtime = RuntimeFolder();
        runtime && Fits(SocketIn(*runtime, profile)))
        folders << *runtime;
    if (Fits(SocketIn(ProfileFolder(profile), profile)))
        folders << ProfileFolder(profile);
    else if (Fits(SocketIn(TemporaryFolder(), profile)))
        folders << TemporaryFolder();
    return folders;
}

// Made 0700 when missing; one that is not exactly that (another user's, a link, open to
// others) is refused rather than changed, since anyone may have made it.
bool PrepareTemporaryFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    ::mkdir(name.constData(), 0700);
    struct stat st = {};
    return ::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

} // namespace

QString Folder(const Profile& profile)
{
    const QStringList folders = Folders(profile);
    return folders.isEmpty() ? TemporaryFolder() : folders.front();
}

QString ListenPath(const Profile& profile)
{
    return SocketIn(Folder(profile), profile);
}

QStringList ConnectPaths(const Profile& profile)
{
    QStringList paths;
    for (const QString& folder : Folders(profile))
        paths << SocketIn(folder, profile);
    return paths;
}

bool PrepareFolder(const Profile& profile)
{
    const QString folder = Folder(profile);
    if (!Fits(SocketIn(folder, profile)))
        return false;
    if (folder == ProfileFolder(profile))
        return privatefiles::MakeFolder(folder);
    if (folder == TemporaryFolder())
        return PrepareTemporaryFolder(folder);
    return true; // the runtime folder, checked already
}

bool IsOwnSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat socket = {};
    if (::lstat(name.constData(), &socket) != 0 || !S_ISSOCK(socket.st_mode) ||
        socket.st_uid != ::geteuid())
        return false;
    const QByteArray folderName = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat folder = {};
    return ::stat(folderName.constData(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           folder.st_uid == ::geteuid() && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsOwnPeer(qintptr descriptor)
{
    const int fd = static_cast<int>(descriptor);
#if defined(SO_PEERCRED)
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return fd >= 0 && ::getpeereid(fd, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

} // namespace vantrel::localchannel
