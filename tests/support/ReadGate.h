// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <mutex>

// Holds the reads that pass it (on their own threads) while it is shut, as a
// slow disk or a large picture would, so that a test can look at the window
// meanwhile:
//
//   fakes.gate.shut();
//   f.ui.clickOnly("cmdLoad");
//   QTRY_VERIFY(fakes.gate.holding());   // the read is in
//   ...                                  // the window while it reads
//   fakes.gate.open();                   // and the read goes on
//
// Open when made. Every read held must be let go, and done, before what it
// reads goes away: openAndFinish() does both.
class ReadGate {
public:
    ReadGate() = default;
    // Opens the gate and waits for the reads that were held to leave it.
    ~ReadGate();
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;

    void shut();
    void open();
    // How many reads wait at the gate now.
    int holding() const;
    // Called by a read: returns at once while open, else once opened.
    void pass();
    // Opens the gate and returns once no read of the program runs any more
    // (false when one still runs after a minute).
    bool openAndFinish();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    std::condition_variable m_left;
    bool m_shut = false;
    int m_holding = 0;
};
