// Two copies of the program, each with its main window, sending to each other through their
// windows as a person would: hand-off, host typed, SEND; Accept with a save path; the
// completion panels; then a refusal with its comment.
#include "core/handoffreceiver.h"
#include "core/installation.h"
#include "core/mainunit.h"
#include "core/transferhub.h"
#include "core/transferwindows.h"
#include "receive/listener.h"
#include "receive/receivetransfer.h"
#include "receive/recvunit.h"
#include "send/sendinputs.h"
#include "send/sendtransfer.h"
#include "tests/core/mainwindowfixture.h"
#include "tests/support/enginecopy.h"
#include "tests/support/filetree.h"
#include "ui/trayicon.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTextEdit>

namespace vantrel {
namespace {

using Column = TransferListModel::Column;
// Upper bound in milliseconds for each wait on a window, a panel or a list row. WaitUntil calls
// that pass no timeout use test::WaitUntil's own default instead.
constexpr int TransferTimeoutMs = 60000;

// Builds size bytes from a generator seeded with seed. The same seed gives the same content on
// every run, so a failed comparison can be reproduced. bounded(256) yields values 0 to 255, which
// covers every byte.
QByteArray RandomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    // Qt::Uninitialized skips zero-filling, because the loop below overwrites every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random.bounded(256));
    return bytes;
}

// Returns an empty array when the file cannot be opened. A missing target therefore compares
// unequal to any non-empty expected content instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of a memo, whichever kind of text box it is.
QString MemoText(QWidget* memo)
{
    // qobject_cast yields null for a null pointer or for any other widget type. Such a memo falls
    // through to an empty string, which then fails the caller's comparison.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(memo))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(memo))
        return rich->toPlainText();
    return {};
}

// Recognises the same two text-box kinds as MemoText. It returns false for anything else,
// including null, so the caller's ASSERT_TRUE reports a Memo2 that is not a text box.
bool SetMemoText(QWidget* memo, const QString& text)
{
    if (auto* plain = qobject_cast<QPlainTextEdit*>(memo)) {
        plain->setPlainText(text);
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(memo)) {
        rich->setPlainText(text);
        return true;
    }
    return false;
}

// Two full main windows, Alice and Bob, each with a tray and an installed folder, plus a temporary
// folder for the files sent. Helpers drive Alice's send window and Bob's receive window through
// the object names of their child controls. Missing controls are reported through an absent string
// rather than a crash.
class ThroughTheWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // install=true gives each copy a folder; the lambda below reads each copy's AuthorityFile
        // path from that folder.
        ASSERT_TRUE(m_alice.Make(/*useTray=*/true, /*install=*/true, "Alice"));
        ASSERT_TRUE(m_bob.Make(/*useTray=*/true, /*install=*/true, "Bob"));
        const auto authority = [](test::MainWindowParts& parts) {
            return parts.form->core().folder().file(installation::AuthorityFile);
        };
        // Each copy is made to trust the other's authority file. Alice sends to Bob in every step
        // here, but trust is set in both directions.
        ASSERT_TRUE(
            installation::TrustAuthority(m_alice.form->core().folder(), authority(m_bob)).ok);
        ASSERT_TRUE(
            installation::TrustAuthority(m_bob.form->core().folder(), authority(m_alice)).ok);
        ASSERT_TRUE(m_bob.form->core().listener()->IsListening());
        m_alice.form->show();
        m_bob.form->show();
    }

    // Dereferences the hub without a check; this relies on Make having built a core that has a
    // hub.
    static TransferHub& HubOf(test::MainWindowParts& parts) { return *parts.form->core().hub(); }

    // The window of the newest row of a list, once there.
    static QDialog* NewestWindow(test::MainWindowParts& parts, TransferListModel& list, int rows)
    {
        // Waits until the list has at least rows rows and row 0 is active, then asks the form's
        // transfer windows for row 0's window. It returns null on timeout. Callers pass the count
        // from before their action plus one. For example, after one delivery the uploads list has
        // 1 row, so the next send waits for 2 rather than taking the old row.
        QDialog* window = nullptr;
        test::WaitUntil(
            [&] {
                if (list.rowCount() < rows || !list.IsActive(0))
                    return false;
                window = parts.form->transferWindows()->WindowOf(list.TransferAt(0));
                return window != nullptr;
            },
            TransferTimeoutMs);
        return window;
    }

    // Names of the controls a step needs that the window does not have.
    static QStringList Missing(QWidget* window, const QStringList& names)
    {
        // Keeps the names in the order given. findChild searches at any depth, so an empty result
        // means every named control exists somewhere under the window.
        QStringList missing;
        for (const QString& name : names)
            if (!window->findChild<QWidget*>(name))
                missing << name;
        return missing;
    }

    // Hands `path` off to Alice, types Bob's address into her send window and presses SEND;
    // returns her send window, or null with `absent` saying which control is missing.
    QDialog* SendFromAlice(const QString& path, QString& absent)
    {
        // Counted before the hand-off, so the wait below is for the row this hand-off adds.
        const int rows = HubOf(m_alice).uploads().rowCount() + 1;
        EXPECT_TRUE(m_alice.form->core().handOff()->HandOff(path));
        QDialog* window = NewestWindow(m_alice, HubOf(m_alice).uploads(), rows);
        if (!window) {
            // A missing window is recorded as a non-fatal failure. A missing control is instead
            // handed back through absent, and the test body turns it into a fatal FAIL.
            ADD_FAILURE() << "no send window for " << path.toStdString();
            return nullptr;
        }
        const QStringList missing =
            Missing(window, {QStringLiteral("HostCBox"), QStringLiteral("SendBtn")});
        if (!missing.isEmpty()) {
            absent = QStringLiteral("the send window has no ") + missing.join(QStringLiteral(", "));
            return nullptr;
        }
        auto* host = window->findChild<QComboBox*>(QStringLiteral("HostCBox"));
        // Uses the port Bob's listener is actually using, not a configured one, so the address
        // matches whatever port he bound.
        const QString address =
            QStringLiteral("127.0.0.1:%1").arg(m_bob.form->core().listener()->PortInUse());
        // For an editable combo box, the line edit is cleared and the address typed key by key, as
        // a user would. A non-editable box gets setCurrentText instead.
        if (host && host->lineEdit()) {
            host->lineEdit()->clear();
            QTest::keyClicks(host->lineEdit(), address);
        } else if (host) {
            host->setCurrentText(address);
        }
        auto* send = window->findChild<QAbstractButton*>(QStringLiteral("SendBtn"));
        // SEND must be enabled once a host is entered; clicking it starts the offer to Bob.
        EXPECT_TRUE(send->isEnabled());
        send->click();
        return window;
    }

    // Bob's window for the next request, or null with `absent` saying what it lacks.
    QDialog* BobsRequest(int rows, const QStringList& needed, QString& absent)
    {
        // rows must be counted from Bob's downloads before Alice sends. needed names the controls
        // the caller clicks or fills next.
        QDialog* window = NewestWindow(m_bob, HubOf(m_bob).downloads(), rows);
        if (!window) {
            ADD_FAILURE() << "no receive window at Bob";
            return nullptr;
        }
        const QStringList missing = Missing(window, needed);
        if (!missing.isEmpty()) {
            absent =
                QStringLiteral("the receive window has no ") + missing.join(QStringLiteral(", "));
            return nullptr;
        }
        return window;
    }

    static bool PanelShown(QDialog* window, const QString& panel)
    {
        // True once a child with that object name exists and is visible, false after
        // TransferTimeoutMs. isVisible also needs every ancestor shown, so a hidden transfer
        // window fails too.
        return test::WaitUntil(
            [&] {
                auto* shown = window->findChild<QWidget*>(panel);
                return shown && shown->isVisible();
            },
            TransferTimeoutMs);
    }

    // One offer accepted by Bob into `target`: both windows complete, the rows say so.
    void Deliver(const QString& source, const QString& target, QString& absent)
    {
        // Bob's row count is taken before Alice's send, so his wait is for the request this offer
        // creates.
        const int bobRows = HubOf(m_bob).downloads().rowCount() + 1;
        QDialog* sendWindow = SendFromAlice(source, absent);
        if (!sendWindow)
            return;
        QDialog* receiveWindow =
            BobsRequest(bobRows, {QStringLiteral("BitBtn1"), QStringLiteral("Panel7")}, absent);
        if (!receiveWindow)
            return;
        auto* accept = receiveWindow->findChild<QAbstractButton*>(QStringLiteral("BitBtn1"));
        EXPECT_EQ(accept->text().remove(QLatin1Char('&')), QStringLiteral("Accept"));
        // The save path is queued before the click, because accepting asks Bob's dialogs for where
        // to save.
        m_bob.dialogs.savePaths.push_back(target);
        accept->click();

        // Only one name is checked, so a size of 1 means the send window lacks Panel7. That case
        // is reported through absent instead of as a panel timeout.
        if (Missing(sendWindow, {QStringLiteral("Panel7")}).size() == 1) {
            absent = QStringLiteral("the send window has no Panel7");
            return;
        }
        // ASSERT failures here return only from Deliver; the test body catches them with
        // HasFatalFailure.
        ASSERT_TRUE(PanelShown(receiveWindow, QStringLiteral("Panel7")));
        ASSERT_TRUE(PanelShown(sendWindow, QStringLiteral("Panel7")));
        // The send row says "Completed" at the last byte, "Delivered" once Bob confirmed.
        EXPECT_TRUE(test::WaitUntil([&] {
            TransferListModel& uploads = HubOf(m_alice).uploads();
            return uploads.Cell(uploads.IdAt(0), Column::Status) == QStringLiteral("Delivered");
        }));
        EXPECT_TRUE(test::WaitUntil([&] {
            TransferListModel& downloads = HubOf(m_bob).downloads();
            return downloads.Cell(downloads.IdAt(0), Column::Status) == QStringLiteral("Completed");
        }));
    }

    test::MainWindowParts m_alice;
    test::MainWindowParts m_bob;
    test::TempFolder m_files;
};

