// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32ClipboardReader.h"

#include "platform/WindowsApi.h"

#include <QUrl>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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

// Runs `work` on a thread of its own and waits for it until `deadline`.
// Nothing when it has not finished by then: it is left to finish when the
// system lets it, and what it gives then is dropped.
template <class Result, class Work> std::optional<Result> untilDeadline(QDeadlineTimer deadline, Work work)
{
    auto pending = std::make_shared<Pending<Result>>();
    try {
        std::thread([pending, work] {
            Result result = work(pending->abandoned);
            {
                const std::lock_guard<std::mutex> guard(pending->lock);
                pending->result = std::move(result);
                pending->finished = true;
            }
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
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

// The files of a CF_HDROP as file URLs, one a line, or nothing once the list
// passes `maxBytes`.
std::optional<QByteArray> fileUrls(HANDLE data, qint64 maxBytes)
{
    auto drop = static_cast<HDROP>(::GlobalLock(data));
    if (!drop)
        return std::nullopt;
    std::optional<QByteArray> list = QByteArray();
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count && list; ++i) {
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0 || length > maxBytes) {
            list.reset();
            break;
        }
        std::vector<wchar_t> name(length + 1);
        ::DragQueryFileW(drop, i, name.data(), length + 1);
        *list += QUrl::fromLocalFile(QString::fromWCharArray(name.data(), length)).toEncoded() + "\r\n";
        if (list->size() > maxBytes)
            list.reset();
    }
    ::GlobalUnlock(data);
    return list;
}

// The bytes of a global memory block, or nothing when it holds more than
// `maxBytes` (known before anything is copied).
std::optional<QByteArray> memoryBytes(HANDLE data, qint64 maxBytes)
{
    const SIZE_T size = ::GlobalSize(data);
    if (size == 0 || size > static_cast<SIZE_T>(maxBytes))
        return std::nullopt;
    const void* locked = ::GlobalLock(data);
    if (!locked)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    try {
        bytes = QByteArray(static_cast<const char*>(locked), static_cast<qsizetype>(size));
    } catch (const std::bad_alloc&) {
    }
    ::GlobalUnlock(data);
    return bytes;
}

// What taking a format gave: whether the clipboard could be opened, and
// its bytes.
struct Taken {
    bool opened = false;
    std::optional<QByteArray> bytes;
};

// Takes `format` from the clipboard, on the calling thread: it may wait as
// long as the owner (or the system) makes it.
Taken take(
    UINT format, bool fileList, qint64 maxBytes, QDeadlineTimer deadline, const std::atomic<bool>& abandoned)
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
    if (HANDLE data = ::GetClipboardData(format); data && !abandoned)
        taken.bytes = fileList ? fileUrls(data, maxBytes) : memoryBytes(data, maxBytes);
    ::CloseClipboard();
    return taken;
}

// Which of the formats the paste tells apart are there. Under wine this
// waits for an owner that renders on demand, as reading does.
QStringList offeredFormats()
{
    QStringList types;
    if (::IsClipboardFormatAvailable(CF_TEXT) || ::IsClipboardFormatAvailable(CF_UNICODETEXT))
        types << kText;
    if (::IsClipboardFormatAvailable(CF_BITMAP))
        types << kQtImage;
    if (::IsClipboardFormatAvailable(CF_DIB))
        types << kDib;
    if (const UINT rtf = richTextFormat(); rtf && ::IsClipboardFormatAvailable(rtf))
        types << kRichText;
    if (::IsClipboardFormatAvailable(CF_HDROP))
        types << kFileList;
    return types;
}

} // namespace

QStringList Win32ClipboardReader::formats(QDeadlineTimer deadline)
{
    const std::optional<QStringList> types
        = untilDeadline<QStringList>(deadline, [](const std::atomic<bool>&) { return offeredFormats(); });
    m_answered = types.has_value();
    return types.value_or(QStringList());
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
    const std::optional<Taken> taken
        = untilDeadline<Taken>(deadline, [=](const std::atomic<bool>& abandoned) {
              return take(id, fileList, maxBytes, deadline, abandoned);
          });
    if (!taken || !taken->opened) {
        m_answered = false;
        return std::nullopt;
    }
    return taken->bytes;
}

} // namespace platform
