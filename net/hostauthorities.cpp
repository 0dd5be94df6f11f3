/*
 * Records, per host and port, the fingerprint of the authority that verified a connection, in an
 * INI file in the program folder, and compares later authorities against it. Judge reads the
 * record through Remembered and, when there is none, writes one through Accept. Accept also
 * overwrites an entry once the user agrees to a change. Each call opens the file anew through
 * QSettings.
 */
#include "net/hostauthorities.h"

#include "base/privatefiles.h"
#include "net/certificates.h"

#include <QSettings>
#include <QUrl>

namespace vantrel {

namespace {

// INI keys take neither slashes nor, readably, colons: the host and port are percent-encoded.
QString KeyOf(const QString& host, std::uint16_t port)
{
    // Example: " Example.ORG" and 443 give "example.org:443", stored as
    // "Hosts/example.org%3A443/Fingerprint".
    const QString name = host.trimmed().toLower() + QLatin1Char(':') + QString::number(port);
    return QStringLiteral("Hosts/") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
           QStringLiteral("/Fingerprint");
}

} // namespace

HostAuthorities::HostAuthorities(ProgramFolder folder) : m_folder(std::move(folder)) {}

HostAuthorities::Verdict HostAuthorities::Judge(const QString& host, std::uint16_t port,
                                                const QByteArray& authorityPem) const
{
    const QString fingerprint =
        authorityPem.isEmpty() ? QString() : certificates::Fingerprint(authorityPem);
    // An empty or unparseable PEM yields no fingerprint, so nothing is stored.
    if (fingerprint.isEmpty())
        return Verdict::First;
    const QString remembered = Remembered(host, port);
    if (remembered.isEmpty()) {
        Accept(host, port, authorityPem);
        return Verdict::First;
    }
    // Fingerprints are hex, so letter case is ignored.
    return remembered.compare(fingerprint, Qt::CaseInsensitive) == 0 ? Verdict::Same
                                                                     : Verdict::Changed;
}

void HostAuthorities::Accept(const QString& host, std::uint16_t port,
                             const QByteArray& authorityPem) const
{
    const QString fingerprint = certificates::Fingerprint(authorityPem);
    // An unparseable certificate leaves any earlier record in place.
    if (fingerprint.isEmpty())
        return;
    QSettings record(m_folder.file(RecordFile), QSettings::IniFormat);
    record.setValue(KeyOf(host, port), fingerprint);
    privatefiles::Seal(record); // where the user sends is the user's own business
}

QString HostAuthorities::Remembered(const QString& host, std::uint16_t port) const
{
    const QSettings record(m_folder.file(RecordFile), QSettings::IniFormat);
    // A missing key reads as an empty string.
    return record.value(KeyOf(host, port)).toString();
}

} // namespace vantrel
