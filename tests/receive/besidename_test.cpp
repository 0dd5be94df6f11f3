/*
 * Checks that ReserveBesideName and ReserveBesideFolder find the next free numbered name beside an
 * existing file or folder. Each claims that name on disk at once as an empty file or an empty
 * folder, so a second call gets a different name. A path taken by a link counts as used, and the
 * link is not followed. A parent folder that does not exist yields the empty string.
 */
#include "receive/besidename.h"

#include "tests/support/tempprofile.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

TEST(ReserveBesideName, NumbersBeforeTheExtensionAndTakesTheName)
{
    struct Case
    {
        QString existing;
        QString beside;
    };
    // As these cases show, .tar.gz stays whole, a dotted version keeps its dots before the number,
    // and a name with a leading dot or no dot gets the number at the end.
    const Case cases[] = {
        {QStringLiteral("notes.txt"), QStringLiteral("notes (2).txt")},
        {QStringLiteral("album.tar.gz"), QStringLiteral("album (2).tar.gz")},
        {QStringLiteral("v1.2.zip"), QStringLiteral("v1.2 (2).zip")},
        {QStringLiteral(".profile"), QStringLiteral(".profile (2)")},
        {QStringLiteral("README"), QStringLiteral("README (2)")},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing.toStdString());
        folder.write(c.existing, "old");
        const QString taken = ReserveBesideName(folder.file(c.existing));
        EXPECT_EQ(taken, folder.file(c.beside));
        EXPECT_TRUE(QFileInfo(taken).isFile()); // reserved at once, empty
        EXPECT_EQ(QFileInfo(taken).size(), 0);
        // The next one skips the name just taken.
        EXPECT_NE(ReserveBesideName(folder.file(c.existing)), taken);
    }
}

TEST(ReserveBesideName, SkipsADanglingLinkAndGivesUpOnAFolderThatRefuses)
{
    TempFolder folder;
    folder.write(QStringLiteral("a.bin"), "old");
    // The dangling link occupies a (2).bin, so the reservation moves on to a (3).bin and must not
    // create the link's target.
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("nowhere")),
                            folder.file(QStringLiteral("a (2).bin"))));
    EXPECT_EQ(ReserveBesideName(folder.file(QStringLiteral("a.bin"))),
              folder.file(QStringLiteral("a (3).bin")));
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("nowhere"))));
    EXPECT_TRUE(ReserveBesideName(folder.file(QStringLiteral("missing/a.bin"))).isEmpty());
}

// A folder is numbered after its whole name, taken as an empty folder, never through a link.
TEST(ReserveBesideFolder, NumbersAfterTheNameAndTakesAnEmptyFolder)
{
    TempFolder folder;
    folder.write(QStringLiteral("v1.2/x"), "old");
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("elsewhere")),
                            folder.file(QStringLiteral("v1.2 (2)"))));
    const QString taken = ReserveBesideFolder(folder.file(QStringLiteral("v1.2")));
    EXPECT_EQ(taken, folder.file(QStringLiteral("v1.2 (3)")));
    // The reserved folder is a real directory, not a link, and creating it must not create the
    // target of the link at v1.2 (2).
    EXPECT_TRUE(QFileInfo(taken).isDir());
    EXPECT_FALSE(QFileInfo(taken).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("elsewhere"))));
    EXPECT_TRUE(ReserveBesideFolder(folder.file(QStringLiteral("missing/v1.2"))).isEmpty());
}

} // namespace
} // namespace vantrel::test
