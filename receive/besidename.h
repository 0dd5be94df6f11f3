#pragma once

#include <QString>

namespace vantrel {

// A name beside `path`, in its folder, for a file that must not replace the one there:
// "notes.txt" -> "notes (2).txt", then "notes (3).txt", ... ("a.tar.gz" -> "a (2).tar.gz",
// ".profile" -> ".profile (2)"). The name is taken at once, by creating an empty file that
// did not exist, so two receives never choose the same one. Empty when the folder refuses or
// no number up to 9999 is free.
QString ReserveBesideName(const QString& path);
// The same for a folder that must not be merged into the one there: the name is taken by
// making an empty folder ("photos" -> "photos (2)").
QString ReserveBesideFolder(const QString& path);

} // namespace vantrel
