// "vantrel --send" as a process against the headless program on loopback.
#include "base/settingsstore.h"
#include "core/commandlinesend.h"
#include "core/installation.h"
#include "core/profile.h"
#include "core/rulesedit.h"
#include "net/certificates.h"
#include "tests/engine/rawpeer.h"
#include "tests/send/otherserver.h"
#include "tests/support/craftedcertificate.h"
#include "tests/support/filetree.h"
#include "tests/support/freeport.h"
#include "tests/support/tempprofile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel {
namespace {

// Gives content that depends only on the size, because the generator is seeded with it; two calls
// with equal sizes return identical bytes. For example, RandomBytes(300000) is the same 300000
// bytes in every run.
QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(static_cast<quint32>(size));
    // bounded(256) yields 0 to 255, so every byte value, zero included, can appear in the content.
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// Starts from the test's own environment, points VANTREL_HOME at the given home, and drops the
// three display variables, so the child sees no display settings and reads the profile under that
// home.
QProcessEnvironment HeadlessEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTREL_HOME"), home);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// SetUp checks that this path is an executable before any test starts a process from it.
QString ProgramFile()
{
    return test::BuildFolder() + QStringLiteral("/vantrel");
}

// An installed profile on a port of its own.
struct Copy
{
    // Installs a portable profile under homeFolder, then writes a port and the nickname into the
    // same settings store. `ok` reflects only the installation result, not the later writes. The
    // port is picked once here, so a Headless started later listens where hostText() points.
    explicit Copy(const QString& homeFolder)
        : home(homeFolder), profile(Profile::Portable(homeFolder))
    {
        SettingsStore store(profile.iniFile());
        ok = installation::Install(profile, store).ok;
        folder = profile.ProgramFolderFrom(store);
        port = test::FreePort();
        store.Write(SettingsStore::MainKey, QStringLiteral("ServerPort"), QString::number(port));
        // The sender is also a Copy, so this nickname is what the first test finds in the
        // receiver's log line for its request.
        store.Write(SettingsStore::MainKey, QStringLiteral("NickName"), QStringLiteral("Bob"));
    }
    QString hostText() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    // Tests read this file to get fingerprints and to compare against the sender's trust list.
    QString authority() const { return folder.file(installation::AuthorityFile); }

