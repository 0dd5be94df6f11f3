/*
 * Sets up a host table as a row-selecting grid with a caller-handled context menu, and builds the
 * Add and Delete menu that goes with it.
 */
#include "widgets/hostlist.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>

namespace vantrel {

void SetUpHostList(QTableWidget* list, const QStringList& titles, const QString& toolTip)
{
    list->setColumnCount(int(titles.size()));
    list->setHorizontalHeaderLabels(titles);
    list->horizontalHeader()->setSectionsClickable(false);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->verticalHeader()->hide();
    // A minimum section size of 0 lets the default row height below apply even if it is smaller
    // than the style's usual minimum.
    list->verticalHeader()->setMinimumSectionSize(0);
    // Each row is one text line plus 6 pixels.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->setShowGrid(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A cell is edited only by clicking it when it is already selected or by pressing the edit
    // key, never by a double-click.
    list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    list->setToolTip(toolTip);
    // The table only emits customContextMenuRequested, so the caller must connect it to show a
    // menu such as the one from MakeHostListMenu.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
}

HostListMenu MakeHostListMenu(QWidget* parent, const QString& name)
{
    // The menu belongs to `parent`; the two actions are returned for the caller to connect.
    HostListMenu result;
    result.menu = new QMenu(parent);
    result.menu->setObjectName(name);
    result.add =
        result.menu->addAction(QCoreApplication::translate("vantrel::HostList", "Add Host"));
    result.add->setObjectName(QStringLiteral("AddHost"));
    result.remove =
        result.menu->addAction(QCoreApplication::translate("vantrel::HostList", "Delete Host"));
    result.remove->setObjectName(QStringLiteral("DeleteHost"));
    return result;
}

} // namespace vantrel
