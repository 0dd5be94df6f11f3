#include "core/localchannel.h"

#include "base/privatefiles.h"
#include "core/instanceclient.h"
#include "core/rulesreply.h"
#include "core/rulesrequest.h"
#include "core/rulesstart.h"
#include "core/singleinstance.h"
#include "tests/support/otheruser.h"
#include "tests/support/tempprofile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QtEndian>

#include <atomic>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vantrel {
namespace {

// Sets (or unsets) an environment variable for one test and puts it back afterwards.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::optional<QString>& value)
        : m_name(name),
          m_saved(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                  : std::nullopt)
    {
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

struct RuntimeFolderVariable : ScopedVariable
{
    explicit RuntimeFolderVariable(const std::optional<QString>& value)
        : ScopedVariable("XDG_RUNTIME_DIR", value)
    {
    }
};

mode_t ModeOf(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The socket calls another user's process makes, on paths encoded before it was started.
sockaddr_un AddressOf(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    return address;
}

int Listening(const QByteArray& path)
{
    const sockaddr_un address = AddressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int Connected(const QByteArray& path)
{
    const sockaddr_un address = AddressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Reads until the other end closes, for at most 20 s: whether anything came.
enum Heard
{
    Nothing = 0,
    Something = 1,
    NoEnd = 3
};
Heard ReadUntilClosed(int fd)
{
    bool heard = false;
    for (int turns = 0; turns < 200; ++turns) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        char bytes[256];
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n <= 0)
            return heard ? Something : Nothing;
        heard = true;
    }
    return NoEnd;
}

// A frame of the channel asking for the rules, and one answering with a made-up list.
QByteArray Frame(const QByteArray& payload)
{
    char header[SingleInstance::FrameHeaderSize] = {SingleInstance::RulesByte};
    qToBigEndian<quint32>(quint32(payload.size()), header + 1);
    return QByteArray(header, sizeof header) + payload;
}

const QString MadeUpRule = QStringLiteral("1\tenabled\tattacker.example\t/tmp/drop\tNo Limit\n");

bool WriteAll(int fd, const QByteArray& bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// A folder the test's own temporary folder holds, which another user may enter: only what the
// program does inside keeps that user out.
class OpenTempFolder : public test::TempFolder
{
public:
    OpenTempFolder() { ::chmod(QFile::encodeName(path()).constData(), 0755); }
};

// The running copy's answer to the rules, from a thread of its own as another start would ask.
std::optional<RulesReply> AskRulesFromAnotherThread(const Profile& profile)
{
    std::optional<RulesReply> reply;
    std::atomic<bool> done{false};
    std::thread start([&] {
        InstanceClient client(profile);
        if (client.Connect()) {
            if (const std::optional<QByteArray> bytes = client.AskRules(RulesRequest{}.Encode()))
                reply = RulesReply::Decode(*bytes);
        }
        done = true;
    });
    test::WaitUntil([&] { return done.load(); }, 20000);
    start.join();
    return reply;
}

SingleInstance::RulesHandler OwnersRules(int* asked)
{
    return [asked](const QByteArray&) {
        ++*asked;
        return RulesReply{0, QStringLiteral("the owner's rules\n"), {}}.Encode();
    };
}

TEST(LocalChannelTest, ListensInTheRuntimeFolderOnlyWhenItIsTheUsersAlone)
{
    struct Case
    {
        const char* what;
        std::function<std::optional<QString>(const test::TempFolder&)> runtime;
        bool used;
        bool needsAnotherUser = false;
    };
    auto made = [](mode_t mode, uid_t owner) {
        return [mode, owner](const test::TempFolder& temp) -> std::optional<QString> {
            const QString folder = temp.file(QStringLiteral("runtime"));
            const QByteArray name = QFile::encodeName(folder);
            if (::mkdir(name.constData(), mode) != 0 || ::chmod(name.constData(), mode) != 0 ||
                (owner != ::geteuid() && ::chown(name.constData(), owner, owner) != 0))
                return QString();
            return folder;
        };
    };
    const Case cases[] = {
        {"unset", [](const test::TempFolder&) { return std::nullopt; }, false},
        {"relative", [](const test::TempFolder&) { return QStringLiteral("run/user"); }, false},
        {"missing", [](const test::TempFolder& temp) { return temp.file(QStringLiteral("none")); },
         false},
        {"a file",
         [](const test::TempFolder& temp) {
             temp.write(QStringLiteral("file"), "x");
             return temp.file(QStringLiteral("file"));
         },
         false},
        {"open to others (0755)", made(0755, ::geteuid()), false},
        {"the user's alone (0700)", made(0700, ::geteuid()), true},
        {"another user's (0700)", made(0700, test::OtherUser::Id), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsAnotherUser && !test::OtherUser::IsPossible())
            continue; // only the superuser can give a folder away
        test::TempFolder temp;
        const std::optional<QString> runtime = c.runtime(temp);
        ASSERT_FALSE(runtime && runtime->isEmpty());
        const RuntimeFolderVariable variable(runtime);
        const Profile profile = Profile::Portable(temp.file(QStringLiteral("profile")));
        SingleInstance instance(profile);
        ASSERT_EQ(instance.TryBecomeInstance(), SingleInstance::Outcome::Became)
            << instance.errorText().toStdString();

        const QString folder = c.used ? *runtime : profile.configFolder() + QStringLiteral("/run");
        const QString socket = localchannel::ListenPath(profile);
        EXPECT_EQ(QFileInfo(QFileInfo(socket).absolutePath()).canonicalFilePath(),
                  QFileInfo(folder).canonicalFilePath());
        EXPECT_TRUE(S_ISSOCK(ModeOf(socket)));
        EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
        InstanceClient client(profile);
        EXPECT_TRUE(client.Connect());
    }
}

// A profile whose path leaves no room for a socket's name (and no runtime folder) listens in a
// folder of the user's own in the temporary folder; one that is not exactly that is refused,
// never changed, since anybody may have made it.
TEST(LocalChannelTest, ProfileTooDeepForASocketListensInTheUsersTemporaryFolder)
{
    struct Case
    {
        const char* what;
        mode_t mode; // 0: not there yet
        bool anotherUsers;
        bool listens;
    };
    const Case cases[] = {
        {"made by this start", 0, false, true},
        {"left by an earlier copy", 0700, false, true},
        {"open to others", 0755, false, false},
        {"another user's", 0700, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.anotherUsers && !test::OtherUser::IsPossible())
            continue; // only the superuser can give a folder away
        test::TempFolder temp;
        const RuntimeFolderVariable variable(std::nullopt);
        const QString shared = temp.file(QStringLiteral("shared"));
        ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 01777), 0);
        const ScopedVariable temporaryFolder("TMPDIR", shared);
        const QString folder = shared + QStringLiteral("/vantrel-") + QString::number(::geteuid());
        if (c.mode != 0) {
            const QByteArray name = QFile::encodeName(folder);
            ASSERT_EQ(::mkdir(name.constData(), c.mode), 0);
            ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
            if (c.anotherUsers) {
                ASSERT_EQ(::chown(name.constData(), test::OtherUser::Id, test::OtherUser::Id), 0);
            }
        }
        const Profile profile =
            Profile::Portable(temp.file(QStringLiteral("deep/") + QString(100, QLatin1Char('p'))));

        SingleInstance instance(profile);
        if (!c.listens) {
            EXPECT_EQ(instance.TryBecomeInstance(), SingleInstance::Outcome::Failed);
            EXPECT_TRUE(instance.errorText().contains(folder))
                << instance.errorText().toStdString();
            EXPECT_EQ(ModeOf(folder) & 07777, c.mode);
            continue;
        }
        ASSERT_EQ(instance.TryBecomeInstance(), SingleInstance::Outcome::Became)
            << instance.errorText().toStdString();
        EXPECT_EQ(QFileInfo(localchannel::ListenPath(profile)).absolutePath(), folder);
        EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
        InstanceClient client(profile);
        EXPECT_TRUE(client.Connect());
    }
}

// Another user who binds the channel's name first, or connects to it, to keep the owner's copy
// from starting, swallow its hand-offs and answer its rule options with a list of their own.
TEST(LocalChannelTest, AnotherUserCanNeitherTakeTheChannelNorReachIt)
{
    if (!test::OtherUser::IsPossible())
        GTEST_SKIP() << "only the superuser can act as another user";
    for (const bool withRuntimeFolder : {false, true}) {
        SCOPED_TRACE(withRuntimeFolder ? "in the runtime folder" : "in the profile");
        OpenTempFolder temp;
        std::optional<QString> runtime;
        if (withRuntimeFolder) {
            runtime = temp.file(QStringLiteral("runtime"));
            ASSERT_EQ(::mkdir(QFile::encodeName(*runtime).constData(), 0700), 0);
        }
        const RuntimeFolderVariable variable(runtime);
        // A profile made by an earlier version under the usual umask.
        const QString home = temp.file(QStringLiteral("profile"));
        ASSERT_EQ(::mkdir(QFile::encodeName(home).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0755), 0);
        const Profile profile = Profile::Portable(home);

        // The folder for temporary files that everybody shares (this machine's /tmp may not
        // be), and the name the channel once had in it.
        const QString sharedFolder = temp.file(QStringLiteral("shared"));
        ASSERT_EQ(::mkdir(QFile::encodeName(sharedFolder).constData(), 01777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(sharedFolder).constData(), 01777), 0);
        const ScopedVariable temporaryFolder("TMPDIR", sharedFolder);
        const QByteArray shared =
            QFile::encodeName(sharedFolder + QLatin1Char('/') + profile.InstanceName());

        QList<QByteArray> places, folders;
        for (const QString& path : localchannel::ConnectPaths(profile)) {
            places << QFile::encodeName(path);
            folders << QFile::encodeName(QFileInfo(path).absolutePath());
        }
        ASSERT_LE(places.size(), 2);

        // First the other user binds every place the owner's copy might use, and listens.
        int ready[2], stop[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(stop), 0);
        const QByteArray madeUp = Frame(RulesReply{0, MadeUpRule, {}}.Encode());
        test::OtherUser squatter([&] {
            ::close(ready[0]);
            ::close(stop[1]);
            pollfd waits[4] = {{stop[0], POLLIN, 0}};
            nfds_t count = 1;
            char taken = 0;
            for (qsizetype i = 0; i < places.size(); ++i) {
                ::mkdir(folders[i].constData(), 0777);
                if (const int fd = Listening(places[i]); fd >= 0) {
                    taken = char(taken | (1 << i));
                    waits[count++] = {fd, POLLIN, 0};
                }
            }
            if (const int fd = Listening(shared); fd >= 0)
                waits[count++] = {fd, POLLIN, 0};
            if (::write(ready[1], &taken, 1) != 1)
                return 2;
            if (::poll(waits, count, 30000) <= 0)
                return 0;
            // Anyone who comes gets the made-up list.
            for (nfds_t i = 1; i < count; ++i) {
                if (waits[i].revents != 0) {
                    WriteAll(::accept(waits[i].fd, nullptr, nullptr), madeUp);
                    return 1;
                }
            }
            return 0;
        });
        ::close(ready[1]);
        ::close(stop[0]);
        char taken = -1;
        pollfd wait{ready[0], POLLIN, 0};
        ASSERT_EQ(::poll(&wait, 1, 20000), 1);
        ASSERT_EQ(::read(ready[0], &taken, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(taken, 0) << "the other user took the place of the owner's channel";

        // The owner's copy starts all the same, and its own starts hear it, not the other user.
        SingleInstance instance(profile);
        ASSERT_EQ(instance.TryBecomeInstance(), SingleInstance::Outcome::Became)
            << instance.errorText().toStdString();
        int asked = 0;
        instance.SetRulesHandler(OwnersRules(&asked));
        const std::optional<RulesReply> reply = AskRulesFromAnotherThread(profile);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->output, QStringLiteral("the owner's rules\n"));
        EXPECT_EQ(asked, 1);

        // Nor can the other user reach the running copy where it listens.
        test::OtherUser caller([&] {
            int reached = 0;
            for (qsizetype i = 0; i < places.size(); ++i) {
                if (const int fd = Connected(places[i]); fd >= 0) {
                    reached |= 1 << i;
                    ::close(fd);
                }
            }
            return reached;
        });
        EXPECT_EQ(caller.Wait(), 0);
        EXPECT_EQ(asked, 1);

        ::close(stop[1]);
        EXPECT_EQ(squatter.Wait(), 0) << "the owner talked to the other user's socket";
    }
}

// Should the channel's folder be opened to others after all (by hand, say), the copy still
// answers nobody but its own user.
TEST(LocalChannelTest, TheCopyHearsNoOtherUserEvenThroughAnOpenedFolder)
{
    if (!test::OtherUser::IsPossible())
        GTEST_SKIP() << "only the superuser can act as another user";
    OpenTempFolder temp;
    const RuntimeFolderVariable variable(std::nullopt);
    const Profile profile = Profile::Portable(temp.file(QStringLiteral("profile")));
    SingleInstance instance(profile);
    ASSERT_EQ(instance.TryBecomeInstance(), SingleInstance::Outcome::Became);
    int asked = 0, shown = 0;
    instance.SetRulesHandler(OwnersRules(&asked));
    instance.SetShowHandler([&] { ++shown; });
    instance.RefuseHandOffs(); // a notification would be answered at once
    const QString socket = localchannel::ListenPath(profile);
    for (const QString& folder : {profile.configFolder(), QFileInfo(socket).absolutePath()})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socket).constData(), 0777), 0);

