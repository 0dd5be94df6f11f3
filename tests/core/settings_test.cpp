/*
 * Checks how LoadSettings and SaveSettings turn a SettingsStore file and an autostart desktop
 * entry into a Settings value and back, and how DefaultAutostartEntry builds that entry. The
 * fixture keeps a temporary folder that holds both the ini file and the desktop file, so no test
 * touches the user's own configuration. Reopen replaces the store with a new one over the same
 * file, which lets a test see only what reached disk. Loading fills in defaults and normalises
 * what it reads. Saving writes normalised values and creates or removes the desktop file, while
 * ServerPort parses the port text and falls back to 12666.
 */
#include "core/settings.h"

#include "base/settingsstore.h"
#include "tests/support/tempprofile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace vantrel {
namespace {

// Shorthand for the section that every value in these tests is written under.
const QString& Key = SettingsStore::MainKey;

class SettingsTest : public ::testing::Test
{
protected:
    // The store is built in the initialiser list from m_temp, which works because members are
    // initialised in declaration order and m_temp is declared before m_store.
    SettingsTest()
        : m_store(std::make_unique<SettingsStore>(m_temp.file(QStringLiteral("Vantrel.ini"))))
    {
        m_autostart.desktopFile = m_temp.file(QStringLiteral("config/autostart/vantrel.desktop"));
        // A fixed command, so the Exec line written to the desktop file can be compared with a
        // known text.
        m_autostart.command = QStringLiteral("/opt/vantrel/vantrel");
    }

    // A fresh store over the same file, as the next start would see it.
    SettingsStore& Reopen()
    {
        // Reassigning the pointer destroys the previous store, so a reference taken from an
        // earlier Reopen or from *m_store must not be used after this call.
        m_store = std::make_unique<SettingsStore>(m_temp.file(QStringLiteral("Vantrel.ini")));
        return *m_store;
    }

