/*
 * Tests of the main window that test::MainWindowParts builds with stubbed dialogs: its pages,
 * status bar and tray, the transfer lists with their columns, colours and menus, closing and its
 * confirmation, the band-limit dialog, the statistics tick, tool windows, the Tunnels page, a
 * taken listen port and the first update check. Most tests use MainWindowTest, whose SetUp builds
 * one window with a tray; OpenSend makes a send transfer through the hub, which adds an UPLOADS
 * row and a separate transfer window. The stub dialogs answer from queued values (openPaths,
 * folders, savePaths) and record what was shown or opened. Effects that arrive later are awaited
 * with test::WaitUntil.
 */
#include "core/mainunit.h"

#include "core/handoff.h"
#include "core/handoffreceiver.h"
#include "core/transferhub.h"
#include "core/transferwindows.h"
#include "netutil/dyndnsunit.h"
#include "netutil/newverform.h"
#include "receive/arecunit.h"
#include "receive/listener.h"
#include "receive/resunit.h"
#include "receive/spform.h"
#include "send/recenthosts.h"
#include "send/sendtransfer.h"
#include "tests/core/mainwindowfixture.h"
#include "tests/netutil/updateserverstub.h"
#include "tunnel/newtununit.h"
#include "tunnel/tpolunit.h"
#include "tunnel/tunnelregistration.h"
#include "ui/activetransferspage.h"
#include "ui/closeunit.h"
#include "ui/optionspage.h"
#include "ui/transferlistview.h"
#include "ui/transferrowlook.h"
#include "ui/trayicon.h"
#include "ui/tunnelspage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace vantrel {
namespace {

using Kind = TransferListModel::Kind;

// Gives one entry per action, with separators as "-", so a whole menu layout compares against one
// list. Hidden actions are listed too.
QStringList MenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Turns Latin-1 literals into a QStringList so expected lists stay short.
QStringList Texts(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromLatin1(text);
    return list;
}

// A button of a dialog by its caption, or null.
QAbstractButton* ButtonOf(QWidget* dialog, const QString& text)
{
    // Matches the caption exactly, including any '&' mnemonic, which is why "&Close" is used
    // below. The first match in findChildren order wins.
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

class MainWindowTest : public ::testing::Test
{
protected:
    // Each test gets a fresh window; an ASSERT failure here skips the test body.
    void SetUp() override { ASSERT_TRUE(m_parts.Make(/*useTray=*/true)); }

    TMainForm& form() { return *m_parts.form; }
    TransferHub& hub() { return *form().core().hub(); }
    ActiveTransfersPage& page() { return *form().transfersPage(); }
    // Null once the transfer's window has gone; tests wait on that after closing a transfer.
    QWidget* WindowOf(QObject* transfer) { return form().transferWindows()->WindowOf(transfer); }
    // A send transfer with its UPLOADS row and window, as a hand-off makes it.
    SendTransfer* OpenSend()
    {
        // Every call writes the same payload.txt, yet each call gets its own row and window. The
        // clear test relies on this with two sends.
        m_parts.home.write(QStringLiteral("payload.txt"), QByteArrayLiteral("payload"));
        return hub().OpenSend(m_parts.home.file(QStringLiteral("payload.txt")));
    }

    test::MainWindowParts m_parts;
};

TEST_F(MainWindowTest, FrameHasTheFivePagesStatusPanelsTimerAndTray)
{
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Vantrel"));
    // Wider only where the desktop font needs it for the status bar.
    EXPECT_EQ(form().height(), 357);
    EXPECT_GE(form().width(), 798);
    QTabWidget* pages = form().pages();
    ASSERT_EQ(pages->count(), 5);
    const QStringList tabs = {QStringLiteral("Active File Transfers"), QStringLiteral("Options"),
                              QStringLiteral("Tunnels"), QStringLiteral("Graphs"),
                              QStringLiteral("Credits")};
    for (int i = 0; i < pages->count(); ++i) {
        EXPECT_EQ(pages->tabText(i), tabs[i]);
        EXPECT_FALSE(pages->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(pages->currentIndex(), 0);

    EXPECT_EQ(form().statusPanel(0)->text(), QStringLiteral("Active Transfers: 0"));
    EXPECT_EQ(form().statusPanel(1)->text(), QStringLiteral("Actual Download Rate: 0 bytes/sec"));
    EXPECT_EQ(form().statusPanel(2)->text(), QStringLiteral("Actual Upload Rate: 0 bytes/sec"));
    // All four status panels, including the version panel 3, are at least 200 wide.
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(form().statusPanel(i)->minimumWidth(), 200);
    EXPECT_TRUE(form().statusPanel(3)->alignment() & Qt::AlignHCenter);

    auto* stats = form().findChild<QTimer*>(QStringLiteral("StatsTimer"));
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->isActive());
    // Ticks every 2 seconds; StatisticsTickNow runs the same work without waiting for it.
    EXPECT_EQ(stats->interval(), 2000);

    EXPECT_EQ(form().tray()->hint(), QStringLiteral("There are no transfers in progress..."));
    EXPECT_FALSE(form().tray()->animating());
    // The tray menu holds a single action, which is also its default.
    EXPECT_EQ(MenuTexts(form().tray()->menu()), QStringList{QStringLiteral("Close Vantrel")});
    EXPECT_EQ(form().tray()->menu()->defaultAction(), form().tray()->closeAction());

    // The tool windows exist from the start, hidden.
    const QWidget* tools[] = {form().speedForm(),   form().closeForm(),       form().policiesForm(),
                              form().resumesForm(), form().autoReceiveForm(), form().dynDnsForm()};
    for (const QWidget* tool : tools) {
        ASSERT_NE(tool, nullptr);
        EXPECT_FALSE(tool->isVisible());
    }
}

TEST_F(MainWindowTest, EditingTheNickNamePublishesItForTheConnectionThreads)
{
    auto* field = form().findChild<QLineEdit*>(QStringLiteral("NickName"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Edited"));
    // The value in force changes as soon as the text does, with no editing-finished step.
    EXPECT_EQ(form().core().NickNameInForce(), QByteArray("Edited"));
    field->clear();
    // An empty field falls back to "Anonymous".
    EXPECT_EQ(form().core().NickNameInForce(), QByteArray("Anonymous"));
}

TEST_F(MainWindowTest, FirstShowGoesToTheTrayOrTheTaskBar)
{
    // With a tray, the first show hides the window, and only then does panel 3 show the version.
    form().show();
    EXPECT_TRUE(test::WaitUntil([&] { return form().isHidden(); }));
    EXPECT_EQ(form().statusPanel(3)->text(), QStringLiteral("Vantrel v 1.20"));

    // Brought back from the tray by its icon.
    emit form().tray()->restoreRequested();
    EXPECT_TRUE(form().isVisible());
    // Minimising it hides it again.
    form().showMinimized();
    EXPECT_TRUE(test::WaitUntil([&] { return form().isHidden(); }));

    // Without a tray it lives on the task bar, never out of reach.
    test::MainWindowParts noTray;
    // Without a tray the window is minimised instead of hidden, and it stays visible on the task
    // bar.
    ASSERT_TRUE(noTray.Make(/*useTray=*/false));
    noTray.form->show();
    EXPECT_TRUE(test::WaitUntil([&] { return noTray.form->isMinimized(); }));
    EXPECT_TRUE(noTray.form->isVisible());
}

TEST_F(MainWindowTest, ListsHaveTheirColumnsAndBehaviour)
{
    // Both lists share widths, headers and behaviour; only their object names differ.
    for (const Kind kind : {Kind::Downloads, Kind::Uploads}) {
        TransferListView* list = page().view(kind);
        EXPECT_EQ(list->objectName(),
                  kind == Kind::Downloads ? QStringLiteral("Lista") : QStringLiteral("Lista2"));
        const int widths[] = {118, 100, 148, 36, 36, 70, 106, 87, 54};
        const QStringList headers = Texts({"Host", "NickName", "FileName", "Dirs", "Files", "Size",
                                           "Status", "Speed", "Progress"});
        ASSERT_EQ(list->model()->columnCount(), 9);
        for (int column = 0; column < 9; ++column) {
            EXPECT_EQ(list->columnWidth(column), widths[column]) << column;
            EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(),
                      headers[column]);
        }
        EXPECT_TRUE(list->showGrid());
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_FALSE(list->isSortingEnabled());
        EXPECT_FALSE(list->horizontalHeader()->sectionsClickable());
        EXPECT_EQ(list->toolTip(), QStringLiteral("Right-click to show context menu"));
    }
    EXPECT_EQ(page().splitter()->orientation(), Qt::Vertical);
    EXPECT_EQ(page().splitter()->handleWidth(), 6);
    // DOWNLOADS is the splitter's first widget, so it sits in the upper pane.
    EXPECT_EQ(page().splitter()->widget(0)->findChild<TransferListView*>(), page().downloadsView());

    // Only DOWNLOADS keeps its selection drawn while another control has the focus.
    const auto inactiveHighlight = [](QWidget* list) {
        return list->palette().color(QPalette::Inactive, QPalette::Highlight);
    };
    // DOWNLOADS uses its active highlight when unfocused. UPLOADS uses the Base colour, so its
    // selection vanishes without focus.
    EXPECT_EQ(inactiveHighlight(page().downloadsView()),
              page().downloadsView()->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(inactiveHighlight(page().uploadsView()),
              page().uploadsView()->palette().color(QPalette::Inactive, QPalette::Base));
}

// A column grows to what its rows show, as they arrive and change, and never shrinks; once
// the user has sized a column it stays as they left it.
TEST_F(MainWindowTest, ColumnsTakeTheWidthTheirRowsNeedUntilTheUserSizesThem)
{
    TransferListModel& list = hub().uploads();
    TransferListView* view = page().uploadsView();
    const auto fits = [&](int row, TransferListModel::Column column) {
        const QModelIndex cell = view->model()->index(row, column);
        return view->columnWidth(column) >= view->sizeHintForIndex(cell).width();
    };
    // A null transfer gives a row with no live object, the same kind of row treated as inactive in
    // the clear test.
    const TransferListModel::RowId row = list.InsertTop(nullptr, QStringLiteral("N/A"));
    list.SetCell(row, TransferListModel::Status, QStringLiteral("Connection error, waiting"));
    list.SetCell(row, TransferListModel::Progress, QStringLiteral("1430.5 Mb"));
    EXPECT_TRUE(fits(0, TransferListModel::Status));
    EXPECT_TRUE(fits(0, TransferListModel::Progress));
    // Width reached for the long status text, kept to check that a shorter text does not narrow
    // the column.
    const int wide = view->columnWidth(TransferListModel::Status);

    list.SetCell(row, TransferListModel::Status, QStringLiteral("Done"));
    EXPECT_EQ(view->columnWidth(TransferListModel::Status), wide) << "never narrower";
    // Dirs got no text, so it keeps its starting width of 36.
    EXPECT_EQ(view->columnWidth(TransferListModel::Dirs), 36) << "the starting width is the least";

    // A header resize counts as the user sizing the column. The long text set afterwards leaves it
    // at 50.
    view->horizontalHeader()->resizeSection(TransferListModel::Status, 50);
    list.SetCell(row, TransferListModel::Status, QStringLiteral("Connection error, waiting"));
    EXPECT_EQ(view->columnWidth(TransferListModel::Status), 50);
}

TEST_F(MainWindowTest, RowsAreColouredAlignedAndIconedByState)
{
    struct Case
    {
        Kind kind;
        TransferListModel::IconSlot icon;
        QColor colour;
        bool bold;
    };
    const QColor black(Qt::black), navy(0, 0, 0x80), green(0, 0x80, 0);
    // Rows with an active state icon are bold, navy in DOWNLOADS and green in UPLOADS. Stopped,
    // completed and dropped rows are black and regular. NoIcon in DOWNLOADS still counts as
    // active.
    const Case cases[] = {
        {Kind::Downloads, TransferListModel::NoIcon, navy, true},
        {Kind::Downloads, TransferListModel::IconTransferring, navy, true},
        {Kind::Downloads, TransferListModel::IconCompressing, navy, true},
        {Kind::Downloads, TransferListModel::IconStopped, black, false},
        {Kind::Downloads, TransferListModel::IconReceiveCompleted, black, false},
        {Kind::Downloads, TransferListModel::IconDropped, black, false},
        {Kind::Uploads, TransferListModel::IconWaiting, green, true},
        {Kind::Uploads, TransferListModel::IconTransferring, green, true},
        {Kind::Uploads, TransferListModel::IconSendCompleted, black, false},
        {Kind::Uploads, TransferListModel::IconStopped, black, false},
    };
    // A non-null object for each row, unlike the null objects used elsewhere for inactive rows.
    QObject live;
    for (const Case& c : cases) {
        TransferListModel& list = hub().list(c.kind);
        // Each row is inserted at the top, so index 0 below is always the row just added.
        const auto id = list.InsertTop(&live, QStringLiteral("peer"));
        list.SetStateIcon(id, c.icon);
        const QAbstractItemModel* shown = page().view(c.kind)->model();
        const QModelIndex host = shown->index(0, TransferListModel::Host);
        SCOPED_TRACE(testing::Message() << int(c.kind) << " icon " << c.icon);
        EXPECT_EQ(host.data(Qt::ForegroundRole).value<QColor>(), c.colour);
        EXPECT_EQ(host.data(Qt::FontRole).value<QFont>().bold(), c.bold);
        // The host cell has a state icon in every case except NoIcon.
        EXPECT_EQ(host.data(Qt::DecorationRole).value<QIcon>().isNull(),
                  c.icon == TransferListModel::NoIcon);
    }

    // Alignment per column; the file name carries its type's icon, a directory the folder's.
    const QAbstractItemModel* shown = page().downloadsView()->model();
    const auto alignment = [&](int column) {
        // Masked to the horizontal bits so that any vertical alignment does not affect the
        // comparison.
        return Qt::Alignment(shown->index(0, column).data(Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(TransferListModel::Host), Qt::AlignLeft);
    EXPECT_EQ(alignment(TransferListModel::Dirs), Qt::AlignRight);
    EXPECT_EQ(alignment(TransferListModel::Size), Qt::AlignRight);
    EXPECT_EQ(alignment(TransferListModel::Status), Qt::AlignLeft);
    EXPECT_EQ(alignment(TransferListModel::Speed), Qt::AlignHCenter);
    EXPECT_EQ(alignment(TransferListModel::Progress), Qt::AlignHCenter);

    TransferListModel& downloads = hub().downloads();
    const QModelIndex file = shown->index(0, TransferListModel::FileName);
    // The file name has no icon until SetFileIcon is called. Afterwards a folder, a known
    // extension and a name with no extension all get one.
    EXPECT_TRUE(file.data(Qt::DecorationRole).value<QIcon>().isNull());
    downloads.SetFileIcon(downloads.IdAt(0), QStringLiteral("folder"));
    EXPECT_FALSE(file.data(Qt::DecorationRole).value<QIcon>().isNull());
    downloads.SetFileIcon(downloads.IdAt(0), QStringLiteral("report.pdf"));
    EXPECT_FALSE(file.data(Qt::DecorationRole).value<QIcon>().isNull());
    downloads.SetFileIcon(downloads.IdAt(0), QStringLiteral("no-extension"));
    EXPECT_FALSE(file.data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(MainWindowTest, MenusOfferShowOnlyForActiveRowsAndToggleTheWindow)
{
    // Both menus share the first five entries; only the last section differs.
    EXPECT_EQ(MenuTexts(page().PrepareMenu(Kind::Downloads)),
              Texts({"Show", "-", "Show all Active", "Hide all Active", "Clear all Inactive", "-",
                     "Incoming Connections Policies"}));
    EXPECT_EQ(MenuTexts(page().PrepareMenu(Kind::Uploads)),
              Texts({"Show", "-", "Show all Active", "Hide all Active", "Clear all Inactive", "-",
                     "New File Send", "New Directory Send"}));

    // No selection: no "Show".
    QMenu* menu = page().PrepareMenu(Kind::Uploads);
    // With nothing selected, "Show" is hidden but remains the default action.
    EXPECT_FALSE(menu->actions().front()->isVisible());
    EXPECT_EQ(menu->defaultAction(), menu->actions().front());

    SendTransfer* transfer = OpenSend();
    QWidget* window = WindowOf(transfer);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // A null parent means the transfer window is its own top-level window, not a child of the main
    // window.
    EXPECT_EQ(window->parent(), nullptr);

    page().uploadsView()->SelectRow(0);
    menu = page().PrepareMenu(Kind::Uploads);
    ASSERT_TRUE(menu->actions().front()->isVisible());
    // The first entry's caption follows the window: "Hide" while it is shown, "Show" once hidden.
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Hide"));
    menu->actions().front()->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(page().PrepareMenu(Kind::Uploads)->actions().front()->text(), QStringLiteral("Show"));

    // A double-click is "Show" on that row.
    const QModelIndex cell = page().uploadsView()->model()->index(0, TransferListModel::Status);
    // The doubleClicked signal is emitted directly, as a double-click on the row would.
    emit page().uploadsView()->doubleClicked(cell);
    EXPECT_TRUE(window->isVisible());

    // ShowAllActive with false hides, and with true shows, every active row's window of that list.
    page().ShowAllActive(Kind::Uploads, false);
    EXPECT_FALSE(window->isVisible());
    page().ShowAllActive(Kind::Uploads, true);
    EXPECT_TRUE(window->isVisible());

    // Once its transfer closed the row stays, inactive, and "Show" is hidden.
    transfer->Close();
    ASSERT_TRUE(test::WaitUntil([&] { return WindowOf(transfer) == nullptr; }));
    EXPECT_FALSE(hub().uploads().IsActive(0));
    EXPECT_EQ(hub().uploads().rowCount(), 1);
    page().uploadsView()->SelectRow(0);
    EXPECT_FALSE(page().PrepareMenu(Kind::Uploads)->actions().front()->isVisible());
    EXPECT_EQ(form().tray()->hint(), QStringLiteral("Active Transfers: 0"));
}

TEST_F(MainWindowTest, ClearAllInactiveKeepsOnlyTheActiveRowsInOrder)
{
    std::vector<SendTransfer*> live;
    // Even i opens a live send, odd i inserts an inactive row at the top. Top to bottom that gives
    // "gone 3", live[1], "gone 1", live[0]. Clearing leaves live[1] then live[0].
    for (int i = 0; i < 4; ++i) {
        if (i % 2 == 0)
            live.push_back(OpenSend());
        else
            hub().uploads().InsertTop(nullptr, QStringLiteral("gone %1").arg(i));
    }
    ASSERT_EQ(hub().uploads().rowCount(), 4);
    page().ClearAllInactive(Kind::Uploads);
    ASSERT_EQ(hub().uploads().rowCount(), 2);
    EXPECT_EQ(hub().uploads().TransferAt(0), live[1]);
    EXPECT_EQ(hub().uploads().TransferAt(1), live[0]);
}

TEST_F(MainWindowTest, NewFileAndDirectorySendHandOffTheChosenPath)
{
    m_parts.home.write(QStringLiteral("chosen.bin"), QByteArrayLiteral("x"));
    const QString file = m_parts.home.file(QStringLiteral("chosen.bin"));
    // The queued path is what the stub open dialog returns for the next ChooseFileToSend.
    m_parts.dialogs.openPaths.push_back(file);
    page().ChooseFileToSend();
    ASSERT_TRUE(test::WaitUntil([&] { return hub().uploads().rowCount() == 1; }));
    // (This profile has no certificate: the copy also says that it does not listen.)
    const auto opens = m_parts.dialogs.ShownOf(QStringLiteral("open"));
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_TRUE(opens[0].filter.startsWith(QStringLiteral("All files")));
    // The hand-off file in the program folder holds the chosen path as UTF-8.
    EXPECT_EQ(handoff::ReadFile(form().core().folder().file(handoff::FileName)), file.toUtf8());
    EXPECT_NE(WindowOf(hub().uploads().TransferAt(0)), nullptr);

    // The home folder is queued as the answer to the next folder dialog.
    m_parts.dialogs.folders.push_back(m_parts.home.path());
    page().ChooseDirectoryToSend();
    ASSERT_TRUE(test::WaitUntil([&] { return hub().uploads().rowCount() == 2; }));
    // (The box that says this copy does not listen may come between.)
    const auto folders = m_parts.dialogs.ShownOf(QStringLiteral("folder"));
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].title, QStringLiteral("Select Directory"));

    // Cancelled choices hand nothing off.
    page().ChooseFileToSend();
    page().ChooseDirectoryToSend();
    // The predicate is never true, so this just waits 200 ms. That gives any hand-off that might
    // still occur time to show up.
    test::WaitUntil([] { return false; }, 200);
    EXPECT_EQ(hub().uploads().rowCount(), 2);
    // Two active transfers from the two accepted choices, and no more.
    EXPECT_EQ(hub().activeCount(), 2);
}

// A new user finds how to send without knowing the list's menu: the empty UPLOADS list says
// it, and the keys work anywhere in the main window and are shown in the menu.
TEST_F(MainWindowTest, SendingIsFoundWithoutTheMenu)
{
    // Only UPLOADS shows an empty-list hint.
    EXPECT_TRUE(page().downloadsView()->emptyHint().isEmpty());
    EXPECT_EQ(page().uploadsView()->emptyHint(),
              QStringLiteral(
                  "Drop a file or folder here to send it, or right-click for New File Send"));

    const struct
    {
        QAction* action;
        QKeySequence keys;
    } cases[] = {
        {page().sendFileAction(), QKeySequence(Qt::CTRL | Qt::Key_O)},
        {page().sendDirectoryAction(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
    };
    const QList<QAction*> menu = page().PrepareMenu(Kind::Uploads)->actions();
    for (const auto& c : cases) {
        EXPECT_EQ(c.action->shortcut(), c.keys);
        // WindowShortcut makes the keys work from any control in the main window, not just the
        // list.
        EXPECT_EQ(c.action->shortcutContext(), Qt::WindowShortcut);
        EXPECT_TRUE(form().actions().contains(c.action)) << c.action->text().toStdString();
        EXPECT_TRUE(menu.contains(c.action)) << c.action->text().toStdString();
        EXPECT_TRUE(c.action->isShortcutVisibleInContextMenu());
    }
    // Opens the file dialog, titled "New File Send", as the menu entry would.
    page().sendFileAction()->trigger();
    const auto opens = m_parts.dialogs.ShownOf(QStringLiteral("open"));
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].title, QStringLiteral("New File Send"));
}

TEST_F(MainWindowTest, CloseIsRefusedWhileATransferRunsAndItsWindowShown)
{
    form().show();
    ASSERT_TRUE(test::WaitUntil([&] { return form().isHidden(); }));
    SendTransfer* transfer = OpenSend();
    QWidget* window = WindowOf(transfer);
    ASSERT_NE(window, nullptr);
    window->hide();

    bool asked = false;
    // The timer answers the confirmation dialog if close() shows it in a nested event loop. asked
    // staying false shows the refusal comes before any confirmation is offered.
    QTimer::singleShot(0, form().closeForm(), [&] {
        if (form().closeForm()->isVisible()) {
            asked = true;
            form().closeForm()->reject();
        }
    });
    // Refused: the hidden transfer window is shown again, the main window is restored from the
    // tray, and no quit is requested.
    EXPECT_FALSE(form().close());
    EXPECT_FALSE(asked);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(form().isVisible()); // restored
    EXPECT_FALSE(form().closing());
    EXPECT_EQ(m_parts.quits, 0);

    // The tray's "Close Vantrel" takes the same road.
    window->hide();
    // The tray's close action is refused the same way while the transfer runs.
    form().tray()->closeAction()->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(m_parts.quits, 0);
}

TEST_F(MainWindowTest, ConfirmationDecidesBetweenClosingAndTheTray)
{
    form().show();
    ASSERT_TRUE(test::WaitUntil([&] { return form().isHidden(); }));
    // Restores the window from the tray before asking to close.
    form().RestoreApplication();

    bool minimizeFound = false;
    // Clicks Minimize once the confirmation dialog is running. If there is no such button it
    // rejects, so RequestClose cannot hang.
    QTimer::singleShot(0, form().closeForm(), [&] {
        QAbstractButton* minimize = ButtonOf(form().closeForm(), QStringLiteral("Minimize"));
        minimizeFound = minimize != nullptr;
        if (minimize)
            minimize->click();
        else
            form().closeForm()->reject();
    });
    // RequestClose returns whether the program is ending.
    const bool closed = form().RequestClose();
    if (!minimizeFound)
        FAIL() << "TCloseForm has no \"Minimize\" button";
    EXPECT_FALSE(closed);
    // Choosing Minimize sends the window back to the tray.
    EXPECT_TRUE(form().isHidden());
    EXPECT_EQ(m_parts.quits, 0);

    // Answered "close": the lists are saved and the program ends.
    QTimer::singleShot(0, form().closeForm(), [&] {
        // Falls back to accept() if no "&Close" caption exists, so the close path is still taken.
        if (QAbstractButton* close = ButtonOf(form().closeForm(), QStringLiteral("&Close")))
            close->click();
        else
            form().closeForm()->accept();
    });
    EXPECT_TRUE(form().RequestClose());
    EXPECT_TRUE(form().closing());
    EXPECT_EQ(m_parts.quits, 1);
    // Closing writes autorec.vnt into the program folder.
    EXPECT_TRUE(QFile::exists(form().core().folder().file(QStringLiteral("autorec.vnt"))));
}

TEST_F(MainWindowTest, BandLimitDialogFollowsTheTransferWindowsAndClosesWithAny)
{
    SendTransfer* first = OpenSend();
    SendTransfer* second = OpenSend();
    auto* firstWindow = WindowOf(first);
    ASSERT_NE(firstWindow, nullptr);
    // The window's band-limit button.
    QMetaObject::invokeMethod(firstWindow, "bandLimitRequested");
    TSpeedForm* dialog = form().speedForm();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->hasTarget());

    // Any transfer closing lets go of it, not only the one it adjusts.
    second->Close();
    ASSERT_TRUE(test::WaitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_FALSE(dialog->hasTarget());
    EXPECT_EQ(form().tray()->hint(), QStringLiteral("Active Transfers: 1"));
    first->Close();
    ASSERT_TRUE(test::WaitUntil([&] { return hub().activeCount() == 0; }));
    EXPECT_EQ(form().tray()->hint(), QStringLiteral("Active Transfers: 0"));
    // A 50 ms pause before counting windows, so windows still on their way out are gone.
    test::WaitUntil([] { return false; }, 50);
    EXPECT_EQ(form().transferWindows()->count(), 0);
}

TEST_F(MainWindowTest, StatisticsTickFillsTheStatusBar)
{
    OpenSend();
    // Runs the tick's work now rather than waiting 2 seconds for the timer.
    form().StatisticsTickNow();
    EXPECT_EQ(form().statusPanel(0)->text(), QStringLiteral("Active Transfers: 1"));
    EXPECT_EQ(form().statusPanel(1)->text(), QStringLiteral("Actual Download Rate: 0 bytes/sec"));
    EXPECT_EQ(form().statusPanel(2)->text(), QStringLiteral("Actual Upload Rate: 0 bytes/sec"));

    // lastTick is moved 2000 ms back, so the 50 MiB counts over about two seconds and the rate
    // shown is not zero.
    form().core().counters().lastTick -= 2000;
    form().core().counters().AddDownload(50 * 1024 * 1024);
    form().StatisticsTickNow();
    EXPECT_TRUE(form().statusPanel(1)->text().startsWith(QStringLiteral("Actual Download Rate: ")));
    EXPECT_TRUE(form().statusPanel(1)->text().endsWith(QStringLiteral("/sec")));
    EXPECT_NE(form().statusPanel(1)->text(), QStringLiteral("Actual Download Rate: 0 bytes/sec"));
    // Only downloads were added, so the upload rate stays at 0.
    EXPECT_EQ(form().statusPanel(2)->text(), QStringLiteral("Actual Upload Rate: 0 bytes/sec"));
}

TEST_F(MainWindowTest, TrayAnimatesWhileARequestWaits)
{
    TrayIcon* tray = form().tray();
    hub().StartTrayAnimation();
    EXPECT_TRUE(tray->animating());
    // The frame advances to at least 2 within 2 seconds while animating.
    ASSERT_TRUE(test::WaitUntil([&] { return tray->frame() >= 2; }, 2000));
    hub().StopTrayAnimation();
    EXPECT_FALSE(tray->animating());
    // Stopping resets the frame to 0.
    EXPECT_EQ(tray->frame(), 0);
}

TEST_F(MainWindowTest, ToolWindowsManualAndF1)
{
    // Each options signal opens its tool window. Policies can also be reached from the transfers
    // and Tunnels pages, and the window is hidden between steps so each path is checked.
    emit form().optionsPage()->policiesRequested();
    EXPECT_TRUE(form().policiesForm()->isVisible());
    emit form().optionsPage()->autoReceivesRequested();
    EXPECT_TRUE(form().autoReceiveForm()->isVisible());
    emit form().optionsPage()->resumesRequested();
    EXPECT_TRUE(form().resumesForm()->isVisible());
    emit form().optionsPage()->dynDnsRequested();
    EXPECT_TRUE(form().dynDnsForm()->isVisible());
    form().policiesForm()->hide();
    emit page().policiesRequested();
    EXPECT_TRUE(form().policiesForm()->isVisible());
    form().policiesForm()->hide();
    emit form().tunnelsPage()->policiesRequested();
    EXPECT_TRUE(form().policiesForm()->isVisible());

    // No manual: nothing happens, nothing is said.
    QTest::keyClick(&form(), Qt::Key_F1);
    emit form().optionsPage()->manualRequested();
    EXPECT_TRUE(m_parts.dialogs.opened.empty());
    EXPECT_TRUE(m_parts.dialogs.shown.empty());

    const QString manual = form().core().folder().file(QStringLiteral("VNTHELP.html"));
    QFile file(manual);
    // An empty file is enough; the manual only has to exist.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QTest::keyClick(&form(), Qt::Key_F1);
    emit form().optionsPage()->manualRequested();
    // Two openings: one from F1 and one from the manual request.
    ASSERT_EQ(m_parts.dialogs.opened.size(), 2u);
    EXPECT_EQ(m_parts.dialogs.opened[0], QUrl::fromLocalFile(manual));
}

// The Tunnels page's menu: a new-tunnel window for each opening (modal, with the recent
// hosts), and the list's commands on the hub's tunnel list.
TEST_F(MainWindowTest, TunnelsMenuOpensTheNewTunnelWindowAndClosesTunnels)
{
    // Added before the window opens, so it appears in the window's host list.
    form().core().recentHosts().AddRecentHost(QStringLiteral("pc1"), 9000, QStringLiteral("Bob"));
    EXPECT_EQ(form().newTunnelForm(), nullptr);
    emit form().tunnelsPage()->openTunnelRequested();
    // QPointer turns null when the window is deleted, which the wait below relies on.
    QPointer<TNewTunnel> window = form().newTunnelForm();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModal());
    auto* host = window->findChild<QComboBox*>(QStringLiteral("HostCBox"));
    ASSERT_TRUE(host);
    ASSERT_EQ(host->count(), 1);
    EXPECT_TRUE(host->itemText(0).startsWith(QStringLiteral("pc1:9000")));
    // Rejecting the window deletes it, and the form then reports no new-tunnel window.
    window->reject();
    ASSERT_TRUE(test::WaitUntil([&] { return !window; })) << "gone once closed";
    EXPECT_EQ(form().newTunnelForm(), nullptr);

    // A dropped registration is listed; closing leaves it alone, clearing removes it.
    auto registration = std::make_unique<TunnelRegistration>();
    registration->peerName = QStringLiteral("10.0.0.7");
    registration->nickName = QByteArrayLiteral("Ann");
    registration->state = TunnelState::Dropped;
    // The registration is moved into the message, so the hub takes ownership of it.
    HandOver(&hub(), hub::UM_TUNNEL_REGISTERED{std::move(registration)});
    QTreeWidget* list = form().tunnelsPage()->list();
    ASSERT_TRUE(test::WaitUntil([&] { return list->topLevelItemCount() == 1; }));
    list->setCurrentItem(list->topLevelItem(0));
    // Closing a dropped tunnel leaves its row and status alone; only clearing inactive rows
    // removes it.
    emit form().tunnelsPage()->closeTunnelRequested(form().tunnelsPage()->selectedId());
    EXPECT_EQ(list->topLevelItem(0)->text(TunnelsPage::StatusColumn), QStringLiteral("Dropped"));
    emit form().tunnelsPage()->clearInactiveRequested();
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

// A port another program holds: the copy still runs and sends, and says once, at start, why
// no one can reach it; the next start on a free port says nothing.
TEST(MainWindowListening, APortInUseIsToldOnceAndBesideThePort)
{
    test::MainWindowParts first;
    // The first copy binds a port; the second is then configured to use that same port.
    ASSERT_TRUE(first.Make(/*useTray=*/true, /*install=*/true));
    const int taken = first.form->core().listener()->PortInUse();

    test::MainWindowParts second;
    second.configure = [&](SettingsStore&, ProgramCore::Options& options) {
        options.listenPort = taken;
    };
    ASSERT_TRUE(second.Make(/*useTray=*/true, /*install=*/true));
    // The second copy is still built, with the failure recorded on its listener.
    EXPECT_EQ(second.form->core().listener()->failure(), ListenFailure::PortInUse);
    second.form->show();
    // The warning appears only once the window is shown.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !second.dialogs.ShownOf(QStringLiteral("message")).empty(); }));
    const auto messages = second.dialogs.ShownOf(QStringLiteral("message"));
    // Exactly one message, shown once at start.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(
        messages[0].text.startsWith(QStringLiteral("Not listening: port %1 is in use.").arg(taken)))
        << messages[0].text.toStdString();
    auto* beside = second.form->optionsPage()->findChild<QLabel*>(QStringLiteral("ListenLbl"));
    ASSERT_TRUE(beside);
    EXPECT_FALSE(beside->isHidden());
    // The label beside the port repeats the reason without the message's final period.
    EXPECT_EQ(beside->text(), QStringLiteral("Not listening: port %1 is in use").arg(taken));
    EXPECT_TRUE(second.form->core().hub()); // everything else works

    first.form->show();
    // A short wait so any message from the first copy would have shown.
    QTest::qWait(50);
    EXPECT_TRUE(first.dialogs.ShownOf(QStringLiteral("message")).empty());
    EXPECT_TRUE(
        first.form->optionsPage()->findChild<QLabel*>(QStringLiteral("ListenLbl"))->isHidden());
}

// The update server named in the settings answers the first showing's check: the Internet
// address is shown, and a newer version brings the program up with its notice.
TEST(MainWindowUpdates, TheFirstShowingsCheckReachesTheAddressListAndTheNotice)
{
    test::UpdateServerStub server;
    // Reply in the update server's format: version, download URL and the caller's Internet
    // address.
    server.SetReply("HTTP/1.0 200 OK\n\nVNTVersion=1.3\nURL=http://127.0.0.1/v13.deb\n"
                    "YourIP=198.51.100.7\n");
    test::MainWindowParts parts;
    parts.configure = [&](SettingsStore& store, ProgramCore::Options& options) {
        store.Write(SettingsStore::MainKey, QStringLiteral("UpdateHost"),
                    QStringLiteral("127.0.0.1"));
        store.Write(SettingsStore::MainKey, QStringLiteral("UpdatePort"),
                    QString::number(server.port()));
        store.Write(SettingsStore::MainKey, QStringLiteral("UpdateProbeAddress"),
                    QStringLiteral("127.0.0.1"));
        // Zero delay and a probe that always succeeds, so the check runs as soon as the window is
        // first shown.
        options.updateSetup.delay = std::chrono::milliseconds(0);
        // Names resolve, whatever this machine's name files say of 127.0.0.1.
        options.updateSetup.probe = [](ServerExchange&, const QString&) { return true; };
    };
    ASSERT_TRUE(parts.Make(/*useTray=*/true));
    TMainForm& form = *parts.form;
    QListWidget* internet = form.optionsPage()->internetAddresses();
    // No request until the window is first shown.
    EXPECT_EQ(server.requests(), 0); // nothing before the first showing
    form.show();
    ASSERT_TRUE(test::WaitUntil([&] { return form.newVersionForm()->isVisible(); }));
    EXPECT_EQ(form.newVersionForm()->latestVersion(), 1.3);
    EXPECT_EQ(form.newVersionForm()->downloadUrl(), QStringLiteral("http://127.0.0.1/v13.deb"));
    ASSERT_EQ(internet->count(), 1);
    EXPECT_EQ(internet->item(0)->text(), QStringLiteral("198.51.100.7"));
    // The timer stops once the server has answered, so no further checks are made.
    EXPECT_FALSE(form.core().updates()->timer()->isActive()); // answered: no more checks
    // The new version is only announced; nothing is opened or downloaded without being asked.
    EXPECT_TRUE(parts.dialogs.opened.empty());                // nothing is downloaded unasked
    form.newVersionForm()->hide();
}

} // namespace
} // namespace vantrel
