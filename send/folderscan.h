#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vantrel {

// What a folder to send holds that its archive cannot carry, found before anything is
// offered: entries that are neither folders nor regular files (symbolic links, pipes,
// sockets, devices) are left out of the archive, and a file or folder that cannot be read
// would fail the compression after the receiver has accepted.
struct FolderScan
{
    static constexpr int ListedNames = 5;

    std::uint32_t leftOutCount = 0;
    QStringList leftOut; // the first ListedNames of them, relative to the folder
    // False when something cannot be read: `unreadable` names the first, relative to the
    // folder (empty: the folder itself).
    bool readable = true;
    QString unreadable;
};

// Walks `folder` (sorted, without following links), stopping at the first entry that
// cannot be read.
FolderScan ScanFolder(const QString& folder);

} // namespace vantrel