    const QByteArray path = QFile::encodeName(socket);
    const QByteArray requests = Frame(RulesRequest{}.Encode()) +
                                QByteArray(1, SingleInstance::NotifyByte) +
                                QByteArray(1, SingleInstance::ShowByte);
    test::OtherUser caller([&] {
        const int fd = Connected(path);
        if (fd < 0)
            return 2;
        WriteAll(fd, requests);
        return int(ReadUntilClosed(fd));
    });
    EXPECT_EQ(caller.Wait(), int(Heard::Nothing))
        << "2: could not connect (the test is void); 1: answered; 3: kept open";
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(shown, 0);

    // The owner's own starts are still answered.
    const std::optional<RulesReply> reply = AskRulesFromAnotherThread(profile);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->output, QStringLiteral("the owner's rules\n"));
}

// A socket of another user's where the owner's copy would listen (put there by whoever could):
// the owner's start says nothing to it and believes nothing from it.
TEST(LocalChannelTest, AStartTalksToNoSocketOfAnotherUser)
{
    if (!test::OtherUser::IsPossible())
        GTEST_SKIP() << "only the superuser can act as another user";
    struct Case
    {
        const char* what;
        bool fileGivenToTheOwner; // the file is the owner's, the listener still the other user
        int expected;             // what the other user's process saw
    };
    const Case cases[] = {
        {"another user's socket file", false, 0 /* no connection at all */},
        {"the owner's socket file, another user listening", true, 1 /* a silent one */},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTempFolder temp;
        const RuntimeFolderVariable variable(std::nullopt);
        const Profile profile = Profile::Portable(temp.file(QStringLiteral("profile")));
        ASSERT_TRUE(privatefiles::MakeFolder(profile.configFolder()));
        ASSERT_TRUE(localchannel::PrepareFolder(profile));
        const QString others = temp.file(QStringLiteral("others"));
        const QByteArray othersName = QFile::encodeName(others);
        ASSERT_EQ(::mkdir(othersName.constData(), 0755), 0);
        ASSERT_EQ(::chown(othersName.constData(), test::OtherUser::Id, test::OtherUser::Id), 0);
        const QByteArray bound = QFile::encodeName(others + QStringLiteral("/s"));

        int ready[2], stop[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(stop), 0);
        const QByteArray madeUp = Frame(RulesReply{0, MadeUpRule, {}}.Encode());
        test::OtherUser impostor([&] {
            ::close(ready[0]);
            ::close(stop[1]);
            const int listening = Listening(bound);
            if (listening < 0 || ::write(ready[1], "r", 1) != 1)
                return 9;
            pollfd waits[2] = {{stop[0], POLLIN, 0}, {listening, POLLIN, 0}};
            if (::poll(waits, 2, 30000) <= 0 || waits[1].revents == 0)
                return 0;
            const int client = ::accept(listening, nullptr, nullptr);
            // Answered before it asks, as a start that believed anything would read it.
            WriteAll(client, madeUp);
            return 1 + int(ReadUntilClosed(client) != Heard::Nothing);
        });
        ::close(ready[1]);
        ::close(stop[0]);
        char byte = 0;
        pollfd wait{ready[0], POLLIN, 0};
        ASSERT_EQ(::poll(&wait, 1, 20000), 1);
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        const QByteArray place = QFile::encodeName(localchannel::ListenPath(profile));
        ASSERT_EQ(::rename(bound.constData(), place.constData()), 0);
        if (c.fileGivenToTheOwner) {
            ASSERT_EQ(::lchown(place.constData(), ::geteuid(), ::getegid()), 0);
        }

        QString output, errors;
        QTextStream out(&output), err(&errors);
        EXPECT_EQ(rulesstart::Run(profile, RulesRequest{}, out, err), 0) << errors.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("attacker"))) << output.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("no auto-receive rules")))
            << errors.toStdString();

        ::close(stop[1]);
        EXPECT_EQ(impostor.Wait(), c.expected);
    }
}

} // namespace
} // namespace vantrel
