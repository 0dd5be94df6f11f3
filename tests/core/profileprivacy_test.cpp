/*
 * Checks that what the program keeps in a profile can be read and written by its owner only. The
 * first test builds a profile in-process through the program's own writers under umask 022.
 * ModesBelow then lists every folder and plain file, and OpenToOthers reports any that are not
 * 0700 or 0600. The second test starts the built program as a headless child process and checks
 * the modes it leaves. It then reopens those modes to 0755 and 0644, restarts the program and
 * checks that they are closed again. Where test::OtherUser::IsPossible allows it,
 * ReadableByAnotherUser has another user's process try to open each path.
 */
#include "core/profileprivacy.h"

#include "base/settingsstore.h"
#include "core/handoff.h"
#include "core/installation.h"
#include "core/singleinstance.h"
#include "net/trustlist.h"
#include "net/hostauthorities.h"
#include "net/trustsightings.h"
#include "net/wirerecords.h"
#include "receive/autoreceiverules.h"
#include "receive/partialrecords.h"
#include "receive/rawpartialnotes.h"
#include "receive/resumecache.h"
#include "receive/temparchive.h"
#include "tests/support/freeport.h"
#include "tests/support/otheruser.h"
#include "tests/support/tempprofile.h"
#include "tests/support/testcertificates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

// Sets the process's umask for one test and puts it back afterwards.
class ScopedUmask
{
public:
    // umask returns the previous mask, so the new mask is installed and the old one kept in one
    // step; the destructor puts it back even when an ASSERT returns early.
    explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

// Every folder and plain file below `root` (sockets and the like left out) with its mode,
// by its name relative to `root`; folders end with "/".
QMap<QString, mode_t> ModesBelow(const QString& root)
{
    QMap<QString, mode_t> modes;
    // Hidden and System make the walk include dot files and special entries; Subdirectories makes
    // it recursive.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        // lstat judges a symbolic link by itself, not its target, so a link is neither folder nor
        // file and is left out; an entry that vanished after listing is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        const QString name = QDir(root).relativeFilePath(path);
        // Only the bits under 07777 are kept, so a folder whose st_mode is 040700 is stored as
        // 0700.
        if (S_ISDIR(st.st_mode))
            modes.insert(name + QLatin1Char('/'), st.st_mode & 07777);
        else if (S_ISREG(st.st_mode))
            modes.insert(name, st.st_mode & 07777);
    }
    return modes;
}

// What is not the user's alone: folders other than 0700, files other than 0600.
QStringList OpenToOthers(const QMap<QString, mode_t>& modes, const QString& except = {})
{
    QStringList open;
    for (auto it = modes.begin(); it != modes.end(); ++it) {
        // except is a key prefix: "in/" skips that folder and everything under it, while an empty
        // except skips nothing.
        if (!except.isEmpty() && it.key().startsWith(except))
            continue;
        // The trailing "/" that ModesBelow adds is the only way folders are told from files here.
        const mode_t wanted = it.key().endsWith(QLatin1Char('/')) ? 0700 : 0600;
        if (it.value() != wanted)
            open << it.key() + QStringLiteral(" %1").arg(it.value(), 0, 8);
    }
    return open;
}