TEST_F(ThroughTheWindows, FileThenDirectoryArriveAndARefusalShowsItsComment)
{
    // Any helper may fill absent with a missing control; each step is followed by a FAIL that ends
    // the test.
    QString absent;

    // A file.
    const QByteArray bytes = RandomBytes(700000, 7);
    m_files.write(QStringLiteral("out/photo 1.jpg"), bytes);
    const QString fileTarget = m_files.file(QStringLiteral("in/photo 1.jpg"));
    // The in folder is made first so the file's save path has a parent. treeTarget is not created
    // here; the tree comparison expects the receiving side to produce it.
    QDir().mkpath(m_files.file(QStringLiteral("in")));
    Deliver(m_files.file(QStringLiteral("out/photo 1.jpg")), fileTarget, absent);
    if (!absent.isEmpty())
        FAIL() << absent.toStdString();
    // Catches an ASSERT that failed inside Deliver, which ended Deliver but not this test.
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ReadAll(fileTarget), bytes);

    // A directory tree.
    m_files.write(QStringLiteral("out/tree/a.txt"), QByteArrayLiteral("alpha\n"));
    m_files.write(QStringLiteral("out/tree/sub/b.bin"), RandomBytes(50000, 9));
    m_files.write(QStringLiteral("out/tree/sub/deeper/c.txt"), QByteArray(3000, 'c'));
    // The tree includes a directory with no files in it, so the comparison covers an empty
    // directory too.
    QDir().mkpath(m_files.file(QStringLiteral("out/tree/empty")));
    const QString treeTarget = m_files.file(QStringLiteral("in/tree"));
    Deliver(m_files.file(QStringLiteral("out/tree")), treeTarget, absent);
    if (!absent.isEmpty())
        FAIL() << absent.toStdString();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(test::TreeOf(treeTarget), test::TreeOf(m_files.file(QStringLiteral("out/tree"))));

    // A refusal with a comment.
    m_files.write(QStringLiteral("out/unwanted.txt"), QByteArrayLiteral("no thanks"));
    // After the two deliveries Bob has 2 rows, so this waits for a third.
    const int bobRows = HubOf(m_bob).downloads().rowCount() + 1;
    QDialog* sendWindow = SendFromAlice(m_files.file(QStringLiteral("out/unwanted.txt")), absent);
    if (!absent.isEmpty())
        FAIL() << absent.toStdString();
    ASSERT_NE(sendWindow, nullptr);
    QDialog* receiveWindow =
        BobsRequest(bobRows, {QStringLiteral("Memo2"), QStringLiteral("BitBtn2")}, absent);
    if (!absent.isEmpty())
        FAIL() << absent.toStdString();
    ASSERT_NE(receiveWindow, nullptr);
    const QString comment = QStringLiteral("Not today, thank you.");
    // The comment is written into Bob's Memo2 before Abort is clicked, so it goes out with the
    // refusal.
    ASSERT_TRUE(SetMemoText(receiveWindow->findChild<QWidget*>(QStringLiteral("Memo2")), comment));
    auto* abort = receiveWindow->findChild<QAbstractButton*>(QStringLiteral("BitBtn2"));
    EXPECT_EQ(abort->text().remove(QLatin1Char('&')), QStringLiteral("Abort"));
    abort->click();

    // FAIL is fatal, so PanelShown only runs when RejPanel exists.
    if (!sendWindow->findChild<QWidget*>(QStringLiteral("RejPanel")))
        FAIL() << "the send window has no RejPanel";
    ASSERT_TRUE(PanelShown(sendWindow, QStringLiteral("RejPanel")));
    auto* rejection = sendWindow->findChild<QWidget*>(QStringLiteral("RejPanel"));
    // Searched inside RejPanel only, so a Memo2 elsewhere in the send window does not satisfy the
    // check.
    auto* shownComment = rejection->findChild<QWidget*>(QStringLiteral("Memo2"));
    ASSERT_NE(shownComment, nullptr);
    EXPECT_EQ(MemoText(shownComment), comment);
    TransferListModel& uploads = HubOf(m_alice).uploads();
    // The refused offer is Alice's newest upload, at row 0.
    EXPECT_EQ(uploads.Cell(uploads.IdAt(0), Column::Status), QStringLiteral("Refused"));
}

