/*
 * Tests the command line: which words are options and which stay paths, how rule and send
 * arguments are read and checked, where help, version and usage errors are written with which exit
 * codes, and what --trust accepts or refuses. The parsing tests run with a scratch folder as the
 * current folder, so files named like options exist under relative names. The run tests use a
 * portable profile in a scratch folder and capture both output streams in strings.
 */
#include "core/commandline.h"

#include "core/installation.h"
#include "core/profile.h"
#include "tests/support/craftedcertificate.h"
#include "tests/support/tempprofile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace vantrel {
namespace {

// Runs in a scratch folder as the current folder, so that relative names can exist.
class CommandLineParseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        // ASSERT stops the test if the switch fails, so no relative name is ever resolved in the
        // wrong folder.
        ASSERT_TRUE(QDir::setCurrent(m_temp.path()));
    }
    // Restoring the previous folder keeps later tests from running inside a scratch folder that is
    // about to be removed.
    void TearDown() override { QDir::setCurrent(m_previous); }

    // TearDown runs before the members are destroyed, so the current folder is moved away before
    // the scratch folder goes.
    test::TempFolder m_temp;
    QString m_previous;
};

TEST_F(CommandLineParseTest, KnownOptionsUnknownOptionsAndPaths)
{
    using commandline::Command;
    // These entries make names that look like options real relative paths; the cases below expect
    // such an argument to be taken as a path when an entry with that name exists here.
    m_temp.write(QStringLiteral("--help"), "a file named like an option");
    m_temp.write(QStringLiteral("--trust peer.pem"), "a file whose name holds a space");
    m_temp.write(QStringLiteral("-y"), "a file named like a short option");
    ASSERT_TRUE(QDir(m_temp.path()).mkdir(QStringLiteral("--version")));
    struct Case
    {
        QList<QByteArray> arguments;
        Command command;
        QString argument;
    };
    const Case cases[] = {
        {{}, Command::None, {}},
        {{"/tmp/file"}, Command::None, {}},
        {{"missing.txt"}, Command::None, {}}, // a path, even one that does not exist
        {{"-x"}, Command::Invalid, {}},       // an unknown option, not a path to send
        {{"-y"}, Command::None, {}},          // the file "-y" here
        {{"-"}, Command::None, {}},
        {{"--install"}, Command::Install, {}},
        {{"--install", "x"}, Command::Invalid, {}},
        {{"--print-ca"}, Command::PrintAuthority, {}},
        {{"--export-ca", "/tmp/ca file.pem"},
         Command::ExportAuthority,
         QStringLiteral("/tmp/ca file.pem")},
        {{"--export-ca"}, Command::Invalid, {}},
        {{"--trust", "peer.pem"}, Command::None, {}}, // names the file "--trust peer.pem"
        {{"--trust", "other.pem"}, Command::TrustAuthority, QStringLiteral("other.pem")},
        {{"--trust", "a", "b"}, Command::Invalid, {}},
        {{"-h"}, Command::Help, {}},
        {{"--help"}, Command::None, {}},     // the file "--help" here
        {{"\"--help\""}, Command::None, {}}, // the same, quoted by a launcher
        {{"./--help"}, Command::None, {}},
        {{"--version"}, Command::None, {}}, // the folder "--version" here
        {{"--version", "x"}, Command::Invalid, {}},
        {{"--frobnicate"}, Command::Invalid, {}},
        {{"--"}, Command::Invalid, {}},
        {{"--help-me"}, Command::Invalid, {}},
        {{"/tmp/x", "--help"}, Command::None, {}}, // a path that merely contains an option
    };
    for (const Case& c : cases) {
        const commandline::Parsed parsed = commandline::Parse(c.arguments);
        const std::string shown = c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.command, c.command) << shown;
        EXPECT_EQ(parsed.argument, c.argument) << shown;
        // The error text is empty exactly when the command is not Invalid; shown names the
        // arguments of any case that fails.
        EXPECT_EQ(parsed.error.isEmpty(), c.command != Command::Invalid) << shown;
    }
    // Where nothing is named so, the same words are options.
    QFile::remove(m_temp.file(QStringLiteral("--help")));
    QDir(m_temp.path()).rmdir(QStringLiteral("--version"));
    // Once the file and folder are gone, "--help" and "--version" parse as the options Help and
    // Version.
    EXPECT_EQ(commandline::Parse({"--help"}).command, Command::Help);
    EXPECT_EQ(commandline::Parse({"--version"}).command, Command::Version);
}

