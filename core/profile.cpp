/*
 * Decides where one user's copy keeps its files. VANTREL_HOME puts everything in one folder;
 * otherwise a Vantrel folder goes under the XDG config and data bases. Every folder is stored
 * absolute and cleaned, so the file paths built from it do not depend on how the folder was
 * spelled.
 */
#include "core/profile.h"

#include "base/settingsstore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace vantrel {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the fallback below
// the home folder (relative values are invalid and ignored).
QString XdgFolder(const char* variable, const QString& fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    // For example, with XDG_CONFIG_HOME unset or set to the relative "cfg", the config base
    // becomes the home folder followed by "/.config".
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

QString Absolute(const QString& path)
{
    // A relative path resolves against the working directory at the time of the call, and
    // cleanPath drops "." and ".." parts and doubled slashes.
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

Profile Profile::FromEnvironment()
{
    const QString home = qEnvironmentVariable("VANTREL_HOME");
    if (!home.isEmpty())
        return Portable(home);
    return Profile(
        XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Vantrel"),
        XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Vantrel"));
}

Profile Profile::Portable(const QString& home)
{
    const QString folder = Absolute(home);
    // Only this path sets home, so home() stays empty for an XDG profile.
    return Profile(folder, folder, folder);
}

Profile::Profile(QString configFolder, QString dataFolder, QString home)
    : m_configFolder(Absolute(configFolder)), m_dataFolder(Absolute(dataFolder)),
      m_home(home.isEmpty() ? QString() : Absolute(home))
{
}

QString Profile::iniFile() const
{
    return m_configFolder + QStringLiteral("/Vantrel.ini");
}

QString Profile::lockFile() const
{
    return m_configFolder + QStringLiteral("/vantrel.lock");
}

QString Profile::handOffTurnFile() const
{
    return m_configFolder + QStringLiteral("/handoff.lock");
}

QString Profile::InstanceName() const
{
    // canonicalFilePath also resolves links, but it is empty while the folder does not exist yet;
    // until then the cleaned absolute path is hashed.
    QString path = QFileInfo(m_configFolder).canonicalFilePath();
    if (path.isEmpty())
        path = m_configFolder;
    // The 24 hex characters are the first 12 bytes of the SHA-256 digest.
    const QByteArray hash =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    // Short enough for a local socket path, whatever the profile's path length.
    return QStringLiteral("vantrel-") + QString::fromLatin1(hash);
}

ProgramFolder Profile::ProgramFolderFrom(const SettingsStore& store) const
{
    const QString installed =
        store.ReadString(SettingsStore::MainKey, QStringLiteral("SProgramPath"));
    // An empty SProgramPath falls back to the data folder.
    return ProgramFolder(installed.isEmpty() ? m_dataFolder : installed);
}

} // namespace vantrel
