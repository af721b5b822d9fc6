// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundRead.h"

#include "InputHold.h"

#include <QImageReader>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <utility>

namespace {

// Read threads that have not been seen to end, abandoned ones included. Only
// the application's thread counts them.
int g_threads = 0;

// Qt finds its image plug-ins (reads their metadata) on first use and keeps
// what it found for the process. That first use comes here, on the
// application's thread, before any read's thread: made on a read's thread,
// which then ends, the Windows program could not end (measured under wine).
void findImagePluginsHere()
{
    static const bool found = !QImageReader::supportedImageFormats().isEmpty();
    Q_UNUSED(found);
}

} // namespace

// What a read's thread is to the BackgroundRead that started it: `owner` is
// null once that has abandoned the read or is gone. Used on the
// application's thread only.
struct BackgroundRead::Link {
    BackgroundRead* owner = nullptr;
};

BackgroundRead::BackgroundRead(QObject* parent)
    : QObject(parent)
{
}

BackgroundRead::~BackgroundRead()
{
    abandon();
}

bool BackgroundRead::anyThreadRunning()
{
    return g_threads > 0;
}

bool BackgroundRead::startThread(std::function<void()> work, std::function<void()> then)
{
    if (m_link)
        return false;
    auto link = std::make_shared<Link>();
    link->owner = this;
    m_link = link;
    m_then = std::move(then);
    m_hold = std::make_unique<InputHold>();
    findImagePluginsHere();
    // A thread of Qt's own: on a std::thread, thread-local objects that
    // Qt's libraries made on it (a regular expression's stack) crashed the
    // Windows program as the thread ended (measured under wine).
    auto job = std::make_shared<std::function<void()>>(std::move(work));
    auto began = std::make_shared<std::atomic<bool>>(false);
    QThread* thread = QThread::create([job, began] {
        *began = true;
        try {
            (*job)();
        } catch (...) {
            // The result stays as it was made: a failed read.
        }
        // What the read captured goes here, on its own thread.
        *job = nullptr;
    });
    ++g_threads;
    // Seen to end on this thread once it has: its result, if still wanted,
    // goes to its owner.
    connect(thread, &QThread::finished, thread, [thread, link] {
        thread->wait();
        thread->deleteLater();
        --g_threads;
        if (BackgroundRead* owner = link->owner)
            owner->finish(link);
    });
    thread->start();
    if (!thread->isRunning() && !*began) {
        // No thread to be had: the read runs here, as a command would.
        delete thread;
        --g_threads;
        try {
            (*job)();
        } catch (...) {
        }
        *job = nullptr;
        QMetaObject::invokeMethod(
            this, [this, link] { finish(link); }, Qt::QueuedConnection);
    }
    return true;
}

void BackgroundRead::finish(const std::shared_ptr<Link>& link)
{
    if (link != m_link)
        return; // an abandoned read's
    m_link.reset();
    m_hold.reset();
    // The result goes with `then`, as soon as the command is done with it.
    const std::function<void()> then = std::exchange(m_then, {});
    then();
}

void BackgroundRead::abandon()
{
    if (m_link)
        m_link->owner = nullptr;
    m_link.reset();
    m_then = nullptr;
    m_hold.reset();
}
