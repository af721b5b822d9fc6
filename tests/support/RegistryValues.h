// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WindowsApi.h"

#include <QByteArray>

// Keys and values through the Windows API functions, for the tests of them.
namespace testregistry {

// A key opened for the test and closed at the end of its scope.
struct Key {
    platform::HKEY handle = nullptr;
    platform::LONG opened = platform::ERROR_INVALID_HANDLE;
    Key(platform::HKEY root, const QByteArray& path, platform::DWORD access);
    ~Key();
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
};

// Writes `text` and its NUL as a REG_SZ value.
platform::LONG setString(platform::HKEY key, const char* name, const QByteArray& text);

// A value's type and bytes, or the error.
struct Read {
    platform::LONG result = 0;
    platform::DWORD type = 0;
    QByteArray data;
};

// Asks the size first, then reads the whole value.
Read query(platform::HKEY key, const char* name);

} // namespace testregistry