    QString home;
    Profile profile;
    ProgramFolder folder;
    // Stays 0 until the constructor picks a free port.
    int port = 0;
    bool ok = false;
};

// The headless program serving a copy's profile.
class Headless
{
public:
    // Starts the program with no arguments under the copy's home, without waiting. Callers wait
    // for "Listening on port" before sending to it.
    explicit Headless(const Copy& copy)
    {
        m_process.setProcessEnvironment(HeadlessEnvironment(copy.home));
        m_process.start(ProgramFile(), {});
    }
    // Stopping at scope end is what lets the known-host test free the receiver's port before
    // another copy binds it. Each stop waits at most 20 seconds.
    ~Headless()
    {
        m_process.terminate();
        m_process.waitForFinished(20000);
    }
    // Drains the program's standard output into m_output until `text` shows up or the process
    // stops, then checks again. The second check tells a stop apart from a match. Output
    // accumulates across calls, so text printed earlier satisfies a later wait at once.
    bool WaitFor(const char* text, int timeoutMs = 60000)
    {
        return test::WaitUntil(
                   [&] {
                       // readAllStandardOutput empties the process buffer, so m_output is the only
                       // record of what was printed; output() returns all of it.
                       m_output += m_process.readAllStandardOutput();
                       return m_output.contains(text) || m_process.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               m_output.contains(text);
    }
    const QByteArray& output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Send fills all three fields; exitCode stays -1 only in a default-built Result.
struct Result
{
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// A command run on a pseudo-terminal, as from a shell: its output read as it comes, its
// questions answered by typing.
class TerminalRun
{
public:
    // Runs the program in `folder` on a new pseudo-terminal, with exactly `arguments` (callers
    // include --send themselves) and the given environment. m_terminal becomes the master side the
    // test reads from and types into.
    TerminalRun(const QProcessEnvironment& environment, const QString& folder,
                const QStringList& arguments)
    {
        // Everything the child needs is made before the fork.
        std::vector<QByteArray> words{QFile::encodeName(ProgramFile())};
        for (const QString& argument : arguments)
            words.push_back(argument.toLocal8Bit());
        std::vector<QByteArray> variables;
        for (const QString& variable : environment.toStringList())
            variables.push_back(variable.toLocal8Bit());
        std::vector<char*> argv, envp;
        // The pointers point into `words` and `variables`, which stay alive in this constructor's
        // frame until execve replaces the child.
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        for (QByteArray& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const QByteArray directory = QFile::encodeName(folder);
        // forkpty returns 0 in the child, the child's pid in the parent, and -1 on failure; on
        // failure m_child stays -1 and started() is false.
        m_child = ::forkpty(&m_terminal, nullptr, nullptr, nullptr);
        if (m_child == 0) {
            // execve returns only on failure. The child then exits with 127 instead of running on
            // through the test's own code as a copy of the test process.
            if (::chdir(directory.constData()) == 0)
                ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    // Kills and reaps a child that Finish has not reaped, so no process outlives the run. The
    // master descriptor is closed after that.
    ~TerminalRun()
    {
        if (m_child > 0 && !m_exited) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        if (m_terminal >= 0)
            ::close(m_terminal);
    }
    // Tells only that the fork worked. A failed exec shows up later as exit code 127 from Finish.
    bool started() const { return m_child > 0; }
    const QByteArray& output() const { return m_output; }

    // Reads until `text` has appeared, the terminal closes or the time is up.
    bool WaitFor(const QByteArray& text, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_output.contains(text) && !m_closed && clock.elapsed() < timeoutMs)
            ReadSome(100);
        // Both a closed terminal and a timeout give false, so a false result does not tell which
        // of the two happened.
        return m_output.contains(text);
    }
    // The bytes go to the master side, so the child reads them as keyboard input; callers include
    // the newline, e.g. "n\n". ASSERT_EQ here returns from Type only, not from the calling test.
    void Type(const QByteArray& line)
    {
        ASSERT_EQ(::write(m_terminal, line.data(), line.size()), line.size());
    }
    // Reads to the end and gives the exit code; -1 when it does not end in time.
    int Finish(int timeoutMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_closed && clock.elapsed() < timeoutMs)
            ReadSome(100);
        int status = 0;
        // The short-circuit keeps waitpid from blocking on a child that is still running after a
        // timeout; that child is left for the destructor to kill.
        if (!m_closed || ::waitpid(m_child, &status, 0) != m_child)
            return -1;
        // Marks the pid as reaped so the destructor does not signal or wait on it again.
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Waits up to waitMs for data, then does a single read of at most 4096 bytes. A poll timeout
    // or error changes nothing, so the caller's loop only checks its clock again.
    void ReadSome(int waitMs)
    {
        pollfd entry{m_terminal, POLLIN, 0};
        if (::poll(&entry, 1, waitMs) <= 0)
            return;
        char buffer[4096];
        const ssize_t got = ::read(m_terminal, buffer, sizeof buffer);
        if (got > 0)
            m_output.append(buffer, got);
        else if (got == 0 || errno != EINTR)
            m_closed = true; // the other side is gone (EIO once the child has ended)
    }

    // Stays -1 unless forkpty succeeded.
    pid_t m_child = -1;
    int m_terminal = -1;
    // Set only by ReadSome and never cleared.
    bool m_closed = false;
    bool m_exited = false;
    QByteArray m_output;
};

// Each test gets a fresh temp folder with three installed profiles. m_temp is declared before the
// three copies, so it is built first and its paths exist when the copies are constructed from
// them.
class CommandLineSendTest : public ::testing::Test
{
protected:
    // Stops a test early if the program is missing or an installation failed. The sender then
    // trusts the receiver's and the refuser's authorities, the shared Incoming folder is created,
    // and only the receiver gets the loopback rule. The refuser gets its rule only in the
    // known-host test, before it has to take a file.
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(ProgramFile()).isExecutable());
        ASSERT_TRUE(m_receiver.ok && m_refuser.ok && m_sender.ok);
        for (const Copy* to : {&m_receiver, &m_refuser})
            ASSERT_TRUE(installation::TrustAuthority(m_sender.folder, to->authority()).ok);
        ASSERT_TRUE(QDir().mkpath(Incoming()));
        TakeFromLoopback(m_receiver);
    }

    // Every copy given the rule saves into this one folder, so arrivals are checked here whichever
    // copy took them.
    QString Incoming() const { return m_temp.file(QStringLiteral("in")); }

    // A rule of `copy` that takes whatever comes from this machine into Incoming().
    void TakeFromLoopback(const Copy& copy) const
    {
        RulesRequest rule;
        rule.kind = RulesRequest::Kind::Add;
        rule.host = QStringLiteral("127.0.0.1");
        rule.saveFolder = Incoming();
        rule.bandLimit = QStringLiteral("0");
        EXPECT_EQ(
            rulesedit::ApplyToFile(rule, copy.folder.file(QStringLiteral("autorec.vnt"))).exitCode,
            0);
    }
    // A copy the sender does not trust, which takes what the sender sends.
    std::unique_ptr<Copy> Stranger() const
    {
        auto stranger = std::make_unique<Copy>(m_temp.file(QStringLiteral("stranger")));
        EXPECT_TRUE(stranger->ok);
        TakeFromLoopback(*stranger);
        return stranger;
    }
    // Gives an empty array when the file cannot be opened. Tests compare it before and after a
    // send; trusting appends the authority's bytes, so the expected list is listBefore +
    // authority.
    QByteArray TrustList() const
    {
        QFile file(m_sender.folder.file(installation::TrustListFile));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Returns without waiting, so a test can signal the running sender. The working directory is
    // the temp folder, so relative paths such as "notes.txt" resolve there. The sender uses
    // m_sender's home, so trust is read from and written to the sender's list.
    std::unique_ptr<QProcess> StartSend(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(HeadlessEnvironment(m_sender.home));
        process->setWorkingDirectory(m_temp.path());
        process->start(ProgramFile(), QStringList{QStringLiteral("--send")} + arguments);
        return process;
    }
    // Waits up to 120 seconds, then takes the exit code and both output streams as the process
    // left them.
    Result Send(const QStringList& arguments)
    {
        auto process = StartSend(arguments);
        EXPECT_TRUE(process->waitForFinished(120000));
        return {process->exitCode(), process->readAllStandardOutput(),
                process->readAllStandardError()};
    }

    test::TempFolder m_temp;
    Copy m_receiver{m_temp.file(QStringLiteral("receiver"))};
    Copy m_refuser{m_temp.file(QStringLiteral("refuser"))};
    Copy m_sender{m_temp.file(QStringLiteral("sender"))};
};

// Both servers must be listening before the first case runs. The cases then run one after another
// against the same two servers.
TEST_F(CommandLineSendTest, DeliversRefusesAndTellsWhatWentWrong)
{
    Headless receiver(m_receiver);
    Headless refuser(m_refuser);
    ASSERT_TRUE(receiver.WaitFor("Listening on port"));
    ASSERT_TRUE(refuser.WaitFor("Listening on port"));

    // These 300000 bytes go out in the first case and are compared byte for byte with what
    // arrived, after the case loop.
    m_temp.write(QStringLiteral("notes.txt"), RandomBytes(300000));
    m_temp.write(QStringLiteral("tree/a.txt"), "hello");
    m_temp.write(QStringLiteral("tree/sub/b.bin"), RandomBytes(70000));
    // An empty subfolder is part of the tree, so the tree comparison after the loop covers an
    // empty folder too.
    ASSERT_TRUE(QDir(m_temp.path()).mkpath(QStringLiteral("tree/empty")));
    m_temp.write(QStringLiteral("odd/kept.txt"), "kept");
    // A named pipe the sender has to leave out of "odd"; the expected message names it by its
    // entry name, "pipe".
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(m_temp.file(QStringLiteral("odd/pipe"))).constData(), 0644), 0);
    // A port that was free when picked and that nothing here listens on, for the "Unable to
    // connect" case.
    const QString closedPort = QStringLiteral("127.0.0.1:%1").arg(test::FreePort());
    // A listener that answers as a plain web server, for the "is not a Vantrel receiver" case.
    const test::OtherServer webServer(test::OtherServer::Kind::PlainWeb);
    ASSERT_TRUE(webServer.listening());
    // Each case holds the arguments after --send, the expected exit code, and text that must
    // appear in standard output and in standard error.
    struct Case
    {
        QStringList arguments;
        int exitCode;
        const char* output;
        const char* errors;
    };
    // The last case gives a host but no path; its usage error is expected as the literal exit code
    // 2, not as a commandlinesend constant.
    const Case cases[] = {
        {{m_receiver.hostText(), QStringLiteral("notes.txt"), QStringLiteral("--comment"),
          QStringLiteral("for you")},
         commandlinesend::Delivered,
         "Delivered:",
         ""},
        {{m_receiver.hostText(), m_temp.file(QStringLiteral("tree")),
          QStringLiteral("--no-compress")},
         commandlinesend::Delivered,
         "Delivered:",
         ""},
        {{m_refuser.hostText(), QStringLiteral("notes.txt")},
         commandlinesend::Refused,
         "",
         "Nobody can answer requests on this computer now"},
        {{closedPort, QStringLiteral("notes.txt")},
         commandlinesend::Unreachable,
         "",
         "Unable to connect"},
        {{m_receiver.hostText(), m_temp.file(QStringLiteral("odd"))},
         commandlinesend::Delivered,
         "Delivered:",
         "1 entry of the folder (links, pipes, sockets, devices) will be left out: pipe"},
        {{webServer.hostText(), QStringLiteral("notes.txt")},
         commandlinesend::Unreachable,
         "",
         "is not a Vantrel receiver"},
        {{m_receiver.hostText(), QStringLiteral("missing.txt")},
         commandlinesend::Failed,
         "",
         "does not exist"},
        {{m_receiver.hostText()}, 2, "", "--send takes a host and a path"},
    };
    // Each case runs as its own process. SCOPED_TRACE labels any failure with the case's arguments
    // joined by spaces.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Result result = Send(c.arguments);
        // The program's standard error is streamed into the failure message, so a wrong code comes
        // with the program's own explanation.
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors.constData();
        EXPECT_TRUE(result.output.contains(c.output)) << result.output.constData();
        EXPECT_TRUE(result.errors.contains(c.errors)) << result.errors.constData();
    }
    // The folder was given by absolute path, and it arrives under its own last name, "tree",
    // inside Incoming().
    EXPECT_EQ(test::TreeOf(Incoming() + QStringLiteral("/tree")),
              test::TreeOf(m_temp.file(QStringLiteral("tree"))));
    // The first case's file must arrive under its own name with exactly the bytes that were sent.
    QFile sent(m_temp.file(QStringLiteral("notes.txt")));
    QFile arrived(Incoming() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly) && arrived.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sent.readAll() == arrived.readAll());
    // The request carried the sending profile's nickname.
    EXPECT_TRUE(receiver.WaitFor("(Bob), file \"notes.txt\"")) << receiver.output().constData();
}

TEST_F(CommandLineSendTest, UntrustedReceiverIsNamedWithHowToTrustIt)
{
    const std::unique_ptr<Copy> strangerCopy = Stranger();
    const Copy& stranger = *strangerCopy;
    Headless running(stranger);
    ASSERT_TRUE(running.WaitFor("Listening on port"));
    m_temp.write(QStringLiteral("x.txt"), "x");
    // A snapshot of the trust list taken before any send, so each step below can show whether the
    // list changed.
    const QByteArray listBefore = TrustList();
    QFile authorityFile(stranger.authority());
    ASSERT_TRUE(authorityFile.open(QIODevice::ReadOnly));
    const QByteArray authority = authorityFile.readAll();
    const auto listNow = [&] { return TrustList(); };

    // Not on a terminal: the receiver's authority is named by the fingerprint it shows for
    // itself, and nothing changes.
    const Result result = Send({stranger.hostText(), QStringLiteral("x.txt")});
    EXPECT_EQ(result.exitCode, commandlinesend::Untrusted) << result.errors.constData();
    // The readable fingerprint can span several lines; each line has to appear in the errors.
    for (const QString& line : certificates::ReadableFingerprint(authority).split(u'\n'))
        EXPECT_TRUE(result.errors.contains(line.toLatin1())) << result.errors.constData();
    EXPECT_TRUE(result.errors.contains("--trust FILE")) << result.errors.constData();
    EXPECT_EQ(listNow(), listBefore);

    // A fingerprint given for a script: another one trusts nothing, the right one delivers.
    const Result wrong = Send({stranger.hostText(), QStringLiteral("x.txt"),
                               QStringLiteral("--trust-fingerprint"), QString(64, u'A')});
    EXPECT_EQ(wrong.exitCode, commandlinesend::Untrusted) << wrong.errors.constData();
    EXPECT_EQ(listNow(), listBefore);
    const Result right =
        Send({stranger.hostText(), QStringLiteral("x.txt"), QStringLiteral("--trust-fingerprint"),
              certificates::Fingerprint(authority)});
    EXPECT_EQ(right.exitCode, commandlinesend::Delivered) << right.errors.constData();
    // The correct fingerprint appends the authority file's bytes to the list exactly once.
    EXPECT_EQ(listNow(), listBefore + authority);
    // The sender is done once its last byte is out; the receiver then still unpacks.
    EXPECT_TRUE(running.WaitFor("Completed")) << running.output().constData();
    QFile arrived(Incoming() + QStringLiteral("/x.txt"));
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), QByteArray("x"));
}

