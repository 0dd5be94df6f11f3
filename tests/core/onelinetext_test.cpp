// A peer's text on one printed line: whatever it holds shows, escaped, and nothing in it acts.
#include "base/onelinetext.h"
#include "base/peertext.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The table mixes ordinary text, which must survive unchanged, with line breaks, terminal escapes,
// NUL, C1 controls, separators and direction overrides, any of which could change how a printed
// line looks.
TEST(OneLineText, HostileTextsShowEscapedAndOrdinaryOnesStayAsTheyAre)
{
    const struct
    {
        const char* what;
        QByteArray peer; // the bytes as they travel
        QString shown;
    } cases[] = {
        {"plain", "Bob's laptop", QStringLiteral("Bob's laptop")},
        {"letters and signs",
         "Ren\xc3\xa9 \xe2\x82\xac 5 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
         QStringLiteral(u"Ren\u00e9 \u20ac 5 \u65e5\u672c \U0001F600")},
        {"a forged line", "Eve\nCompleted: 127.0.0.1 (Bob)",
         QStringLiteral("Eve\\nCompleted: 127.0.0.1 (Bob)")},
        {"a rewritten line", "no\r FAKE: Delivered OK", QStringLiteral("no\\r FAKE: Delivered OK")},
        {"colour, title and bell", "\x1b[31mred\x1b]0;title\x07",
         QStringLiteral("\\x1b[31mred\\x1b]0;title\\x07")},
        {"tab, backspace, NUL and DEL", QByteArray("a\tb\bc\0d\x7f", 8),
         QStringLiteral("a\\tb\\x08c\\x00d\\x7f")},
        {"C1 control sequence introducer",
         "\xc2\x9b"
         "2J",
         QStringLiteral("\\x9b2J")},
        {"C1 read from a code page", "\x81x", QStringLiteral(u"\\x81x")},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c",
         QStringLiteral("a\\u2028b\\u2029c")},
        {"right-to-left override",
         "invoice\xe2\x80\xae"
         "fdp.exe",
         QStringLiteral("invoice\\u202efdp.exe")},
        {"isolates and marks", "\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c",
         QStringLiteral("\\u2066x\\u2069\\u200f\\u061c")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The raw bytes pass through PeerText before OneLineText, so even the lone 0x81 byte,
        // which is not valid UTF-8, must end up shown as \x81.
        const QString shown = OneLineText(PeerText(c.peer));
        EXPECT_EQ(shown, c.shown) << shown.toStdString();
        // Beyond the exact match, no character below 0x20 or from 0x7f to 0x9f may remain. This
        // catches a table row whose expected text itself holds a raw control.
        for (const QChar ch : shown)
            EXPECT_FALSE(ch.unicode() < 0x20 || (ch.unicode() >= 0x7f && ch.unicode() <= 0x9f))
                << "raw control character " << int(ch.unicode());
    }
}

} // namespace
} // namespace vantrel
