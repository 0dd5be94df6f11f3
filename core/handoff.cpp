/*
 * Stores and reads the path handed from one program start to another through the hand-off file.
 * Arguments are joined and unquoted, made absolute against the current directory, and cut to
 * MaxPathBytes without splitting a UTF-8 sequence. The result is written with a trailing NUL in
 * one atomic write. ReadFile reads at most one byte past the limit and stops at the first NUL.
 */
#include "core/handoff.h"

#include "base/atomicfile.h"
#include "base/programfolder.h"

#include <QDir>
#include <QFile>

namespace vantrel::handoff {

QString FilePath(const ProgramFolder& folder)
{
    return folder.file(FileName);
}

QByteArray CommandLineTail(const QList<QByteArray>& arguments)
{
    // Arguments are joined with single spaces, and one matching outer pair of quotes is removed:
    // ["'my", "file'"] gives "my file".
    QByteArray tail = arguments.join(' ');
    if (tail.size() >= 2) {
        const char first = tail.front();
        if ((first == '"' || first == '\'') && tail.back() == first)
            tail = tail.mid(1, tail.size() - 2);
    }
    return tail;
}

QByteArray Absolute(const QByteArray& path)
{
    // Empty and already absolute paths are returned unchanged.
    if (path.isEmpty() || path.startsWith('/'))
        return path;
    QByteArray current = QFile::encodeName(QDir::currentPath());
    if (!current.endsWith('/'))
        current.append('/');
    return current + path;
}

QByteArray FitPath(const QByteArray& path)
{
    const qsizetype nul = path.indexOf('\0');
    // Anything from an embedded NUL onward is dropped.
    QByteArray fitted = nul >= 0 ? path.left(nul) : path;
    if (fitted.size() <= MaxPathBytes)
        return fitted;
    // The cut index is the first byte dropped. If it is a continuation byte, the cut moves back to
    // that sequence's lead byte.
    qsizetype cut = MaxPathBytes;
    // Back off to the start of the sequence the cut would split (continuation bytes 10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(fitted[cut]) & 0xC0) == 0x80)
        --cut;
    fitted.truncate(cut);
    return fitted;
}

QByteArray EncodePath(const QString& path)
{
    return QFile::encodeName(path);
}

bool Fits(const QString& path)
{
    const QByteArray bytes = EncodePath(path);
    // Unlike FitPath, this rejects instead of cutting.
    return !bytes.contains('\0') && bytes.size() <= MaxPathBytes;
}

bool WriteFile(const QString& file, const QByteArray& path)
{
    QByteArray content = FitPath(path);
    content.append('\0');
    // The running copy may read it at any moment: never half a path.
    return atomicfile::Write(file, content);
}

std::optional<QByteArray> ReadFile(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte beyond the limit leaves room for the NUL written after a full-length path.
    QByteArray content = in.read(MaxPathBytes + 1);
    const qsizetype nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    return content;
}

} // namespace vantrel::handoff
