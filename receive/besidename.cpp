#include "receive/besidename.h"

#include <QFile>
#include <QFileInfo>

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

} // namespace

QString ReserveBesideName(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype at = NumberAt(name);
    for (int number = 2; number <= 9999; ++number) {
        const QString candidate = info.path() + QLatin1Char('/') + name.left(at) +
                                  QStringLiteral(" (%1)").arg(number) + name.mid(at);
        QFile file(candidate);
        // NewOnly fails on any existing entry, a dangling symbolic link included.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        const QFileInfo taken(candidate);
        if (!taken.exists() && !taken.isSymLink())
            return {}; // the folder refuses, not a taken name
    }
    return {};
}

} // namespace vantrel