TEST_F(CommandLineParseTest, RuleOptions)
{
    using commandline::Command;
    using Kind = RulesRequest::Kind;
    const QString here = m_temp.path();
    struct Case
    {
        QList<QByteArray> arguments;
        Command command;
        // These defaults let an Invalid case give only its arguments and command.
        Kind kind = Kind::List;
        QString host = {};
        QString folder = {};
        QString limit = {};
        qint64 number = 0;
    };
    // The limit stays text and reads "0" when none is given. A relative folder is made absolute
    // against the current folder and normalised, so "./in/../out" becomes here + "/out". A limit
    // that is missing, not a number, negative or 4294967296 (one past the largest 32-bit unsigned
    // value) is Invalid, and rule numbers start at 1.
    const Case cases[] = {
        {{"--rules"}, Command::Rules, Kind::List},
        {{"--rules", "x"}, Command::Invalid},
        {{"--rule-add", "peer", "/srv/in"},
         Command::Rules,
         Kind::Add,
         u"peer"_s,
         u"/srv/in"_s,
         u"0"_s},
        {{"--rule-add", "10.0.0.2", "/srv/in", "--limit", "250"},
         Command::Rules,
         Kind::Add,
         u"10.0.0.2"_s,
         u"/srv/in"_s,
         u"250"_s},
        {{"--rule-add", "--limit", "7", "peer", "/srv/in"},
         Command::Rules,
         Kind::Add,
         u"peer"_s,
         u"/srv/in"_s,
         u"7"_s},
        // Relative to where the command was typed, not to the running copy's folder.
        {{"--rule-add", "peer", "in"},
         Command::Rules,
         Kind::Add,
         u"peer"_s,
         here + u"/in"_s,
         u"0"_s},
        {{"--rule-add", "peer", "./in/../out"},
         Command::Rules,
         Kind::Add,
         u"peer"_s,
         here + u"/out"_s,
         u"0"_s},
        // Left to the rules' own checks, with their messages.
        {{"--rule-add", "", ""}, Command::Rules, Kind::Add, u""_s, u""_s, u"0"_s},
        {{"--rule-add", "peer"}, Command::Invalid},
        {{"--rule-add", "peer", "/srv/in", "extra"}, Command::Invalid},
        {{"--rule-add", "peer", "/srv/in", "--limit"}, Command::Invalid},
        {{"--rule-add", "peer", "/srv/in", "--limit", "fast"}, Command::Invalid},
        {{"--rule-add", "peer", "/srv/in", "--limit", "-5"}, Command::Invalid},
        {{"--rule-add", "peer", "/srv/in", "--limit", "4294967296"}, Command::Invalid},
        {{"--rule-remove", "2"}, Command::Rules, Kind::Remove, {}, {}, {}, 2},
        {{"--rule-remove"}, Command::Invalid},
        {{"--rule-remove", "0"}, Command::Invalid},
        {{"--rule-remove", "two"}, Command::Invalid},
        {{"--rule-remove", "1", "2"}, Command::Invalid},
    };
    for (const Case& c : cases) {
        const commandline::Parsed parsed = commandline::Parse(c.arguments);
        const std::string shown = c.arguments.join(' ').toStdString();
        // ASSERT ends the test on a wrong command, before the rule fields of a result that holds
        // no rule are compared.
        ASSERT_EQ(parsed.command, c.command) << shown;
        if (c.command == Command::Invalid) {
            EXPECT_FALSE(parsed.error.isEmpty()) << shown;
            continue;
        }
        EXPECT_EQ(parsed.rules.kind, c.kind) << shown;
        EXPECT_EQ(parsed.rules.host, c.host) << shown;
        EXPECT_EQ(parsed.rules.saveFolder, c.folder) << shown;
        EXPECT_EQ(parsed.rules.bandLimit, c.limit) << shown;
        EXPECT_EQ(parsed.rules.number, c.number) << shown;
    }
}

