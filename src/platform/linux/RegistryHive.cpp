// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryHive.h"

#include "platform/WindowsApi.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>

#include <cerrno>

namespace platform {

namespace {

// Hive files are a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxHiveFileSize = qint64 { 4 } * 1024 * 1024;

// Only a regular file is read, without waiting on a pipe or device.
std::optional<QByteArray> readSmallFile(const QString& path, FileFailure* failure = nullptr)
{
    return readRegularFile(path, kMaxHiveFileSize, failure);
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works when its result is taken.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

std::optional<QString> RegistryHive::normalizedPath(const QString& path)
{
    QStringList parts = path.split(QLatin1Char('\\'));
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    for (const QString& part : parts) {
        if (part.isEmpty())
            return std::nullopt;
    }
    return parts.join(QLatin1Char('\\'));
}

bool RegistryHive::hasKey(const QString& path) const
{
    if (path.isEmpty())
        return true;
    const QString folded = fold(path);
    if (m_keys.count(folded))
        return true;
    // Keys below it sort right after the path followed by a backslash.
    const QString prefix = folded + QLatin1Char('\\');
    const auto below = m_keys.lower_bound(prefix);
    return below != m_keys.end() && below->first.startsWith(prefix);
}

void RegistryHive::addKey(const QString& path)
{
    if (path.isEmpty())
        return;
    auto [it, inserted] = m_keys.try_emplace(fold(path));
    if (inserted)
        it->second.name = path;
}

std::optional<RegistryHive::Value> RegistryHive::value(const QString& path, const QString& name) const
{
    const auto key = m_keys.find(fold(path));
    if (key == m_keys.end())
        return std::nullopt;
    const auto found = key->second.values.find(fold(name));
    if (found == key->second.values.end())
        return std::nullopt;
    return found->second.second;
}

void RegistryHive::setValue(const QString& path, const QString& name, const Value& value)
{
    addKey(path);
    Key& key = m_keys[fold(path)];
    if (key.name.isEmpty())
        key.name = path;
    key.values[fold(name)] = { name, value };
}

RegistryHive::Value RegistryHive::stringValue(const QString& text)
{
    QByteArray data = text.toUtf8();
    data.append('\0');
    return { REG_SZ, data };
}

RegistryHive::Value RegistryHive::dwordValue(std::uint32_t number)
{
    QByteArray data(4, '\0');
    qToLittleEndian(number, data.data());
    return { REG_DWORD, data };
}

std::optional<RegistryHive> RegistryHive::fromJson(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    RegistryHive hive;
    const QJsonObject keys = document.object();
    for (auto key = keys.begin(); key != keys.end(); ++key) {
        const auto path = normalizedPath(key.key());
        if (!path || !key.value().isObject())
            return std::nullopt;
        hive.addKey(*path);
        const QJsonObject values = key.value().toObject();
        for (auto entry = values.begin(); entry != values.end(); ++entry) {
            const QJsonValue v = entry.value();
            if (v.isString()) {
                hive.setValue(*path, entry.key(), stringValue(v.toString()));
            } else if (v.isDouble()) {
                const double number = v.toDouble();
                if (number < 0 || number > 4294967295.0
                    || number != static_cast<double>(static_cast<qint64>(number)))
                    return std::nullopt;
                hive.setValue(*path, entry.key(), dwordValue(static_cast<std::uint32_t>(number)));
            } else if (v.isObject()) {
                const QJsonObject raw = v.toObject();
                const qint64 type = raw.value(QLatin1String("type")).toInteger(-1);
                if (type < 0 || type > 0xFFFFFFFFLL || !raw.value(QLatin1String("base64")).isString())
                    return std::nullopt;
                const auto bytes = QByteArray::fromBase64Encoding(
                    raw.value(QLatin1String("base64")).toString().toLatin1());
                if (!bytes)
                    return std::nullopt;
                hive.setValue(*path, entry.key(), { static_cast<std::uint32_t>(type), *bytes });
            } else {
                return std::nullopt;
            }
        }
    }
    return hive;
}

QByteArray RegistryHive::toJson() const
{
    QJsonObject keys;
    for (const auto& [folded, key] : m_keys) {
        QJsonObject values;
        for (const auto& [foldedName, entry] : key.values) {
            const auto& [name, value] = entry;
            const QByteArray& data = value.data;
            if (value.type == REG_SZ && data.endsWith('\0') && data.indexOf('\0') == data.size() - 1
                && isUtf8(data.left(data.size() - 1))) {
                values.insert(name, QString::fromUtf8(data.left(data.size() - 1)));
            } else if (value.type == REG_DWORD && data.size() == 4) {
                values.insert(name, static_cast<qint64>(qFromLittleEndian<std::uint32_t>(data.constData())));
            } else {
                values.insert(name,
                    QJsonObject { { QStringLiteral("type"), static_cast<qint64>(value.type) },
                        { QStringLiteral("base64"), QString::fromLatin1(data.toBase64()) } });
            }
        }
        keys.insert(key.name, values);
    }
    return QJsonDocument(keys).toJson(QJsonDocument::Indented);
}

QString RegistryHive::userHiveFile()
{
    QString folder = qEnvironmentVariable("TESSALO_REGISTRY_DIR");
    if (folder.isEmpty()) {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Without a home there is nowhere to keep it.
        if (config.isEmpty())
            return {};
        folder = config + QStringLiteral("/Tessalo");
    }
    return QDir(folder).filePath(QStringLiteral("registry.json"));
}

RegistryHive RegistryHive::loadUser()
{
    FileFailure failure;
    if (auto hive = readUser(&failure))
        return std::move(*hive);
    RegistryHive hive;
    hive.addKey(QStringLiteral("Control Panel\\Desktop"));
    hive.addKey(QStringLiteral("Software"));
    return hive;
}

std::optional<RegistryHive> RegistryHive::readUser(FileFailure* failure)
{
    RegistryHive hive;
    const QString path = userHiveFile();
    FileFailure why;
    if (const auto bytes = readSmallFile(path, &why)) {
        if (auto stored = fromJson(*bytes))
            hive = std::move(*stored);
    } else if (path.isEmpty() || why.kind != FileFailure::Kind::System || why.error != ENOENT) {
        if (failure)
            *failure = why;
        return std::nullopt;
    }
    // Every profile has these, as on Windows.
    hive.addKey(QStringLiteral("Control Panel\\Desktop"));
    hive.addKey(QStringLiteral("Software"));
    return hive;
}

bool RegistryHive::saveUser(const RegistryHive& hive, FileFailure* failure)
{
    const QString path = userHiveFile();
    if (path.isEmpty()) {
        if (failure)
            *failure = { FileFailure::Kind::FolderMissing, ENOENT, QStringLiteral("~/.config") };
        return false;
    }
    return makeFolders(QFileInfo(path).absolutePath(), failure) && replaceFile(path, hive.toJson(), failure);
}

RegistryHive RegistryHive::loadMachine()
{
    if (qEnvironmentVariableIsSet("TESSALO_MACHINE_REGISTRY")) {
        if (const auto bytes = readSmallFile(qEnvironmentVariable("TESSALO_MACHINE_REGISTRY"))) {
            if (auto stored = fromJson(*bytes))
                return std::move(*stored);
        }
        return {};
    }
    RegistryHive hive;
    // The system information program's place, as Windows keeps MSINFO32's.
    for (const char* program : { "hardinfo2", "hardinfo", "kinfocenter" }) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty()) {
            hive.setValue(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"), QStringLiteral("PATH"),
                stringValue(QDir::toNativeSeparators(path)));
            break;
        }
    }
    hive.addKey(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"));
    return hive;
}

} // namespace platform
