/*
 * Checks where file dialogs start. A save proposal joins a bare name to the downloads folder and
 * leaves an absolute path alone, and an open dialog starts at home. Afterwards each kind starts
 * where the last save or open happened. The test also checks the fallbacks when those folders
 * vanish.
 */
#include "widgets/dialogfolders.h"

#include "tests/support/tempprofile.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

// The program runs in its profile folder; no dialog may start there by default.
TEST(DialogFolders, SavesStartInDownloadsOpensAtHomeThenWhereTheUserWasLast)
{
    TempFolder root;
    for (const char* name : {"home/Downloads", "home/work", "elsewhere"})
        QDir().mkpath(root.file(QString::fromLatin1(name)));
    QString downloads = root.file(QStringLiteral("home/Downloads"));
    // Both providers capture by reference, so clearing downloads later changes what the first one
    // returns.
    DialogFolders folders({[&] { return downloads; },
                           [&] { return root.file(QStringLiteral("home")); }});

    EXPECT_EQ(folders.SaveProposal(QStringLiteral("photo.jpg")),
              root.file(QStringLiteral("home/Downloads/photo.jpg")));
    EXPECT_EQ(folders.SaveProposal(QStringLiteral("/abs/photo.jpg")),
              QStringLiteral("/abs/photo.jpg"));
    EXPECT_EQ(folders.OpenStart(), root.file(QStringLiteral("home")));

    folders.SavedTo(root.file(QStringLiteral("elsewhere/old.jpg")));
    folders.OpenedFrom(root.file(QStringLiteral("home/work/report.pdf")));
    EXPECT_EQ(folders.SaveProposal(QStringLiteral("next.jpg")),
              root.file(QStringLiteral("elsewhere/next.jpg")));
    EXPECT_EQ(folders.OpenStart(), root.file(QStringLiteral("home/work")));

    // A last folder that has gone, and a desktop without a download folder: home.
    QDir(root.file(QStringLiteral("elsewhere"))).removeRecursively();
    // The downloads provider now returns an empty path. With the last save folder removed, the
    // proposal falls to the last open folder, and once that is gone too, to home.
    downloads.clear();
    EXPECT_EQ(folders.SaveProposal(QStringLiteral("x.bin")),
              root.file(QStringLiteral("home/work/x.bin")));
    QDir(root.file(QStringLiteral("home/work"))).removeRecursively();
    EXPECT_EQ(folders.SaveProposal(QStringLiteral("x.bin")),
              root.file(QStringLiteral("home/x.bin")));
}

} // namespace
} // namespace vantrel::test
