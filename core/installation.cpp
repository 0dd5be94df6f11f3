/*
 * Sets up a profile's data folder and manages which certificate authorities outgoing connections
 * trust. Install creates each folder as private, then fills in the sounds, the authority and
 * server certificate pairs, the trust list and the manual files. It collects what it created, what
 * it kept and what failed in a Report. Only a run without problems records SProgramPath, so
 * IsInstalled stays false and the next start tries again. The authority is read or made first,
 * because both the server certificate and the first trust list come from it. DescribeAuthority,
 * ExportAuthority and TrustAuthority work on the folder and return a message for the user.
 */
#include "core/installation.h"

#include "base/privatefiles.h"
#include "base/programfolder.h"
#include "base/settingsstore.h"
#include "core/manualfiles.h"
#include "core/profile.h"
#include "base/soundsynth.h"
#include "net/authoritytexts.h"
#include "net/certificates.h"
#include "net/trustlist.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringList>
#include <QSysInfo>

#include <optional>

namespace vantrel::installation {

namespace {

// The settings value whose presence marks the profile as installed; it holds the data folder path.
const QString ProgramPathValue = QStringLiteral("SProgramPath");
// Passed negated as the start of validity, so a new certificate is already valid for a peer whose
// clock lags by up to 3600 seconds.
constexpr qint64 BackdateSeconds = 3600; // tolerate a peer whose clock is a little behind


// A readable fingerprint set in by two spaces, line by line.
QString Indented(const QString& text)
{
    // The text is copied first because replace works in place. For example "AB\nCD" becomes "
    // AB\n  CD".
    return QStringLiteral("  ") + QString(text).replace(QLatin1Char('\n'), QStringLiteral("\n  "));
}

// The result is empty only when the file cannot be opened; an empty file gives an empty array.
std::optional<QByteArray> ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A file of the profile: the user's alone, whatever the umask.
bool WriteProfileFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier file whole. The owner-only mode is set before any bytes go in.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(privatefiles::FileMode) &&
           file.write(bytes) == bytes.size() && file.commit();
}

// A file the user asked for, where they chose: made as any program makes a new file.
bool WriteExportedFile(const QString& path, const QByteArray& bytes)
{
    // No permissions are set here, so the umask decides, as for any new file the user makes.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString HostName()
{
    const QString host = QSysInfo::machineHostName();
    // An empty host name falls back to localhost, so the authority name and the server certificate
    // always carry a host.
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

// What one run of the installation did, for its closing message.
struct Report
{
    QStringList created;
    QStringList kept;
    QStringList problems;
};

// A certificate with its key: both present (kept), both absent (to make), or one without the
// other, which is never overwritten since the missing half may be somewhere the user knows.
enum class PairState
{
    Present,
    Absent,
    Broken
};

// Only existence is checked, so a file that is present but unreadable or damaged still counts as
// present.
PairState StateOf(const ProgramFolder& folder, const QString& cert, const QString& key)
{
    const bool hasCert = QFileInfo::exists(folder.file(cert));
    const bool hasKey = QFileInfo::exists(folder.file(key));
    if (hasCert && hasKey)
        return PairState::Present;
    if (!hasCert && !hasKey)
        return PairState::Absent;
    return PairState::Broken;
}

QString BrokenPairText(const QString& cert, const QString& key)
{
    return QCoreApplication::translate(
               "Installation", "only one of %1 and %2 exists; it was left alone (remove it to have "
                               "the pair made again)")
        .arg(cert, key);
}

// The key is written first. If the certificate write then fails, the lone key makes later runs see
// a Broken pair, which they report and leave alone.
bool WritePair(const ProgramFolder& folder, const certificates::PemPair& pair, const QString& cert,
               const QString& key)
{
    return certificates::WritePrivateFile(folder.file(key), pair.privateKeyPem) &&
           WriteProfileFile(folder.file(cert), pair.certificatePem);
}

// The profile's authority, made when absent. Nothing when it cannot be had.
std::optional<certificates::PemPair> Authority(const ProgramFolder& folder, Report& report)
{
    switch (StateOf(folder, AuthorityFile, AuthorityKeyFile)) {
    case PairState::Present: {
        auto cert = ReadAll(folder.file(AuthorityFile));
        auto key = ReadAll(folder.file(AuthorityKeyFile));
        // Both files are listed as kept before they are read, so a read failure shows them as kept
        // and also names a problem.
        report.kept << AuthorityFile << AuthorityKeyFile;
        if (!cert || !key) {
            report.problems << QCoreApplication::translate("Installation", "cannot read %1 or %2")
                                   .arg(AuthorityFile, AuthorityKeyFile);
            return std::nullopt;
        }
        return certificates::PemPair{*cert, *key};
    }
    case PairState::Absent: {
        // A random suffix keeps two profiles on one host apart in a shared trust list.
        // (first, as long host names are cut to fit the name's 64 characters).
        const QString name =
            QStringLiteral("Vantrel Authority %1 %2")
                .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
                .arg(HostName());
        // generate() gives 32 bits, printed as 8 zero-padded hex digits (255 becomes 000000ff). If
        // making or writing the pair fails, there is no authority, and the server pair and the
        // trust list below report problems instead.
        auto pair = certificates::MakeAuthority(name, -BackdateSeconds, AuthorityValiditySeconds);
        if (!pair || !WritePair(folder, *pair, AuthorityFile, AuthorityKeyFile)) {
            report.problems << QCoreApplication::translate("Installation",
                                                           "cannot make the certificate authority");
            return std::nullopt;
        }
        report.created << AuthorityFile << AuthorityKeyFile;
        return pair;
    }
    case PairState::Broken:
        report.problems << BrokenPairText(AuthorityFile, AuthorityKeyFile);
        return std::nullopt;
    }
    // Reached only if the state is none of the three values above.
    return std::nullopt;
}

void InstallSounds(const ProgramFolder& folder, Report& report)
{
    // An existing sound file is kept untouched, whatever it holds; only missing ones are
    // synthesized and written.
    for (Sound sound : {Sound::NewRequest, Sound::Complete, Sound::Error}) {
        const QString name = QStringLiteral("sounds/") + soundsynth::FileName(sound);
        if (QFileInfo::exists(folder.file(name)))
            report.kept << name;
        else if (WriteProfileFile(folder.file(name), soundsynth::Wave(sound)))
            report.created << name;
        else
            report.problems
                << QCoreApplication::translate("Installation", "cannot write %1").arg(name);
    }
}

void InstallCertificates(const ProgramFolder& folder, Report& report)
{
    // Read or made before the server pair and the trust list, since both need it; a missing
    // authority is already counted as a problem.
    const std::optional<certificates::PemPair> authority = Authority(folder, report);

    switch (StateOf(folder, ServerCertificateFile, ServerKeyFile)) {
    case PairState::Present:
        report.kept << ServerCertificateFile << ServerKeyFile;
        break;
    case PairState::Absent: {
        // Without an authority the server pair stays absent, so a later Install makes it once the
        // authority exists.
        if (!authority) {
            report.problems << QCoreApplication::translate("Installation",
                                                           "no authority to sign %1")
                                   .arg(ServerCertificateFile);
            break;
        }
        // The server certificate names this host and, like the authority, starts BackdateSeconds
        // in the past.
        auto server = certificates::MakeServerCertificate(*authority, HostName(), -BackdateSeconds,
                                                          ServerValiditySeconds);
        if (server && WritePair(folder, *server, ServerCertificateFile, ServerKeyFile))
            report.created << ServerCertificateFile << ServerKeyFile;
        else
            report.problems << QCoreApplication::translate("Installation",
                                                           "cannot make the server certificate");
        break;
    }
    case PairState::Broken:
        report.problems << BrokenPairText(ServerCertificateFile, ServerKeyFile);
        break;
    }

    // An existing trust list is kept even if it lacks this authority. A new list starts with only
    // the own authority certificate.
    if (QFileInfo::exists(folder.file(TrustListFile))) {
        report.kept << TrustListFile;
    } else if (!authority) {
        report.problems << QCoreApplication::translate("Installation", "no authority to put in %1")
                               .arg(TrustListFile);
    } else if (WriteProfileFile(folder.file(TrustListFile), authority->certificatePem)) {
        report.created << TrustListFile;
    } else {
        report.problems
            << QCoreApplication::translate("Installation", "cannot write %1").arg(TrustListFile);
    }
}

} // namespace

// Any non-empty stored path counts; the folder itself is not checked.
bool IsInstalled(const SettingsStore& store)
{
    return !store.ReadString(SettingsStore::MainKey, ProgramPathValue).isEmpty();
}

Result Install(const Profile& profile, SettingsStore& store)
{
    const ProgramFolder folder(profile.dataFolder());
    Report report;
    // Every folder must exist as a private folder before anything is written into it. The first
    // failure returns at once, with no report of what was made.
    for (const QString& path : {profile.configFolder(), folder.path(), folder.soundsFolder(),
                                folder.cachedResumesFolder(), folder.tempFolder()}) {
        if (!privatefiles::MakeFolder(path))
            return {false, QCoreApplication::translate(
                               "Installation", "Installation failed: cannot create the folder %1")
                               .arg(path)};
    }
    InstallSounds(folder, report);
    InstallCertificates(folder, report);
    // manualfiles::Refresh returns the names it could not write, and each one becomes a problem.
    for (const QString& name : manualfiles::Refresh(folder))
        report.problems << QCoreApplication::translate("Installation", "cannot write %1").arg(name);

    // Each part starts with a newline, so it follows the headline sentence on lines of its own; an
    // empty list adds nothing.
    QString text;
    if (!report.created.isEmpty())
        text += QCoreApplication::translate("Installation", "\nCreated: %1")
                    .arg(report.created.join(QStringLiteral(", ")));
    if (!report.kept.isEmpty())
        text += QCoreApplication::translate("Installation", "\nKept as they were: %1")
                    .arg(report.kept.join(QStringLiteral(", ")));
    if (!report.problems.isEmpty()) {
        // SProgramPath stays unwritten, so the next start tries again.
        return {false, QCoreApplication::translate("Installation",
                                                   "Installation in %1 is incomplete: %2.%3")
                           .arg(folder.path(), report.problems.join(QStringLiteral("; ")), text)};
    }
    // Written only after every step has succeeded; the value is the data folder's path.
    store.Write(SettingsStore::MainKey, ProgramPathValue, folder.path());
    return {true, QCoreApplication::translate("Installation", "Vantrel is installed in %1.%2")
                      .arg(folder.path(), text)};
}

Result DescribeAuthority(const ProgramFolder& folder)
{
    // A missing file, an unreadable file and a file without a PEM certificate all get the same
    // message.
    const auto pem = ReadAll(folder.file(AuthorityFile));
    if (!pem || !certificates::IsPemCertificate(*pem))
        return {false, QCoreApplication::translate("Installation",
                                                   "There is no authority certificate in %1.")
                           .arg(folder.path())};
    // The PEM text is shown first, with surrounding whitespace trimmed, then the subject, then the
    // fingerprint indented line by line.
    return {true, QString::fromLatin1(*pem).trimmed() +
                      QCoreApplication::translate("Installation",
                                                  "\nSubject: %1\nSHA-256 fingerprint:\n%2")
                          .arg(certificates::SubjectText(*pem),
                               Indented(certificates::ReadableFingerprint(*pem)))};
}

Result ExportAuthority(const ProgramFolder& folder, const QString& file)
{
    const auto pem = ReadAll(folder.file(AuthorityFile));
    if (!pem || !certificates::IsPemCertificate(*pem))
        return {false, QCoreApplication::translate("Installation",
                                                   "There is no authority certificate in %1.")
                           .arg(folder.path())};
    // Only the certificate is copied; the authority's private key never leaves the folder.
    if (!WriteExportedFile(file, *pem))
        return {false, QCoreApplication::translate("Installation", "Cannot write %1.").arg(file)};
    return {true, QCoreApplication::translate(
                      "Installation", "Exported this computer's authority certificate to %1.\n"
                                      "SHA-256 fingerprint:\n%2\n"
                                      "On the other computer, run: vantrel --trust <that file>")
                      .arg(file, Indented(certificates::ReadableFingerprint(*pem)))};
}

Result TrustAuthority(const ProgramFolder& folder, const QString& peerFile)
{
    // Every return before the Append below leaves the trust list untouched.
    const auto peer = ReadAll(peerFile);
    if (!peer)
        return {false,
                QCoreApplication::translate("Installation", "Cannot read %1; nothing was changed.")
                    .arg(peerFile)};
    if (!certificates::IsPemCertificate(*peer))
        return {false,
                QCoreApplication::translate(
                    "Installation", "%1 does not hold a PEM certificate; nothing was changed.")
                    .arg(peerFile)};

    // A computer's own certificate in the list would verify nothing: every later send to it
    // would still fail as untrusted. A file that holds one with its authority (a server
    // certificate file may) gives the authority. An authority that is out of date, or whose
    // key or signature could be broken, would vouch for whoever breaks it.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    QList<QByteArray> authorities;
    QStringList leftOut;
    QStringList refused;
    // Each certificate in the file is judged on its own. Acceptable authorities are collected,
    // computer certificates go to leftOut by subject line, and the rest go to refused with the
    // reason AuthorityTexts gives for the verdict.
    for (const QByteArray& cert : certificates::SplitPemCertificates(*peer)) {
        const certificates::AuthorityCheck verdict = certificates::CheckAuthority(cert, now);
        if (verdict == certificates::AuthorityCheck::Acceptable)
            authorities << cert;
        else if (verdict == certificates::AuthorityCheck::NotAuthority)
            leftOut << AuthorityTexts::SubjectLine(cert);
        else
            refused
                << QStringLiteral("  %1: %2").arg(AuthorityTexts::SubjectLine(cert), AuthorityTexts::Unfit(verdict));
    }
    // With nothing acceptable and nothing refused, the file held only computer certificates, such
    // as a single server certificate. The message points the user to that computer's exported
    // authority instead.
    if (authorities.isEmpty() && refused.isEmpty())
        return {false, QCoreApplication::translate(
                           "Installation",
                           "%1 holds a computer's certificate (%2), not an authority certificate; "
                           "nothing was changed. Trust the authority that issued it instead: on "
                           "that computer, run vantrel --export-ca FILE and trust that file.")
                           .arg(peerFile, leftOut.join(QStringLiteral(", ")))};
    // Only refused authorities remain, so the message lists each refusal and then any computer
    // certificates found beside them.
    if (authorities.isEmpty()) {
        QString message = QCoreApplication::translate(
                              "Installation",
                              "%1 holds no authority that can be trusted; nothing was changed.\n%2")
                              .arg(peerFile, refused.join(QLatin1Char('\n')));
        if (!leftOut.isEmpty())
            message +=
                QCoreApplication::translate("Installation", "\nNot an authority, a computer's "
                                                            "certificate: %1")
                    .arg(leftOut.join(QStringLiteral(", ")));
        return {false, message};
    }

    TrustList list(folder);
    QList<QByteArray> fresh;
    QStringList lines;
    for (const QByteArray& cert : authorities) {
        // Certificates already on the list, and repeats within the file, are skipped; a file that
        // holds one authority twice appends it once.
        if (list.Contains(cert) || fresh.contains(cert))
            continue;
        fresh << cert;
        lines << QCoreApplication::translate("Installation", "  %1\n  SHA-256 fingerprint:\n%2")
                     .arg(AuthorityTexts::SubjectLine(cert), Indented(certificates::ReadableFingerprint(cert)));
    }
    // When every acceptable authority is already trusted, the result is a failure, so the user
    // sees that nothing changed.
    if (fresh.isEmpty())
        return {false, QCoreApplication::translate(
                           "Installation", "The certificate in %1 is already trusted; nothing was "
                                           "changed.")
                           .arg(peerFile)};
    // A negative return from Append means the list could not be written.
    if (list.Append(fresh) < 0)
        return {false,
                QCoreApplication::translate("Installation", "Cannot write %1; nothing was changed.")
                    .arg(folder.file(TrustListFile))};
    // Success still names the refused and non-authority certificates, so a mixed file shows what
    // was left out next to what is now trusted.
    QString message =
        QCoreApplication::translate("Installation", "Now trusting, for outgoing connections:\n%1")
            .arg(lines.join(QLatin1Char('\n')));
    if (!refused.isEmpty())
        message += QCoreApplication::translate("Installation", "\nNot trusted:\n%1")
                       .arg(refused.join(QLatin1Char('\n')));
    if (!leftOut.isEmpty())
        message += QCoreApplication::translate("Installation",
                                               "\nNot trusted, as a computer's certificate is no "
                                               "authority: %1")
                       .arg(leftOut.join(QStringLiteral(", ")));
    return {true, message};
}

} // namespace vantrel::installation
