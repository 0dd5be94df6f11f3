/*
 * Dresses the transfer list model for display. TransferRowLook is an identity proxy that passes
 * every role through unchanged except decoration, foreground, font and alignment. It derives those
 * from the list model's own roles (state icon, file icon key, finished flag) and from the column.
 * File icons are looked up by file extension through the MIME database and kept per MIME type
 * name, so each type is resolved from the icon theme once.
 */
#include "ui/transferrowlook.h"

#include "base/transferlistmodel.h"
#include "widgets/pictures.h"

#include <QFont>
#include <QMimeDatabase>

namespace vantrel {

namespace {

Qt::Alignment ColumnAlignment(int column)
{
    // Counts and size are right-aligned so their digits line up, speed and progress are centred,
    // and every other column, Host and FileName included, is left-aligned.
    switch (column) {
    case TransferListModel::Dirs:
    case TransferListModel::Files:
    case TransferListModel::Size:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TransferListModel::Speed:
    case TransferListModel::Progress:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

bool TransferRowLook::IsDownloads() const
{
    // Null when the source is not a TransferListModel; rows then take the upload colour.
    const auto* list = qobject_cast<const TransferListModel*>(sourceModel());
    return list && list->kind() == TransferListModel::Kind::Downloads;
}

QIcon TransferRowLook::FileIcon(const QString& key) const
{
    // An empty key gives no icon, and the key "folder" takes the program's own folder picture
    // instead of a MIME lookup.
    if (key.isEmpty())
        return {};
    if (key == QLatin1String("folder"))
        return PictureIcon(Picture::Folder);
    static const QMimeDatabase mimes;
    // MatchExtension looks only at the name, so the key need not name a file that exists.
    const QMimeType type = mimes.mimeTypeForFile(key, QMimeDatabase::MatchExtension);
    const auto cached = m_typeIcons.constFind(type.name());
    if (cached != m_typeIcons.constEnd())
        return *cached;
    // Falls back from the type's own theme icon to its generic one, then to the program's file
    // picture; the result is cached even when it is the fallback.
    const QIcon icon = QIcon::fromTheme(
        type.iconName(), QIcon::fromTheme(type.genericIconName(), PictureIcon(Picture::File)));
    m_typeIcons.insert(type.name(), icon);
    return icon;
}

QVariant TransferRowLook::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DecorationRole:
        if (index.column() == TransferListModel::Host)
            return StateSlotIcon(index.data(TransferListModel::StateIconRole).toInt());
        if (index.column() == TransferListModel::FileName)
            return FileIcon(index.data(TransferListModel::FileIconRole).toString());
        return {};
    case Qt::ForegroundRole:
        // Finished rows are drawn black and at normal weight; live rows take the download or
        // upload colour and are bold.
        if (index.data(TransferListModel::FinishedRole).toBool())
            return QColor(Qt::black);
        return IsDownloads() ? LiveDownloadColor : LiveUploadColor;
    case Qt::FontRole: {
        // Only the weight is set: the view's own font fills in the rest.
        QFont font;
        font.setBold(!index.data(TransferListModel::FinishedRole).toBool());
        return font;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(ColumnAlignment(index.column()));
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QVariant TransferRowLook::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Header captions align like the cells beneath them.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(ColumnAlignment(section));
    return QIdentityProxyModel::headerData(section, orientation, role);
}

} // namespace vantrel
