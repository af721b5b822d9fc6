// SPDX-License-Identifier: GPL-3.0-or-later
#include "WideText.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace files {

std::wstring toWide(const char* utf8)
{
    if (!utf8 || !*utf8)
        return {};
    const int length = static_cast<int>(std::strlen(utf8));
    // With no buffer this call only counts UTF-16 units; `length` leaves out the final NUL, so the
    // count does too.
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8, length, nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, length, wide.data(), needed);
    return wide;
}

std::string toUtf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int length = static_cast<int>(wide.size());
    // The explicit length carries a NUL inside `wide` through to the result instead of ending the
    // text there.
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

std::wstring widePath(const QString& path)
{
    // Cleaned before any prefix goes on, since Windows does not resolve "..", "." or forward
    // slashes after \\?\.
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // MAX_PATH is 260: 247 units stay as they are, 248 get the prefix.
    if (native.size() >= MAX_PATH - 12 && !native.startsWith(QLatin1String("\\\\?\\"))) {
        // \\server\share\a loses its two leading backslashes and becomes \\?\UNC\server\share\a;
        // C:\a becomes \\?\C:\a.
        if (native.startsWith(QLatin1String("\\\\")))
            native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
        else
            native.prepend(QStringLiteral("\\\\?\\"));
    }
    return native.toStdWString();
}

} // namespace files
