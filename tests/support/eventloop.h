// SPDX-License-Identifier: MIT
// Waiting in tests for what the event loop brings, such as the end of a
// watched process.
#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace tavren::test {

// Handles events until done() holds or `ms` have passed; whether it held.
inline bool PumpUntil(const std::function<bool()>& done, int ms) {
    if (done()) return true;
    const QDeadlineTimer bound(ms);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || bound.hasExpired()) loop.quit();
    });
    poll.start(20);
    loop.exec();
    return done();
}

}  // namespace tavren::test
