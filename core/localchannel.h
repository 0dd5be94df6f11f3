#pragma once

#include "core/profile.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace vantrel::localchannel {

// The local channel through which later starts reach the running copy of a profile (hand-offs,
// the rule options) is this user's alone. Its socket lives in $XDG_RUNTIME_DIR when that is
// the user's alone (an absolute path to a folder of this user's, mode 0700), else in the
// profile's own "run" folder (0700), else, when the profile's path is too long for a socket's,
// in a folder "vantrel-<uid>" of this user's in the temporary folder (0700, refused when
// anything else); never in a folder anyone else may write to. Both ends check the other: the
// copy answers only processes of its own user, and a start talks only to a socket of its own
// user's.

// The folder the copy of `profile` listens in.
QString Folder(const Profile& profile);
// The socket's path: Folder() and the profile's instance name.
QString ListenPath(const Profile& profile);
// Where a running copy of `profile` may listen, the place this process would use first: a
// copy started from another session (a service, a shell of `su`) may have had a runtime
// folder when this one has none, or the other way round.
QStringList ConnectPaths(const Profile& profile);

// Makes Folder() ready to listen in: the profile's run folder is created 0700 (or made so), the
// temporary one created 0700; a runtime folder is used as it is. False when the folder is not
// this user's alone, or the socket's path would be too long even there.
bool PrepareFolder(const Profile& profile);

// `path` is a socket of this user's, in a folder of this user's that nobody else may write to
// (so that nobody else can have put it there).
bool IsOwnSocket(const QString& path);

// The process at the other end of a connected local socket runs as this user. False also
// when the system cannot say.
bool IsOwnPeer(qintptr descriptor);

} // namespace vantrel::localchannel