// On a terminal the sender is asked whether to trust the receiver: anything but yes trusts
// nothing, yes adds its authority and sends again at once.
TEST_F(CommandLineSendTest, OnATerminalTheAnswerDecidesTrust)
{
    const std::unique_ptr<Copy> stranger = Stranger();
    Headless running(*stranger);
    ASSERT_TRUE(running.WaitFor("Listening on port"));
    m_temp.write(QStringLiteral("t.txt"), "trusted at the prompt");
    const QByteArray listBefore = TrustList();
    QFile authorityFile(stranger->authority());
    ASSERT_TRUE(authorityFile.open(QIODevice::ReadOnly));
    const QByteArray authority = authorityFile.readAll();
    // Matched exactly, trailing space included, because the answer is typed only after the
    // question has appeared.
    const QByteArray question = "Trust this computer? [y/N] ";
    // TerminalRun passes its list as the whole command line, so --send is included here, unlike
    // with Send.
    const QStringList arguments = {QStringLiteral("--send"), stranger->hostText(),
                                   QStringLiteral("t.txt")};

    struct Answer
    {
        QByteArray typed;
        int exitCode;
        bool trusted;
    };
    // The runs happen in this order: "n", an empty line, then an upper-case "Y". The first two
    // leave the list unchanged, so the next run is asked the same question again.
    for (const Answer& answer : {Answer{"n\n", commandlinesend::Untrusted, false},
                                 Answer{"\n", commandlinesend::Untrusted, false},
                                 Answer{"Y\n", commandlinesend::Delivered, true}}) {
        SCOPED_TRACE(answer.typed.constData());
        // A fresh terminal and sender process for each answer.
        TerminalRun run(HeadlessEnvironment(m_sender.home), m_temp.path(), arguments);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitFor(question)) << run.output().constData();
        // Only the first line of the readable fingerprint is looked for in the terminal output.
        EXPECT_TRUE(run.output().contains(
            certificates::ReadableFingerprint(authority).split(u'\n').front().toLatin1()))
            << run.output().constData();
        run.Type(answer.typed);
        EXPECT_EQ(run.Finish(), answer.exitCode) << run.output().constData();
        EXPECT_EQ(TrustList(), answer.trusted ? listBefore + authority : listBefore);
    }
    // Only the last answer sent anything; the receiver unpacks it after the sender is done.
    EXPECT_TRUE(running.WaitFor("Completed")) << running.output().constData();
    // Counting over the stranger's whole accumulated output shows that the two declined runs
    // delivered nothing.
    EXPECT_EQ(running.output().count("Completed"), 1);
    QFile arrived(Incoming() + QStringLiteral("/t.txt"));
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), QByteArray("trusted at the prompt"));
}

