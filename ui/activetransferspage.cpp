/*
 * Builds the Active Transfers page: a vertical splitter with the downloads list above the uploads
 * list, each under a coloured caption bar, plus one context menu per list. The menus are built
 * once; each time one pops up, its Show entry is adjusted to the window of the selected transfer,
 * found through the windowOf callback. Double-clicking a list or choosing Show toggles that
 * window. The other entries show or hide the windows of all active transfers, clear inactive ones
 * through TransferLists, request the policies window, or pick a file or directory and emit
 * sendPathChosen.
 */
#include "ui/activetransferspage.h"

#include "base/transferlists.h"
#include "ui/transferlistview.h"
#include "widgets/colours.h"
#include "widgets/gradientbar.h"
#include "widgets/pictures.h"
#include "widgets/userdialogs.h"

#include <QAction>
#include <QDir>
#include <QKeySequence>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

namespace vantrel {

namespace {

using Kind = TransferListModel::Kind;

// The splitter handle's width in pixels; in a vertical splitter, this is its height.
constexpr int SplitterHeight = 6;

} // namespace

ActiveTransfersPage::ActiveTransfersPage(TransferLists& lists, UserDialogs& dialogs, WindowOf windowOf,
                                         QWidget* parent)
    : QWidget(parent), m_lists(lists), m_dialogs(dialogs), m_windowOf(std::move(windowOf))
{
    m_downloads = new TransferListView(lists.list(TransferListModel::Kind::Downloads));
    m_downloads->setObjectName(QStringLiteral("Lista"));
    m_downloads->SetSelectionVisibleUnfocused(true);
    m_uploads = new TransferListView(lists.list(TransferListModel::Kind::Uploads));
    m_uploads->setObjectName(QStringLiteral("Lista2"));
    m_uploads->SetSelectionVisibleUnfocused(false);
    // Sending starts from this list; while it is empty it says how.
    m_uploads->SetEmptyHint(
        tr("Drop a file or folder here to send it, or right-click for New File Send"));

    m_sendFile = new QAction(PictureIcon(Picture::OpenFile), tr("New File Send"), this);
    m_sendFile->setObjectName(QStringLiteral("SendFileAction"));
    // Ctrl+O sends a file, and Ctrl+Shift+O below sends a directory.
    m_sendFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_sendFile, &QAction::triggered, this, &ActiveTransfersPage::ChooseFileToSend);
    m_sendDirectory =
        new QAction(PictureIcon(Picture::OpenFolder), tr("New Directory Send"), this);
    m_sendDirectory->setObjectName(QStringLiteral("SendDirectoryAction"));
    m_sendDirectory->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(m_sendDirectory, &QAction::triggered, this,
            &ActiveTransfersPage::ChooseDirectoryToSend);
    for (QAction* action : {m_sendFile, m_sendDirectory}) {
        // Qt::WindowShortcut scopes each shortcut to its window, and the key is also shown in the
        // context menu.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setShortcutVisibleInContextMenu(true);
    }

    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setHandleWidth(SplitterHeight);
    // Neither list can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);
    // The order added fixes downloads on top and uploads below.
    m_splitter->addWidget(MakeListPanel(tr("DOWNLOADS"), m_downloads, true));
    m_splitter->addWidget(MakeListPanel(tr("UPLOADS"), m_uploads, false));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_splitter);

    // The menus are built after the send actions exist, because the uploads menu adds them.
    m_downloadsMenu = MakeMenu(Kind::Downloads);
    m_uploadsMenu = MakeMenu(Kind::Uploads);
    for (const Kind kind : {Kind::Downloads, Kind::Uploads}) {
        TransferListView* list = view(kind);
        connect(list, &QWidget::customContextMenuRequested, this, [this, kind](const QPoint& at) {
            // The position arrives in viewport coordinates and is mapped to global coordinates for
            // the popup.
            PrepareMenu(kind)->popup(view(kind)->viewport()->mapToGlobal(at));
        });
        connect(list, &QAbstractItemView::doubleClicked, this,
                [this, kind](const QModelIndex&) { ToggleSelected(kind); });
    }
}

QWidget* ActiveTransfersPage::MakeListPanel(const QString& caption, TransferListView* list,
                                            bool downloads)
{
    auto* panel = new QWidget;
    auto* bar = downloads ? new GradientBar(caption, colours::Blue, colours::LightCyan)
                          : new GradientBar(caption, colours::Green, colours::Lime);
    bar->setObjectName(downloads ? QStringLiteral("DownloadsBar") : QStringLiteral("UploadsBar"));
    bar->setIcon(PictureIcon(downloads ? Picture::Downloads : Picture::Uploads));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // Stretch 1 gives the list all the height not used by the caption bar.
    layout->addWidget(list, 1);
    return panel;
}

