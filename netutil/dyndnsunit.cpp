/*
 * Shows the DynDnsBook as a two-column table, with an editable host and a read-only address, plus
 * a progress bar for the refresher's pass and a field for the refresh period in minutes. ShowBook
 * rebuilds the table from the book on construction, on show, after adding or editing, and on every
 * viewChanged from DynDnsRefresher. Edits, additions and deletions go to the book first. The
 * period field and the refresh button forward straight to the refresher, and its periodTextChanged
 * is echoed back into the field. Closing only hides the window, so it keeps its state for the next
 * opening.
 */
#include "netutil/dyndnsunit.h"

#include "netutil/dyndnsbook.h"
#include "netutil/dyndnsrefresher.h"
#include "widgets/gradientprogressbar.h"
#include "widgets/hostlist.h"
#include "widgets/pictures.h"
#include "widgets/reportlist.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int StartWidth = 447;
constexpr int StartHeight = 252;
constexpr int ColumnWidth = 200;
constexpr int MinutesWidth = 41;
// Column indices shared by the table setup, ShowBook and OnItemChanged.
constexpr int HostColumn = 0;
constexpr int AddressColumn = 1;

} // namespace

TDynDNS::TDynDNS(DynDnsBook& book, DynDnsRefresher& refresher, QWidget* parent)
    : QWidget(parent, Qt::Window), m_book(book), m_refresher(refresher)
{
    setObjectName(QStringLiteral("TDynDNS"));
    setWindowTitle(tr("Dynamic DNS Address Book"));
    setWindowIcon(PictureIcon(Picture::DynDns));

    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName(QStringLiteral("HList"));
    SetUpHostList(m_list, {tr("Host"), tr("Actual IP Address")},
                  tr("Left click to edit an item, Right click to Add/Remove Hosts"));
    m_list->setColumnWidth(HostColumn, ColumnWidth);
    m_list->setColumnWidth(AddressColumn, ColumnWidth);

    m_progress = new GradientProgressBar(this);
    m_progress->setObjectName(QStringLiteral("RefProgress"));
    m_progress->setTextVisible(false);

    auto* every = new QLabel(tr("Auto-Refresh every"), this);
    // Starts with the refresher's current period text, which may still be InitialPeriodText if
    // nothing was loaded yet.
    m_minutes = new QLineEdit(m_refresher.periodText(), this);
    m_minutes->setObjectName(QStringLiteral("ARMin"));
    m_minutes->setMinimumWidth(MinutesWidth);
    // Wide enough for about five digits plus a margin, and never narrower than MinutesWidth.
    m_minutes->setMaximumWidth(std::max(
        MinutesWidth, m_minutes->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12));
    every->setBuddy(m_minutes);
    auto* minutes = new QLabel(tr("minutes"), this);
    m_refresh = new QPushButton(tr("Force Refresh Now"), this);
    m_refresh->setObjectName(QStringLiteral("RefBtn"));
    m_refresh->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(every);
    bottom->addWidget(m_minutes);
    bottom->addWidget(minutes);
    bottom->addStretch();
    bottom->addWidget(m_refresh);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_progress);
    layout->addLayout(bottom);

    const HostListMenu menu = MakeHostListMenu(this, QStringLiteral("HMenu"));
    m_menu = menu.menu;
    m_add = menu.add;
    m_delete = menu.remove;

    connect(m_list, &QWidget::customContextMenuRequested, this, &TDynDNS::ShowMenu);
    connect(m_list, &QTableWidget::itemChanged, this, &TDynDNS::OnItemChanged);
    connect(m_add, &QAction::triggered, this, &TDynDNS::AddHost);
    connect(m_delete, &QAction::triggered, this, &TDynDNS::DeleteHost);
    connect(m_refresh, &QPushButton::clicked, &m_refresher, &DynDnsRefresher::RefreshAll);
    connect(m_minutes, &QLineEdit::textEdited, &m_refresher, &DynDnsRefresher::SetPeriodText);
    connect(&m_refresher, &DynDnsRefresher::periodTextChanged, this, [this](const QString& text) {
        // setText does not emit textEdited, so this cannot loop back into SetPeriodText. The
        // comparison leaves matching text the user typed untouched.
        if (m_minutes->text() != text)
            m_minutes->setText(text);
    });
    // A pass changes both the progress and the book's addresses, so both views are redrawn.
    connect(&m_refresher, &DynDnsRefresher::viewChanged, this, [this] {
        ShowPass();
        ShowBook();
    });

    resize(StartWidth, StartHeight);
    ShowPass();
    ShowBook();
}

void TDynDNS::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Entries the send window added meanwhile appear.
    ShowBook();
}

void TDynDNS::closeEvent(QCloseEvent* event)
{
    // The close is refused and the window hidden instead, so this object and its table survive for
    // reopening.
    event->ignore();
    hide();
}

void TDynDNS::ShowPass()
{
    const DynDnsRefresher::View& view = m_refresher.view();
    // While a pass runs, no row can be edited or deleted and no second refresh forced. The next
    // viewChanged re-enables them.
    m_list->setEnabled(!view.running);
    m_refresh->setEnabled(!view.running);
    // A range of 0 to 0 would show a busy bar: an empty book shows an empty one.
    m_progress->setRange(0, std::max(view.total, 1));
    m_progress->setValue(view.done);
}

void TDynDNS::ShowBook()
{
    const std::vector<DynDnsBook::Entry> entries = m_book.entries();
    // Blocks itemChanged while items are replaced, which would otherwise call OnItemChanged and
    // then ShowBook again.
    const QSignalBlocker block(m_list);
    const int count = int(entries.size());
    // When the row count is unchanged, host items are kept and only differing texts are reset.
    // Address items are always replaced.
    const bool sameRows = m_list->rowCount() == count;
    if (!sameRows)
        m_list->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        if (!sameRows || !m_list->item(row, HostColumn)) {
            m_list->setItem(row, HostColumn, new QTableWidgetItem(entries[row].host));
        } else if (m_list->item(row, HostColumn)->text() != entries[row].host) {
            m_list->item(row, HostColumn)->setText(entries[row].host);
        }
        auto* address = new QTableWidgetItem(entries[row].address);
        // Address cells are not editable, so only host edits reach OnItemChanged.
        address->setFlags(address->flags() & ~Qt::ItemIsEditable);
        m_list->setItem(row, AddressColumn, address);
    }
}

void TDynDNS::ShowMenu(const QPoint& pos)
{
    // Remove is offered only while a row is selected.
    m_delete->setEnabled(SelectedRow(*m_list) >= 0);
    m_menu->popup(m_list->viewport()->mapToGlobal(pos));
}

void TDynDNS::AddHost()
{
    m_book.AddHost();
    ShowBook();
}

void TDynDNS::DeleteHost()
{
    // Rows follow book order, so the table row is also the book's index.
    const int row = SelectedRow(*m_list);
    if (row < 0)
        return;
    m_book.RemoveEntry(row);
    // The row is removed directly, without a rebuild, and the blocker keeps itemChanged quiet.
    const QSignalBlocker block(m_list);
    m_list->removeRow(row);
}

void TDynDNS::OnItemChanged(QTableWidgetItem* item)
{
    if (item->column() != HostColumn)
        return;
    // For example, clearing a host makes EditHost return false, and ShowBook then puts the old
    // text back.
    m_book.EditHost(item->row(), item->text());
    // An empty text keeps the entry as it was: the row shows what the book holds.
    ShowBook();
}

} // namespace vantrel
