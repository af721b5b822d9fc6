// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryHive.h"
#include "SettingsFiles.h"
#include "files/ReplacingFile.h"

#include "platform/WindowsApi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>

#include <unistd.h>

namespace platform {

namespace {

// Hive files are a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxHiveFileSize = 4 * 1024 * 1024;

// Only a regular file is read, without waiting on a pipe or device.
std::optional<QByteArray> readSmallFile(const QString& path, files::FileFailure* failure = nullptr)
{
    return readRegularFile(path, kMaxHiveFileSize, failure);
}

} // namespace

std::optional<RegistryHive::Value> RegistryHive::valueOf(const QJsonValue& v)
{
    if (v.isString())
        return stringValue(v.toString());
    if (v.isDouble()) {
        // JSON has one number type, so a DWORD must be whole and within 32 bits: 1.5 fails because
        // the cast makes it 1. The range is tested before the cast, since converting a double too
        // large for the integer type is undefined.
        const double number = v.toDouble();
        if (number < 0 || number > 4294967295.0 || number != static_cast<double>(static_cast<qint64>(number)))
            return std::nullopt;
        return dwordValue(static_cast<std::uint32_t>(number));
    }
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject raw = v.toObject();
    const QJsonValue type = raw.value(QLatin1String("type"));
    const QJsonValue base64 = raw.value(QLatin1String("base64"));
    // Exactly these two members are accepted. An object with a third would lose it when written
    // back as a value; refused here, it is kept whole by fromJson.
    if (raw.size() != 2 || !type.isDouble() || !base64.isString())
        return std::nullopt;
    const double number = type.toDouble();
    if (number < 0 || number > 4294967295.0 || number != static_cast<double>(static_cast<qint64>(number)))
        return std::nullopt;
    const auto bytes = QByteArray::fromBase64Encoding(base64.toString().toLatin1());
    if (!bytes)
        return std::nullopt;
    return Value { static_cast<std::uint32_t>(number), *bytes };
}

std::optional<QString> RegistryHive::normalizedPath(const QString& path)
{
    // "Software\Test\" splits into "Software", "Test" and an empty part, which the loop drops. A
    // path that is empty or only backslashes loses all its parts and becomes the root's empty
    // path.
    QStringList parts = path.split(QLatin1Char('\\'));
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    for (const QString& part : parts) {
        // "\Software" and "Control Panel\\Desktop", with two backslashes in a row, end here.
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
    // If any stored key starts with the prefix, the first one not less than it does, so one lookup
    // decides. The backslash in the prefix keeps "software" from matching "softwarex\a".
    const auto below = m_keys.lower_bound(prefix);
    return below != m_keys.end() && below->first.startsWith(prefix);
}

void RegistryHive::addKey(const QString& path)
{
    // The root has no entry of its own; hasKey answers for it without one.
    if (path.isEmpty())
        return;
    auto [it, inserted] = m_keys.try_emplace(fold(path));
    // An existing key keeps its values and the spelling it was first added with.
    if (inserted)
        it->second.name = path;
}

std::optional<RegistryHive::Value> RegistryHive::value(const QString& path, const QString& name) const
{
    // Only stored keys are searched. A key that exists merely because others lie below it passes
    // hasKey but has no values here.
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
    // What stood under these names before is replaced: the key holds values now.
    key.kept.erase(fold(name));
    m_keptKeys.erase(fold(path));
    // Name and value are replaced together, so a value takes its latest spelling, while a key
    // keeps its first.
    key.values[fold(name)] = { name, value };
}

RegistryHive::Value RegistryHive::stringValue(const QString& text)
{
    QByteArray data = text.toUtf8();
    // The NUL is counted in the size: "1" is stored as two bytes.
    data.append('\0');
    return { REG_SZ, data };
}

RegistryHive::Value RegistryHive::dwordValue(std::uint32_t number)
{
    QByteArray data(4, '\0');
    // The byte order does not depend on the machine: 258 becomes 02 01 00 00.
    qToLittleEndian(number, data.data());
    return { REG_DWORD, data };
}

std::optional<RegistryHive> RegistryHive::fromJson(const QByteArray& json)
{
    // Tested before parsing, because the JSON parser reports blank text as an error and an empty
    // file would then count as damaged.
    if (json.trimmed().isEmpty())
        return RegistryHive();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    RegistryHive hive;
    const QJsonObject keys = document.object();
    for (auto key = keys.begin(); key != keys.end(); ++key) {
        const auto path = normalizedPath(key.key());
        if (!path || path->isEmpty() || !key.value().isObject()) {
            // Filed under the folded name as read, not a normalized path, so toJson can write the
            // entry back unchanged.
            hive.m_keptKeys[fold(key.key())] = { key.key(), key.value() };
            continue;
        }
        hive.addKey(*path);
        // Two spellings of one path, such as "Software" and "software\", reach the same entry, so
        // their values are merged.
        Key& stored = hive.m_keys[fold(*path)];
        const QJsonObject values = key.value().toObject();
        for (auto entry = values.begin(); entry != values.end(); ++entry) {
            if (const auto value = valueOf(entry.value()))
                stored.values[fold(entry.key())] = { entry.key(), *value };
            else
                stored.kept[fold(entry.key())] = { entry.key(), entry.value() };
        }
    }
    return hive;
}

QByteArray RegistryHive::toJson() const
{
    QJsonObject keys;
    // Kept entries go in first. Inserting under an existing name replaces it, so a key written
    // below wins over a kept entry spelled the same.
    for (const auto& [folded, entry] : m_keptKeys)
        keys.insert(entry.first, entry.second);
    for (const auto& [folded, key] : m_keys) {
        // A key that only lies on the way to others, or that this hive added
        // itself, gives way to what the file held under its name.
        if (key.values.empty() && key.kept.empty() && m_keptKeys.count(folded))
            continue;
        QJsonObject values;
        // The same order as for keys: a value inserted later replaces a kept entry of the same
        // spelling.
        for (const auto& [foldedName, entry] : key.kept)
            values.insert(entry.first, entry.second);
        for (const auto& [foldedName, entry] : key.values) {
            const auto& [name, value] = entry;
            const QByteArray& data = value.data;
            // The short string form is used only if stringValue would rebuild the same bytes:
            // valid UTF-8 with a single NUL, at the end. Text without a NUL, or with one in the
            // middle, goes out as base64 instead.
            if (value.type == REG_SZ && data.endsWith('\0') && data.indexOf('\0') == data.size() - 1
                && data.left(data.size() - 1).isValidUtf8()) {
                values.insert(name, QString::fromUtf8(data.left(data.size() - 1)));
            } else if (value.type == REG_DWORD && data.size() == 4) {
                // Widened to 64 bits so that numbers above 2147483647 stay positive in the JSON.
                values.insert(name, static_cast<qint64>(qFromLittleEndian<std::uint32_t>(data.constData())));
            } else {
                // The type and exact bytes are stored, so even a REG_DWORD of three bytes comes
                // back as it was.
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
    // A variable set to nothing counts as unset.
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
    files::FileFailure failure;
    if (auto hive = readUser(&failure))
        return std::move(*hive);
    // Read as a new user's: a damaged file is set aside only when written.
    RegistryHive hive;
    // Storing this key makes "Control Panel" exist as well, through hasKey's search for keys below
    // a path.
    hive.addKey(QStringLiteral("Control Panel\\Desktop"));
    hive.addKey(QStringLiteral("Software"));
    return hive;
}

std::optional<RegistryHive> RegistryHive::readUser(files::FileFailure* failure)
{
    RegistryHive hive;
    const QString path = userHiveFile();
    // A local reason is needed even if the caller passes no pointer, because the kind and error
    // decide below whether the file is merely absent.
    files::FileFailure why;
    if (const auto bytes = readSmallFile(path, &why)) {
        auto stored = fromJson(*bytes);
        if (!stored) {
            if (failure)
                *failure = { files::FileFailure::Kind::NotUnderstood, 0, path };
            return std::nullopt;
        }
        // Besides a file that parses, only a plain ENOENT for a non-empty path goes on to the
        // standard keys. Other failures, such as EACCES, return nothing, so a writer does not
        // start from an empty hive.
        hive = std::move(*stored);
    } else if (path.isEmpty() || why.kind != files::FileFailure::Kind::System || why.error != ENOENT) {
        if (failure)
            *failure = why;
        return std::nullopt;
    }
    // Every profile has these, as on Windows.
    hive.addKey(QStringLiteral("Control Panel\\Desktop"));
    hive.addKey(QStringLiteral("Software"));
    return hive;
}

std::optional<QString> RegistryHive::setAsideUser(files::FileFailure* failure)
{
    const QString path = userHiveFile();
    // A link stays a link: what it points to is kept and later replaced.
    const QString target = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the file, or what a link points to, does not exist.
    if (target.isEmpty()) {
        if (failure)
            *failure = { files::FileFailure::Kind::System, ENOENT, path };
        return std::nullopt;
    }
    // The stamp counts whole seconds, so two files set aside within one second need the numbered
    // names tried below: no suffix first, then "-2" up to "-100".
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= 100; ++attempt) {
        QString aside = target + QStringLiteral(".broken-") + stamp;
        if (attempt > 1)
            aside += QLatin1Char('-') + QString::number(attempt);
        // A hard link shares its data with the file. The old content survives under it only if the
        // file is then replaced by a new one, not rewritten in place.
        const QByteArray name = QFile::encodeName(aside);
        // A second name for the same file costs no room on the disk; where
        // the file system has none, a copy.
        if (::link(QFile::encodeName(target).constData(), name.constData()) == 0)
            return aside;
        // Saved at once, since later calls may change errno.
        const int error = errno;
        if (error == EEXIST)
            continue;
        // The listed errors mean that a link cannot be made here, so a copy is tried; any other
        // error ends the attempt.
        if (error != EPERM && error != EXDEV && error != EMLINK && error != ENOTSUP && error != ENOSYS) {
            if (failure)
                *failure = { files::FileFailure::Kind::System, error, QFileInfo(target).absolutePath() };
            return std::nullopt;
        }
        // QFile::copy does not overwrite, so a taken name must lead to the next attempt instead of
        // a failed copy.
        if (QFileInfo::exists(aside))
            continue;
        if (QFile::copy(target, aside))
            return aside;
        if (failure)
            *failure = { files::FileFailure::Kind::System, EACCES, QFileInfo(target).absolutePath() };
        return std::nullopt;
    }
    if (failure)
        *failure = { files::FileFailure::Kind::System, EEXIST, QFileInfo(target).absolutePath() };
    return std::nullopt;
}

// Takes no lock itself. RegSetValueExA holds a HiveLock from its read to this write; without it,
// another instance's change made in between would be lost.
bool RegistryHive::saveUser(const RegistryHive& hive, files::FileFailure* failure)
{
    const QString path = userHiveFile();
    if (path.isEmpty()) {
        if (failure)
            *failure = { files::FileFailure::Kind::FolderMissing, ENOENT, QStringLiteral("~/.config") };
        return false;
    }
    // If the folders cannot be made, nothing is written, and the reason is the one from
    // makeFolders.
    return makeFolders(QFileInfo(path).absolutePath(), failure)
        && files::replaceFile(path, hive.toJson(), failure);
}

RegistryHive RegistryHive::loadMachine()
{
    // Once the variable is set, there is no search for programs: a file that cannot be read or
    // parsed gives an empty hive.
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
        // The first program found in the list's order wins; if none is found, MSINFO is not added.
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty()) {
            hive.setValue(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"), QStringLiteral("PATH"),
                stringValue(QDir::toNativeSeparators(path)));
            break;
        }
    }
    // Added without values, so opening the key succeeds while reading a value from it finds
    // nothing.
    hive.addKey(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"));
    return hive;
}

} // namespace platform
