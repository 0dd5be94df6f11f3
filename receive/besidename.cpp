#include "receive/besidename.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vantrel {

namespace {

// Where the number goes: before the extension, and before both parts of a compressed tar's.
qsizetype NumberAt(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return name.size(); // no extension, or a hidden file's leading dot
    const qsizetype tar = name.lastIndexOf(QLatin1Char('.'), dot - 1);
    if (tar > 0 && name.mid(tar, dot - tar).compare(QStringLiteral(".tar"), Qt::CaseInsensitive) == 0)
        return tar;
    return dot;
}

// Tries "name (2)", "name (3)", ... with `take`, which makes the entry only when none is there.
template <typename Take> QString ReserveBeside(const QString& path, qsizetype at, Take take)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    for (int number = 2; number <= 9999; ++number) {
        const QString candidate = info.path() + QLatin1Char('/') + name.left(at) +
                                  QStringLiteral(" (%1)").arg(number) + name.mid(at);
        if (take(candidate))
            return candidate;
        const QFileInfo taken(candidate);
        if (!taken.exists() && !taken.isSymLink())
            return {}; // the folder refuses, not a taken name
    }
    return {};
}

} // namespace

QString ReserveBesideName(const QString& path)
{
    return ReserveBeside(path, NumberAt(QFileInfo(path).fileName()), [](const QString& candidate) {
        QFile file(candidate);
        // NewOnly fails on any existing entry, a dangling symbolic link included.
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    });
}

QString ReserveBesideFolder(const QString& path)
{
    // A folder's name has no extension: "v1.2" becomes "v1.2 (2)".
    return ReserveBeside(path, QFileInfo(path).fileName().size(), [](const QString& candidate) {
        // mkdir fails on any existing entry, a link included.
        return ::mkdir(QFile::encodeName(candidate).constData(), 0777) == 0;
    });
}

} // namespace vantrel
