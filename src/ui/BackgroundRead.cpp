// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundRead.h"

#include "InputHold.h"

#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Read threads still inside their work, abandoned ones included.
std::atomic<int> g_threads { 0 };

} // namespace

// What a read's thread knows of the BackgroundRead that started it: null
// once that has abandoned the read or is gone.
struct BackgroundRead::Link {
    std::mutex mutex;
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
    return g_threads.load() > 0;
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
    auto job = std::make_shared<std::function<void()>>(std::move(work));
    ++g_threads;
    try {
        std::thread([link, job]() mutable {
            try {
                (*job)();
            } catch (...) {
                // The result stays as it was made: a failed read.
            }
            // What the read captured goes here, on its own thread.
            *job = nullptr;
            job.reset();
            {
                const std::lock_guard lock(link->mutex);
                if (BackgroundRead* owner = link->owner) {
                    QMetaObject::invokeMethod(
                        owner, [owner, link] { owner->finish(link); }, Qt::QueuedConnection);
                }
            }
            link.reset();
            --g_threads;
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the read runs here, as a command would.
        --g_threads;
        try {
            (*job)();
        } catch (...) {
        }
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
    if (m_link) {
        const std::lock_guard lock(m_link->mutex);
        m_link->owner = nullptr;
    }
    m_link.reset();
    m_then = nullptr;
    m_hold.reset();
}
