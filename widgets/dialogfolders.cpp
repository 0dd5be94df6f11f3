/*
 * Remembers the folders of the last save and the last open, and falls back to download and home
 * places supplied as callbacks.
 */
#include "widgets/dialogfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vantrel {

namespace {

bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

DialogFolders::DialogFolders()
    : DialogFolders(Places{
          [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); },
          [] { return QDir::homePath(); }})
{
}

DialogFolders::DialogFolders(Places places) : m_places(std::move(places)) {}

QString DialogFolders::SaveProposal(const QString& proposed) const
{
    // An absolute proposal is returned unchanged.
    if (QFileInfo(proposed).isAbsolute())
        return proposed;
    QString folder = m_lastSave;
    if (!IsFolder(folder))
        folder = m_places.downloads ? m_places.downloads() : QString();
    if (!IsFolder(folder))
        folder = OpenStart();
    // For example, with a remembered save folder that no longer exists and a downloads folder
    // "/home/u/Downloads", the proposal "a.txt" becomes "/home/u/Downloads/a.txt".
    return QDir(folder).filePath(proposed);
}

QString DialogFolders::OpenStart() const
{
    if (IsFolder(m_lastOpen))
        return m_lastOpen;
    return m_places.home ? m_places.home() : QDir::homePath();
}

void DialogFolders::SavedTo(const QString& path)
{
    // Only the containing folder is kept; for a folder path this is its parent.
    if (!path.isEmpty())
        m_lastSave = QFileInfo(path).absolutePath();
}

void DialogFolders::OpenedFrom(const QString& path)
{
    if (!path.isEmpty())
        m_lastOpen = QFileInfo(path).absolutePath();
}

} // namespace vantrel
