#pragma once

#include <QFileDevice>
#include <QString>

class QSettings;

namespace vantrel::privatefiles {

// What the program keeps for its user (settings, lists, keys, partial and cached archives of
// received data) is for that user alone, whatever the umask: folders 0700, files 0600. Files
// received into a user's own folders are not made here and follow the umask.

inline constexpr QFileDevice::Permissions FileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes `path` a folder of this user's that nobody else may enter: created 0700 (with any
// missing parents as the umask makes them), or, when it exists, made 0700. A link to a folder
// is followed (a profile may be reached through one). False when it cannot be made, is no
// folder, or belongs to another user.
bool MakeFolder(const QString& path);

// Takes the group's and others' permissions from a file or folder of this user's. A link is
// not followed and anything but a plain file or folder is left alone. False when `path` is
// missing, belongs to another user or cannot be changed.
bool Restrict(const QString& path);

// Writes a record kept in a settings file out now and restricts its file: a new one is made as
// the umask says.
void Seal(QSettings& record);

// Restricts `folder` (a link to one followed) and the plain files directly in it.
void RestrictFolderAndFiles(const QString& folder);

} // namespace vantrel::privatefiles
