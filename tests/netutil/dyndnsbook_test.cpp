/*
 * Exercises DynDnsBook, an ordered list of entries each holding a host name, a text address and an
 * id, through lookups, edits from the window, address write-back by id and storage in the settings
 * section named by Key. Storage tests round-trip a book through a SettingsStore in a TempFolder.
 * Load reads the RefreshTime text and the numbered AHost keys, and Save writes them back but
 * deletes only the key after the last one written, so these tests check the order Save then Load.
 */
#include "netutil/dyndnsbook.h"

#include "base/settingsstore.h"
#include "tests/support/tempprofile.h"

#include <gtest/gtest.h>

#include <ostream>

// Google Test uses this overload when it prints a QString in a failure message, so mismatches show
// the text in quotes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

const QString& Key = SettingsStore::DynDnsKey;

// Returns the host names in book order, so comparisons check order as well as content.
QStringList Hosts(const DynDnsBook& book)
{
    QStringList hosts;
    for (const DynDnsBook::Entry& entry : book.entries())
        hosts << entry.host;
    return hosts;
}

TEST(DynDnsBook, LookupsWalkFromTheFirstEntryExactly)
{
    DynDnsBook book;
    book.AddEntry(QStringLiteral("failed.dyn.test"), DynDnsBook::Unresolved);
    book.AddEntry(QStringLiteral("Home.dyn.test"), QStringLiteral("10.0.0.7"));
    book.AddEntry(QStringLiteral("second.dyn.test"), QStringLiteral("10.0.0.7"));
    // Addresses are packed with the first byte highest, so 0x0a000007 is 10.0.0.7. Two entries
    // hold it, and the lookup returns the first match from the front. The Unresolved entry, whose
    // address is "-", must not match 0.
    const struct
    {
        std::uint32_t address;
        std::optional<QString> name;
    } names[] = {
        {0x0a000007, QStringLiteral("Home.dyn.test")}, // the first of two with that address
        {0x0a000008, std::nullopt},
        {0, std::nullopt}, // "-" is no address
    };
    for (const auto& c : names)
        EXPECT_EQ(book.NameForAddress(c.address), c.name) << c.address;
    // Host lookups compare the whole name with case, so a lowercase variant or a trailing dot is
    // not found.
    EXPECT_TRUE(book.ContainsHost(QStringLiteral("Home.dyn.test")));
    EXPECT_FALSE(book.ContainsHost(QStringLiteral("home.dyn.test")));
    EXPECT_FALSE(book.ContainsHost(QStringLiteral("Home.dyn.test.")));
}

TEST(DynDnsBook, WindowEditsKeepOrderAndRefuseEmptyNames)
{
    DynDnsBook book;
    book.AddEntry(QStringLiteral("a.test"), QStringLiteral("10.0.0.1"));
    book.AddHost();
    EXPECT_EQ(Hosts(book), QStringList({u"a.test"_s, u"<New Host>"_s}));
    EXPECT_EQ(book.entries().back().address, u"-"_s);

    // EditHost returns false and changes nothing for an empty name or an index past the end; index
    // 5 on this two-entry book is refused.
    EXPECT_FALSE(book.EditHost(0, QString()));
    EXPECT_TRUE(book.EditHost(1, QStringLiteral("b.test")));
    EXPECT_FALSE(book.EditHost(5, QStringLiteral("c.test")));
    EXPECT_EQ(Hosts(book), QStringList({u"a.test"_s, u"b.test"_s}));
    // Editing a name keeps the address until the next pass.
    EXPECT_TRUE(book.EditHost(0, QStringLiteral("z.test")));
    EXPECT_EQ(book.NameForAddress(0x0a000001), u"z.test"_s);

    // Indexes -1 and 2 fall outside the two entries and are ignored, so only index 0 goes. That
    // removes z.test, the one entry holding 10.0.0.1.
    book.RemoveEntry(-1);
    book.RemoveEntry(2);
    book.RemoveEntry(0);
    EXPECT_EQ(Hosts(book), QStringList({u"b.test"_s}));
    EXPECT_EQ(book.NameForAddress(0x0a000001), std::nullopt);
}

TEST(DynDnsBook, AddressesAreWrittenBackToTheSameEntryOnly)
{
    DynDnsBook book;
    book.AddEntry(QStringLiteral("a.test"), DynDnsBook::Unresolved);
    book.AddEntry(QStringLiteral("b.test"), DynDnsBook::Unresolved);
    // b is a copy held by value, so it keeps b.test's id after index 0 is removed and b.test
    // shifts to index 0.
    const std::optional<DynDnsBook::Entry> b = book.EntryAt(1);
    ASSERT_TRUE(b);
    book.RemoveEntry(0);
    book.StoreAddress(b->id, QStringLiteral("10.0.0.2"));
    const std::optional<DynDnsBook::Entry> a = book.EntryAt(0);
    book.RemoveEntry(0);
    book.AddEntry(QStringLiteral("c.test"), DynDnsBook::Unresolved);
    book.StoreAddress(b->id, QStringLiteral("10.0.0.9")); // gone: nothing written
    // c.test now sits at index 0, where b.test was, yet keeps "-", because the write looks up the
    // removed id and not a position.
    EXPECT_EQ(book.entries().front().address, u"-"_s);
    EXPECT_EQ(a->address, u"10.0.0.2"_s);
    EXPECT_FALSE(book.EntryAt(1));
}