    QString DesktopText() const
    {
        QFile file(m_autostart.desktopFile);
        // A missing or unreadable desktop file gives an empty string, so the content checks simply
        // fail.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    test::TempFolder m_temp;
    std::unique_ptr<SettingsStore> m_store;
    AutostartEntry m_autostart;
};

TEST_F(SettingsTest, FirstStartGivesDefaults)
{
    const Settings settings = LoadSettings(*m_store, m_autostart);
    EXPECT_EQ(settings.nickName, QStringLiteral("Anonymous"));
    EXPECT_EQ(settings.serverPortText, QStringLiteral("12666"));
    EXPECT_TRUE(settings.autoUpdateCheck);
    EXPECT_FALSE(settings.startWithDesktop);
    // An empty programFolder means no SProgramPath was found in the store.
    EXPECT_TRUE(settings.programFolder.isEmpty());
}

TEST_F(SettingsTest, StoredValuesAreRead)
{
    // The values are written through the first store and read through a reopened one, so this only
    // passes if Write reaches the file.
    m_store->Write(Key, QStringLiteral("NickName"), QStringLiteral("Bob"));
    m_store->Write(Key, QStringLiteral("ServerPort"), QStringLiteral("9000"));
    // "0" is the stored form of off.
    m_store->Write(Key, QStringLiteral("AutoUpdateCheck"), QStringLiteral("0"));
    m_store->Write(Key, QStringLiteral("SProgramPath"),
                   QStringLiteral("/home/bob/.local/share/Vantrel"));
    const Settings settings = LoadSettings(Reopen(), m_autostart);
    EXPECT_EQ(settings.nickName, QStringLiteral("Bob"));
    EXPECT_EQ(settings.serverPortText, QStringLiteral("9000"));
    EXPECT_EQ(settings.ServerPort(), 9000);
    EXPECT_FALSE(settings.autoUpdateCheck);
    EXPECT_EQ(settings.programFolder, QStringLiteral("/home/bob/.local/share/Vantrel"));
}

TEST_F(SettingsTest, EmptyNickNameReadsAnonymous)
{
    // An empty stored name is treated like a missing one and falls back to the default.
    m_store->Write(Key, QStringLiteral("NickName"), QString());
    EXPECT_EQ(LoadSettings(*m_store, m_autostart).nickName, QStringLiteral("Anonymous"));
}

// ServerPort depends only on serverPortText, so no store is needed here. Only decimal digits with
// a value from 1 to 65535 count, and surrounding blanks and leading zeros are allowed. A sign, an
// inner blank, a hex prefix, zero, 65536 or a value too large to hold all give 12666. For example,
// "0080" gives 80.
TEST(SettingsPort, OnlyPortNumbersAreUsed)
{
    struct Case
    {
        const char* text;
        int port;
    };
    const Case cases[] = {
        {"12666", 12666}, {"9000", 9000},   {"1", 1},         {"65535", 65535},
        {" 8080 ", 8080}, {"0080", 80},     {"12a", 12666},   {"", 12666},
        {"abc", 12666},   {"0", 12666},     {"65536", 12666}, {"-1", 12666},
        {"+80", 12666},   {"8 080", 12666}, {"0x50", 12666},  {"99999999999999999999", 12666},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.serverPortText = QString::fromLatin1(c.text);
        // The case text goes into the failure message, so a failure shows which row broke.
        EXPECT_EQ(settings.ServerPort(), c.port) << c.text;
    }
}

// Loading rewrites serverPortText as the digits of ServerPort, so the text always matches the port
// in use: " 9000" becomes "9000", and "70000" is out of range and becomes "12666".
TEST_F(SettingsTest, StoredPortIsNormalisedOnLoad)
{
    const std::pair<const char*, const char*> cases[] = {
        {"12a", "12666"}, {"0080", "80"}, {" 9000", "9000"}, {"70000", "12666"}};
    // Every case overwrites the same key in the same store without reopening it, so this relies on
    // the store seeing its own writes.
    for (const auto& [stored, shown] : cases) {
        m_store->Write(Key, QStringLiteral("ServerPort"), QString::fromLatin1(stored));
        EXPECT_EQ(LoadSettings(*m_store, m_autostart).serverPortText, QLatin1String(shown))
            << stored;
    }
}

TEST_F(SettingsTest, AutoUpdateCheckIsOnOnlyForMissingEmptyOrOne)
{
    EXPECT_TRUE(LoadSettings(*m_store, m_autostart).autoUpdateCheck); // missing
    // Only an absent value, an empty one or exactly "1" counts as on. " 1" is off because no
    // trimming happens here, unlike with the port.
    const std::pair<const char*, bool> cases[] = {{"", true},     {"1", true},   {"0", false},
                                                  {"yes", false}, {" 1", false}, {"2", false}};
    for (const auto& [stored, on] : cases) {
        m_store->Write(Key, QStringLiteral("AutoUpdateCheck"), QString::fromLatin1(stored));
        EXPECT_EQ(LoadSettings(*m_store, m_autostart).autoUpdateCheck, on) << stored;
    }
}

TEST_F(SettingsTest, SaveWritesUsableValues)
{
    // Save normalises the way Load does: an empty nick name is stored as Anonymous and the
    // unusable port "12a" as 12666.
    Settings settings;
    settings.nickName.clear();
    settings.serverPortText = QStringLiteral("12a");
    settings.autoUpdateCheck = false;
    SaveSettings(*m_store, settings, m_autostart);

    SettingsStore& store = Reopen();
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("ServerPort")), QStringLiteral("12666"));
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("NickName")), QStringLiteral("Anonymous"));
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("AutoUpdateCheck")), QStringLiteral("0"));

    // The nick name keeps its blanks, while " 0900 " is trimmed and loses its leading zero to
    // become "900".
    settings.nickName = QStringLiteral(" Ann ");
    settings.serverPortText = QStringLiteral(" 0900 ");
    settings.autoUpdateCheck = true;
    // This save goes through the reopened store, which is the object m_store now owns.
    SaveSettings(store, settings, m_autostart);
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("ServerPort")), QStringLiteral("900"));
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("NickName")), QStringLiteral(" Ann "));
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("AutoUpdateCheck")), QStringLiteral("1"));
}

