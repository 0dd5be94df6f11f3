/*
 * Stores, per authority fingerprint, the nickname, host and time of its latest sighting in an INI
 * file in the program folder. Record turns the PEM into a fingerprint and overwrites host and
 * time, Of reads them back by fingerprint, and Forget removes them. Each call opens the file
 * afresh.
 */
#include "net/trustsightings.h"

#include "base/privatefiles.h"
#include "net/certificates.h"

#include <QSettings>

namespace vantrel {

namespace {

const QString Group = QStringLiteral("Seen");

// The fingerprint's hex digits alone: colons are awkward in INI keys.
QString KeyOf(const QString& fingerprint)
{
    QString key = fingerprint;
    // For example, "AB:CD" gives "Seen/ABCD", under which the values NickName, Host and When are
    // kept.
    return Group + QLatin1Char('/') + key.remove(QLatin1Char(':'));
}

} // namespace

TrustSightings::TrustSightings(ProgramFolder folder) : m_folder(std::move(folder)) {}

void TrustSightings::Record(const QByteArray& authorityPem, const Sighting& sighting) const
{
    const QString fingerprint =
        authorityPem.isEmpty() ? QString() : certificates::Fingerprint(authorityPem);
    // An empty PEM, or one that yields no fingerprint, records nothing.
    if (fingerprint.isEmpty())
        return;
    const QString key = KeyOf(fingerprint);
    QSettings record(m_folder.file(RecordFile), QSettings::IniFormat);
    // Skipping the write keeps the nickname stored earlier, while host and time are always
    // replaced.
    if (!sighting.nickName.isEmpty())
        record.setValue(key + QStringLiteral("/NickName"), sighting.nickName);
    record.setValue(key + QStringLiteral("/Host"), sighting.host);
    // Stored in UTC, so the text does not depend on the local time zone.
    record.setValue(key + QStringLiteral("/When"), sighting.when.toUTC().toString(Qt::ISODate));
    privatefiles::Seal(record); // who was met where is the user's own business
}

std::optional<TrustSightings::Sighting> TrustSightings::Of(const QString& fingerprint) const
{
    const QString key = KeyOf(fingerprint);
    const QSettings record(m_folder.file(RecordFile), QSettings::IniFormat);
    // When alone marks a sighting as present; NickName and Host may then read as empty.
    if (!record.contains(key + QStringLiteral("/When")))
        return std::nullopt;
    Sighting sighting;
    sighting.nickName = record.value(key + QStringLiteral("/NickName")).toString();
    sighting.host = record.value(key + QStringLiteral("/Host")).toString();
    sighting.when =
        QDateTime::fromString(record.value(key + QStringLiteral("/When")).toString(), Qt::ISODate);
    return sighting;
}

void TrustSightings::Forget(const QString& fingerprint) const
{
    QSettings record(m_folder.file(RecordFile), QSettings::IniFormat);
    // Removing the group key removes all three values at once.
    record.remove(KeyOf(fingerprint));
}

} // namespace vantrel