TEST(DynDnsBook, LoadTable)
{
    // Each case stores pairs, then expects Load's period text and hosts. Loading counts up from
    // AHost01 and stops at the first missing or empty name, so it never reads AHost04 after a
    // missing AHost03, anything after an empty AHost01, or a one-digit AHost1.
    const struct
    {
        const char* name;
        QList<QPair<QString, QString>> stored;
        QString refreshText;
        QStringList hosts;
    } cases[] = {
        {"nothing stored", {}, u"10"_s, {}},
        {"empty period", {{u"RefreshTime"_s, QString()}}, u"10"_s, {}},
        {"period as stored",
         {{u"RefreshTime"_s, u"45"_s}, {u"AHost01"_s, u"a.test"_s}},
         u"45"_s,
         {u"a.test"_s}},
        {"no number is kept as text", {{u"RefreshTime"_s, u"soon"_s}}, u"soon"_s, {}},
        {"stops at the first gap",
         {{u"AHost01"_s, u"a.test"_s}, {u"AHost02"_s, u"b.test"_s}, {u"AHost04"_s, u"d"_s}},
         u"10"_s,
         {u"a.test"_s, u"b.test"_s}},
        {"stops at an empty name",
         {{u"AHost01"_s, QString()}, {u"AHost02"_s, u"b.test"_s}},
         u"10"_s,
         {}},
        {"no name at 1", {{u"AHost1"_s, u"a.test"_s}}, u"10"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        SettingsStore store(folder.file(QStringLiteral("v.ini")));
        store.WriteValues(Key, c.stored);
        DynDnsBook book;
        // This prior entry shows that Load replaces the book rather than appending; no case keeps
        // it.
        book.AddEntry(QStringLiteral("replaced.test"), QStringLiteral("10.0.0.1"));
        // Load returns the stored RefreshTime text unchecked, as "soon" shows, or "10" when it is
        // missing or empty.
        EXPECT_EQ(book.Load(store), c.refreshText);
        EXPECT_EQ(Hosts(book), c.hosts);
        for (const DynDnsBook::Entry& entry : book.entries())
            EXPECT_EQ(entry.address, u"-"_s);
    }
}

TEST(DynDnsBook, LoadsPastNinetyNineEntries)
{
    test::TempFolder folder;
    SettingsStore store(folder.file(QStringLiteral("v.ini")));
    QList<QPair<QString, QString>> stored;
    // Width 2 gives AHost01 to AHost99, then AHost100 and AHost101, so loading must cross from
    // two-digit to three-digit keys.
    for (int n = 1; n <= 101; ++n)
        stored.append({QStringLiteral("AHost%1").arg(n, 2, 10, QLatin1Char('0')),
                       QStringLiteral("h%1.test").arg(n)});
    store.WriteValues(Key, stored);
    DynDnsBook book;
    book.Load(store);
    ASSERT_EQ(book.size(), 101);
    EXPECT_EQ(book.entries().at(100).host, u"h101.test"_s);
    // Save now writes AHost01 to AHost100 and deletes AHost101, the next key, which held h101.test
    // before.
    book.RemoveEntry(0);
    book.Save(store, QStringLiteral("10"));
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("AHost100")), u"h101.test"_s);
    EXPECT_FALSE(store.Contains(Key, QStringLiteral("AHost101")));
}

TEST(DynDnsBook, SaveTable)
{
    const struct
    {
        const char* name;
        QString refreshText;
        QString stored;
    } periods[] = {
        {"a number", u"45"_s, u"45"_s}, {"leading zeros", u"007"_s, u"7"_s},
        {"zero", u"0"_s, u"30"_s},      {"not a number", u"ten"_s, u"30"_s},
        {"empty", QString(), u"30"_s},  {"negative", u"-5"_s, u"30"_s},
    };
    // Save keeps a positive whole number without leading zeros. It writes 30 for zero, a negative,
    // an empty or a non-numeric period, and an empty book still writes RefreshTime.
    for (const auto& c : periods) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        SettingsStore store(folder.file(QStringLiteral("v.ini")));
        DynDnsBook book;
        book.Save(store, c.refreshText);
        EXPECT_EQ(store.ReadString(Key, QStringLiteral("RefreshTime")), c.stored);
    }
}

TEST(DynDnsBook, ShrunkListRewritesAndDeletesOnlyTheNextValue)
{
    test::TempFolder folder;
    SettingsStore store(folder.file(QStringLiteral("v.ini")));
    DynDnsBook book;
    for (const char* host : {"a.test", "b.test", "c.test", "d.test"})
        book.AddEntry(QLatin1String(host), QStringLiteral("10.0.0.1"));
    book.Save(store, QStringLiteral("10"));
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("AHost04")), u"d.test"_s);
    EXPECT_FALSE(store.Contains(Key, QStringLiteral("Address01")));

    // On a, b, c, d, removing 0 and then 1 twice leaves b.test, which is renamed next.
    book.RemoveEntry(0);
    book.RemoveEntry(1);
    book.RemoveEntry(1);
    book.EditHost(0, QStringLiteral("only.test"));
    // This Save writes AHost01 and deletes only AHost02, so AHost03 and AHost04 keep c.test and
    // d.test from the first save.
    book.Save(store, QStringLiteral("10"));
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("AHost01")), u"only.test"_s);
    EXPECT_FALSE(store.Contains(Key, QStringLiteral("AHost02")));
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("AHost03")), u"c.test"_s);
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("AHost04")), u"d.test"_s);

    DynDnsBook again;
    // Load stops at the missing AHost02, so the stale AHost03 and AHost04 never come back.
    again.Load(store);
    EXPECT_EQ(Hosts(again), QStringList({u"only.test"_s}));
}

} // namespace
} // namespace vantrel
