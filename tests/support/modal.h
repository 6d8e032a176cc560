// SPDX-License-Identifier: MIT
// Answering modal boxes in tests: the answer is scheduled before the call that
// opens the box, and runs once the box has become the active modal widget.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace tavren::test {

// Calls `answer` with the active modal widget as soon as there is one; `context`
// bounds the life of the waiting. Gives up after about five seconds so that a
// box that never opens fails the test instead of hanging it.
inline void WhenModal(QObject* context, std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(context);
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, context, [timer, tries, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr && ++*tries < 500) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (modal != nullptr) {
            answer(modal);
        }
    });
    timer->start();
}

}  // namespace tavren::test
