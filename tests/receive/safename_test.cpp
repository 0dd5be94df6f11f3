/*
 * Checks that SafeBaseName keeps only the last component of an offered name, splitting at both
 * slash and backslash. It removes control and direction-override characters, and falls back to
 * "received-file" or "received-directory" when nothing usable is left. Bytes that are not valid
 * UTF-8 are read as single-byte code-page letters, and the result must stay within 255 UTF-8
 * bytes. PrintableText applies the same reading to free text.
 */
#include "receive/safename.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>

namespace vantrel {
namespace {

// One row of the table: the raw bytes a peer offers, whether the entry is a directory (which picks
// the fallback name), and the expected result.
struct NameCase
{
    QByteArray offered;
    bool directory;
    QString safe;
};

TEST(SafeBaseName, KeepsOnlyASafeLastComponent)
{
    const QList<NameCase> cases = {
        {"report.pdf", false, QStringLiteral("report.pdf")},
        {"../../x", false, QStringLiteral("x")},
        {"/etc/passwd", false, QStringLiteral("passwd")},
        {"a\\..\\b", false, QStringLiteral("b")},
        {"C:\\Windows\\evil.dll", false, QStringLiteral("evil.dll")},
        {"", false, QStringLiteral("received-file")},
        {".", false, QStringLiteral("received-file")},
        {"..", false, QStringLiteral("received-file")},
        {"dir/..", false, QStringLiteral("received-file")},
        {"trailing/", true, QStringLiteral("received-directory")},
        {"..\x01", false, QStringLiteral("received-file")},
        {"  ", false, QStringLiteral("received-file")},
        {"bell\x07\x1b[31m.txt", false, QStringLiteral("bell[31m.txt")},
        {"doc\xe2\x80\xaetxt.exe", false, QStringLiteral("doctxt.exe")}, // right-to-left override
        {"caf\xc3\xa9.txt", false, QStringLiteral("caf\u00e9.txt")},
        {"...", false, QStringLiteral("...")},
        {".hidden", false, QStringLiteral(".hidden")},
        // A peer writing a Windows code page: its letters, not replacement characters.
        {"caf\xe9.txt", false, QStringLiteral("caf\u00e9.txt")},
        {"caf\xe8.txt", false, QStringLiteral("caf\u00e8.txt")},
        {"\x80 \x93q\x94.txt", false, QStringLiteral("\u20ac \u201cq\u201d.txt")},
        {"Gr\xfc\xdf" "e\\r\xe9sum\xe9.doc", false, QStringLiteral("r\u00e9sum\u00e9.doc")},
    };
    // The offered bytes go into the failure message, so a failing row can be told apart from the
    // others.
    for (const NameCase& c : cases)
        EXPECT_EQ(safename::SafeBaseName(c.offered, c.directory), c.safe)
            << "offered: " << c.offered.toStdString();
}

TEST(SafeBaseName, StaysWithinAFileNameLength)
{
    // Each code-page byte becomes a two- or three-byte character.
    for (const char byte : {'\xff', '\x80'}) {
        // Every one of the 255 bytes grows when converted: at two UTF-8 bytes each the name
        // reaches 510 bytes, and at three it reaches 765. The result must be shortened to fit.
        const QString safe = safename::SafeBaseName(QByteArray(255, byte));
        EXPECT_LE(safe.toUtf8().size(), 255);
        // Shortening must not cut the name down to nothing.
        EXPECT_FALSE(safe.isEmpty());
    }
}

TEST(PrintableText, ReadsACodePageWhereTheTextIsNotUtf8)
{
    // The newline survives, so PrintableText keeps line breaks that SafeBaseName would drop.
    EXPECT_EQ(safename::PrintableText("Ren\xe9\nline two"), QStringLiteral("Ren\u00e9\nline two"));
    EXPECT_EQ(safename::PrintableText("Ren\xc3\xa9"), QStringLiteral("Ren\u00e9"));
    // Two different non-UTF-8 bytes must give two different letters, not one shared replacement
    // character.
    EXPECT_NE(safename::PrintableText("\xe9t\xe9"), safename::PrintableText("\xe8t\xe8"));
}

} // namespace
} // namespace vantrel
