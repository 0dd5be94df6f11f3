/*
 * Provides the fixture and helpers for engine tests that run two copies of the engine against each
 * other. SetUp builds both copies, stops on a copy that failed to start, makes the two trust each
 * other, and creates the src and dst folders inside the fixture's temporary data folder. TearDown
 * destroys the copies while that folder still exists. The free functions produce test content
 * (repeatable random bytes, compressible text, a sample tree) and compare a received tree with its
 * source. Others poll a transfer until it reaches a byte count or leaves its data phase, and turn
 * transfer statuses and list rows into text for failure messages.
 */
#include "tests/engine/twocopies.h"

#include "send/sendstatustexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

namespace vantrel::test {

void TwoCopies::SetUp()
{
    m_alice = std::make_unique<EngineCopy>(QByteArrayLiteral("Alice"));
    m_bob = std::make_unique<EngineCopy>(QByteArrayLiteral("Bob"));
    // A fatal assertion in SetUp ends SetUp, and gtest then skips the test body, so a copy that
    // did not start reports its own error text.
    ASSERT_TRUE(m_alice->ok()) << m_alice->error().toStdString();
    ASSERT_TRUE(m_bob->ok()) << m_bob->error().toStdString();
    ASSERT_TRUE(EngineCopy::TrustEachOther(*m_alice, *m_bob));
    // An empty name leaves only the "src/" or "dst/" prefix, so these calls create the two base
    // folders themselves.
    QDir().mkpath(Source(QString()));
    QDir().mkpath(Destination(QString()));
}

// m_data is declared after the copies, so it would be destroyed before them; resetting the copies
// here shuts them down while their folder still exists.
void TwoCopies::TearDown()
{
    m_alice.reset();
    m_bob.reset();
}

QString TwoCopies::Source(const QString& name) const
{
    return m_data.file(QStringLiteral("src/") + name);
}

QString TwoCopies::Destination(const QString& name) const
{
    return m_data.file(QStringLiteral("dst/") + name);
}

// The same seed always yields the same bytes, so a test can regenerate expected content.
QByteArray RandomData(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    // fillRange writes whole 32-bit words, and the loop after it fills the size % 4 tail bytes one
    // by one. For size 10 that is 2 words for bytes 0 to 7, then bytes 8 and 9; for 70000 it is
    // 17500 words and no tail.
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = static_cast<char>(random.generate());
    return bytes;
}

QByteArray TextData(qsizetype size)
{
    QByteArray text;
    text.reserve(size + 100);
    // Whole numbered lines are appended until the text reaches at least size bytes, then it is cut
    // to size, so the last line usually ends mid-way. A size of 0 never enters the loop and yields
    // an empty array.
    for (int line = 0; text.size() < size; ++line)
        text += "2026-12-10 05:43:" + QByteArray::number(line % 60) + " INFO transfer " +
                QByteArray::number(line) + " moved a block\n";
    text.truncate(size);
    return text;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_* in a void helper returns only from WriteFile; the calling test goes on unless it
    // checks for a fatal failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Produces files of 0, 3000, 12000, 70000 and 600000 bytes, so the tree has both text and random
// data.
void WriteSampleTree(const QString& root)
{
    const QString r = root + QLatin1Char('/');
    WriteFile(r + QStringLiteral("readme.txt"), TextData(12000));
    WriteFile(r + QStringLiteral("zero.dat"), QByteArray());
    WriteFile(r + QStringLiteral("naïve/日本語.bin"), RandomData(70000, 7));
    WriteFile(r + QStringLiteral("naïve/deeper/Grüße €.txt"), TextData(3000));
    WriteFile(r + QStringLiteral("sub/big.bin"), RandomData(600000, 8));
    QDir().mkpath(r + QStringLiteral("empty"));
    // mkpath creates each level, so "leer ö", "inner" and "innermost" are three nested folders
    // holding no files.
    QDir().mkpath(r + QStringLiteral("leer ö/inner/innermost"));
}

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, like an empty file; the size check before the
    // content check keeps these two cases apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Checks run in this order: existence, then kind, then size, then content, then folder entries.
// The first mismatch is returned as text and the recursion stops there.
QString TreeDifference(const QString& expected, const QString& actual)
{
    const QFileInfo e(expected);
    const QFileInfo a(actual);
    // QFileInfo::exists follows links, so a dangling link counts as missing. The isSymLink test
    // sends it on to the kind check, which rejects any link in the actual tree.
    if (!a.exists() && !a.isSymLink())
        return actual + QStringLiteral(" is missing");
    if (e.isDir() != a.isDir() || e.isFile() != a.isFile() || a.isSymLink())
        return actual + QStringLiteral(" is of another kind");
    if (e.isFile()) {
        if (e.size() != a.size())
            return actual +
                   QStringLiteral(" has %1 bytes instead of %2").arg(a.size()).arg(e.size());
        if (ReadAll(expected) != ReadAll(actual))
            return actual + QStringLiteral(" differs");
        return {};
    }
    // Hidden and system entries are included, and both lists are sorted by name. Differing names
    // or counts, including empty folders, show up as a list mismatch before any recursion.
    const auto filter = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    const QStringList expectedNames = QDir(expected).entryList(filter, QDir::Name);
    const QStringList actualNames = QDir(actual).entryList(filter, QDir::Name);
    if (expectedNames != actualNames)
        return actual +
               QStringLiteral(" holds [%1] instead of [%2]")
                   .arg(actualNames.join(QLatin1Char(',')), expectedNames.join(QLatin1Char(',')));
    for (const QString& name : expectedNames) {
        const QString difference =
            TreeDifference(expected + QLatin1Char('/') + name, actual + QLatin1Char('/') + name);
        if (!difference.isEmpty())
            return difference;
    }
    return {};
}

QStringList TempFiles(const EngineCopy& copy)
{
    // Lists only files in the Temp folder, hidden ones included; subfolders are not listed.
    return QDir(copy.folder().tempFolder()).entryList(QDir::Files | QDir::Hidden);
}

// True can also mean the transfer was destroyed or reached Broken, Completed or Closed; callers
// check sentBytes or the state themselves. False means TransferTimeoutMs passed first.
bool WaitForSent(const QPointer<SendTransfer>& transfer, std::uint32_t bytes)
{
    return WaitUntil(
        [&] {
            if (!transfer || transfer->sentBytes() >= bytes)
                return true;
            const SendTransfer::State state = transfer->state();
            return state == SendTransfer::State::Broken ||
                   state == SendTransfer::State::Completed || state == SendTransfer::State::Closed;
        },
        TransferTimeoutMs);
}

bool WaitForReceived(const QPointer<ReceiveTransfer>& transfer, std::uint32_t bytes)
{
    return WaitUntil(
        [&] {
            if (!transfer || transfer->receivedBytes() >= bytes)
                return true;
            const ReceiveTransfer::State state = transfer->state();
            // Any state outside the four data-phase states ends the wait, including states added
            // later.
            return state != ReceiveTransfer::State::Pending &&
                   state != ReceiveTransfer::State::ResumeQuestion &&
                   state != ReceiveTransfer::State::WaitingForData &&
                   state != ReceiveTransfer::State::Receiving;
        },
        TransferTimeoutMs);
}

std::string StatusOf(const QPointer<SendTransfer>& transfer)
{
    return transfer ? SendStatusTexts::Of(transfer->facts().status).toStdString()
                    : std::string("(closed)");
}

// Produces text such as "nick: downloads [s1, s2]; uploads []", listing the Status cell of each
// row in list order.
std::string Describe(EngineCopy& copy)
{
    QStringList parts;
    for (TransferListModel* list : {&copy.downloads(), &copy.uploads()}) {
        QStringList rows;
        for (int row = 0; row < list->rowCount(); ++row)
            rows << list->Cell(list->IdAt(row), TransferListModel::Status);
        parts << (list == &copy.downloads() ? QStringLiteral("downloads [")
                                            : QStringLiteral("uploads [")) +
                     rows.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QString::fromUtf8(copy.nickName()).toStdString() + ": " +
           parts.join(QStringLiteral("; ")).toStdString();
}

QString TopCell(TransferListModel& list, TransferListModel::Column column)
{
    return list.rowCount() > 0 ? list.Cell(list.IdAt(0), column) : QString();
}

int TopIcon(TransferListModel& list)
{
    // Returns -2 when the list has no rows.
    return list.rowCount() > 0 ? list.StateIcon(list.IdAt(0)) : -2;
}

} // namespace vantrel::test