mode_t ModeOf(const QString& path)
{
    struct stat st = {};
    // Yields 0 when lstat fails, which never equals an expected mode, so a missing path fails the
    // comparison.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every file the program keeps, made the way the program makes it, under the usual umask.
TEST(ProfilePrivacyTest, WhatTheProgramKeepsIsTheUsersAloneWhateverTheUmask)
{
    // Under umask 022, anything the program left to the default would come out as 0755 or 0644, so
    // the test passes only if the program sets its own modes.
    const ScopedUmask umask(022);
    test::TempFolder temp;
    const Profile profile = Profile::Portable(temp.file(QStringLiteral("profile")));
    const ProgramFolder folder(profile.dataFolder());

    // The first start: the profile taken, then set up (certificates, sounds, manual, settings).
    SingleInstance instance(profile);
    // The profile is taken first, as a starting copy does, before installation writes into it.
    ASSERT_EQ(instance.TryBecomeInstance(), SingleInstance::Outcome::Became);
    SettingsStore store(profile.iniFile());
    const installation::Result installed = installation::Install(profile, store);
    ASSERT_TRUE(installed.ok) << installed.message.toStdString();

    // What a running copy writes as it goes.
    ASSERT_TRUE(handoff::WriteFile(handoff::FilePath(folder), "/home/alice/plans.odt"));
    AutoReceiveRules rules;
    ASSERT_EQ(rules.Add({QStringLiteral("peer.example"), temp.path(), QStringLiteral("0")}),
              AutoReceiveRules::Check::Ok);
    ASSERT_TRUE(rules.Save(folder.file(QStringLiteral("autorec.vnt"))));
    RequestHeader request;
    request.fileName = "holiday photos";
    request.totalSize = 1000;
    // A kept partial archive, its partial record and a resume cache entry produce the files that a
    // paused receive leaves behind.
    const QString kept = CreateTempArchive(folder.tempFolder(), QStringLiteral("ZIV"));
    ASSERT_FALSE(kept.isEmpty());
    ASSERT_FALSE(PartialRecords(folder).Write(kept, request).isEmpty());
    ResumeCache cache(folder);
    const std::optional<std::uint32_t> resume = cache.Keep(request, kept);
    ASSERT_TRUE(resume);
    ASSERT_TRUE(cache.Save());
    // A second temporary archive and a raw partial note produce the files of a receive still in
    // progress.
    const QString arriving = CreateTempArchive(folder.tempFolder(), QStringLiteral("ZIV"));
    ASSERT_FALSE(arriving.isEmpty());
    request.rawFlag = RawFlagRaw;
    ASSERT_FALSE(
        RawPartialNotes(folder).Write(temp.file(QStringLiteral("film.mkv")), request).isEmpty());
    // A new certificate is appended to the trust list, recorded as seen and accepted for a host,
    // so that each trust file gets written.
    const QByteArray peer =
        test::testcertificates::NewAuthority(QStringLiteral("peer")).certificatePem;
    ASSERT_EQ(TrustList(folder).Append({peer}), 1);
    TrustSightings(folder).Record(
        peer, {QStringLiteral("bob"), QStringLiteral("10.1.2.3"), QDateTime::currentDateTimeUtc()});
    HostAuthorities(folder).Accept(QStringLiteral("peer.example"), 12666, peer);
    store.Write(SettingsStore::MainKey, QStringLiteral("NickName"), QStringLiteral("alice"));

    const QMap<QString, mode_t> modes = ModesBelow(folder.path());
    // made lists what the steps above should have created; each must appear in modes, as a file or
    // as a folder with "/", so that a writer which failed or wrote elsewhere cannot let the mode
    // check pass on fewer files.
    QStringList made = {cache.EntryFile(*resume), arriving};
    for (const char* name :
         {"Vantrel.ini", "vantrel.lock", "filename.vnt", "autorec.vnt", "cachedreslist.vnt",
          "serverkey.pem", "servercert.pem", "clientcalist.pem", "trustedsince.ini",
          "trustedseen.ini", "hostauthorities.ini", "RawPartials", "run", "sounds", "manual", "VNTHELP.html"})
        made << folder.file(QLatin1String(name));
    for (const QString& path : made) {
        const QString relative = QDir(folder.path()).relativeFilePath(path);
        EXPECT_TRUE(modes.contains(relative) || modes.contains(relative + QLatin1Char('/')))
            << relative.toStdString();
    }
    // The root is checked on its own because ModesBelow lists only what lies below it.
    EXPECT_EQ(ModeOf(folder.path()), 0700u);
    EXPECT_EQ(OpenToOthers(modes), QStringList());
}

QString ProgramFile()
{
    return test::BuildFolder() + QStringLiteral("/vantrel");
}

// The real program without a display on a portable profile, under the usual umask.
std::unique_ptr<QProcess> StartProgram(const QString& home, const QStringList& arguments)
{
    // The profile folder reaches the child through VANTREL_HOME.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_HOME"), home);
    // With every display variable removed, the child runs without a display and takes the headless
    // path that StartServing waits for.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process->setProcessEnvironment(env);
    // The modifier runs in the child before exec, so only the program runs under umask 022, not
    // the test.
    process->setChildProcessModifier([] { ::umask(022); });
    process->start(ProgramFile(), arguments);
    return process;
}

bool Finished(QProcess& process)
{
    // Waits up to 30 seconds; false means the process was still running when the time ran out.
    return test::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000);
}

