#pragma once

#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QTableWidget;
class QWidget;

namespace vantrel {

// An editable list of hosts (the incoming policy's, the dynamic DNS book's): titled columns in
// a grid, one whole row selected, an entry edited in place by a click on the selected row or
// the edit key, and a context menu of its own.
void SetUpHostList(QTableWidget* list, const QStringList& titles, const QString& toolTip);

// The list's context menu, named `name`: "Add Host" and "Delete Host".
struct HostListMenu
{
    QMenu* menu = nullptr;
    QAction* add = nullptr;
    QAction* remove = nullptr;
};
HostListMenu MakeHostListMenu(QWidget* parent, const QString& name);

} // namespace vantrel
