// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RegistrySandbox.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Gives a test a registry of its own: the constructor writes registry.json into a temporary folder
// and points TESSALO_REGISTRY_DIR at it, and the destructor unsets the variable.
RegistrySandbox::RegistrySandbox(const char* name)
    : m_path(QByteArray("Software\\Tessalo\\") + name)
    , m_folder(std::make_unique<QTemporaryDir>())
{
    if (!m_folder->isValid())
        return;
    const QString folder = m_folder->filePath(QStringLiteral("registry"));
    // A new user's keys and the sandbox's own.
    const QJsonObject keys { { QStringLiteral("Control Panel\\Desktop"), QJsonObject() },
        { QString::fromUtf8(m_path), QJsonObject() } };
    // The file is written only once its folder exists.
    m_valid = QDir().mkpath(folder)
        && testfiles::writeFile(
            folder + QStringLiteral("/registry.json"), QJsonDocument(keys).toJson(QJsonDocument::Compact));
    qputenv("TESSALO_REGISTRY_DIR", QFile::encodeName(folder));
}

RegistrySandbox::~RegistrySandbox()
{
    // This runs before the members are destroyed, so the variable is gone before the temporary
    // folder is.
    qunsetenv("TESSALO_REGISTRY_DIR");
}
