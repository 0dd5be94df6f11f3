#pragma once

#include <QString>

namespace vantrel {

// Creates a new empty file "<prefix><n>.zip" in `folder` (created when missing), with the
// first number n that no file there holds yet: the file is created exclusively, so two
// transfers, or a file left by an earlier run, never share a name. Received data waits there,
// so the file is 0600 and the folder 0700, whatever the umask. Returns its path, or an empty
// text when no file could be created.
QString CreateTempArchive(const QString& folder, const QString& prefix);

} // namespace vantrel
