#include "ui/transferlistview.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace vantrel {
namespace {

// Counts which rows the view reads.
class CountingList : public TransferListModel
{
public:
    CountingList() : TransferListModel(Kind::Downloads) {}
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (counting)
            rowsRead.insert(index.row());
        return TransferListModel::data(index, role);
    }
    mutable std::set<int> rowsRead;
    bool counting = false;
};

// A change to one row costs the same however many rows the list keeps: the view reads that row
// again, not every row (a receiver answering a stream of strangers keeps hundreds of them).
TEST(TransferListView, AChangedRowIsTheOnlyRowReadAgain)
{
    CountingList list;
    std::vector<TransferListModel::RowId> ids;
    for (int n = 0; n < 300; ++n)
        ids.push_back(list.InsertTop(nullptr, QStringLiteral("request %1").arg(n)));
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        TransferListView view(list);
        view.resize(800, 300);
        if (shown) {
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        }
        QApplication::processEvents();
        list.rowsRead.clear();
        list.counting = true;
        list.SetCell(ids[150], TransferListModel::Status, QStringLiteral("Refused"));
        QApplication::processEvents();
        if (shown)
            view.repaint(); // what is on screen is drawn again: at most a screenful
        list.counting = false;
        // The changed row (row 149 counted from the top) and, when shown, the rows in sight.
        const std::size_t inSight = shown ? 40 : 0;
        EXPECT_LE(list.rowsRead.size(), 1 + inSight);
    }
}

} // namespace
} // namespace vantrel
