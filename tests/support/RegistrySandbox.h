// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTemporaryDir>

#include <memory>

// A key of the user's registry that a test has to itself, there and empty
// while the sandbox lives, for tests of what the Windows API functions do on
// either system: on Linux a user's hive of its own (in a temporary folder
// named by TESSALO_REGISTRY_DIR, which the test's child processes inherit)
// that holds the key; on Windows the key made afresh below
// HKEY_CURRENT_USER\Software\Tessalo and deleted with all below it at the end.
class RegistrySandbox {
public:
    // `name` is the key's last part: tests that run at the same time under one
    // wine prefix each take their own.
    explicit RegistrySandbox(const char* name);
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    // False when the key could not be made.
    bool isValid() const { return m_valid; }
    // Below HKEY_CURRENT_USER, backslash-separated, UTF-8: "Software\Tessalo\<name>".
    const char* keyPath() const { return m_path.constData(); }

private:
    QByteArray m_path;
    bool m_valid = false;
    std::unique_ptr<QTemporaryDir> m_folder;
};