// SProgramPath is only read: changing programFolder and saving leaves the stored path as it was.
TEST_F(SettingsTest, SaveNeverTouchesProgramPath)
{
    m_store->Write(Key, QStringLiteral("SProgramPath"), QStringLiteral("/data"));
    Settings settings = LoadSettings(*m_store, m_autostart);
    settings.programFolder = QStringLiteral("/elsewhere");
    SaveSettings(*m_store, settings, m_autostart);
    EXPECT_EQ(Reopen().ReadString(Key, QStringLiteral("SProgramPath")), QStringLiteral("/data"));
}

TEST_F(SettingsTest, AutostartEntryIsWrittenAndRemovedOnlyBySave)
{
    Settings settings = LoadSettings(*m_store, m_autostart);
    settings.startWithDesktop = true;
    EXPECT_FALSE(QFile::exists(m_autostart.desktopFile)); // not before Save

    // Saving with the flag on writes the desktop file. Each line is searched with its surrounding
    // newlines, so a key cannot match as part of a longer line.
    SaveSettings(*m_store, settings, m_autostart);
    const QString text = DesktopText();
    EXPECT_TRUE(text.startsWith(QLatin1String("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QLatin1String("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QLatin1String("\nName=Vantrel\n")));
    EXPECT_TRUE(text.contains(QLatin1String("\nExec=/opt/vantrel/vantrel\n")));
    // Load takes startWithDesktop from the desktop file, as AutostartEntryWithoutCommandReadsOff
    // shows.
    EXPECT_TRUE(LoadSettings(*m_store, m_autostart).startWithDesktop);

    // Loading reads the entry but leaves it alone, whatever the field says later.
    settings = LoadSettings(*m_store, m_autostart);
    settings.startWithDesktop = false;
    EXPECT_TRUE(QFile::exists(m_autostart.desktopFile));

    // Saving with the flag off deletes the file.
    SaveSettings(*m_store, settings, m_autostart);
    EXPECT_FALSE(QFile::exists(m_autostart.desktopFile));
    EXPECT_FALSE(LoadSettings(*m_store, m_autostart).startWithDesktop);

    // Off with no entry present stays quiet.
    SaveSettings(*m_store, settings, m_autostart);
    EXPECT_FALSE(QFile::exists(m_autostart.desktopFile));
}

// startWithDesktop is on only when a [Desktop Entry] group has an Exec key with text that is not
// blank. Spaces around the equals sign are accepted, and comments or other keys make no
// difference. An Exec key in any other group does not count.
TEST_F(SettingsTest, AutostartEntryWithoutCommandReadsOff)
{
    const QString relative = QStringLiteral("config/autostart/vantrel.desktop");
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=\n", false},
        {"[Desktop Entry]\nType=Application\nExec=   \n", false},
        {"[Desktop Entry]\nType=Application\n", false},
        {"[Other]\nExec=/bin/true\n", false},
        {"[Desktop Entry]\nExec = /bin/true\n", true},
        {"# comment\n[Desktop Entry]\nName=Vantrel\nExec=/bin/true --x\n", true},
    };
    for (const auto& [content, on] : cases) {
        // Each case overwrites the desktop file in place before loading.
        m_temp.write(relative, content);
        EXPECT_EQ(LoadSettings(*m_store, m_autostart).startWithDesktop, on) << content;
    }
}

