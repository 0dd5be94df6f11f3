/*
 * Shows a TransferListModel through a TransferRowLook proxy as a single-selection, read-only table
 * with fixed-height rows. Row height and column widths only grow: each rowsInserted or dataChanged
 * measures just the affected rows and widens columns the user has not resized, with m_fitting
 * telling these resizes apart from the user's. SelectedRow and SelectRow translate between proxy
 * rows and source rows, so callers use the model's numbering. While the model is empty, paintEvent
 * draws the hint text over the viewport.
 */
#include "ui/transferlistview.h"

#include "ui/transferrowlook.h"

#include <QHeaderView>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace vantrel {

TransferListView::TransferListView(TransferListModel& list, QWidget* parent)
    : QTableView(parent), m_list(list)
{
    // The proxy is parented to the view and wraps the caller's list, which must outlive the view.
    m_look = new TransferRowLook(this);
    m_look->setSourceModel(&list);
    setModel(m_look);

    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setToolTip(tr("Right-click to show context menu"));
    verticalHeader()->hide();
    // Rows as high as the text needs, and no taller: a report, not a sheet. Every row has the
    // same shape, so the height is measured on the rows that arrive, never on all of them at each
    // change (which made each change cost as much as the whole list).
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // The starting height is one text line plus 2 pixels; FitRowHeight can only raise it.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    for (int column = 0; column < TransferListModel::ColumnCount; ++column)
        setColumnWidth(column, ColumnWidths[column]);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        // Any resize not made by FitColumns is taken as the user's, and that column is never
        // widened automatically again.
        if (!m_fitting)
            m_userSized.insert(column);
    });
    connect(m_look, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // Only the inserted rows are measured, first for height and then for every column.
                FitRowHeight(first, last);
                FitColumns(first, last, 0, TransferListModel::ColumnCount - 1);
            });
    connect(m_look, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // Only the changed rectangle of rows and columns is measured again.
                FitColumns(topLeft.row(), bottomRight.row(), topLeft.column(),
                           bottomRight.column());
            });
}

void TransferListView::FitRowHeight(int firstRow, int lastRow)
{
    // Starting from the current default means the height never shrinks: with a default of 18 and
    // new rows wanting 16 and 20, it becomes 20 and every row takes it.
    int needed = verticalHeader()->defaultSectionSize();
    for (int row = firstRow; row <= lastRow; ++row)
        needed = std::max(needed, sizeHintForRow(row));
    if (needed > verticalHeader()->defaultSectionSize())
        verticalHeader()->setDefaultSectionSize(needed);
}

void TransferListView::FitColumns(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    // Raised only around this method's own setColumnWidth calls, so the sectionResized handler
    // ignores them.
    m_fitting = true;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        if (m_userSized.contains(column))
            continue;
        int needed = 0;
        for (int row = firstRow; row <= lastRow; ++row)
            needed = std::max(needed, sizeHintForIndex(m_look->index(row, column)).width());
        // One extra pixel leaves room for the grid line.
        needed += showGrid() ? 1 : 0;
        // A column is widened when the new rows need more, never narrowed.
        if (needed > columnWidth(column))
            setColumnWidth(column, needed);
    }
    m_fitting = false;
}

int TransferListView::SelectedRow() const
{
    const QModelIndexList rows =
        selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // -1 when nothing is selected; otherwise the proxy row is mapped back to the model's row.
    return rows.isEmpty() ? -1 : m_look->mapToSource(rows.front()).row();
}

void TransferListView::SelectRow(int row)
{
    // The model's row is mapped to the proxy row before selecting it.
    selectRow(m_look->mapFromSource(m_list.index(row, 0)).row());
}

void TransferListView::SetEmptyHint(const QString& hint)
{
    m_emptyHint = hint;
    // The viewport is repainted so the hint appears or disappears at once.
    viewport()->update();
}

void TransferListView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // Emptiness is judged on the source model, and an empty hint draws nothing.
    if (m_emptyHint.isEmpty() || m_list.rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The hint is inset by one text line on every side and wrapped, centred, inside that area.
    const int margin = fontMetrics().height();
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignCenter | Qt::TextWordWrap, m_emptyHint);
}

void TransferListView::SetSelectionVisibleUnfocused(bool visible)
{
    QPalette colours = palette();
    if (visible) {
        // The Inactive group paints the view when it lacks focus; copying the Active highlight
        // keeps the selected row looking the same.
        colours.setBrush(QPalette::Inactive, QPalette::Highlight,
                         colours.brush(QPalette::Active, QPalette::Highlight));
        colours.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                         colours.brush(QPalette::Active, QPalette::HighlightedText));
    } else {
        // Otherwise the inactive highlight takes the base and text colours, so a selected row
        // looks unselected while the view lacks focus.
        colours.setBrush(QPalette::Inactive, QPalette::Highlight,
                         colours.brush(QPalette::Inactive, QPalette::Base));
        colours.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                         colours.brush(QPalette::Inactive, QPalette::Text));
    }
    // The palette is copied from the current one and set back, so only the two inactive roles
    // change.
    setPalette(colours);
}

} // namespace vantrel
