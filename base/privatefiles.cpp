#include "base/privatefiles.h"

#include "base/filedescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::privatefiles {

namespace {

constexpr mode_t OthersBits = S_IRWXG | S_IRWXO;

// Closes a folder reached by its path (links followed), when it is ours.
bool CloseFolder(const QByteArray& name)
{
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & OthersBits) == 0 ||
           ::chmod(name.constData(), st.st_mode & 07777 & ~OthersBits) == 0;
}

} // namespace

bool MakeFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
    if (::mkdir(name.constData(), 0700) != 0) {
        if (errno == ENOENT && QDir().mkpath(QFileInfo(path).absolutePath()))
            ::mkdir(name.constData(), 0700);
    }
    // Made just now or long ago: either way a folder of ours, closed to others (a umask of
    // 0277 would even have taken the owner's own rights).
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 07777) == 0700 || ::chmod(name.constData(), 0700) == 0;
}

bool Restrict(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat seen = {};
    if (::lstat(name.constData(), &seen) != 0 || seen.st_uid != ::geteuid())
        return false;
    if (!S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode))
        return false;
    if ((seen.st_mode & OthersBits) == 0)
        return true;
    // Changed through a descriptor of the very entry seen, so that a link put in its place
    // meanwhile never redirects the change.
    const FileDescriptor fd(
        ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino)
        return false;
    return ::fchmod(fd.get(), opened.st_mode & 07777 & ~OthersBits) == 0;
}

void Seal(QSettings& record)
{
    record.sync();
    Restrict(record.fileName());
}

void RestrictFolderAndFiles(const QString& folder)
{
    if (!CloseFolder(QFile::encodeName(folder)))
        return;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names)
        Restrict(dir.filePath(name));
}

} // namespace vantrel::privatefiles