// Unparseable store content must still give a nick name that is not empty and a port from 1 to
// 65535. Saving afterwards must store the same name that EffectiveNickName returns.
TEST_F(SettingsTest, GarbledStoreStillLoadsDefaults)
{
    const char junk[] = "\xff\xfe[General\nNickName\n=12\n[[]]\nServerPort=\"\n\x01\x02";
    // sizeof minus one leaves out the terminating zero, so only the bytes listed are written.
    m_temp.write(QStringLiteral("Vantrel.ini"), QByteArray(junk, sizeof(junk) - 1));
    const Settings settings = LoadSettings(Reopen(), m_autostart);
    EXPECT_FALSE(settings.nickName.isEmpty());
    EXPECT_GE(settings.ServerPort(), 1);
    EXPECT_LE(settings.ServerPort(), 65535);
    SaveSettings(*m_store, settings, m_autostart);
    EXPECT_EQ(Reopen().ReadString(Key, QStringLiteral("NickName")), settings.EffectiveNickName());
}

// Restores one environment variable when the test ends.
class EnvGuard
{
public:
    // Both whether the variable exists and its value are recorded, because an unset variable and
    // an empty one differ and the destructor has to restore the right one.
    explicit EnvGuard(const char* name) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_value = qgetenv(name);
    }
    ~EnvGuard()
    {
        // Restoring in the destructor also covers a test that returns early, so later tests see
        // the environment they started with.
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

// The desktop file goes under XDG_CONFIG_HOME/autostart when that path is absolute. When the
// variable is unset or relative, it goes under .config in the home folder.
TEST(DefaultAutostartEntry, FollowsXdgConfigHome)
{
    EnvGuard guard("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-config");
    EXPECT_EQ(DefaultAutostartEntry(QStringLiteral("/usr/bin/vantrel")).desktopFile,
              QStringLiteral("/tmp/xdg-config/autostart/vantrel.desktop"));

    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultAutostartEntry(QStringLiteral("/usr/bin/vantrel")).desktopFile,
              QDir::homePath() + QStringLiteral("/.config/autostart/vantrel.desktop"));

    qputenv("XDG_CONFIG_HOME", "relative/config"); // invalid: ignored
    EXPECT_EQ(DefaultAutostartEntry(QStringLiteral("/usr/bin/vantrel")).desktopFile,
              QDir::homePath() + QStringLiteral("/.config/autostart/vantrel.desktop"));
}

// A path that needs no quoting is used bare, and a path with a space is put in double quotes. A
// profile folder is passed through env as a quoted VANTREL_HOME assignment. In the last case, % is
// doubled and $ and " get a backslash, so the path is quoted even though it has no space.
TEST(DefaultAutostartEntry, CommandQuotesArgumentsAndCarriesTheProfile)
{
    EXPECT_EQ(DefaultAutostartEntry(QStringLiteral("/usr/bin/vantrel")).command,
              QStringLiteral("/usr/bin/vantrel"));
    EXPECT_EQ(
        DefaultAutostartEntry(QStringLiteral("/opt/my apps/vantrel"),
                              QStringLiteral("/home/bob/Vantrel profile"))
            .command,
        QStringLiteral("env \"VANTREL_HOME=/home/bob/Vantrel profile\" \"/opt/my apps/vantrel\""));
    EXPECT_EQ(DefaultAutostartEntry(QStringLiteral("/opt/100%/a$b\"c/vantrel")).command,
              QStringLiteral("\"/opt/100%%/a\\$b\\\"c/vantrel\""));
}

TEST_F(SettingsTest, DesktopFileEscapesBackslashesOfTheCommand)
{
    // The command holds two backslashes, and the Exec line must show four: backslashes are doubled
    // again when the desktop file is written.
    m_autostart.command = QStringLiteral("\"/opt/a\\\\b/vantrel\"");
    Settings settings;
    settings.startWithDesktop = true;
    SaveSettings(*m_store, settings, m_autostart);
    EXPECT_TRUE(DesktopText().contains(QLatin1String("\nExec=\"/opt/a\\\\\\\\b/vantrel\"\n")))
        << DesktopText().toStdString();
}

} // namespace
} // namespace vantrel
