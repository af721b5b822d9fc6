// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/FileFailure.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace platform {

// One registry hive held in memory: keys named by backslash paths, compared
// without regard to case, each with named values (REG_SZ, REG_DWORD, or raw
// bytes of another type). A key exists when it is stored or lies on the path
// of a stored key; the root always exists.
//
// On disk a hive is a small JSON object: key path -> object of values, a
// string standing for REG_SZ, a whole number for REG_DWORD and
// {"type": n, "base64": "..."} for anything else:
//   {"Control Panel\\Desktop": {"TileWallpaper": "1"}}
// An entry of another form (a null, an array, a key that is no object...),
// written by hand or by a later version, is no value and no key here, but
// it is kept as it was and written back; only a value stored under its name
// takes its place.
class RegistryHive {
public:
    struct Value {
        std::uint32_t type = 0;
        // REG_SZ: the text's bytes with one terminating NUL; REG_DWORD: four bytes,
        // little-endian.
        QByteArray data;
    };

    // The path with empty trailing parts dropped, or nothing when a part in
    // the middle or at the start is empty.
    static std::optional<QString> normalizedPath(const QString& path);

    bool hasKey(const QString& path) const;
    void addKey(const QString& path);
    std::optional<Value> value(const QString& path, const QString& name) const;
    // The key must exist (or is made).
    void setValue(const QString& path, const QString& name, const Value& value);

    // Nothing when `json` is not a JSON object (empty or blank text is an
    // empty hive).
    static std::optional<RegistryHive> fromJson(const QByteArray& json);
    QByteArray toJson() const;

    // The user's hive: TESSALO_REGISTRY_DIR when set (for tests), else the
    // Tessalo folder in the user's config location. A missing or damaged file
    // reads as a new user's hive, which has Control Panel\Desktop and Software.
    static QString userHiveFile();
    static RegistryHive loadUser();
    // As loadUser, but nothing, with the reason, when a file is there and
    // cannot be read (no right to, a pipe or device, a link to nothing, too
    // large) or was read and is no hive (files::FileFailure::Kind::NotUnderstood):
    // a change must not replace settings it could not read.
    static std::optional<RegistryHive> readUser(files::FileFailure* failure);
    // Keeps the user's hive file, which could not be understood, under a name
    // of its own beside it ("registry.json.broken-<date>-<time>", the file a
    // link points to for a link), while the file itself stays in place to be
    // replaced. Returns that name, or nothing with the reason.
    static std::optional<QString> setAsideUser(files::FileFailure* failure);
    // Writes through a ReplacingFile, making the folder when needed; false,
    // with the reason, leaves the old file.
    static bool saveUser(const RegistryHive& hive, files::FileFailure* failure = nullptr);

    // The machine's hive, rebuilt at each call: the file named by
    // TESSALO_MACHINE_REGISTRY when set (for tests), else the system
    // information program found on PATH under
    // SOFTWARE\Microsoft\Shared Tools\MSINFO, value PATH, and an empty
    // SOFTWARE\Microsoft\Shared Tools Location.
    static RegistryHive loadMachine();

    static Value stringValue(const QString& text);
    static Value dwordValue(std::uint32_t number);
    // The registry value a JSON value stands for, or nothing for one of another form.
    static std::optional<Value> valueOf(const QJsonValue& json);

private:
    // An entry kept as it was read: (name as written, its JSON).
    using KeptEntry = std::pair<QString, QJsonValue>;
    struct Key {
        QString name;
        // Folded value name -> (name as written, value).
        std::map<QString, std::pair<QString, Value>> values;
        // Folded value name -> an entry that is no value.
        std::map<QString, KeptEntry> kept;
    };
    static QString fold(const QString& text) { return text.toCaseFolded(); }
    // Folded path -> key.
    std::map<QString, Key> m_keys;
    // Folded name -> a top-level entry that is no key.
    std::map<QString, KeptEntry> m_keptKeys;
};

} // namespace platform