// Once a host has answered with one trusted authority, another trusted one answering at the
// same address and port (here the refusing copy, on the receiver's port) gets nothing until
// the sender accepts the change, by its fingerprint or at the terminal.
TEST_F(CommandLineSendTest, AnotherTrustedAuthorityAtAKnownHostGetsNothingUntilAccepted)
{
    // In the block below, the first send to the receiver has to deliver, and the receiver is
    // stopped when the block ends. This frees its port for the refuser.
    m_temp.write(QStringLiteral("first.txt"), "first");
    {
        Headless receiver(m_receiver);
        ASSERT_TRUE(receiver.WaitFor("Listening on port"));
        const Result first = Send({m_receiver.hostText(), QStringLiteral("first.txt")});
        ASSERT_EQ(first.exitCode, commandlinesend::Delivered) << first.errors.constData();
        EXPECT_TRUE(receiver.WaitFor("Completed")) << receiver.output().constData();
    }
    // The refuser is given the receiver's port before it starts, so the same host text now reaches
    // another authority that the sender also trusts.
    SettingsStore(m_refuser.profile.iniFile())
        .Write(SettingsStore::MainKey, QStringLiteral("ServerPort"),
               QString::number(m_receiver.port));
    // The loopback rule lets the refuser take the file once the change has been accepted.
    TakeFromLoopback(m_refuser);
    Headless other(m_refuser);
    ASSERT_TRUE(other.WaitFor("Listening on port")) << other.output().constData();

    m_temp.write(QStringLiteral("second.txt"), "second");
    const QString arrived = Incoming() + QStringLiteral("/second.txt");
    const Result stopped = Send({m_receiver.hostText(), QStringLiteral("second.txt")});
    EXPECT_EQ(stopped.exitCode, commandlinesend::Untrusted) << stopped.errors.constData();
    EXPECT_TRUE(stopped.errors.contains("Another authority than before"))
        << stopped.errors.constData();
    QFile authorityFile(m_refuser.authority());
    ASSERT_TRUE(authorityFile.open(QIODevice::ReadOnly));
    const QByteArray authority = authorityFile.readAll();
    EXPECT_TRUE(stopped.errors.contains(
        certificates::ReadableFingerprint(authority).split(u'\n').front().toLatin1()));
    // The refused send left nothing under the second file's name.
    EXPECT_FALSE(QFileInfo::exists(arrived));

    const Result accepted =
        Send({m_receiver.hostText(), QStringLiteral("second.txt"),
              QStringLiteral("--trust-fingerprint"), certificates::Fingerprint(authority)});
    EXPECT_EQ(accepted.exitCode, commandlinesend::Delivered) << accepted.errors.constData();
    EXPECT_TRUE(other.WaitFor("Completed")) << other.output().constData();
    // Accepted once, it answers for the host from now on.
    const Result again = Send({m_receiver.hostText(), QStringLiteral("first.txt")});
    EXPECT_EQ(again.exitCode, commandlinesend::Delivered) << again.errors.constData();
}

