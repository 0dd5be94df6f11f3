/*
 * Keeps the profile's trusted authorities as a PEM file and, beside it, an INI file with the date
 * each one was added, both found through the program folder. Nothing is cached: Entries re-reads
 * and splits the list on every call, and Contains goes through Entries. Append reads the file
 * itself and rewrites it atomically. It records dates only after that write succeeds. Remove cuts
 * one PEM block out byte for byte, then drops that certificate's date and its TrustSightings
 * record.
 */
#include "net/trustlist.h"

#include "base/atomicfile.h"
#include "base/privatefiles.h"
#include "net/certificates.h"
#include "net/trustsightings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

namespace vantrel {

namespace {

const QString DatesGroup = QStringLiteral("Trusted");

// An absent or unreadable file reads as empty, so a missing list behaves as an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The record's key: the fingerprint's hex digits alone (colons are awkward in INI keys).
QString RecordKey(const QString& fingerprint)
{
    // For example, "AB:CD:EF" becomes "ABCDEF", stored under the Trusted group as
    // "Trusted/ABCDEF".
    QString key = fingerprint;
    return key.remove(QLatin1Char(':'));
}

} // namespace

TrustList::TrustList(ProgramFolder folder) : m_folder(std::move(folder)) {}

QList<TrustList::Entry> TrustList::Entries() const
{
    // Read once, so the loop does not reopen the own-authority file for every entry.
    const QString own = OwnFingerprint();
    QList<Entry> entries;
    for (const QByteArray& pem :
         certificates::SplitPemCertificates(ReadAll(m_folder.file(ListFile)))) {
        Entry entry;
        entry.certificatePem = pem;
        entry.subject = certificates::SubjectText(pem);
        entry.fingerprint = certificates::Fingerprint(pem);
        entry.since = RecordedDate(entry.fingerprint);
        // The isEmpty test keeps an entry from counting as own when there is no own authority and
        // its fingerprint also came out empty.
        entry.own = !own.isEmpty() && entry.fingerprint == own;
        entries.append(entry);
    }
    return entries;
}

bool TrustList::Contains(const QByteArray& certificatePem) const
{
    // Each call re-reads and re-parses the whole list file through Entries.
    const QString fingerprint = certificates::Fingerprint(certificatePem);
    for (const Entry& entry : Entries()) {
        if (entry.fingerprint == fingerprint)
            return true;
    }
    return false;
}

int TrustList::Append(const QList<QByteArray>& certificatesPem)
{
    const QString path = m_folder.file(ListFile);
    QByteArray list = ReadAll(path);
    QStringList trusted;
    // Starts with the fingerprints already in the file. The loop below adds each new one, so a
    // certificate given twice in one call is appended only once.
    for (const QByteArray& cert : certificates::SplitPemCertificates(list))
        trusted << certificates::Fingerprint(cert);

    QByteArray added;
    QStringList fingerprints;
    for (const QByteArray& given : certificatesPem) {
        // One given item may hold several PEM blocks, and each is taken on its own.
        for (const QByteArray& cert : certificates::SplitPemCertificates(given)) {
            const QString fingerprint = certificates::Fingerprint(cert);
            // A block whose fingerprint comes out empty is skipped, as is one already trusted.
            if (fingerprint.isEmpty() || trusted.contains(fingerprint))
                continue;
            trusted << fingerprint;
            fingerprints << fingerprint;
            // Each appended block ends in a line break, so the next BEGIN line starts on a line of
            // its own.
            added += cert.endsWith('\n') ? cert : cert + '\n';
        }
    }
    // When nothing is new, the file is not rewritten and no dates change.
    if (added.isEmpty())
        return 0;
    // An existing file without a final line break gets one, so the first added block does not run
    // onto the last END line.
    if (!list.isEmpty() && !list.endsWith('\n'))
        list += '\n';
    // On a failed write no dates are recorded, so the date file never names a certificate the list
    // lacks.
    if (!atomicfile::Write(path, list + added))
        return -1;
    // All certificates added in one call share one timestamp.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& fingerprint : fingerprints)
        Record(fingerprint, now);
    return static_cast<int>(fingerprints.size());
}

TrustList::RemoveResult TrustList::Remove(const QString& fingerprint)
{
    if (fingerprint == OwnFingerprint())
        return RemoveResult::Own;
    static const QByteArray Begin = "-----BEGIN CERTIFICATE-----";
    static const QByteArray End = "-----END CERTIFICATE-----";
    const QString path = m_folder.file(ListFile);
    QByteArray list = ReadAll(path);
    // Scans block by block: a block that does not match moves the search start past its END line.
    qsizetype from = 0;
    for (;;) {
        const qsizetype begin = list.indexOf(Begin, from);
        // No further BEGIN line, or a BEGIN without an END, means nothing matched.
        if (begin < 0)
            return RemoveResult::NotFound;
        const qsizetype end = list.indexOf(End, begin + Begin.size());
        if (end < 0)
            return RemoveResult::NotFound;
        qsizetype after = end + End.size();
        // The text from BEGIN through END is fingerprinted with a line break added, and only that
        // block is compared.
        if (certificates::Fingerprint(list.mid(begin, after - begin) + '\n') != fingerprint) {
            from = after;
            continue;
        }
        // The block goes with the line break that ends it; the other bytes stay.
        if (after < list.size() && list.at(after) == '\r')
            ++after;
        // The break after END leaves with the block, so "-----END CERTIFICATE-----\r\n" loses both
        // bytes. A block at the very end without a break is cut up to END.
        if (after < list.size() && list.at(after) == '\n')
            ++after;
        list.remove(begin, after - begin);
        // When the write fails, the date and the sighting are kept as well.
        if (!atomicfile::Write(path, list))
            return RemoveResult::WriteFailed;
        // The date and the sighting go only after the list itself was rewritten.
        QSettings record(m_folder.file(RecordFile), QSettings::IniFormat);
        record.remove(DatesGroup + QLatin1Char('/') + RecordKey(fingerprint));
        TrustSightings(m_folder).Forget(fingerprint);
        return RemoveResult::Removed;
    }
}

QString TrustList::UnrecordedText()
{
    return QCoreApplication::translate("TrustList", "before records were kept");
}

QString TrustList::OwnFingerprint() const
{
    const QList<QByteArray> own =
        certificates::SplitPemCertificates(ReadAll(m_folder.file(OwnAuthorityFile)));
    // Only the first certificate in the own-authority file counts. The result is empty when the
    // file is missing or holds none.
    return own.isEmpty() ? QString() : certificates::Fingerprint(own.first());
}

void TrustList::Record(const QString& fingerprint, const QDateTime& when) const
{
    // The file is opened afresh on each call. The date is stored as ISO 8601 text in UTC, as
    // Append passes it.
    QSettings record(m_folder.file(RecordFile), QSettings::IniFormat);
    record.setValue(DatesGroup + QLatin1Char('/') + RecordKey(fingerprint),
                    when.toString(Qt::ISODate));
    privatefiles::Seal(record); // the profile's files are the user's alone
}

QDateTime TrustList::RecordedDate(const QString& fingerprint) const
{
    const QSettings record(m_folder.file(RecordFile), QSettings::IniFormat);
    // A missing key yields an empty string, which parses to an invalid QDateTime, the "no recorded
    // date" case of Entry::since.
    return QDateTime::fromString(
        record.value(DatesGroup + QLatin1Char('/') + RecordKey(fingerprint)).toString(),
        Qt::ISODate);
}

} // namespace vantrel
