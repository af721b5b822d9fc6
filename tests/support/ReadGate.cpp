// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadGate.h"

#include "ui/BackgroundRead.h"

#include <QTest>

// Blocks reader threads in pass while the gate is shut, with one mutex over the flag and the count
// of threads inside. The destructor opens the gate and waits for that count to reach zero, since
// those threads still use its members.
ReadGate::~ReadGate()
{
    open();
    std::unique_lock lock(m_mutex);
    m_left.wait(lock, [this] { return m_holding == 0; });
}

void ReadGate::shut()
{
    const std::lock_guard lock(m_mutex);
    m_shut = true;
}

void ReadGate::open()
{
    {
        const std::lock_guard lock(m_mutex);
        m_shut = false;
    }
    m_opened.notify_all();
}

int ReadGate::holding() const
{
    const std::lock_guard lock(m_mutex);
    return m_holding;
}

void ReadGate::pass()
{
    std::unique_lock lock(m_mutex);
    ++m_holding;
    // The condition is checked again on waking, so a gate shut again in the meantime still holds
    // the read.
    m_opened.wait(lock, [this] { return !m_shut; });
    --m_holding;
    // Notified with the mutex held, so the destructor cannot finish its wait before this thread
    // lets go.
    m_left.notify_all();
}

bool ReadGate::openAndFinish()
{
    open();
    return QTest::qWaitFor([] { return !BackgroundRead::anyThreadRunning(); }, 60000);
}
