/*
 * Tests TransferListModel, the table of transfer rows: new rows go on top, each row keeps a stable
 * id, cells change by id, a row's transfer object can be linked and unlinked, and inactive rows
 * can be cleared or trimmed. The fixture shares one Downloads model with a
 * QAbstractItemModelTester that stops the test on the first signal that does not match the model's
 * contents. The last test builds its own models to check, for both list kinds, which state icons
 * count as finished.
 */
#include "base/transferlistmodel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantrel {
namespace {

using Model = TransferListModel;

// m_tester takes the model's address, so it must stay declared after m_model; members are built in
// declaration order, and the tester would otherwise watch an unbuilt model.
class TransferListModelTest : public ::testing::Test
{
protected:
    Model m_model{Model::Kind::Downloads};
    // Checks every signal the model emits against its contents.
    QAbstractItemModelTester m_tester{&m_model,
                                      QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TransferListModelTest, NewestRowIsOnTopAndIdsStayWithTheirRows)
{
    QObject first;
    QObject second;
    // The rows are inserted as a, b, c, so the newest, c, ends up at row 0 and a at row 2.
    const Model::RowId a = m_model.InsertTop(&first, QStringLiteral("alpha"));
    const Model::RowId b = m_model.InsertTop(nullptr, QStringLiteral("beta"));
    const Model::RowId c = m_model.InsertTop(&second);

    ASSERT_EQ(m_model.rowCount(), 3);
    EXPECT_EQ(m_model.IdAt(0), c);
    EXPECT_EQ(m_model.IdAt(1), b);
    EXPECT_EQ(m_model.IdAt(2), a);
    EXPECT_EQ(m_model.Cell(a, Model::Host), QStringLiteral("alpha"));
    // c was inserted without host text, so its Host cell shows the placeholder "-".
    EXPECT_EQ(m_model.Cell(c, Model::Host), QStringLiteral("-"));
    // Every column from NickName up to the last one starts as "-" for a row that was given only a
    // host.
    for (int column = Model::NickName; column < Model::ColumnCount; ++column)
        EXPECT_EQ(m_model.Cell(a, static_cast<Model::Column>(column)), QStringLiteral("-"));

    // An update by id lands on the row it was made for, wherever that row now is.
    std::vector<QModelIndex> changed;
    // The context object is the model itself, so the connection ends with the model; the lambda
    // records the top-left index of each change.
    QObject::connect(&m_model, &QAbstractItemModel::dataChanged, &m_model,
                     [&](const QModelIndex& from, const QModelIndex&) { changed.push_back(from); });
    m_model.SetCell(a, Model::Status, QStringLiteral("Transferring"));
    EXPECT_EQ(m_model.data(m_model.index(2, Model::Status)).toString(),
              QStringLiteral("Transferring"));
    ASSERT_EQ(changed.size(), 1u);
    // Row 2, because b and c were inserted after a and pushed it down two places.
    EXPECT_EQ(changed.front().row(), 2);
    // Setting the same text again is no change.
    m_model.SetCell(a, Model::Status, QStringLiteral("Transferring"));
    // The count is still 1: writing identical text emits no dataChanged.
    EXPECT_EQ(changed.size(), 1u);

    // Row 0 is c, linked to `second`; row 1 is b, inserted with a null transfer and so inactive.
    EXPECT_TRUE(m_model.IsActive(0));
    EXPECT_FALSE(m_model.IsActive(1));
    EXPECT_EQ(m_model.TransferAt(2), &first);
    // RowIdRole gives the row's id as a quint64 through data(), here on column 0.
    EXPECT_EQ(m_model.data(m_model.index(1, 0), Model::RowIdRole).value<quint64>(), b);
}

TEST_F(TransferListModelTest, DetachKeepsTextsAndIconAndEndsActivity)
{
    QObject transfer;
    const Model::RowId id = m_model.InsertTop(&transfer, QStringLiteral("pc1"));
    m_model.SetCell(id, Model::Status, QStringLiteral("Completed"));
    m_model.SetStateIcon(id, Model::IconReceiveCompleted);
    m_model.SetFileIcon(id, QStringLiteral("folder"));
    // ActiveRole is true while a transfer object is linked to the row.
    EXPECT_TRUE(m_model.data(m_model.index(0, 0), Model::ActiveRole).toBool());

    // Detach only unlinks the transfer; the row keeps its texts, icons and id.
    m_model.Detach(id);
    EXPECT_FALSE(m_model.data(m_model.index(0, 0), Model::ActiveRole).toBool());
    EXPECT_EQ(m_model.TransferAt(0), nullptr);
    EXPECT_EQ(m_model.Cell(id, Model::Host), QStringLiteral("pc1"));
    EXPECT_EQ(m_model.Cell(id, Model::Status), QStringLiteral("Completed"));
    EXPECT_EQ(m_model.StateIcon(id), Model::IconReceiveCompleted);
    EXPECT_EQ(m_model.FileIcon(id), QStringLiteral("folder"));
    EXPECT_TRUE(m_model.Contains(id));
}

TEST_F(TransferListModelTest, AttachLinksARowInsertedBeforeItsTransfer)
{
    // The row exists before its transfer does, as it would for a request that is listed first.
    const Model::RowId id = m_model.InsertTop(nullptr, QStringLiteral("N/A"));
    EXPECT_FALSE(m_model.IsActive(0));
    QObject transfer;
    m_model.Attach(id, &transfer);
    EXPECT_TRUE(m_model.IsActive(0));
    EXPECT_EQ(m_model.TransferAt(0), &transfer);
}

TEST_F(TransferListModelTest, ClearInactiveRemovesExactlyTheInactiveRowsInOrder)
{
    std::vector<std::unique_ptr<QObject>> transfers;
    std::vector<Model::RowId> activeIds; // top first
    // Seven rows, alternately inactive and active from the bottom, plus a transfer that was
    // destroyed without reporting its closing.
    for (int i = 0; i < 7; ++i) {
        // Odd i gets a live transfer and even i gets none, so from the top the rows are "gone", 6,
        // 5, 4, 3, 2, 1, 0 and activeIds holds the ids of 5, 3 and 1.
        QObject* transfer = nullptr;
        if (i % 2 == 1) {
            transfers.push_back(std::make_unique<QObject>());
            transfer = transfers.back().get();
        }
        const Model::RowId id = m_model.InsertTop(transfer, QString::number(i));
        if (transfer)
            activeIds.insert(activeIds.begin(), id);
    }
    // The transfer is deleted while still linked; the test expects the model to treat that row as
    // inactive without being told.
    QObject* vanishing = new QObject;
    m_model.InsertTop(vanishing, QStringLiteral("gone"));
    delete vanishing;

    // 3 and not 4: the row of the deleted object no longer counts.
    EXPECT_EQ(m_model.ActiveTransfers().size(), 3u);
    m_model.ClearInactive();
    ASSERT_EQ(m_model.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(m_model.IdAt(row), activeIds[static_cast<std::size_t>(row)]);
        EXPECT_TRUE(m_model.IsActive(row));
    }
    // The top survivor is the newest active row, i = 5.
    EXPECT_EQ(m_model.Cell(activeIds[0], Model::Host), QStringLiteral("5"));
    const std::vector<QObject*> active = m_model.ActiveTransfers();
    ASSERT_EQ(active.size(), 3u);
    // ActiveTransfers lists top first: i = 5 is transfers[2] and i = 1 is transfers[0].
    EXPECT_EQ(active[0], transfers[2].get());
    EXPECT_EQ(active[2], transfers[0].get());

    // Nothing inactive left: nothing changes.
    m_model.ClearInactive();
    EXPECT_EQ(m_model.rowCount(), 3);
}

TEST_F(TransferListModelTest, KeepInactiveRemovesTheOldestInactiveRowsOnly)
{
    QObject live;
    for (int i = 0; i < 6; ++i)
        m_model.InsertTop(i == 2 ? &live : nullptr, QString::number(i)); // top: 5 4 3 [2] 1 0
    // The inactive rows are 5, 4, 3, 1, 0; keeping 3 keeps the newest three, 5, 4, 3, and removes
    // 1 and 0. The active row 2 is neither counted nor removed, which leaves 4 rows.
    m_model.KeepInactive(3);
    ASSERT_EQ(m_model.rowCount(), 4);
    const QStringList expected = {QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
                                  QStringLiteral("2")};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(m_model.Cell(m_model.IdAt(row), Model::Host), expected[row]);
    // With 0, every inactive row goes and only the active row 2 is left.
    m_model.KeepInactive(0);
    ASSERT_EQ(m_model.rowCount(), 1);
    EXPECT_TRUE(m_model.IsActive(0));
}

TEST(TransferListModelFinished, FinishedRoleFollowsTheIconPerList)
{
    struct Case
    {
        Model::Kind kind;
        Model::IconSlot icon;
        bool finished;
    };
    // Downloads count Stopped, ReceiveCompleted and Dropped as finished; Uploads count
    // SendCompleted and Stopped. Every other icon is unfinished in that list.
    const Case cases[] = {
        {Model::Kind::Downloads, Model::IconStopped, true},
        {Model::Kind::Downloads, Model::IconReceiveCompleted, true},
        {Model::Kind::Downloads, Model::IconDropped, true},
        {Model::Kind::Downloads, Model::IconTransferring, false},
        {Model::Kind::Downloads, Model::IconCompressing, false},
        {Model::Kind::Downloads, Model::IconSendCompleted, false},
        {Model::Kind::Downloads, Model::NoIcon, false},
        {Model::Kind::Uploads, Model::IconSendCompleted, true},
        {Model::Kind::Uploads, Model::IconStopped, true},
        {Model::Kind::Uploads, Model::IconWaiting, false},
        {Model::Kind::Uploads, Model::IconTransferring, false},
        {Model::Kind::Uploads, Model::IconCompressing, false},
        {Model::Kind::Uploads, Model::IconReceiveCompleted, false},
        {Model::Kind::Uploads, Model::IconDropped, false},
    };
    for (const Case& c : cases) {
        // Tags any failure with the list kind and the icon value of the case.
        SCOPED_TRACE(testing::Message()
                     << (c.kind == Model::Kind::Downloads ? "DOWNLOADS" : "UPLOADS") << " icon "
                     << c.icon);
        // A fresh model per case, so no row or signal from an earlier case carries over.
        Model model(c.kind);
        const Model::RowId id = model.InsertTop(nullptr);
        bool rowRepainted = false;
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [&](const QModelIndex& from, const QModelIndex& to) {
                             // True only if the last change spanned column 0 to the last column,
                             // that is, the whole row.
                             rowRepainted =
                                 from.column() == 0 && to.column() == Model::ColumnCount - 1;
                         });
        model.SetStateIcon(id, c.icon);
        EXPECT_EQ(model.data(model.index(0, Model::Status), Model::FinishedRole).toBool(),
                  c.finished);
        EXPECT_EQ(model.data(model.index(0, 0), Model::StateIconRole).toInt(), c.icon);
        // NoIcon is already the row's icon, so setting it emits nothing and rowRepainted stays
        // false.
        EXPECT_EQ(rowRepainted, c.icon != Model::NoIcon); // the initial icon: no change
    }
}

} // namespace
} // namespace vantrel
