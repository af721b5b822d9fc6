// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32ClipboardReader.h"

#include "platform/WindowsApi.h"

#include <QUrl>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

const QString kText = QStringLiteral("text/plain");
const QString kQtImage = QStringLiteral("application/x-qt-image");
const QString kDib = QStringLiteral("image/bmp");
const QString kRichText = QStringLiteral("text/rtf");
const QString kFileList = QStringLiteral("text/uri-list");

UINT richTextFormat()
{
    static const UINT format = ::RegisterClipboardFormatW(L"Rich Text Format");
    return format;
}

// What a thread of its own is doing for a question that the caller may
// stop waiting for.
template <class Result> struct Pending {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> abandoned { false }; // nobody waits for the result any more
    Result result {};
};

DWORD WINAPI runJob(void* job)
{
    const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(job));
    (*run)();
    return 0;
}

// Runs `work` on a thread of its own and waits for it until `deadline`.
// Nothing when it has not finished by then: it is left to finish when the
// system lets it, and what it gives then is dropped. The thread is the
// system's own, its handle closed at once: a std::thread's detach can fail
// ("No such process", seen once on a loaded machine), and its throw, with
// the thread still joinable, ends the program.
template <class Result, class Work> std::optional<Result> untilDeadline(QDeadlineTimer deadline, Work work)
{
    auto pending = std::make_shared<Pending<Result>>();
    auto job = std::make_unique<std::function<void()>>([pending, work] {
        Result result = work(pending->abandoned);
        {
            const std::lock_guard<std::mutex> guard(pending->lock);
            pending->result = std::move(result);
            pending->finished = true;
        }
        pending->done.notify_all();
    });
    const HANDLE thread = ::CreateThread(nullptr, 0, runJob, job.get(), 0, nullptr);
    if (!thread)
        return std::nullopt;
    static_cast<void>(job.release()); // the thread's now
    ::CloseHandle(thread);
    std::unique_lock<std::mutex> guard(pending->lock);
    const auto finished = [&] { return pending->finished; };
    if (deadline.isForever())
        pending->done.wait(guard, finished);
    else
        pending->done.wait_until(guard, deadline.deadline<std::chrono::steady_clock>(), finished);
    if (!pending->finished) {
        pending->abandoned = true;
        return std::nullopt;
    }
    return std::move(pending->result);
}

// The helper threads use nothing of Qt but a byte array's memory: on a
// thread that is not Qt's, thread-local objects that Qt makes (a regular
// expression's stack) crash the program as the thread ends (measured under
// wine). Files come back as names, made into URLs on the caller's thread.

// The files of a CF_HDROP, or nothing once their names pass `maxBytes`
// (counted as UTF-16, which their file URLs are not shorter than by much).
std::optional<std::vector<std::wstring>> droppedFiles(HANDLE data, qint64 maxBytes)
{
    auto drop = static_cast<HDROP>(::GlobalLock(data));
    if (!drop)
        return std::nullopt;
    std::optional<std::vector<std::wstring>> names(std::in_place);
    qint64 total = 0;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        total += length;
        if (length == 0 || total > maxBytes) {
            names.reset();
            break;
        }
        std::wstring name(length + 1, L'\0');
        ::DragQueryFileW(drop, i, name.data(), length + 1);
        name.resize(length);
        names->push_back(std::move(name));
    }
    ::GlobalUnlock(data);
    return names;
}

// The bytes of a global memory block, or nothing when it holds more than
// `maxBytes` (known before anything is copied).
std::optional<QByteArray> memoryBytes(HANDLE data, qint64 maxBytes)
{
    const SIZE_T size = ::GlobalSize(data);
    if (size == 0 || size > static_cast<SIZE_T>(maxBytes))
        return std::nullopt;
    const auto* locked = static_cast<const char*>(::GlobalLock(data));
    if (!locked)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    try {
        bytes = QByteArray(locked, static_cast<qsizetype>(size));
    } catch (const std::bad_alloc&) {
    }
    ::GlobalUnlock(data);
    return bytes;
}

