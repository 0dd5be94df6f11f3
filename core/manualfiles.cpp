/*
 * Copies the manual page and its pictures out of the program's built-in resources into the program
 * folder, and only rewrites a file whose bytes differ. Refresh writes the page first. It makes the
 * manual subfolder only when there are pictures. It collects every path it could not write instead
 * of stopping at the first one.
 */
#include "core/manualfiles.h"

#include "base/privatefiles.h"
#include "base/programfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

namespace vantrel::manualfiles {

namespace {

// Leaves a file that already holds exactly these bytes untouched.
bool WriteIfDifferent(const QString& path, const QByteArray& bytes)
{
    QFile existing(path);
    // A file of another size is never read in full, and a file that cannot be opened counts as
    // different.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() &&
        existing.readAll() == bytes)
        return true;
    existing.close();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(privatefiles::FileMode) &&
           file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

QStringList Refresh(const ProgramFolder& folder)
{
    // Holds paths relative to the program folder, such as ManualFile or "manual/" plus a picture
    // name.
    QStringList failed;
    QFile manual(QStringLiteral(":/manual/VNTHELP.html"));
    if (!manual.open(QIODevice::ReadOnly) ||
        !WriteIfDifferent(folder.file(ManualFile), manual.readAll()))
        failed << ManualFile;

    QDirIterator pictures(QStringLiteral(":/manual/pictures"), QDir::Files);
    // If the folder cannot be made, no picture could be written into it, so the pass ends here.
    if (pictures.hasNext() && !privatefiles::MakeFolder(folder.file(QStringLiteral("manual"))))
        return failed << QStringLiteral("manual/");
    while (pictures.hasNext()) {
        const QString source = pictures.next();
        const QString name = QStringLiteral("manual/") + pictures.fileName();
        QFile picture(source);
        if (!picture.open(QIODevice::ReadOnly) ||
            !WriteIfDifferent(folder.file(name), picture.readAll()))
            failed << name;
    }
    return failed;
}

} // namespace vantrel::manualfiles