TEST_F(CommandLineParseTest, SendOptions)
{
    using commandline::Command;
    const QString here = m_temp.path();
    struct Case
    {
        QList<QByteArray> arguments;
        Command command;
        SendRequest send = {};
    };
    // Options may come before or after the host and path. Compression is on and the limit 0 unless
    // given, and an empty comment compares equal to none. A host that is empty, blank, a bare port
    // or in parentheses is Invalid, as is an empty path. A port is accepted only from 1 to 65535.
    const Case cases[] = {
        {{"--send", "peer", "/tmp/x"}, Command::Send, {u"peer"_s, u"/tmp/x"_s, {}, true, 0}},
        {{"--send", "peer:9000", "x y.txt", "--comment", "for you", "--no-compress", "--limit",
          "64"},
         Command::Send,
         {u"peer:9000"_s, here + u"/x y.txt"_s, u"for you"_s, false, 64}},
        {{"--send", "--comment", "", "peer", "/tmp/x"},
         Command::Send,
         {u"peer"_s, u"/tmp/x"_s, {}, true, 0}},
        {{"--send"}, Command::Invalid},
        {{"--send", "peer"}, Command::Invalid},
        {{"--send", "peer", "/tmp/x", "/tmp/y"}, Command::Invalid},
        {{"--send", "peer", "/tmp/x", "--comment"}, Command::Invalid},
        {{"--send", "peer", "/tmp/x", "--limit", "lots"}, Command::Invalid},
        // Without a host the send would wait for ever; an empty path names no file.
        {{"--send", "", "/tmp/x"}, Command::Invalid},
        {{"--send", "  ", "/tmp/x"}, Command::Invalid},
        {{"--send", ":9000", "/tmp/x"}, Command::Invalid},
        {{"--send", "(nick)", "/tmp/x"}, Command::Invalid},
        {{"--send", "peer", ""}, Command::Invalid},
        // A port that is none would quietly reach another one.
        {{"--send", "peer:65535", "/tmp/x"},
         Command::Send,
         {u"peer:65535"_s, u"/tmp/x"_s, {}, true, 0}},
        {{"--send", "peer:abc", "/tmp/x"}, Command::Invalid},
        {{"--send", "peer:70000", "/tmp/x"}, Command::Invalid},
        {{"--send", "peer:0", "/tmp/x"}, Command::Invalid},
        {{"--send", "peer:-1", "/tmp/x"}, Command::Invalid},
        {{"--send", "peer:", "/tmp/x"}, Command::Invalid},
        // An unknown option is not a host or a path.
        {{"--send", "-x", "peer", "/tmp/x"}, Command::Invalid},
        {{"--send", "peer", "/tmp/x", "--bogus"}, Command::Invalid},
    };
    for (const Case& c : cases) {
        const commandline::Parsed parsed = commandline::Parse(c.arguments);
        const std::string shown = c.arguments.join(' ').toStdString();
        ASSERT_EQ(parsed.command, c.command) << shown;
        // Usage errors must carry a message, and accepted sends must carry none.
        EXPECT_EQ(parsed.error.isEmpty(), c.command != Command::Invalid) << shown;
        if (c.command == Command::Invalid)
            continue;
        EXPECT_EQ(parsed.send.hostText, c.send.hostText) << shown;
        EXPECT_EQ(parsed.send.path, c.send.path) << shown;
        EXPECT_EQ(parsed.send.comment, c.send.comment) << shown;
        EXPECT_EQ(parsed.send.compress, c.send.compress) << shown;
        EXPECT_EQ(parsed.send.bandLimit, c.send.bandLimit) << shown;
    }
}