TEST_F(CommandLineSendTest, ReceiverOfAnotherVersionIsReportedSo)
{
    // A trusted receiver that answers as another version would.
    test::OneRequestServer server(m_receiver.folder.path(),
                                  ReplyHeader::VersionMismatch(QByteArrayLiteral("Old")));
    ASSERT_TRUE(server.listening());
    m_temp.write(QStringLiteral("x.txt"), "x");
    // The server is built from the receiver's program folder and replies with a version-mismatch
    // header carrying "Old"; the sender maps that reply to its own exit code and message.
    const Result result = Send({server.hostText(), QStringLiteral("x.txt")});
    EXPECT_EQ(result.exitCode, commandlinesend::VersionMismatch) << result.errors.constData();
    EXPECT_TRUE(result.errors.contains("different version")) << result.errors.constData();
}

// A receiver that chooses its nickname and refusal comment to forge a line, rewrite one and
// speak to the terminal: its words reach the person escaped, on a terminal and in a pipe.
TEST_F(CommandLineSendTest, HostileReceiverTextsNeitherForgeLinesNorReachTheTerminal)
{
    // The nickname holds a newline followed by a fake "Delivered:" line and an escape sequence.
    const QByteArray nick = "Eve\nDelivered: x\x1b[2J";
    // The comment holds a lone carriage return, an escape sequence ended by a bell byte, and the
    // bytes c2 9b, a two-byte UTF-8 C1 control.
    const QByteArray comment = "no\r FAKE: Delivered OK\x1b]0;title\x07\xc2\x9b"
                               "2J";
    m_temp.write(QStringLiteral("x.txt"), "x");
    // Only line ends, and on a terminal the carriage return before each.
    const auto rawControls = [](const QByteArray& text) {
        QByteArray found;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            // A carriage return counts as a line end only directly before a line feed, so the lone
            // one in the comment is reported.
            const bool lineEnd = c == '\n' || (c == '\r' && text.mid(i + 1, 1) == "\n");
            if ((c < 0x20 && !lineEnd) || c == 0x7f ||
                (c == 0xc2 && i + 1 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9f))
                found += QByteArray::number(c, 16) + ' ';
        }
        return found;
    };
    // Each control appears as a backslash escape. The two-byte c2 9b shows as the single escape
    // \x9b.
    const QByteArray escapedComment = "no\\r FAKE: Delivered OK\\x1b]0;title\\x07\\x9b2J";
    const QByteArray escapedNick = "Eve\\nDelivered: x\\x1b[2J";
    {
        test::OneRequestServer hostile(m_receiver.folder.path(),
                                       ReplyHeader::Refuse(nick, comment));
        ASSERT_TRUE(hostile.listening());
        const Result result = Send({hostile.hostText(), QStringLiteral("x.txt")});
        EXPECT_EQ(result.exitCode, commandlinesend::Refused) << result.errors.constData();
        // Both streams are checked together, so no control may be left in either one.
        const QByteArray printed = result.output + result.errors;
        EXPECT_EQ(rawControls(printed), QByteArray()) << printed.constData();
        EXPECT_TRUE(printed.contains(escapedComment)) << printed.constData();
        EXPECT_TRUE(printed.contains(escapedNick)) << printed.constData();
        // No printed line may start with "Delivered", so the newline inside the nickname cannot
        // begin a false success line.
        for (const QByteArray& line : printed.split('\n'))
            EXPECT_FALSE(line.startsWith("Delivered")) << printed.constData();
    }
    {
        // A second server, for the run on a pseudo-terminal.
        test::OneRequestServer hostile(m_receiver.folder.path(),
                                       ReplyHeader::Refuse(nick, comment));
        ASSERT_TRUE(hostile.listening());
        TerminalRun run(HeadlessEnvironment(m_sender.home), m_temp.path(),
                        {QStringLiteral("--send"), hostile.hostText(), QStringLiteral("x.txt")});
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.Finish(), commandlinesend::Refused) << run.output().constData();
        // On the terminal each line ends with a carriage return and line feed, which rawControls
        // accepts as a line end.
        EXPECT_EQ(rawControls(run.output()), QByteArray()) << run.output().constData();
        EXPECT_TRUE(run.output().contains(escapedComment)) << run.output().constData();
    }
}

