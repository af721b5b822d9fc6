// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class InputHold;

// The reads of the window's commands that may take long (a picture file,
// the clipboard, a dropped picture), one at a time, each on a thread of its
// own: a decoder cannot be interrupted, and the window must stay alive
// meanwhile. While a read runs, every window of the program keeps painting
// and takes no input (an InputHold), so the command stays modal for the user:
// nothing else can be started. Closing a window still works. The read's
// result comes back on this object's thread, where the command goes on. A
// read that is abandoned (or whose BackgroundRead is gone) runs to its end on
// its thread and its result is dropped.
class BackgroundRead : public QObject {
public:
    explicit BackgroundRead(QObject* parent = nullptr);
    ~BackgroundRead() override;

    // Whether a read started here has not come back (or been abandoned) yet.
    bool running() const { return static_cast<bool>(m_link); }

    // Whether a read's thread anywhere in the program is still inside its
    // read, an abandoned one too. What the read uses must then not be torn
    // down: the program ends with platform::endProcessAtOnce.
    static bool anyThreadRunning();

    // Runs `read` on a thread of its own; once it has returned, the hold ends
    // and `then` gets its result on this object's thread (so `then` may show
    // a message box, or start the next read). A read that throws gives a
    // default Result. Returns false, and runs nothing, while a read runs.
    template <class Result> bool start(std::function<Result()> read, std::function<void(Result)> then);

    // Drops the running read's result: `then` will not run, and the hold
    // ends now. Its thread runs on to the end of the read.
    void abandon();

private:
    struct Link;
    bool startThread(std::function<void()> work, std::function<void()> then);
    void finish(const std::shared_ptr<Link>& link);

    std::shared_ptr<Link> m_link; // the running read's
    std::function<void()> m_then;
    std::unique_ptr<InputHold> m_hold;
};

template <class Result>
bool BackgroundRead::start(std::function<Result()> read, std::function<void(Result)> then)
{
    auto result = std::make_shared<Result>();
    return startThread([read = std::move(read), result] { *result = read(); },
        [then = std::move(then), result] { then(std::move(*result)); });
}
