/*
 * Records and checks, one small file per destination, that a file received raw is this program's
 * partial copy of one offer. Write cleans the destination into an absolute path, packs the offer's
 * counts, total size, name and that path behind a magic tag, and writes it atomically under a name
 * taken from the path's SHA-256. Holds reads that note back through Parse and compares each field
 * with the offer asked about, and Remove deletes it. Write and Holds derive the same note file and
 * the same cleaned path, so a note written for one spelling of a path is found again for any
 * spelling that cleans to it.
 */
#include "receive/rawpartialnotes.h"

#include "base/atomicfile.h"
#include "base/privatefiles.h"
#include "net/wirerecords.h"
#include "receive/fixedrecord.h"
#include "receive/offerfields.h"
#include "zipformat/littleendian.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace vantrel {

namespace {

const QByteArray Magic = QByteArrayLiteral("VNTRAW01");

// The note: the magic, then dirCount, fileCount, totalSize, the offered name's length and the
// destination's length (u32 each), then the name as received and the destination in UTF-8.
constexpr int FieldsAt = 8;
// The extra 4 bytes hold the destination's length after the 16 offer bytes, so the name starts at
// 8 + 16 + 4 = 28.
constexpr int NameAt = FieldsAt + offerfields::Bytes + 4;
constexpr qsizetype MaxNameBytes = 255;
constexpr qsizetype MaxPathBytes = 8192;

struct Note
{
    RequestHeader request;
    QByteArray target;
};

std::optional<Note> Parse(const QByteArray& bytes)
{
    using namespace fixedrecord;
    using namespace littleendian;
    if (bytes.size() < NameAt || !bytes.startsWith(Magic))
        return std::nullopt;
    const std::uint8_t* fields = At(bytes, FieldsAt);
    Note note;
    const std::uint32_t nameBytes = offerfields::Get(fields, note.request);
    // The path length sits right after the shared offer fields, at byte 24.
    const std::uint32_t pathBytes = GetU32(fields + offerfields::Bytes);
    // Both lengths are bounded before they are added, so the sum stays small; the total must match
    // exactly, so a cut-short or padded note is rejected.
    if (nameBytes > MaxNameBytes || pathBytes > MaxPathBytes ||
        bytes.size() != NameAt + qsizetype(nameBytes) + qsizetype(pathBytes))
        return std::nullopt;
    note.request.fileName = bytes.mid(NameAt, nameBytes);
    note.target = bytes.mid(NameAt + qsizetype(nameBytes));
    return note;
}

// A relative path resolves against the process's current folder, and cleaning drops "." and ".."
// parts, so different spellings of one path give the same bytes.
QByteArray CleanTarget(const QString& targetPath)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(targetPath)).toUtf8();
}

} // namespace

RawPartialNotes::RawPartialNotes(ProgramFolder folder) : m_folder(std::move(folder)) {}

QString RawPartialNotes::NoteFile(const QString& targetPath) const
{
    const QByteArray hash =
        QCryptographicHash::hash(CleanTarget(targetPath), QCryptographicHash::Sha256).toHex();
    // Only the first 32 hex digits of the hash name the note.
    return m_folder.file(QStringLiteral("RawPartials/") + QString::fromLatin1(hash.left(32)) +
                         QStringLiteral(".note"));
}

QString RawPartialNotes::Write(const QString& targetPath, const RequestHeader& request) const
{
    using namespace fixedrecord;
    using namespace littleendian;
    // The name is cut to 255 bytes here and in Holds alike, so an offer with a longer name still
    // compares equal to its note.
    const QByteArray name = request.fileName.left(MaxNameBytes);
    const QByteArray target = CleanTarget(targetPath);
    if (target.size() > MaxPathBytes)
        return {};
    QByteArray bytes = Magic + QByteArray(NameAt - FieldsAt, '\0') + name + target;
    std::uint8_t* fields = At(bytes, FieldsAt);
    offerfields::Put(fields, request, static_cast<std::uint32_t>(name.size()));
    PutU32(fields + offerfields::Bytes, static_cast<std::uint32_t>(target.size()));
    const QString note = NoteFile(targetPath);
    if (!privatefiles::MakeFolder(QFileInfo(note).path()))
        return {};
    return atomicfile::Write(note, bytes) ? note : QString();
}

bool RawPartialNotes::Holds(const QString& targetPath, const RequestHeader& request) const
{
    QFile file(NoteFile(targetPath));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reading one byte past the largest valid note makes an oversized file fail Parse's exact-size
    // check instead of passing as a truncated read.
    const std::optional<Note> note = Parse(file.read(NameAt + MaxNameBytes + MaxPathBytes + 1));
    // Comparing the stored path as well rejects a note that belongs to another path whose
    // truncated hash names the same file.
    return note && note->target == CleanTarget(targetPath) &&
           note->request.fileName == request.fileName.left(MaxNameBytes) &&
           note->request.dirCount == request.dirCount &&
           note->request.fileCount == request.fileCount &&
           note->request.totalSize == request.totalSize;
}

void RawPartialNotes::Remove(const QString& notePath)
{
    if (!notePath.isEmpty())
        QFile::remove(notePath);
}

} // namespace vantrel
