/*
 * Tests RecentHosts against a SettingsStore in a temporary folder, reading and writing the store's
 * numbered "NNEntry" values directly to set up lists and inspect what is left. Covered: entry text
 * (a port of 12666 is left out), newest-first order, and one entry per host. A host counts as
 * already present when its name is a case-sensitive prefix of a stored text, and the last such
 * match is the one replaced. Also covered: the list ending at the first empty value, the
 * MaxEntries cap, clearing, and adds from several threads sharing one store.
 */
#include "send/recenthosts.h"

#include "base/settingsstore.h"
#include "tests/support/tempprofile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

// Lets gtest print a failing QString as quoted text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vantrel {
namespace {

class RecentHostsTest : public ::testing::Test
{
protected:
    // Keys are zero-padded to two digits: index 3 reads "03Entry".
    QString Value(int index) const
    {
        return m_store.ReadString(SettingsStore::RecentHostsKey,
                                  QString::asprintf("%02dEntry", index));
    }
    void SetValue(int index, const QString& text)
    {
        m_store.Write(SettingsStore::RecentHostsKey, QString::asprintf("%02dEntry", index), text);
    }

    test::TempFolder m_temp;
    // Members are built in declaration order, so the temp folder exists before the store opens its
    // file, and m_hosts refers to a store that is already constructed.
    SettingsStore m_store{m_temp.file(QStringLiteral("Vantrel.ini"))};
    RecentHosts m_hosts{m_store};
};

TEST(RecentHostsText, PortShownUnlessDefault)
{
    // A port of 12666 is left out of the text, while 9000 is shown after a colon.
    EXPECT_EQ(RecentHosts::EntryText(QStringLiteral("pc1"), 12666, QStringLiteral("Bob")),
              QStringLiteral("pc1 (Bob)"));
    EXPECT_EQ(RecentHosts::EntryText(QStringLiteral("pc2"), 9000, QStringLiteral("Ann")),
              QStringLiteral("pc2:9000 (Ann)"));
    // Texts are placed, never interpreted.
    EXPECT_EQ(RecentHosts::EntryText(QStringLiteral("h%2"), 1, QStringLiteral("%1")),
              QStringLiteral("h%2:1 (%1)"));
}

TEST_F(RecentHostsTest, NewestFirstAndOneEntryPerHost)
{
    m_hosts.AddRecentHost(QStringLiteral("pc1"), 12666, QStringLiteral("Bob"));
    EXPECT_EQ(m_hosts.LoadRecentHosts(), QStringList{QStringLiteral("pc1 (Bob)")});

    m_hosts.AddRecentHost(QStringLiteral("pc2"), 9000, QStringLiteral("Ann"));
    EXPECT_EQ(m_hosts.LoadRecentHosts(),
              (QStringList{QStringLiteral("pc2:9000 (Ann)"), QStringLiteral("pc1 (Bob)")}));

    m_hosts.AddRecentHost(QStringLiteral("pc3"), 12666, QStringLiteral("Cy"));
    // pc1 is already listed, so its old entry is removed and the new text goes on top: the list
    // becomes pc1:7000, pc3, pc2.
    m_hosts.AddRecentHost(QStringLiteral("pc1"), 7000, QStringLiteral("Robert"));
    EXPECT_EQ(m_hosts.LoadRecentHosts(),
              (QStringList{QStringLiteral("pc1:7000 (Robert)"), QStringLiteral("pc3 (Cy)"),
                           QStringLiteral("pc2:9000 (Ann)")}));
    // The list kept its length: nothing is left behind past its end.
    EXPECT_TRUE(Value(3).isEmpty());
}

TEST_F(RecentHostsTest, HostTextIsMatchedAsPrefix)
{
    // "pc1" is a prefix of "pc10 (Ann)", so adding pc1 replaces that entry instead of adding a
    // second one.
    SetValue(0, QStringLiteral("pc10 (Ann)"));
    m_hosts.AddRecentHost(QStringLiteral("pc1"), 12666, QStringLiteral("Bob"));
    EXPECT_EQ(m_hosts.LoadRecentHosts(), QStringList{QStringLiteral("pc1 (Bob)")});

    // "pc10" is not a prefix of "pc1 (Bob)", so both entries are kept.
    m_hosts.AddRecentHost(QStringLiteral("pc10"), 12666, QStringLiteral("Ann"));
    EXPECT_EQ(m_hosts.LoadRecentHosts(),
              (QStringList{QStringLiteral("pc10 (Ann)"), QStringLiteral("pc1 (Bob)")}));

    // Case matters.
    m_hosts.AddRecentHost(QStringLiteral("PC10"), 12666, QStringLiteral("Ann"));
    EXPECT_EQ(m_hosts.LoadRecentHosts().size(), 3);
}

TEST_F(RecentHostsTest, LastPrefixMatchIsTheDuplicate)
{
    SetValue(0, QStringLiteral("pc1a (A)"));
    SetValue(1, QStringLiteral("x (X)"));
    SetValue(2, QStringLiteral("pc1b (B)"));
    SetValue(3, QStringLiteral("y (Y)"));
    // "pc1" matches both pc1a at index 0 and pc1b at index 2; only the later one, pc1b, is
    // removed.
    m_hosts.AddRecentHost(QStringLiteral("pc1"), 12666, QStringLiteral("N"));
    EXPECT_EQ(m_hosts.LoadRecentHosts(),
              (QStringList{QStringLiteral("pc1 (N)"), QStringLiteral("pc1a (A)"),
                           QStringLiteral("x (X)"), QStringLiteral("y (Y)")}));
}

TEST_F(RecentHostsTest, ListEndsAtFirstEmptyValue)
{
    SetValue(0, QStringLiteral("a (A)"));
    // Index 1 is empty, so reading stops there and index 2 is never reached.
    SetValue(2, QStringLiteral("pc1 (Old)")); // beyond the gap: not part of the list
    EXPECT_EQ(m_hosts.LoadRecentHosts(), QStringList{QStringLiteral("a (A)")});
}

TEST_F(RecentHostsTest, FullListDropsTheOldest)
{
    // One more host than the list holds: host0-, the oldest, is dropped. The trailing hyphen keeps
    // names like "host1-" from being prefixes of "host10-".
    for (int i = 0; i <= RecentHosts::MaxEntries; ++i)
        m_hosts.AddRecentHost(QStringLiteral("host%1-").arg(i), 12666, QStringLiteral("n"));
    QStringList list = m_hosts.LoadRecentHosts();
    ASSERT_EQ(list.size(), RecentHosts::MaxEntries);
    EXPECT_EQ(list.first(), QStringLiteral("host50- (n)"));
    EXPECT_EQ(list.last(), QStringLiteral("host1- (n)"));
    // The dropped entry leaves no value behind past the last index.
    EXPECT_FALSE(m_store.Contains(SettingsStore::RecentHostsKey, QStringLiteral("50Entry")));

    // A known host in a full list moves up without losing anyone else.
    m_hosts.AddRecentHost(QStringLiteral("host1-"), 9000, QStringLiteral("m"));
    list = m_hosts.LoadRecentHosts();
    ASSERT_EQ(list.size(), RecentHosts::MaxEntries);
    EXPECT_EQ(list.first(), QStringLiteral("host1-:9000 (m)"));
    EXPECT_EQ(list.at(1), QStringLiteral("host50- (n)"));
    EXPECT_EQ(list.last(), QStringLiteral("host2- (n)"));
}

TEST_F(RecentHostsTest, ClearEmptiesTheListAndANewOneStarts)
{
    for (int i = 0; i < 5; ++i)
        m_hosts.AddRecentHost(QStringLiteral("h%1-").arg(i), 12666, QStringLiteral("n"));
    // Clearing removes the keys themselves, not just their values, as the Contains checks below
    // show.
    m_hosts.ClearRecentHosts();
    EXPECT_TRUE(m_hosts.LoadRecentHosts().isEmpty());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(
            m_store.Contains(SettingsStore::RecentHostsKey, QString::asprintf("%02dEntry", i)));

    m_hosts.AddRecentHost(QStringLiteral("new"), 12666, QStringLiteral("n"));
    EXPECT_EQ(m_hosts.LoadRecentHosts(), QStringList{QStringLiteral("new (n)")});
}

// Every thread's updates survive: an unguarded read-modify-write would lose entries.
TEST_F(RecentHostsTest, ConcurrentAddsKeepEveryHostOnce)
{
    // 4 threads times 12 hosts gives 48. The size assertion needs all 48 to fit under MaxEntries,
    // so none is dropped.
    constexpr int PerThread = 12;
    const QList<QChar> prefixes = {QLatin1Char('a'), QLatin1Char('b'), QLatin1Char('c'),
                                   QLatin1Char('d')};
    std::vector<std::thread> threads;
    for (QChar prefix : prefixes) {
        threads.emplace_back([this, prefix] {
            // Each thread has its own RecentHosts, but all of them write to the one shared
            // m_store.
            RecentHosts hosts(m_store);
            for (int i = 0; i < PerThread; ++i)
                hosts.AddRecentHost(QStringLiteral("%1%2-").arg(prefix).arg(i), 12666,
                                    QStringLiteral("n"));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const QStringList list = m_hosts.LoadRecentHosts();
    ASSERT_EQ(list.size(), prefixes.size() * PerThread);
    for (QChar prefix : prefixes) {
        // Each thread's hosts appear once each, newest first.
        qsizetype previous = list.size();
        for (int i = 0; i < PerThread; ++i) {
            // Newer adds sit nearer the front, so each later host of a thread must be found at a
            // lower index than the one before it.
            const qsizetype at = list.indexOf(QStringLiteral("%1%2- (n)").arg(prefix).arg(i));
            ASSERT_GE(at, 0) << prefix.toLatin1() << i;
            EXPECT_LT(at, previous);
            previous = at;
        }
    }
}

} // namespace
} // namespace vantrel
