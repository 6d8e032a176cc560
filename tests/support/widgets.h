// SPDX-License-Identifier: MIT
// The window tests' ways with widgets: a control found by its object name, a
// drag dropped onto a control as a file manager drops it, and the check that a
// test left no window up.
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QTest>
#include <QWidget>

namespace tavren::test {

// A control of `window` (or dialog), found by its object name; the program
// ends, naming the control, where there is none.
template <typename T>
T* Find(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("%s has no control named %s", window.metaObject()->className(), name);
    }
    return found;
}

// Whether the control accepted the drag as it entered, as it moved over the
// control, and as it was dropped.
struct DragSeen {
    bool entered;
    bool moved;
    bool dropped;
};

// Drags `mime` into the middle of `target`, moves it there and drops it, a
// copy with the left button, as a file manager's drag arrives.
inline DragSeen DragAndDrop(QWidget* target, const QMimeData& mime) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
}

// Every test closes what it opened: fails the test, naming it, while a
// top-level window or box is still shown.
inline void VerifyNoWindowLeft() {
    const QWidgetList left = QApplication::topLevelWidgets();
    for (QWidget* widget : left) {
        QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
    }
}

}  // namespace tavren::test
