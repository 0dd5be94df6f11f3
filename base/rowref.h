/*
 * Pairs a model with a row id so that a transfer can update its row; each call does nothing when
 * no model is set.
 */
#pragma once

#include "base/transferlistmodel.h"

#include <QString>

namespace vantrel {

// A transfer's handle on its row.
struct RowRef
{
    TransferListModel* model = nullptr;
    TransferListModel::RowId id = 0;

    // False once the model has dropped the row.
    explicit operator bool() const { return model && model->Contains(id); }
    void Set(TransferListModel::Column column, const QString& text) const
    {
        if (model)
            model->SetCell(id, column, text);
    }
    void SetIcon(TransferListModel::IconSlot slot) const
    {
        if (model)
            model->SetStateIcon(id, slot);
    }
};

} // namespace vantrel
