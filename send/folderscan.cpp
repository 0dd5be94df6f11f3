/*
 * Walks a folder depth-first before it is offered and fills a FolderScan. Each entry is checked
 * with lstat: subfolders are entered in sorted name order, regular files are test-opened for
 * reading, and anything else is counted as left out. ScanFolder encodes the QString path to local
 * bytes and hands it to a Walk, which writes straight into the scan it holds by reference. The
 * walk stops at the first folder or file that cannot be read and records that entry's relative
 * name.
 */
#include "send/folderscan.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

class Walk
{
public:
    explicit Walk(FolderScan& scan) : m_scan(scan) {}

    // False once something could not be read.
    bool Folder(const std::string& absolute, const std::string& relative)
    {
        std::vector<std::string> names;
        if (!Names(absolute, names))
            return Unreadable(relative);
        for (const std::string& name : names) {
            const std::string path = absolute + '/' + name;
            // The root passes an empty relative path, so its children show as bare names, such as
            // "a", and one level down as "a/b".
            const std::string shown = relative.empty() ? name : relative + '/' + name;
            struct stat st = {};
            if (::lstat(path.c_str(), &st) != 0) {
                if (errno == ENOENT)
                    continue; // gone since the folder was read: as the archive sees it
                return Unreadable(shown);
            }
            // lstat does not follow links, so a symbolic link to a folder falls to the last branch
            // and is left out rather than entered.
            if (S_ISDIR(st.st_mode)) {
                if (!Folder(path, shown))
                    return false;
            } else if (S_ISREG(st.st_mode)) {
                if (!Readable(path))
                    return Unreadable(shown);
            } else {
                LeftOut(shown);
            }
        }
        return true;
    }

private:
    static bool Names(const std::string& folder, std::vector<std::string>& names)
    {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return false;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        // Sorting makes the walk order, the first unreadable name and the listed left-out names
        // the same on every run, whatever order readdir returns.
        std::sort(names.begin(), names.end());
        return true;
    }

    // Opened as the compressor will open it; a pipe swapped in meanwhile does not block.
    static bool Readable(const std::string& file)
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    bool Unreadable(const std::string& relative)
    {
        m_scan.readable = false;
        m_scan.unreadable = Name(relative);
        return false;
    }

    void LeftOut(const std::string& relative)
    {
        // The count stops at UINT32_MAX instead of wrapping, and only the first ListedNames names
        // are kept.
        if (m_scan.leftOutCount < UINT32_MAX)
            ++m_scan.leftOutCount;
        if (m_scan.leftOut.size() < FolderScan::ListedNames)
            m_scan.leftOut << Name(relative);
    }

    static QString Name(const std::string& relative)
    {
        return QFile::decodeName(QByteArray::fromStdString(relative));
    }

    FolderScan& m_scan;
};

} // namespace

FolderScan ScanFolder(const QString& folder)
{
    FolderScan scan;
    Walk(scan).Folder(QFile::encodeName(folder).toStdString(), std::string());
    return scan;
}

} // namespace vantrel