// Starts the headless copy and waits until it serves.
std::unique_ptr<QProcess> StartServing(const QString& home)
{
    auto server = StartProgram(home, {});
    QByteArray output;
    const bool serving = test::WaitUntil(
        [&] {
            // Output is gathered across polls because the ready line may arrive split over several
            // reads.
            output += server->readAllStandardOutput();
            // The wait also ends when the process has exited, so a failed start reports its output
            // at once rather than after 60 seconds.
            return output.contains("Stop it with Ctrl+C") ||
                   server->state() == QProcess::NotRunning;
        },
        60000);
    // serving is also true when the process ended, so the running state is checked as well.
    EXPECT_TRUE(serving && server->state() == QProcess::Running)
        << output.constData() << server->readAllStandardError().constData();
    return server;
}

// Opens each file for reading and each folder for listing; the names of those that opened.
QStringList ReadableByAnotherUser(const QStringList& paths)
{
    // Paths are encoded before the other user's process starts, so that process only has to call
    // open, opendir and write.
    QList<QByteArray> names;
    for (const QString& path : paths)
        names << QFile::encodeName(path);
    // One byte per path comes back through this pipe, in the order of paths: 1 if it opened, 0 if
    // not.
    int read[2];
    if (::pipe(read) != 0)
        return {QStringLiteral("(no pipe)")};
    test::OtherUser reader([&] {
        ::close(read[0]);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // O_NONBLOCK keeps a FIFO from blocking the open; a path counts as opened if either
            // open or opendir succeeds.
            const int fd = ::open(names[i].constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            DIR* dir = ::opendir(names[i].constData());
            const char opened = fd >= 0 || dir != nullptr ? 1 : 0;
            if (fd >= 0)
                ::close(fd);
            if (dir)
                ::closedir(dir);
            // Exit code 2 marks a failed write, which the parent sees through Wait.
            if (::write(read[1], &opened, 1) != 1)
                return 2;
        }
        return 0;
    });
    ::close(read[1]);
    QStringList opened;
    for (const QString& path : paths) {
        char byte = 0;
        // A short read means the child stopped before reporting every path, so the remaining paths
        // go unreported.
        if (::read(read[0], &byte, 1) != 1) {
            opened << QStringLiteral("(the other user's process ended early)");
            break;
        }
        if (byte)
            opened << path;
    }
    ::close(read[0]);
    if (reader.Wait() != 0)
        opened << QStringLiteral("(the other user's process failed)");
    return opened;
}

