// What a folder to send holds that its archive cannot carry, found before the offer: special
// entries are listed as left out, an unreadable entry stops the send with its name.
#include "send/folderscan.h"
#include "send/sendpresenter.h"
#include "tests/send/sendfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::test {

namespace {

using State = SendTransfer::State;
using Col = TransferListModel::Column;

bool MakeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// A socket file, as a local server leaves one; the descriptor is not needed afterwards.
bool MakeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool made =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return made;
}

// Runs `check` in a child process that cannot read what its mode forbids (the superuser
// reads everything, so it gives up its rights there first); the child's exit status.
int WithoutPrivileges(const std::function<int()>& check)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(90);
        ::_exit(check());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class FolderScanTest : public SendFixture
{
protected:
    // A tree with two files, a folder, and seven entries that are neither.
    QString SpecialTree()
    {
        const QString root = m_data.file(QStringLiteral("tree"));
        m_data.write(QStringLiteral("tree/a.txt"), "a");
        m_data.write(QStringLiteral("tree/sub/b.txt"), "b");
        EXPECT_TRUE(QFile::link(QStringLiteral("a.txt"), root + QStringLiteral("/link-a")));
        EXPECT_TRUE(QFile::link(QStringLiteral("gone"), root + QStringLiteral("/link-dangling")));
        EXPECT_TRUE(QFile::link(QStringLiteral("."), root + QStringLiteral("/sub/link-loop")));
        EXPECT_TRUE(MakeFifo(root + QStringLiteral("/pipe")));
        EXPECT_TRUE(MakeFifo(root + QStringLiteral("/sub/pipe2")));
        EXPECT_TRUE(MakeSocket(root + QStringLiteral("/sock")));
        EXPECT_TRUE(MakeFifo(root + QStringLiteral("/zz-pipe")));
        return root;
    }
};

TEST_F(FolderScanTest, SpecialEntriesAreCountedAndTheFirstFewNamed)
{
    const FolderScan scan = ScanFolder(SpecialTree());
    EXPECT_EQ(scan.leftOutCount, 7u);
    EXPECT_EQ(scan.leftOut, (QStringList{QStringLiteral("link-a"), QStringLiteral("link-dangling"),
                                         QStringLiteral("pipe"), QStringLiteral("sock"),
                                         QStringLiteral("sub/link-loop")}));
    EXPECT_TRUE(scan.readable);
}

// The send window and the outcome say what stays behind before anything is offered; the
// rest travels as before.
TEST_F(FolderScanTest, TheSendSaysWhatIsLeftOutAndDeliversTheRest)
{
    auto transfer = Open(SpecialTree());
    const SendPresenter presenter(*transfer);
    ASSERT_EQ(transfer->state(), State::Preparing);
    EXPECT_FALSE(transfer->Settled());
    EXPECT_EQ(transfer->outcome().leftOutCount, 7u);
    EXPECT_EQ(transfer->outcome().leftOut.size(), FolderScan::ListedNames);
    EXPECT_EQ(presenter.view().leftOut,
              QStringLiteral("Left out: 7 links, pipes or other special files: link-a, "
                             "link-dangling, pipe, sock, sub/link-loop and 2 more"));
    EXPECT_TRUE(presenter.view().sendEnabled);

    auto receiver = Receiver();
    SendTo(*transfer, *receiver);
    ASSERT_TRUE(WaitUntil([&] { return transfer->Settled(); }, 20000)) << StatusOf(*transfer);
    EXPECT_EQ(transfer->outcome().reason, SendReason::Delivered);
    ASSERT_TRUE(receiver->request());
    EXPECT_EQ(receiver->request()->fileCount, 2u);
}

// Something that cannot be read is named at the first show, and nothing is offered.
TEST_F(FolderScanTest, AnUnreadableEntryStopsTheSendBeforeTheOfferAndIsNamed)
{
    // The child that gives up its rights must still reach the tree.
    for (QString folder = m_data.path();
         folder.startsWith(QDir::tempPath()) && folder != QDir::tempPath();
         folder = QFileInfo(folder).path())
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    m_data.write(QStringLiteral("tree/a.txt"), "a");
    m_data.write(QStringLiteral("tree/sub/secret.bin"), "s");
    m_data.write(QStringLiteral("locked/inner.txt"), "i");
    const QString tree = m_data.file(QStringLiteral("tree"));
    ASSERT_EQ(::chmod(QFile::encodeName(tree + QStringLiteral("/sub/secret.bin")).constData(), 0),
              0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_data.file(QStringLiteral("locked"))).constData(), 0), 0);

    const struct
    {
        QString folder;
        QString unreadable; // empty: the folder itself
        QString status;
    } cases[] = {
        {tree, QStringLiteral("sub/secret.bin"),
         QStringLiteral("Status: Cannot read \"sub/secret.bin\" in the folder to send")},
        {m_data.file(QStringLiteral("locked")), QString(),
         QStringLiteral("Status: This folder cannot be read")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const int status = WithoutPrivileges([&] {
            const FolderScan scan = ScanFolder(c.folder);
            if (scan.readable || scan.unreadable != c.unreadable)
                return 1;
            auto transfer = Open(c.folder);
            if (!transfer->Settled() || transfer->outcome().reason != SendReason::SourceUnreadable)
                return 2;
            if (transfer->outcome().unreadablePath != c.unreadable)
                return 3;
            const SendPresenter presenter(*transfer);
            if (presenter.view().statusText != c.status || presenter.view().sendEnabled)
                return 4;
            return 0;
        });
        EXPECT_EQ(status, 0);
    }
}

} // namespace

} // namespace vantrel::test