TEST(CommandLineTest, HelpVersionAndUsageGoWhereTheyBelong)
{
    test::TempFolder temp;
    const Profile profile = Profile::Portable(temp.path());
    struct Case
    {
        commandline::Parsed parsed;
        int exitCode;
        QString inOut;    // expected on standard output
        QString inErrors; // expected on standard error
    };
    // Help and version exit 0 with text only on standard output; usage errors exit 2 with text
    // only on standard error.
    const Case cases[] = {
        {commandline::Parse({"-h"}), 0, QStringLiteral("--export-ca FILE"), {}},
        {commandline::Parse({"--version"}), 0, QStringLiteral("Vantrel 1.20"), {}},
        {commandline::Parse({"--bogus"}), 2, {}, QStringLiteral("unknown option --bogus")},
        {commandline::Parse({"--send", "peer:abc", "/tmp/x"}),
         2,
         {},
         QStringLiteral("the port after the host must be a number from 1 to 65535")},
    };
    for (const Case& c : cases) {
        QString outText, errorText;
        QTextStream out(&outText), errors(&errorText);
        EXPECT_EQ(commandline::Run(c.parsed, profile, out, errors), c.exitCode);
        // contains() with an empty expectation is true, so these emptiness checks are what prove
        // that nothing went to the stream that should stay empty.
        EXPECT_EQ(outText.isEmpty(), c.inOut.isEmpty()) << outText.toStdString();
        EXPECT_EQ(errorText.isEmpty(), c.inErrors.isEmpty()) << errorText.toStdString();
        EXPECT_TRUE(outText.contains(c.inOut)) << outText.toStdString();
        EXPECT_TRUE(errorText.contains(c.inErrors)) << errorText.toStdString();
        // An exit code of 2 prints a short usage that points to "vantrel --help", not the full
        // help with its option descriptions.
        if (c.exitCode == 2) { // a short usage, not the whole help
            EXPECT_TRUE(errorText.contains(QStringLiteral("vantrel --help")));
            EXPECT_FALSE(errorText.contains(QStringLiteral("--export-ca FILE   write")));
        }
    }
    // Nothing of the above touched the profile.
    EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("Vantrel.ini"))));

    // Every exit code is in the help, the usage error's too.
    for (const char* code :
         {"0 delivered", "1 failed", "2 usage error", "3 refused", "4 unreachable",
          "5 receiver not", "6 other", "7 sent but", "130 interrupted"})
        EXPECT_TRUE(commandline::HelpText().simplified().contains(QLatin1String(code))) << code;

    // Every option the parser knows is in the help.
    for (const char* option :
         {"--install", "--print-ca", "--export-ca", "--trust", "--help", "--version", "--rules",
          "--rule-add", "--limit", "--rule-remove", "--send", "--comment", "--no-compress"})
        EXPECT_TRUE(commandline::HelpText().contains(QLatin1String(option))) << option;
}

TEST(CommandLineTest, TrustOnAFreshProfileInstallsItFirst)
{
    test::TempFolder temp;
    const Profile profile = Profile::Portable(temp.path());
    QString outText, errorText;
    QTextStream out(&outText), errors(&errorText);

    // On a fresh profile --print-ca succeeds and reports an installation, so printing installs
    // first.
    const commandline::Parsed printCa = commandline::Parse({"--print-ca"});
    EXPECT_EQ(commandline::Run(printCa, profile, out, errors), 0) << errorText.toStdString();
    EXPECT_TRUE(outText.contains(QStringLiteral("is installed in")));
    EXPECT_TRUE(outText.contains(QStringLiteral("SHA-256 fingerprint")));

    temp.write(QStringLiteral("bad.pem"), "not a certificate");
    const commandline::Parsed trust =
        commandline::Parse({"--trust", temp.file(QStringLiteral("bad.pem")).toLocal8Bit()});
    // A file without a PEM certificate is a failure, exit 1, not a usage error.
    EXPECT_EQ(commandline::Run(trust, profile, out, errors), 1);
    EXPECT_TRUE(errorText.contains(QStringLiteral("does not hold a PEM certificate")));

    // The computer's own certificate is no authority: trusting it would verify nothing.
    errorText.clear();
    outText.clear();
    // This case relies on the installation above having written servercert.pem into the profile
    // folder; refusing it must not print "Now trusting".
    const commandline::Parsed trustServer =
        commandline::Parse({"--trust", temp.file(QStringLiteral("servercert.pem")).toLocal8Bit()});
    EXPECT_EQ(commandline::Run(trustServer, profile, out, errors), 1);
    EXPECT_TRUE(errorText.contains(QStringLiteral("not an authority certificate")))
        << errorText.toStdString();
    EXPECT_FALSE(outText.contains(QStringLiteral("Now trusting")));

    // --trust without a file is a usage error, exit 2.
    EXPECT_EQ(commandline::Run(commandline::Parse({"--trust"}), profile, out, errors), 2);
}

