#pragma once

#include "base/programfolder.h"
#include "core/profile.h"

namespace vantrel::profileprivacy {

// Closes a profile to the other users of the computer, as an earlier version or a looser umask
// may have left it: its folders (config, data and program folder) become 0700, the files
// directly in them 0600, and so do the program's own subfolders and their files (Temp,
// CachedResumes, RawPartials, sounds, manual, run). Only what this user owns changes and links
// are not followed; any other folder inside (where a portable profile's user keeps received
// files, say) is left as it is.
void Tighten(const Profile& profile, const ProgramFolder& folder);

} // namespace vantrel::profileprivacy
