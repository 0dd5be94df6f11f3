/*
 * Builds the tool window that edits the incoming connections policy. Radio buttons set the mode,
 * and a one-column table lists the hosts, which are edited in place or through a context menu. The
 * table mirrors the policy's host list row by row: each change goes to the policy first and the
 * table follows. Signals are blocked wherever code changes rows, so OnItemChanged sees only the
 * user's edits. The window is left through OK, which hides it, and each show made from code
 * refreshes it from the policy.
 */
#include "tunnel/tpolunit.h"

#include "tunnel/incomingpolicy.h"
#include "widgets/hostlist.h"
#include "widgets/reportlist.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

struct ModeButton
{
    PolicyMode mode;
    const char* objectName;
    const char* text;
};

// Each button's group id is the integer value of its mode, and both the idClicked handler and
// Refresh depend on that.
constexpr ModeButton ModeButtons[] = {
    {PolicyMode::AcceptAll, "AcceptAllBtn",
     QT_TRANSLATE_NOOP("vantrel::TTPolForm", "Accept from all")},
    {PolicyMode::DenyAll, "DenyAllBtn", QT_TRANSLATE_NOOP("vantrel::TTPolForm", "Deny from all")},
    {PolicyMode::AcceptOnly, "AcceptOnlyBtn",
     QT_TRANSLATE_NOOP("vantrel::TTPolForm", "Accept only from ...")},
    {PolicyMode::AcceptExcept, "AcceptExceptBtn",
     QT_TRANSLATE_NOOP("vantrel::TTPolForm", "Accept all except...")},
};

constexpr int StartWidth = 353;
constexpr int StartHeight = 253;
constexpr int HostsColumnWidth = 308;

} // namespace

TTPolForm::TTPolForm(IncomingPolicy& policy, QWidget* parent) : QDialog(parent), m_policy(policy)
{
    setObjectName(QStringLiteral("TTPolForm"));
    setWindowTitle(tr("Incoming Connections Policies"));
    // A tool window with a caption and a sizing border, without title-bar buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_modes = new QButtonGroup(this);
    auto* radios = new QVBoxLayout;
    for (const ModeButton& button : ModeButtons) {
        auto* radio = new QRadioButton(tr(button.text), this);
        radio->setObjectName(QLatin1String(button.objectName));
        m_modes->addButton(radio, int(button.mode));
        radios->addWidget(radio);
    }

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addLayout(radios);
    top->addStretch();
    top->addWidget(ok, 0, Qt::AlignTop);

    m_list = new QTableWidget(0, 1, this);
    m_list->setObjectName(QStringLiteral("AcList"));
    SetUpHostList(m_list, {tr("Hosts List")}, tr("Right click to Add/Remove Hosts"));
    m_list->setColumnWidth(0, HostsColumnWidth);
    // The filter watches key presses on the table; eventFilter handles them.
    m_list->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);

    const HostListMenu menu = MakeHostListMenu(this, QStringLiteral("AcMenu"));
    m_menu = menu.menu;
    m_add = menu.add;
    m_delete = menu.remove;

    // OK hides the window rather than closing it with a result.
    connect(ok, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_modes, &QButtonGroup::idClicked, this,
            [this](int id) { m_policy.SetMode(static_cast<PolicyMode>(id)); });
    connect(m_list, &QWidget::customContextMenuRequested, this, &TTPolForm::ShowMenu);
    connect(m_list, &QTableWidget::itemChanged, this, &TTPolForm::OnItemChanged);
    connect(m_add, &QAction::triggered, this, &TTPolForm::AddHost);
    connect(m_delete, &QAction::triggered, this, &TTPolForm::DeleteHost);

    resize(StartWidth, StartHeight);
    Refresh();
}

// Empty, so Escape neither closes nor hides the window.
void TTPolForm::reject() {}

void TTPolForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    Refresh();
    if (!m_sized) {
        // The width stays as it starts (wider only if the desktop's font needs it); the height
        // grows freely but not below its start.
        m_sized = true;
        // For example, a 353-pixel start with a minimum size hint 380 pixels wide fixes the width
        // at 380.
        const QSize start = size().expandedTo(minimumSizeHint());
        setFixedWidth(start.width());
        setMinimumHeight(start.height());
    }
}

void TTPolForm::closeEvent(QCloseEvent* event)
{
    // The window manager's close (Alt+F4) is refused: "OK" hides the window.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

bool TTPolForm::eventFilter(QObject* watched, QEvent* event)
{
    // Return left over by an open edit comes up to the list as well: it must not start another.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int row = SelectedRow(*m_list);
        // Return or Enter on a selected row opens that row's editor unless the index already has a
        // widget. Either way the key is consumed, so the list does not also act on it.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && row >= 0) {
            const QModelIndex index = m_list->model()->index(row, 0);
            if (!m_list->indexWidget(index))
                m_list->edit(index);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTPolForm::Refresh()
{
    if (QAbstractButton* button = m_modes->button(int(m_policy.mode())))
        button->setChecked(true);
    // Blocked so that clearing and refilling the rows is not taken for user edits.
    const QSignalBlocker block(m_list);
    m_list->setRowCount(0);
    for (const QString& host : m_policy.hosts())
        AppendRow(host);
}

void TTPolForm::AppendRow(const QString& text)
{
    const QSignalBlocker block(m_list);
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    m_list->setItem(row, 0, new QTableWidgetItem(text));
}

void TTPolForm::ShowMenu(const QPoint& pos)
{
    // Delete is offered only when a row is selected.
    m_delete->setVisible(SelectedRow(*m_list) >= 0);
    m_menu->popup(m_list->viewport()->mapToGlobal(pos));
}

void TTPolForm::AddHost()
{
    m_policy.AddHost();
    // Both the policy and the table append, so the new row keeps the same index as its entry.
    AppendRow(IncomingPolicy::NewHostText);
}

void TTPolForm::DeleteHost()
{
    const int row = SelectedRow(*m_list);
    if (row < 0)
        return;
    // The entry is removed from the policy at the same index first, then from the table with its
    // signals blocked.
    m_policy.RemoveHost(row);
    const QSignalBlocker block(m_list);
    m_list->removeRow(row);
}

void TTPolForm::OnItemChanged(QTableWidgetItem* item)
{
    const int row = item->row();
    m_policy.EditHost(row, item->text());
    // An empty text keeps the entry as it was; the list shows what the policy holds.
    const QStringList hosts = m_policy.hosts();
    // The bound check guards a row the policy does not have. The text is put back with signals
    // blocked, so restoring it does not run this handler again.
    if (row < hosts.size() && item->text() != hosts.at(row)) {
        const QSignalBlocker block(m_list);
        item->setText(hosts.at(row));
    }
}

} // namespace vantrel
