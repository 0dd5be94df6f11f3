/*
 * Walks a shown window's Tab order by pressing Tab on the focused widget and reading where the
 * focus lands, naming each control until a name repeats, the focus is lost, or forty steps pass.
 */
#include "tests/support/focuschain.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWidget>

namespace vantrel::test {
namespace {

QString NameOf(const QWidget* widget)
{
    // The line edit inside an editable combo box takes its box's name, so the box appears once
    // under its own name.
    if (auto* box = qobject_cast<const QComboBox*>(widget->parentWidget()))
        return box->objectName();
    // Unnamed widgets fall back to their class name, so two unnamed widgets of one class end the
    // walk early as a repeat.
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

} // namespace

QStringList FocusChain(QWidget* window)
{
    QStringList chain;
    QWidget* focus = window->focusWidget();
    // Bounded: a chain that never comes round is reported as far as it went.
    for (int step = 0; focus && step < 40; ++step) {
        const QString name = NameOf(focus);
        if (chain.contains(name))
            break;
        chain << name;
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = window->focusWidget();
    }
    return chain;
}

} // namespace vantrel::test