// What taking a format gave: whether the clipboard could be opened, and
// its bytes or files.
struct Taken {
    bool opened = false;
    std::optional<QByteArray> bytes;
    std::optional<std::vector<std::wstring>> files;
};

// Takes `format` from the clipboard, on the calling thread: it may wait as
// long as the owner (or the system) makes it.
Taken take(UINT format, qint64 maxBytes, QDeadlineTimer deadline, const std::atomic<bool>& abandoned)
{
    Taken taken;
    // One program at a time holds the clipboard open, briefly: try again
    // until the deadline.
    while (!::OpenClipboard(nullptr)) {
        if (deadline.hasExpired() || abandoned)
            return taken;
        ::Sleep(10);
    }
    taken.opened = true;
    // An owner that renders on demand is asked now, and may never answer.
    if (HANDLE data = ::GetClipboardData(format); data && !abandoned) {
        if (format == CF_HDROP)
            taken.files = droppedFiles(data, maxBytes);
        else
            taken.bytes = memoryBytes(data, maxBytes);
    }
    ::CloseClipboard();
    return taken;
}

enum Offered : unsigned { Text = 1, Bitmap = 2, Dib = 4, RichText = 8, Files = 16 };

// Which of the formats the paste tells apart are there. Under wine this
// waits for an owner that renders on demand, as reading does.
unsigned offeredFormats()
{
    unsigned offered = 0;
    if (::IsClipboardFormatAvailable(CF_TEXT) || ::IsClipboardFormatAvailable(CF_UNICODETEXT))
        offered |= Text;
    if (::IsClipboardFormatAvailable(CF_BITMAP))
        offered |= Bitmap;
    if (::IsClipboardFormatAvailable(CF_DIB))
        offered |= Dib;
    if (const UINT rtf = richTextFormat(); rtf && ::IsClipboardFormatAvailable(rtf))
        offered |= RichText;
    if (::IsClipboardFormatAvailable(CF_HDROP))
        offered |= Files;
    return offered;
}

} // namespace

QStringList Win32ClipboardReader::formats(QDeadlineTimer deadline)
{
    // The format's registered number is asked here, before the thread.
    (void)richTextFormat();
    const std::optional<unsigned> offered
        = untilDeadline<unsigned>(deadline, [](const std::atomic<bool>&) { return offeredFormats(); });
    m_answered = offered.has_value();
    QStringList types;
    const unsigned present = offered.value_or(0);
    if (present & Text)
        types << kText;
    if (present & Bitmap)
        types << kQtImage;
    if (present & Dib)
        types << kDib;
    if (present & RichText)
        types << kRichText;
    if (present & Files)
        types << kFileList;
    return types;
}

QByteArray Win32ClipboardReader::decoderFormat(const QString& format) const
{
    return format == kDib || format == kQtImage ? QByteArray("dib") : QByteArray();
}

std::optional<QByteArray> Win32ClipboardReader::data(
    const QString& format, qint64 maxBytes, QDeadlineTimer deadline)
{
    m_answered = true;
    const bool fileList = format == kFileList;
    if (!fileList && format != kDib && format != kQtImage)
        return std::nullopt;
    const UINT id = fileList ? CF_HDROP : CF_DIB;
    const std::optional<Taken> taken = untilDeadline<Taken>(deadline,
        [=](const std::atomic<bool>& abandoned) { return take(id, maxBytes, deadline, abandoned); });
    if (!taken || !taken->opened) {
        m_answered = false;
        return std::nullopt;
    }
    if (taken->bytes)
        return taken->bytes;
    if (!taken->files)
        return std::nullopt;
    // The copied files as file URLs, one a line, within the bound.
    QByteArray list;
    for (const std::wstring& name : *taken->files) {
        list += QUrl::fromLocalFile(QString::fromStdWString(name)).toEncoded() + "\r\n";
        if (list.size() > maxBytes)
            return std::nullopt;
    }
    return list;
}

} // namespace platform