// A profile made by this version is the user's alone from its first start on; one that an
// earlier version left open (0755 folders, 0644 files) is closed at the next start, and
// another user then reads nothing of it. A folder of the user's own inside a portable profile
// (where received files go) keeps its modes.
TEST(ProfilePrivacyProcessTest, ProfileIsTheUsersAloneFromTheFirstStartAndClosedAtEachStart)
{
    ASSERT_TRUE(QFileInfo(ProgramFile()).isExecutable()) << ProgramFile().toStdString();
    test::TempFolder temp;
    ::chmod(QFile::encodeName(temp.path()).constData(), 0755);
    const QString home = temp.file(QStringLiteral("profile"));
    const QString in = home + QStringLiteral("/in");
    {
        // The test, not the program, makes in under umask 022, so it starts at 0755 and must keep
        // that mode.
        const ScopedUmask umask(022);
        ASSERT_TRUE(QDir().mkpath(in));
    }
    // A port of its own: other tests' copies listen on the default one.
    const int port = test::FreePort();
    ASSERT_NE(port, 0);
    // The port is written to the settings file before the first start, so the program reads it as
    // a stored setting.
    SettingsStore(home + QStringLiteral("/Vantrel.ini"))
        .Write(SettingsStore::MainKey, QStringLiteral("ServerPort"), QString::number(port));

    auto server = StartServing(home);
    ASSERT_EQ(server->state(), QProcess::Running);
    // A second start with --rule-add writes the rules file and must exit 0.
    auto rule = StartProgram(home, {QStringLiteral("--rule-add"), QStringLiteral("peer"), in});
    ASSERT_TRUE(Finished(*rule));
    EXPECT_EQ(rule->exitCode(), 0) << rule->readAllStandardError().constData();
    // The copy takes no hand-offs without a display, but the path is written first.
    auto handOff = StartProgram(home, {temp.file(QStringLiteral("plans.odt"))});
    ASSERT_TRUE(Finished(*handOff));
    // The server is stopped before modes are read, so it cannot change them during the walk.
    server->terminate();
    ASSERT_TRUE(Finished(*server));

    QMap<QString, mode_t> modes = ModesBelow(home);
    for (const char* name : {"Vantrel.ini", "autorec.vnt", "filename.vnt", "serverkey.pem",
                             "servercert.pem", "clientcalist.pem", "Temp/", "CachedResumes/",
                             "sounds/complete.wav", "VNTHELP.html", "run/"})
        EXPECT_TRUE(modes.contains(QLatin1String(name))) << name;
    EXPECT_EQ(ModeOf(home), 0700u);
    // in/ is the user's own folder, so its modes are left out of the check.
    EXPECT_EQ(OpenToOthers(modes, QStringLiteral("in/")), QStringList());

    // As an earlier version left it, with received data waiting in it.
    temp.write(QStringLiteral("profile/Temp/ZIV9.zip"), "PK part of a folder");
    temp.write(QStringLiteral("profile/CachedResumes/4.resume"), "PK kept for a resume");
    temp.write(QStringLiteral("profile/in/received.txt"), "a file the user received");
    ::chmod(QFile::encodeName(home).constData(), 0755);
    // Every recorded entry is reopened to 0755 or 0644; the three files written above are newer
    // than modes and are reopened separately.
    for (auto it = modes.begin(); it != modes.end(); ++it)
        ::chmod(QFile::encodeName(home + QLatin1Char('/') + it.key()).constData(),
                it.key().endsWith(QLatin1Char('/')) ? 0755 : 0644);
    for (const char* name : {"Temp/ZIV9.zip", "CachedResumes/4.resume", "in/received.txt"})
        ::chmod(QFile::encodeName(home + QLatin1Char('/') + QLatin1String(name)).constData(), 0644);
    // Confirms the reopening took effect, so the restart has something to close.
    ASSERT_EQ(ModeOf(home + QStringLiteral("/Vantrel.ini")), 0644u);

    server = StartServing(home);
    ASSERT_EQ(server->state(), QProcess::Running);
    modes = ModesBelow(home);
    EXPECT_TRUE(modes.contains(QStringLiteral("Temp/ZIV9.zip")));
    EXPECT_TRUE(modes.contains(QStringLiteral("CachedResumes/4.resume")));
    EXPECT_EQ(ModeOf(home), 0700u);
    EXPECT_EQ(OpenToOthers(modes, QStringLiteral("in/")), QStringList());
    // in/ and its file keep the 0755 and 0644 they had before the restart.
    EXPECT_EQ(modes.value(QStringLiteral("in/")), 0755u);
    EXPECT_EQ(modes.value(QStringLiteral("in/received.txt")), 0644u);

    if (test::OtherUser::IsPossible()) {
        // The profile folder itself plus every entry below it, as listed after the restart.
        QStringList paths{home};
        for (auto it = modes.begin(); it != modes.end(); ++it)
            paths << home + QLatin1Char('/') + it.key();
        EXPECT_EQ(ReadableByAnotherUser(paths), QStringList());
    }
    server->terminate();
    ASSERT_TRUE(Finished(*server));
    // The skip comes last so that the mode checks above still run and count.
    if (!test::OtherUser::IsPossible())
        GTEST_SKIP() << "only the superuser can act as another user: the modes were checked, "
                        "a read by another user was not tried";
}

} // namespace
} // namespace vantrel
