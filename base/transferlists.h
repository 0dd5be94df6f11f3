#pragma once

#include "base/transferlistmodel.h"

#include <QObject>

#include <vector>

namespace vantrel {

// The DOWNLOADS and UPLOADS lists as the windows act on them, lent by the program level.
class TransferLists
{
public:
    virtual ~TransferLists() = default;

    virtual TransferListModel& list(TransferListModel::Kind kind) = 0;
    // "Show all Active" / "Hide all Active": the transfers of a list's active rows, top to
    // bottom. "Clear all Inactive": the inactive rows go, the active ones keep their order.
    virtual std::vector<QObject*> ActiveTransfers(TransferListModel::Kind kind) const = 0;
    virtual void ClearInactive(TransferListModel::Kind kind) = 0;
};

} // namespace vantrel
