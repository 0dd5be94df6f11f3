#pragma once

#include "base/transferlistmodel.h"

#include <QSet>
#include <QTableView>

namespace vantrel {

class TransferRowLook;

// One transfer list as the user sees it: a read-only report with grid lines, whole-row single
// selection, starting column widths that grow with what arrives until the user sizes a column,
// no sorting, over the list's model dressed by
// TransferRowLook. Right-clicking asks for the context menu (customContextMenuRequested).
class TransferListView : public QTableView
{
    Q_OBJECT
public:
    // Starting widths of the columns, Host to Progress.
    static constexpr int ColumnWidths[TransferListModel::ColumnCount] = {118, 100, 148, 36, 36,
                                                                         70,  106, 87,  54};

    TransferListView(TransferListModel& list, QWidget* parent = nullptr);

    TransferListModel& list() const { return m_list; }
    TransferRowLook* look() const { return m_look; }

    // The selected row of the list model, or -1.
    int SelectedRow() const;
    void SelectRow(int row);

    // Whether the selection stays drawn while the list has no focus.
    void SetSelectionVisibleUnfocused(bool visible);

    // Shown in the middle of the list while it has no rows.
    void SetEmptyHint(const QString& hint);
    const QString& emptyHint() const { return m_emptyHint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Widens the columns of the given cells that the user has not sized to what those cells
    // need; never narrows one.
    void FitColumns(int firstRow, int lastRow, int firstColumn, int lastColumn);
    // Makes every row as high as the highest of the given rows needs; never lower.
    void FitRowHeight(int firstRow, int lastRow);

    TransferListModel& m_list;
    QSet<int> m_userSized; // columns the user has resized: left as they are
    bool m_fitting = false;
    TransferRowLook* m_look = nullptr;
    QString m_emptyHint;
};

} // namespace vantrel
