#pragma once

class QWidget;

namespace vantrel {

// Moves a top-level window, frame included, back inside its screen's available area when it has
// left it (a window larger than the area keeps its top-left corner in sight). A window that grows
// a panel or is shifted aside must not end up partly out of the user's reach.
void MoveOntoScreen(QWidget* window);

} // namespace vantrel