// A receiver whose authority has expired: shown with why, and not trusted whatever
// fingerprint the command line gives.
TEST_F(CommandLineSendTest, ReceiverWithAnExpiredAuthorityCannotBeTrustedAtFirstUse)
{
    test::CraftedCertificate authority;
    authority.commonName = QStringLiteral("Expired Authority");
    // Both offsets are negative, two days and one day in seconds, so the validity window lies
    // wholly in the past.
    authority.notBeforeSeconds = -2 * 24 * 3600;
    authority.notAfterSeconds = -24 * 3600;
    const auto expired = authority.Make();
    ASSERT_TRUE(expired);
    // The "hostile" folder is set up to present the expired certificate, and the server below runs
    // from it with a default reply header.
    ASSERT_TRUE(test::WritePresentingServer(m_temp.file(QStringLiteral("hostile")), *expired));
    test::OneRequestServer hostile(m_temp.file(QStringLiteral("hostile")), ReplyHeader{});
    ASSERT_TRUE(hostile.listening());
    m_temp.write(QStringLiteral("x.txt"), "x");
    const QByteArray listBefore = TrustList();

    // The fingerprint given is the expired certificate's own, so the refusal cannot come from a
    // mismatch.
    const Result result =
        Send({hostile.hostText(), QStringLiteral("x.txt"), QStringLiteral("--trust-fingerprint"),
              certificates::Fingerprint(expired->certificatePem)});
    EXPECT_EQ(result.exitCode, commandlinesend::Untrusted) << result.errors.constData();
    EXPECT_TRUE(result.errors.contains("It cannot be trusted: it has expired"))
        << result.errors.constData();
    EXPECT_FALSE(result.errors.contains("Now trusting")) << result.errors.constData();
    EXPECT_EQ(TrustList(), listBefore);
}

