// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32Clipboard.h"

#include "picture/PictureFile.h"
#include "platform/WindowsApi.h"

#include <QUrl>

#include <shellapi.h>

#include <vector>

namespace platform {

namespace {

UINT richTextFormat()
{
    static const UINT format = ::RegisterClipboardFormatW(L"Rich Text Format");
    return format;
}

// The clipboard is held open by one program at a time, briefly: try a few
// times before giving up.
bool openClipboard()
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (::OpenClipboard(nullptr))
            return true;
        ::Sleep(20);
    }
    return false;
}

// The bytes of a CF_DIB: a BITMAPINFOHEADER (or a later one), the colour
// table or masks, the pixels.
QByteArray dibBytes()
{
    if (!openClipboard())
        return {};
    QByteArray bytes;
    if (HANDLE data = ::GetClipboardData(CF_DIB)) {
        const SIZE_T size = ::GlobalSize(data);
        if (const void* locked = ::GlobalLock(data)) {
            if (size >= sizeof(BITMAPINFOHEADER) && size < SIZE_T(1) << 31)
                bytes = QByteArray(static_cast<const char*>(locked), static_cast<qsizetype>(size));
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return bytes;
}

// The files of a CF_HDROP as file URLs, one a line, or nothing once the list
// passes `maxBytes`.
QByteArray droppedFileUrls(qint64 maxBytes)
{
    if (!openClipboard())
        return {};
    QByteArray list;
    if (HANDLE data = ::GetClipboardData(CF_HDROP)) {
        if (auto drop = static_cast<HDROP>(::GlobalLock(data))) {
            const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
                if (length == 0 || length > maxBytes) {
                    list.clear();
                    break;
                }
                std::vector<wchar_t> name(length + 1);
                ::DragQueryFileW(drop, i, name.data(), length + 1);
                list
                    += QUrl::fromLocalFile(QString::fromWCharArray(name.data(), length)).toEncoded() + "\r\n";
                if (list.size() > maxBytes) {
                    list.clear();
                    break;
                }
            }
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return list;
}

} // namespace

QStringList Win32Clipboard::formats()
{
    QStringList types;
    if (::IsClipboardFormatAvailable(CF_TEXT) || ::IsClipboardFormatAvailable(CF_UNICODETEXT))
        types << QStringLiteral("text/plain");
    if (::IsClipboardFormatAvailable(CF_BITMAP))
        types << QStringLiteral("application/x-qt-image");
    if (::IsClipboardFormatAvailable(CF_DIB))
        types << QStringLiteral("image/bmp");
    if (const UINT rtf = richTextFormat(); rtf && ::IsClipboardFormatAvailable(rtf))
        types << QStringLiteral("text/rtf");
    if (::IsClipboardFormatAvailable(CF_HDROP))
        types << QStringLiteral("text/uri-list");
    return types;
}

QByteArray Win32Clipboard::data(const QString& format)
{
    if (format != QLatin1String("text/uri-list") || !::IsClipboardFormatAvailable(CF_HDROP))
        return {};
    return droppedFileUrls(kMaxDataBytes);
}

std::optional<tile::Picture> Win32Clipboard::picture(
    const QStringList& offered, const PictureReadOptions& options)
{
    // Windows makes a DIB of any bitmap on the clipboard.
    if (offered.contains(QStringLiteral("image/bmp"))
        || offered.contains(QStringLiteral("application/x-qt-image"))) {
        const QByteArray bytes = dibBytes();
        // Within the limits of a picture file: one that declares more is
        // refused before anything is decoded.
        if (!bytes.isEmpty())
            return readPictureData(bytes, "dib", options);
    }
    return std::nullopt;
}

} // namespace platform
