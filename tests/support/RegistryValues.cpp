// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryValues.h"

// Qualified: on Windows the system's functions of the same names are global.
namespace p = platform;

namespace testregistry {

// Wraps the registry functions for tests: Key opens in its constructor and closes in its
// destructor, while setString and query work on an open handle and pass the error code back. A
// failed open shows only in opened, so check that before using the handle.
Key::Key(p::HKEY root, const QByteArray& path, p::DWORD access)
{
    opened = p::RegOpenKeyExA(root, path.constData(), 0, access, &handle);
}

Key::~Key()
{
    if (handle)
        p::RegCloseKey(handle);
}

p::LONG setString(p::HKEY key, const char* name, const QByteArray& text)
{
    // constData() has a NUL just past size(), so "abc" is stored as 4 bytes.
    return p::RegSetValueExA(key, name, 0, p::REG_SZ, reinterpret_cast<const p::BYTE*>(text.constData()),
        static_cast<p::DWORD>(text.size() + 1));
}

Read query(p::HKEY key, const char* name)
{
    Read read;
    p::DWORD size = 0;
    // Without a buffer the call gives only the type and the size in bytes.
    read.result = p::RegQueryValueExA(key, name, nullptr, &read.type, nullptr, &size);
    if (read.result != p::ERROR_SUCCESS)
        return read;
    read.data.resize(size);
    read.result = p::RegQueryValueExA(
        key, name, nullptr, &read.type, reinterpret_cast<p::BYTE*>(read.data.data()), &size);
    return read;
}

} // namespace testregistry
