/*
 * Holds the rows of a transfer table, with the newest at the top, each known by a RowId that stays
 * valid while rows above it come and go. A transfer updates its row by id through SetCell,
 * SetStateIcon and SetFileIcon, and each of these signals the view only when the value actually
 * changes. A row is active while it is linked to a transfer object that still exists. Detach, or
 * the object's destruction, makes the row inactive, and ClearInactive and KeepInactive remove such
 * rows. Views read cells, icons, the finished and active states and the row id through data().
 */
#include "base/transferlistmodel.h"

#include <algorithm>

namespace vantrel {

namespace {

// Indexed by Column, so the order must match the column enum.
const char* const HeaderTexts[TransferListModel::ColumnCount] = {
    "Host", "NickName", "FileName", "Dirs", "Files", "Size", "Status", "Speed", "Progress",
};

} // namespace

TransferListModel::TransferListModel(Kind kind, QObject* parent)
    : QAbstractTableModel(parent), m_kind(kind)
{
}

TransferListModel::RowId TransferListModel::InsertTop(QObject* transfer, const QString& caption)
{
    Row row;
    // Ids come from a running counter, so an id held for a removed row matches none of the rows
    // inserted later.
    row.id = m_nextId++;
    // Every cell shows "-" until it is set, except Host, which holds the caption.
    row.cells.fill(QStringLiteral("-"));
    row.cells[Host] = caption;
    row.transfer = transfer;
    // A row inserted without a transfer stays inactive until Attach links one.
    row.linked = transfer != nullptr;
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.insert(m_rows.begin(), std::move(row));
    endInsertRows();
    return m_rows.front().id;
}

void TransferListModel::Attach(RowId id, QObject* transfer)
{
    Row* row = Find(id);
    if (!row || !transfer)
        return;
    row->transfer = transfer;
    row->linked = true;
    EmitRowChanged(id);
}

bool TransferListModel::Contains(RowId id) const
{
    return Find(id) != nullptr;
}

void TransferListModel::SetCell(RowId id, Column column, const QString& text)
{
    Row* row = Find(id);
    // Setting the same text again emits nothing.
    if (!row || column < 0 || column >= ColumnCount || row->cells[column] == text)
        return;
    row->cells[column] = text;
    const QModelIndex cell = index(RowOf(id), column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

QString TransferListModel::Cell(RowId id, Column column) const
{
    const Row* row = Find(id);
    if (!row || column < 0 || column >= ColumnCount)
        return {};
    return row->cells[column];
}

void TransferListModel::SetStateIcon(RowId id, IconSlot slot)
{
    Row* row = Find(id);
    // Setting the same icon again emits nothing. Otherwise the whole row is signalled, because
    // FinishedRole follows the icon.
    if (!row || row->stateIcon == slot)
        return;
    row->stateIcon = slot;
    // The icon decides whether the whole row is drawn finished or live.
    EmitRowChanged(id);
}

TransferListModel::IconSlot TransferListModel::StateIcon(RowId id) const
{
    const Row* row = Find(id);
    return row ? row->stateIcon : NoIcon;
}

void TransferListModel::SetFileIcon(RowId id, const QString& key)
{
    Row* row = Find(id);
    if (!row || row->fileIcon == key)
        return;
    row->fileIcon = key;
    const QModelIndex cell = index(RowOf(id), FileName);
    // Both roles are signalled, since a view may draw either one.
    emit dataChanged(cell, cell, {FileIconRole, Qt::DecorationRole});
}

QString TransferListModel::FileIcon(RowId id) const
{
    const Row* row = Find(id);
    return row ? row->fileIcon : QString();
}

void TransferListModel::Detach(RowId id)
{
    Row* row = Find(id);
    // A row that is already detached is not signalled a second time.
    if (!row || (!row->linked && !row->transfer))
        return;
    row->linked = false;
    row->transfer = nullptr;
    EmitRowChanged(id);
}

void TransferListModel::ClearInactive()
{
    // Remove runs of inactive rows from the bottom up, so that earlier indexes stay valid and
    // each run is one removal.
    int end = static_cast<int>(m_rows.size());
    // Example: with A active, B and C inactive, D active and E inactive, the first pass removes E,
    // the next removes B and C together, and A stays.
    while (end > 0) {
        while (end > 0 && IsActive(end - 1))
            --end;
        int begin = end;
        while (begin > 0 && !IsActive(begin - 1))
            --begin;
        if (begin < end) {
            beginRemoveRows(QModelIndex(), begin, end - 1);
            m_rows.erase(m_rows.begin() + begin, m_rows.begin() + end);
            endRemoveRows();
        }
        end = begin;
    }
}

void TransferListModel::KeepInactive(int most)
{
    // Inactive rows are counted first, so that only the excess is removed. With most = 2 and 5
    // inactive rows, the 3 lowest go. A negative value removes them all.
    int inactive = 0;
    for (int row = 0; row < rowCount(); ++row)
        inactive += IsActive(row) ? 0 : 1;
    // Rows go in at the top: the oldest are the lowest.
    for (int row = rowCount() - 1; row >= 0 && inactive > most; --row) {
        // Erasing at `row` leaves the rows above it in place, so the upward walk stays correct.
        if (IsActive(row))
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
        --inactive;
    }
}

std::vector<QObject*> TransferListModel::ActiveTransfers() const
{
    std::vector<QObject*> transfers;
    for (int row = 0; row < rowCount(); ++row) {
        // Only linked rows whose object still exists are returned, so no null pointer ends up in
        // the list.
        if (IsActive(row))
            transfers.push_back(TransferAt(row));
    }
    return transfers;
}

QObject* TransferListModel::TransferAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const Row& entry = m_rows[static_cast<std::size_t>(row)];
    // An unlinked row gives null, whatever pointer it still holds.
    return entry.linked ? entry.transfer.data() : nullptr;
}

bool TransferListModel::IsActive(int row) const
{
    if (row < 0 || row >= rowCount())
        return false;
    const Row& entry = m_rows[static_cast<std::size_t>(row)];
    // A transfer destroyed without reporting its closing leaves no live row behind.
    return entry.linked && !entry.transfer.isNull();
}

TransferListModel::RowId TransferListModel::IdAt(int row) const
{
    // 0 for a row that is out of range.
    if (row < 0 || row >= rowCount())
        return 0;
    return m_rows[static_cast<std::size_t>(row)].id;
}

int TransferListModel::RowOf(RowId id) const
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [id](const Row& row) { return row.id == id; });
    // A linear search by id gives -1 when the row is gone. Setters call it only after Find has
    // succeeded, so they always get a real row.
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

int TransferListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TransferListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TransferListModel::data(const QModelIndex& index, int role) const
{
    // A valid index never has a negative row or column, so only the upper bounds need checking.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.cells[static_cast<std::size_t>(index.column())];
    case StateIconRole:
        return static_cast<int>(row.stateIcon);
    case FileIconRole:
        return row.fileIcon;
    case FinishedRole:
        return IsFinished(row);
    case ActiveRole:
        return IsActive(index.row());
    case RowIdRole:
        // The id lets a view map a row back to its transfer's handle.
        return QVariant::fromValue<quint64>(row.id);
    default:
        return {};
    }
}

QVariant TransferListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromLatin1(HeaderTexts[section]);
}

bool TransferListModel::IsFinished(const Row& row) const
{
    // Downloads count Dropped as finished. The other kind finishes only on SendCompleted or
    // Stopped, so a Dropped icon still draws as live there.
    if (m_kind == Kind::Downloads)
        return row.stateIcon == IconStopped || row.stateIcon == IconReceiveCompleted ||
               row.stateIcon == IconDropped;
    return row.stateIcon == IconSendCompleted || row.stateIcon == IconStopped;
}

TransferListModel::Row* TransferListModel::Find(RowId id)
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [id](const Row& row) { return row.id == id; });
    return found == m_rows.end() ? nullptr : &*found;
}

const TransferListModel::Row* TransferListModel::Find(RowId id) const
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [id](const Row& row) { return row.id == id; });
    return found == m_rows.end() ? nullptr : &*found;
}

void TransferListModel::EmitRowChanged(RowId id)
{
    const int row = RowOf(id);
    if (row < 0)
        return;
    // Spans every column and gives no role list, so views refresh everything they show for the
    // row.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

} // namespace vantrel
