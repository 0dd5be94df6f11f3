#pragma once

#include <QStringList>

class QWidget;

namespace vantrel::test {

// The controls Tab visits in a shown window, once round, from the one that has the focus:
// each by objectName (a field inside a combo box counts as the box).
QStringList FocusChain(QWidget* window);

} // namespace vantrel::test