TEST_F(CommandLineSendTest, InterruptedByCtrlCAndResumedByTheSameCommand)
{
    Headless receiver(m_receiver);
    ASSERT_TRUE(receiver.WaitFor("Listening on port"));
    // 4 MiB (4194304 bytes). The first send runs with --limit 200 and no compression, and it is
    // interrupted once more than 1 MiB (1048576 bytes) has arrived.
    const QByteArray bytes = RandomBytes(4 * 1024 * 1024);
    m_temp.write(QStringLiteral("big.bin"), bytes);
    const QString arrived = Incoming() + QStringLiteral("/big.bin");

    auto first = StartSend({m_receiver.hostText(), QStringLiteral("big.bin"),
                            QStringLiteral("--no-compress"), QStringLiteral("--limit"),
                            QStringLiteral("200")});
    ASSERT_TRUE(test::WaitUntil([&] { return QFileInfo(arrived).size() > 1024 * 1024; }, 60000));
    ::kill(static_cast<pid_t>(first->processId()), SIGINT);
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), commandlinesend::Interrupted);
    EXPECT_TRUE(first->readAllStandardError().contains("interrupted"));
    // Not a terminal: plain progress lines, no bar redrawn in place.
    const QByteArray progress = first->readAllStandardOutput();
    EXPECT_TRUE(progress.contains("%  ")) << progress.constData();
    EXPECT_FALSE(progress.contains('\r'));
    // The receiver saw the sender vanish and kept what arrived.
    ASSERT_TRUE(receiver.WaitFor("kept for a later resume", 30000))
        << receiver.output().constData();
    // A partial size, strictly below the full size; the second send has to continue from it.
    const qint64 kept = QFileInfo(arrived).size();
    EXPECT_LT(kept, bytes.size());

    // The same command without --limit. The receiver logs "resuming into" rather than starting the
    // file over.
    const Result second =
        Send({m_receiver.hostText(), QStringLiteral("big.bin"), QStringLiteral("--no-compress")});
    EXPECT_EQ(second.exitCode, commandlinesend::Delivered) << second.errors.constData();
    EXPECT_TRUE(receiver.WaitFor("resuming into")) << receiver.output().constData();
    // The sender is done once its last byte is out; the receiver may still be writing.
    EXPECT_TRUE(receiver.WaitFor("Completed")) << receiver.output().constData();
    QFile file(arrived);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Equality across all 4 MiB shows that the resumed part joined the kept part at the right
    // offset.
    EXPECT_TRUE(file.readAll() == bytes);
}

// The endings no loopback case above reaches (a name that does not resolve needs a name
// server; a failed handshake, a receiver that resets or never confirms receipt) keep the
// codes the help text promises.
TEST(CommandLineSendExitCodes, EndingsWithoutALoopbackCaseKeepTheirCodes)
{
    // Checks the mapping from each send reason to its exit code directly, without running a
    // process.
    const struct
    {
        SendReason reason;
        int code;
    } cases[] = {
        {SendReason::Unresolved, commandlinesend::Unreachable},
        {SendReason::HandshakeFailed, commandlinesend::Untrusted},
        {SendReason::ConnectionReset, commandlinesend::Failed},
        {SendReason::ChangedWhileSent, commandlinesend::Failed},
        {SendReason::TlsUnavailable, commandlinesend::Failed},
        {SendReason::Cancelled, commandlinesend::Interrupted},
        {SendReason::Unconfirmed, commandlinesend::Unconfirmed},
    };
    // The reason is printed as its integer value, to name the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(commandlinesend::ExitCodeOf(c.reason), c.code) << static_cast<int>(c.reason);
}

} // namespace
} // namespace vantrel
