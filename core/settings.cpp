/*
 * Reads and writes the program's main settings in the settings store, together with the desktop
 * autostart entry that stands for the start-with-desktop option. Loading uses defaults where
 * values are missing or unusable, and it reads that option from the entry's Exec line. Saving
 * writes three keys and then creates or removes the entry file.
 */
#include "core/settings.h"

#include "base/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace vantrel {

namespace {

// The header that opens the entry's group; it is compared with a whole trimmed line.
const QString DesktopGroup = QStringLiteral("[Desktop Entry]");

// The escapes of a desktop entry "string" value; keeps the command on one line.
QString EscapeDesktopValue(const QString& value)
{
    QString out;
    // Each character is handled once. A backslash is doubled, so C:\x becomes C:\\x. A line break
    // becomes \n, so the command stays on the Exec line.
    for (QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

// On when the entry exists and its Exec line is not empty.
bool ReadAutostart(const AutostartEntry& autostart)
{
    if (autostart.desktopFile.isEmpty())
        return false;
    QFile file(autostart.desktopFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Keys count only inside the [Desktop Entry] group, so lines before any header are skipped as
    // well.
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == DesktopGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first Exec key of the group decides; spaces around the key and the value are
        // ignored.
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec"))
            continue;
        return !line.mid(eq + 1).trimmed().isEmpty();
    }
    return false;
}

void WriteAutostart(const AutostartEntry& autostart, bool on)
{
    // An empty path means there is no entry to manage, so nothing is written or removed.
    if (autostart.desktopFile.isEmpty())
        return;
    if (!on) {
        // Off removes the file outright.
        QFile::remove(autostart.desktopFile);
        return;
    }
    QDir().mkpath(QFileInfo(autostart.desktopFile).absolutePath());
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so an
    // interrupted write leaves the old entry whole.
    QSaveFile file(autostart.desktopFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QString text = DesktopGroup +
                         QStringLiteral("\n"
                                        "Type=Application\n"
                                        "Name=Vantrel\n"
                                        "Comment=Send files and folders over TLS\n"
                                        "Exec=") +
                         EscapeDesktopValue(autostart.command) +
                         QStringLiteral("\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
    file.write(text.toUtf8());
    file.commit();
}

} // namespace

Settings LoadSettings(const SettingsStore& store, const AutostartEntry& autostart)
{
    const QString& key = SettingsStore::MainKey;
    Settings settings;

    settings.nickName = EffectiveNickName(store.ReadString(key, QStringLiteral("NickName")));

    const int port =
        ParsePortText(store.ReadString(key, QStringLiteral("ServerPort"))).value_or(DefaultServerPort);
    settings.serverPortText = QString::number(port);

    settings.programFolder = store.ReadString(key, QStringLiteral("SProgramPath"));

    const QString update = store.ReadString(key, QStringLiteral("AutoUpdateCheck"));
    // A missing value means on; otherwise only "1" is on, so "0" or "yes" turn the check off.
    settings.autoUpdateCheck = update.isEmpty() || update == QLatin1String("1");

    // This value comes from the entry file, not from the store.
    settings.startWithDesktop = ReadAutostart(autostart);
    return settings;
}

void SaveSettings(SettingsStore& store, const Settings& settings, const AutostartEntry& autostart)
{
    const QString& key = SettingsStore::MainKey;
    store.Write(key, QStringLiteral("ServerPort"), QString::number(settings.ServerPort()));
    store.Write(key, QStringLiteral("NickName"), settings.EffectiveNickName());
    store.Write(key, QStringLiteral("AutoUpdateCheck"),
                settings.autoUpdateCheck ? QStringLiteral("1") : QStringLiteral("0"));
    // The entry is written last, and a failure to write it is not reported to the caller.
    WriteAutostart(autostart, settings.startWithDesktop);
}

} // namespace vantrel