// Another copy's request reaches a main window: its receive window is there at once, beside
// the main window rather than in it, the row is live and the tray announces the request; when
// the transfer closes the window goes and the row stays.
TEST(MainWindowReceives, AnIncomingRequestOpensItsWindowAtOnce)
{
    test::MainWindowParts bob;
    ASSERT_TRUE(bob.Make(/*useTray=*/true, /*install=*/true, "Bob"));
    bob.form->show();
    // Alice is an engine copy with no main window, so the only windows involved are Bob's.
    test::EngineCopy alice("Alice");
    ASSERT_TRUE(alice.ok()) << alice.error().toStdString();
    // Only Alice is made to trust Bob's authority file here.
    ASSERT_TRUE(installation::TrustAuthority(
                    alice.folder(), bob.form->core().folder().file(installation::AuthorityFile))
                    .ok);

    test::TempFolder files;
    files.write(QStringLiteral("offer.txt"), QByteArrayLiteral("for Bob"));
    SendTransfer* send = alice.OpenSend(files.file(QStringLiteral("offer.txt")));
    SendInputs inputs;
    inputs.hostText = QStringLiteral("127.0.0.1:%1").arg(bob.form->core().listener()->PortInUse());
    send->Send(inputs);

    TransferHub& hub = *bob.form->core().hub();
    // Bob's downloads start empty, so one row means the request has arrived.
    ASSERT_TRUE(test::WaitUntil([&] { return hub.downloads().rowCount() == 1; }, 20000));
    QObject* transfer = hub.downloads().TransferAt(0);
    QDialog* window = bob.form->transferWindows()->WindowOf(transfer);
    ASSERT_NE(qobject_cast<TRecForm*>(window), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(bob.form->isVisible()); // brought back from the tray
    EXPECT_TRUE(bob.form->tray()->animating());
    EXPECT_EQ(bob.form->tray()->hint(), QStringLiteral("Active Transfers: 1"));
    EXPECT_TRUE(
        hub.downloads().data(hub.downloads().index(0, 0), TransferListModel::ActiveRole).toBool());

    // The receive transfer is closed directly. Its window goes away asynchronously, hence the wait
    // that follows.
    static_cast<ReceiveTransfer*>(transfer)->Close();
    ASSERT_TRUE(test::WaitUntil(
        [&] { return bob.form->transferWindows()->WindowOf(transfer) == nullptr; }));
    // The row outlives its transfer, inactive, and the tray's count drops back to 0.
    EXPECT_EQ(hub.downloads().rowCount(), 1);
    EXPECT_FALSE(hub.downloads().IsActive(0));
    EXPECT_EQ(bob.form->tray()->hint(), QStringLiteral("Active Transfers: 0"));
}

} // namespace
} // namespace vantrel
