/*
 * Runs MoveOntoScreen on shown windows placed inside the primary screen's available area, past its
 * edges, and larger than it. Each case then checks the frame geometry: unchanged, wholly inside at
 * the same size, or pinned to the area's top-left corner.
 */
#include "widgets/onscreen.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// A window pushed past an edge comes back whole; one larger than the screen keeps its top-left
// corner (its title bar and first controls) in sight.
TEST(MoveOntoScreen, BringsAWindowBackInsideTheScreen)
{
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    enum class Expect { Unmoved, Inside, CornerInSight };
    struct Case {
        const char* what;
        QPoint at;
        QSize size;
        Expect expect;
    };
    // The second case starts 100 by 50 pixels short of the bottom-right corner, so a 300 by 200
    // window overhangs both edges. The last case is 100 pixels larger than the area each way.
    const Case cases[] = {
        {"inside", area.topLeft() + QPoint(10, 20), {300, 200}, Expect::Unmoved},
        {"past the right and bottom", area.bottomRight() - QPoint(100, 50), {300, 200},
         Expect::Inside},
        {"past the left and top", area.topLeft() - QPoint(80, 40), {300, 200}, Expect::Inside},
        {"larger than the screen", area.topLeft() + QPoint(50, 50), area.size() + QSize(100, 100),
         Expect::CornerInSight},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(c.size);
        window.move(c.at);
        window.show();
        // Waiting for exposure lets the windowing system place the window first, so before holds
        // the frame it really has.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.what;
        const QRect before = window.frameGeometry();
        MoveOntoScreen(&window);
        const QRect after = window.frameGeometry();
        switch (c.expect) {
        case Expect::Unmoved:
            EXPECT_EQ(after, before) << c.what;
            break;
        case Expect::Inside:
            EXPECT_TRUE(area.contains(after)) << c.what;
            EXPECT_EQ(after.size(), before.size()) << c.what;
            break;
        case Expect::CornerInSight:
            EXPECT_EQ(after.topLeft(), area.topLeft()) << c.what;
            break;
        }
    }
}

} // namespace
} // namespace vantrel
