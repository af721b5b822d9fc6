// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <functional>

// Notes a request to end the application that comes as Qt's Quit event (as
// the close of the last window sends it).
class QuitWatch : public QObject {
public:
    QuitWatch() { QCoreApplication::instance()->installEventFilter(this); }
    bool asked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            asked = true;
        return false;
    }
};

// Runs `then` once the running event loop has taken `turns` more turns, so
// that what the last step queued has been handled: a loop told to end takes
// no more turns, and `then` never runs.
inline void afterLoopTurns(QObject* context, int turns, std::function<void()> then)
{
    auto* timer = new QTimer(context);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, context, [timer, turns, then = std::move(then)]() mutable {
        if (--turns > 0)
            return;
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start();
}