TransferListView* ActiveTransfersPage::view(Kind kind) const
{
    // Any kind other than Downloads maps to the uploads list.
    return kind == Kind::Downloads ? m_downloads : m_uploads;
}

ActiveTransfersPage::ListMenu& ActiveTransfersPage::menuOf(Kind kind)
{
    return kind == Kind::Downloads ? m_downloadsMenu : m_uploadsMenu;
}

ActiveTransfersPage::ListMenu ActiveTransfersPage::MakeMenu(Kind kind)
{
    ListMenu made;
    // The menu has the page as its parent, so it is deleted with the page.
    made.menu = new QMenu(this);
    made.menu->setObjectName(kind == Kind::Downloads ? QStringLiteral("DownloadsMenu")
                                                     : QStringLiteral("UploadsMenu"));
    made.show = made.menu->addAction(tr("Show"), this, [this, kind] { ToggleSelected(kind); });
    // Show is the default entry, the same toggle that double-clicking does.
    made.menu->setDefaultAction(made.show);
    made.menu->addSeparator();
    made.menu->addAction(tr("Show all Active"), this, [this, kind] { ShowAllActive(kind, true); });
    made.menu->addAction(tr("Hide all Active"), this, [this, kind] { ShowAllActive(kind, false); });
    made.menu->addAction(tr("Clear all Inactive"), this, [this, kind] { ClearAllInactive(kind); });
    made.menu->addSeparator();
    if (kind == Kind::Downloads) {
        // The downloads menu only emits policiesRequested; the page opens no window for it.
        made.menu->addAction(PictureIcon(Picture::Policies), tr("Incoming Connections Policies"),
                             this, &ActiveTransfersPage::policiesRequested);
    } else {
        made.menu->addAction(m_sendFile);
        made.menu->addAction(m_sendDirectory);
    }
    return made;
}

QWidget* ActiveTransfersPage::SelectedWindow(Kind kind) const
{
    const TransferListView* list = view(kind);
    const int row = list->SelectedRow();
    if (row < 0 || !list->list().IsActive(row))
        return nullptr;
    return m_windowOf ? m_windowOf(list->list().TransferAt(row)) : nullptr;
}

QMenu* ActiveTransfersPage::PrepareMenu(Kind kind)
{
    ListMenu& made = menuOf(kind);
    QWidget* window = SelectedWindow(kind);
    // With no window to toggle, the Show entry is hidden.
    made.show->setVisible(window != nullptr);
    if (window) {
        const bool visible = window->isVisible();
        // A visible window makes the entry read Hide; a hidden one makes it read Show.
        made.show->setText(visible ? tr("Hide") : tr("Show"));
        made.show->setIcon(PictureIcon(visible ? Picture::Hide : Picture::Show));
    }
    return made.menu;
}

void ActiveTransfersPage::Reveal(QWidget* window)
{
    window->show();
    // Raising and activating brings the window to the front with focus, not merely visible.
    window->raise();
    window->activateWindow();
}

void ActiveTransfersPage::ToggleSelected(Kind kind)
{
    QWidget* window = SelectedWindow(kind);
    if (!window)
        return;
    if (window->isVisible())
        window->hide();
    else
        Reveal(window);
}

void ActiveTransfersPage::ShowAllActive(Kind kind, bool show)
{
    // Covers every active transfer of the kind; transfers without a window are skipped.
    for (QObject* transfer : m_lists.ActiveTransfers(kind)) {
        QWidget* window = m_windowOf ? m_windowOf(transfer) : nullptr;
        if (!window)
            continue;
        if (show)
            Reveal(window);
        else
            window->hide();
    }
}

void ActiveTransfersPage::ClearAllInactive(Kind kind)
{
    m_lists.ClearInactive(kind);
}

void ActiveTransfersPage::ChooseFileToSend()
{
    const QString path = m_dialogs.OpenFileName(window(), tr("New File Send"), tr("All files (*)"));
    // An empty path emits nothing.
    if (!path.isEmpty())
        emit sendPathChosen(path);
}

void ActiveTransfersPage::ChooseDirectoryToSend()
{
    // The dialog opens with no start directory given.
    const QString path =
        m_dialogs.ExistingDirectory(window(), tr("Select Directory"), QString());
    if (!path.isEmpty())
        emit sendPathChosen(path);
}

} // namespace vantrel
