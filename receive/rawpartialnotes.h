#pragma once

#include "base/programfolder.h"

#include <QString>

namespace vantrel {

struct RequestHeader;

// The durable notes of files received raw: a raw file streams straight into its destination,
// so the destination itself is the partial copy a resume continues. A note says that the file
// at a path is this program's partial copy of one offer; it is on the disk before the first
// byte lands and goes when the file is whole or deleted. Without a note, a file found at a
// destination is someone else's, and nothing unattended may append to it. The notes live in
// the profile ("RawPartials/"), one small file per destination, named after the path's hash.
class RawPartialNotes
{
public:
    explicit RawPartialNotes(ProgramFolder folder);

    // Writes the note of `targetPath` for `request` (flushed) and returns its path; empty when
    // it could not be written, which only means a later unattended resume is not offered.
    QString Write(const QString& targetPath, const RequestHeader& request) const;
    // Whether the file at `targetPath` is recorded as the partial copy of this very offer
    // (the name as received, the counts and the total size all equal).
    bool Holds(const QString& targetPath, const RequestHeader& request) const;
    // Forgets a note; an empty path or a note already gone is no error.
    static void Remove(const QString& notePath);

private:
    QString NoteFile(const QString& targetPath) const;

    ProgramFolder m_folder;
};

} // namespace vantrel
