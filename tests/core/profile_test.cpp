/*
 * Tests how Profile picks its folders from VANTREL_HOME and the XDG variables, how its instance
 * name ignores path spelling and symlinks, and where it finds the program folder.
 * ScopedEnvironment records each variable before changing it and restores them all on destruction.
 * Each table case therefore starts from the process's own environment, and the test leaves that
 * environment as it found it.
 */
#include "core/profile.h"

#include "base/settingsstore.h"
#include "tests/support/tempprofile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>

namespace vantrel {
namespace {

// Sets (or unsets) environment variables for one test and puts them back afterwards.
class ScopedEnvironment
{
public:
    void Set(const char* name, const std::optional<QString>& value)
    {
        // The saved entry records whether the variable existed at all, so one that was unset is
        // unset again rather than left empty.
        m_saved.push_back({name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt});
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Restoring in reverse undoes repeated Sets of one name correctly, because the earliest
        // saved value is written last.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

TEST(ProfileTest, ResolvesFoldersFromVantrelHomeOrXdg)
{
    test::TempFolder temp;
    const QString home = temp.file(QStringLiteral("portable"));
    const QString config = temp.file(QStringLiteral("xdgconfig"));
    const QString data = temp.file(QStringLiteral("xdgdata"));
    struct Case
    {
        // An empty optional means the variable is unset for that case.
        std::optional<QString> vantrelHome, xdgConfig, xdgData;
        // expectedHome is empty whenever no portable profile applies.
        QString expectedConfig, expectedData, expectedHome;
    };
    // The second case shows the portable path is normalised: home followed by "/./sub/.." must
    // resolve back to home.
    const Case cases[] = {
        // A portable profile wins over the XDG variables and keeps everything in one folder.
        {home, config, data, home, home, home},
        {home + QStringLiteral("/./sub/.."), std::nullopt, std::nullopt, home, home, home},
        {std::nullopt, config, data, config + QStringLiteral("/Vantrel"),
         data + QStringLiteral("/Vantrel"), QString()},
        // Relative XDG values are invalid and fall back to the home folder's defaults.
        {std::nullopt, QStringLiteral("relative"), std::nullopt,
         QDir::homePath() + QStringLiteral("/.config/Vantrel"),
         QDir::homePath() + QStringLiteral("/.local/share/Vantrel"), QString()},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so all three variables are put back at the end of each case.
        ScopedEnvironment env;
        env.Set("VANTREL_HOME", c.vantrelHome);
        env.Set("XDG_CONFIG_HOME", c.xdgConfig);
        env.Set("XDG_DATA_HOME", c.xdgData);
        const Profile profile = Profile::FromEnvironment();
        SCOPED_TRACE(c.expectedConfig.toStdString());
        EXPECT_EQ(profile.configFolder(), c.expectedConfig);
        EXPECT_EQ(profile.dataFolder(), c.expectedData);
        EXPECT_EQ(profile.home(), c.expectedHome);
        // In every case the ini file sits directly in the config folder, however that folder was
        // chosen.
        EXPECT_EQ(profile.iniFile(), c.expectedConfig + QStringLiteral("/Vantrel.ini"));
    }
}

TEST(ProfileTest, InstanceNameFollowsTheFolderNotItsSpelling)
{
    test::TempFolder temp;
    const QString real = temp.file(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = temp.file(QStringLiteral("link"));
    // On Unix QFile::link makes a symbolic link, so link and real name the same folder under two
    // spellings.
    ASSERT_TRUE(QFile::link(real, link));

    const QString name = Profile::Portable(real).InstanceName();
    EXPECT_EQ(Profile::Portable(link).InstanceName(), name);
    // A trailing slash and a detour through ".." must not change the name either.
    EXPECT_EQ(Profile::Portable(real + QStringLiteral("/../real/")).InstanceName(), name);
    // A different folder, here one never created, must give a different name.
    EXPECT_NE(Profile::Portable(temp.file(QStringLiteral("other"))).InstanceName(), name);
    EXPECT_LT(name.size(), 40); // fits a local socket path anywhere
}

TEST(ProfileTest, ProgramFolderIsTheInstalledPathElseTheDataFolder)
{
    test::TempFolder temp;
    const Profile profile = Profile::Portable(temp.path());
    SettingsStore store(profile.iniFile());
    // With no SProgramPath written, the program folder falls back to the data folder, which for a
    // portable profile is its home.
    EXPECT_EQ(profile.ProgramFolderFrom(store).path(), temp.path());
    store.Write(SettingsStore::MainKey, QStringLiteral("SProgramPath"), QStringLiteral("/opt/x"));
    // Once SProgramPath is set under the main key, that path is returned as given.
    EXPECT_EQ(profile.ProgramFolderFrom(store).path(), QStringLiteral("/opt/x"));
}

} // namespace
} // namespace vantrel
