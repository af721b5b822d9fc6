// SPDX-License-Identifier: GPL-3.0-or-later
#include "SwayConfig.h"

#include "files/ReplacingFile.h"
#include "platform/linux/SettingsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <unistd.h>

namespace platform {

namespace {
constexpr qint64 kMaxConfigSize = 1024 * 1024;

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool fail(QString* error, const files::FileFailure& failure)
{
    return fail(error, files::fileFailureReason(failure));
}

// Whether sway takes `path` as its config: it takes the first one it may read.
bool readable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

QString firstReadable(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (readable(path))
            return path;
    }
    return {};
}

std::optional<QByteArray> readConfig(const QString& path, QString* error)
{
    files::FileFailure failure;
    auto content = readRegularFile(path, kMaxConfigSize, &failure);
    if (!content)
        fail(error, failure);
    return content;
}

bool write(const QString& path, const QByteArray& content, QString* error)
{
    files::FileFailure failure;
    if (!makeFolders(QFileInfo(path).absolutePath(), &failure)
        || !files::replaceFile(path, content, &failure))
        return fail(error, failure);
    return true;
}

// A byte that means nothing to a shell's word expansion.
bool plainInPath(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'
        || c == '.' || c == '_' || c == '-';
}

// A byte as it stands inside a double-quoted word of the config: sway
// replaces $name by a variable ($$ is a dollar), then takes \\ and \" as
// the characters.
void appendQuoted(QByteArray& out, char c)
{
    if (c == '\\' || c == '"')
        out += '\\';
    else if (c == '$')
        out += '$';
    out += c;
}
} // namespace

QStringList SwayConfig::systemConfigs()
{
    return { QStringLiteral("/etc/sway/config"), QStringLiteral("/etc/i3/config") };
}

QByteArray SwayConfig::word(const QString& text)
{
    if (text.isEmpty() || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))
        || text.contains(QChar(0)))
        return {};
    // The config's layer around the shell's: after sway has taken the
    // config's quoting off, the path word reads `\c` for every character c
    // a shell would expand or split at, which the shell-like expansion of
    // paths takes as c itself.
    QByteArray out = "\"";
    for (const char c : QFile::encodeName(text)) {
        if (!plainInPath(c))
            appendQuoted(out, '\\');
        appendQuoted(out, c);
    }
    return out + '"';
}

QByteArray SwayConfig::snippet(const QString& file, WallpaperRequest::Placement placement)
{
    const QByteArray path = word(file);
    if (path.isEmpty())
        return {};
    const QByteArray mode = placement == WallpaperRequest::Placement::Tiled ? "tile" : "center";
    return "# The desktop wallpaper that Tessalo sets. Tessalo replaces this file.\noutput * bg " + path + ' '
        + mode + '\n';
}

QByteArray SwayConfig::includeLine(const QString& file)
{
    const QByteArray path = word(file);
    return path.isEmpty() ? QByteArray() : "include " + path;
}

QByteArray SwayConfig::withLine(const QByteArray& content, const QByteArray& line)
{
    for (const QByteArray& existing : content.split('\n')) {
        if (existing.trimmed() == line)
            return content;
    }
    QByteArray out = content;
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += '\n';
    return out + line + '\n';
}

bool SwayConfig::keepWallpaper(
    const WallpaperRequest& request, const QStringList& systemConfigs, QString* error)
{
    const QString home = QDir::homePath();
    // As sway reads it: an empty value is none.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = home + QStringLiteral("/.config");
    const QString swayConfig = configHome + QStringLiteral("/sway/config");
    const QString snippetPath = configHome + QStringLiteral("/sway/") + QLatin1String(kSnippetName);
    const QByteArray text = snippet(request.path, request.placement);
    const QByteArray include = includeLine(snippetPath);
    if (text.isEmpty() || include.isEmpty())
        return fail(error, QStringLiteral("a path with a line break cannot go into sway's config"));

    // The config sway will read, as it is when it is the user's own sway
    // config, or what a new one in $XDG_CONFIG_HOME/sway starts from.
    QString target = swayConfig;
    std::optional<QByteArray> before;
    QByteArray base;
    if (const QString own = firstReadable({ home + QStringLiteral("/.sway/config"), swayConfig });
        !own.isEmpty()) {
        target = own;
        before = readConfig(own, error);
        if (!before)
            return false;
    } else if (const QString i3 = firstReadable(
                   { home + QStringLiteral("/.i3/config"), configHome + QStringLiteral("/i3/config") });
               !i3.isEmpty()) {
        // i3 may read it too: it stays as it is, and a sway config includes it.
        base = includeLine(i3);
        if (base.isEmpty())
            return fail(error, QStringLiteral("a path with a line break cannot go into sway's config"));
        base += '\n';
    } else if (const QString system = firstReadable(systemConfigs); !system.isEmpty()) {
        const auto content = readConfig(system, error);
        if (!content)
            return false;
        base = *content;
    }

    const QByteArray after = withLine(before.value_or(base), include);
    if (!write(snippetPath, text, error))
        return false;
    return after == before || write(target, after, error);
}

} // namespace platform
