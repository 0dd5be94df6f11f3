/*
 * Goes through each distinct profile root that exists as a folder. It restricts the root and its
 * files, then does the same for each of the program's own subfolders under it that is a real
 * folder and not a link.
 */
#include "core/profileprivacy.h"

#include "base/privatefiles.h"

#include <QFileInfo>
#include <QStringList>

namespace vantrel::profileprivacy {

void Tighten(const Profile& profile, const ProgramFolder& folder)
{
    const QStringList ownFolders = {QStringLiteral("Temp"),        QStringLiteral("CachedResumes"),
                                    QStringLiteral("RawPartials"), QStringLiteral("sounds"),
                                    QStringLiteral("manual"),      QStringLiteral("run")};
    QStringList roots = {profile.configFolder(), profile.dataFolder(), folder.path()};
    // A portable profile has one folder for config and data, and the program folder is the data
    // folder when none is installed, so each folder is handled once.
    roots.removeDuplicates();
    for (const QString& root : roots) {
        // A root that has not been created yet is skipped.
        if (!QFileInfo(root).isDir())
            continue;
        privatefiles::RestrictFolderAndFiles(root);
        for (const QString& name : ownFolders) {
            const QFileInfo own(root + QLatin1Char('/') + name);
            // A link leads somewhere the user chose on purpose.
            if (own.isDir() && !own.isSymLink())
                privatefiles::RestrictFolderAndFiles(own.filePath());
        }
    }
}

} // namespace vantrel::profileprivacy
