/*
 * Clamps a window's frame into its screen's available area and moves it only when the corner
 * changes.
 */
#include "widgets/onscreen.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vantrel {

void MoveOntoScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // Area right edge 1919, frame 300 wide at 1800: min(1800, 1620) gives 1620; a frame 2000 wide
    // gives -80, which max raises to 0.
    const int left = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (left != frame.left() || top != frame.top())
        window->move(left, top); // move() places the frame's corner
}

} // namespace vantrel