// What --trust refuses, it names with its reason and exits 1, changing nothing; an authority
// of today's strength is trusted, and a file holding both is trusted for the good one alone.
TEST(CommandLineTest, TrustTakesOnlyACurrentAuthorityOfTodaysStrengthAndSaysWhyNot)
{
    using Key = test::CraftedCertificate::Key;
    using Digest = test::CraftedCertificate::Digest;
    using Constraint = test::CraftedCertificate::Constraint;
    // The validity times are offsets from now in seconds, so -2 days to -1 day is a period that
    // has already ended.
    constexpr std::int64_t Day = 24 * 3600;
    test::TempFolder temp;
    const Profile profile = Profile::Portable(temp.path());
    QString outText, errorText;
    QTextStream out(&outText), errors(&errorText);
    // Installing first makes the trust list exist, so the snapshot taken below holds its real
    // content.
    ASSERT_EQ(commandline::Run(commandline::Parse({"--install"}), profile, out, errors), 0);
    const QString trustList = temp.file(installation::TrustListFile);
    // listNow returns an empty array when the list cannot be opened, so a missing list compares as
    // empty.
    const auto listNow = [&] {
        QFile file(trustList);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // write crafts a certificate named after the file, applies the change and saves name.pem. A
    // certificate that could not be made fails the check and leaves an empty file, and its PEM is
    // returned for building the mixed file.
    const auto write = [&](const char* name, auto change) {
        test::CraftedCertificate certificate;
        certificate.commonName = QString::fromLatin1(name);
        change(certificate);
        const auto made = certificate.Make();
        EXPECT_TRUE(made) << name;
        temp.write(QString::fromLatin1(name) + QStringLiteral(".pem"),
                   made ? made->certificatePem : QByteArray());
        return made ? made->certificatePem : QByteArray();
    };
    struct Refusal
    {
        const char* name;
        const char* reason;
    };
    const Refusal refusals[] = {
        {"expired", "it has expired"},
        {"future", "it is not valid yet"},
        {"rsa1024", "its key is too weak"},
        {"sha1", "signed with SHA-1 or MD5"},
        {"selfsignedleaf", "not an authority certificate"},
        {"noextensions", "not an authority certificate"},
    };
    write("expired", [](auto& c) {
        c.notBeforeSeconds = -2 * Day;
        c.notAfterSeconds = -Day;
    });
    write("future", [](auto& c) {
        c.notBeforeSeconds = Day;
        c.notAfterSeconds = 2 * Day;
    });
    write("rsa1024", [](auto& c) {
        c.key = Key::Rsa;
        c.rsaBits = 1024;
    });
    write("sha1", [](auto& c) { c.digest = Digest::Sha1; });
    write("selfsignedleaf", [](auto& c) { c.constraint = Constraint::Leaf; });
    write("noextensions", [](auto& c) { c.version3 = false; });
    // The snapshot is taken once, so every refusal must leave the trust list byte for byte as it
    // was.
    const QByteArray before = listNow();
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        errorText.clear();
        outText.clear();
        const QByteArray file =
            temp.file(QString::fromLatin1(refusal.name) + u".pem"_s).toLocal8Bit();
        EXPECT_EQ(commandline::Run(commandline::Parse({"--trust", file}), profile, out, errors), 1);
        // Each refusal message must give the reason, the refused subject as "CN=" plus its name,
        // and the words "nothing was changed".
        EXPECT_TRUE(errorText.contains(QString::fromLatin1(refusal.reason)) &&
                    errorText.contains(u"CN="_s + QString::fromLatin1(refusal.name)) &&
                    errorText.contains(u"nothing was changed"_s))
            << errorText.toStdString();
        EXPECT_FALSE(outText.contains(u"Now trusting"_s));
        EXPECT_EQ(listNow(), before);
    }

    // "good" is written with no change, and the mixed file holds its PEM followed by the expired
    // "stale" one.
    const QByteArray good = write("good", [](auto&) {});
    temp.write(u"mixed.pem"_s, good + write("stale", [](auto& c) {
                                   c.notBeforeSeconds = -2 * Day;
                                   c.notAfterSeconds = -Day;
                               }));
    errorText.clear();
    EXPECT_EQ(
        commandline::Run(commandline::Parse({"--trust", temp.file(u"mixed.pem"_s).toLocal8Bit()}),
                         profile, out, errors),
        0)
        << errorText.toStdString();
    // The run exits 0, names the good authority as trusted, and lists the stale one under "Not
    // trusted" with its reason.
    EXPECT_TRUE(outText.contains(u"Now trusting"_s) && outText.contains(u"CN=good"_s) &&
                outText.contains(u"Not trusted:\n  CN=stale: it has expired"_s))
        << outText.toStdString();
    // The trust list grows by exactly the good certificate's PEM, appended after what it held
    // before.
    EXPECT_EQ(listNow(), before + good);
}

} // namespace
} // namespace vantrel
