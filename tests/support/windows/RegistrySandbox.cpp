// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RegistrySandbox.h"

#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// Gives a test its own key under HKEY_CURRENT_USER: the constructor deletes any old tree and
// creates the key afresh, and the destructor deletes it with all below it.
std::wstring wideKey(const QByteArray& path)
{
    return QString::fromUtf8(path).toStdWString();
}

} // namespace

RegistrySandbox::RegistrySandbox(const char* name)
    : m_path(QByteArray("Software\\Tessalo\\") + name)
{
    const std::wstring key = wideKey(m_path);
    // What an earlier run left behind goes first.
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    // The handle only shows that the key could be made; it is closed at once while the key itself
    // stays.
    HKEY made = nullptr;
    m_valid = ::RegCreateKeyExW(
                  HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr)
        == ERROR_SUCCESS;
    if (made)
        ::RegCloseKey(made);
}

RegistrySandbox::~RegistrySandbox()
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, wideKey(m_path).c_str());
}
