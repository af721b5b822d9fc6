// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessWallpaper.h"

#include "LxqtDesktop.h"
#include "SwayConfig.h"
#include "WallpaperCopy.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtDebug>

#include <optional>

namespace platform {

namespace {
constexpr int kStartTimeoutMs = 5000;
constexpr int kFinishTimeoutMs = 15000;

// Characters that mean nothing to sway's command parser or to the shell-like
// word expansion it applies to a background path. Single spaces are taken
// (sway joins its words with one space again); anything else is refused.
bool isPlainPath(const QString& path)
{
    static const QRegularExpression plain(
        QStringLiteral("\\A/(?:[\\w./+@%:=-]| (?! ))*\\z"), QRegularExpression::UseUnicodePropertiesOption);
    return plain.match(path).hasMatch() && !path.endsWith(QLatin1Char(' '));
}

} // namespace

ProcessWallpaper::ProcessWallpaper(Desktop desktop)
    : m_desktop(desktop)
{
}

QString ProcessWallpaper::name() const
{
    switch (m_desktop) {
    case Desktop::Lxqt:
        return QStringLiteral("lxqt");
    case Desktop::Lxde:
        return QStringLiteral("lxde");
    case Desktop::Sway:
        break;
    }
    return QStringLiteral("sway");
}

QStringList ProcessWallpaper::command(const QString& file, WallpaperRequest::Placement placement) const
{
    const bool tiled = placement == WallpaperRequest::Placement::Tiled;
    switch (m_desktop) {
    case Desktop::Lxqt:
        return { QStringLiteral("pcmanfm-qt"), QStringLiteral("--set-wallpaper"), file,
            QStringLiteral("--wallpaper-mode"), tiled ? QStringLiteral("tile") : QStringLiteral("center") };
    case Desktop::Lxde:
        return { QStringLiteral("pcmanfm"), QStringLiteral("--set-wallpaper"), file,
            QStringLiteral("--wallpaper-mode"), tiled ? QStringLiteral("tile") : QStringLiteral("center") };
    case Desktop::Sway:
        break;
    }
    if (!isPlainPath(file))
        return {};
    return { QStringLiteral("swaymsg"), QStringLiteral("output"), QStringLiteral("*"), QStringLiteral("bg"),
        file, tiled ? QStringLiteral("tile") : QStringLiteral("center") };
}

bool ProcessWallpaper::apply(const WallpaperRequest& request, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // pcmanfm caches a picture by its path: show a fresh copy each time. sway
    // reads the file again on every call.
    std::optional<WallpaperCopy> copy;
    if (m_desktop != Desktop::Sway)
        copy = WallpaperCopy::make(request.path);
    const QString shown = copy ? copy->path() : request.path;
    QStringList arguments = command(shown, request.placement);
    if (arguments.isEmpty())
        return fail(QStringLiteral("the path has characters that cannot be passed safely: %1").arg(shown));
    const QString program = QStandardPaths::findExecutable(arguments.takeFirst());
    if (program.isEmpty())
        return fail(QStringLiteral("the desktop's tool is not installed"));

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(kStartTimeoutMs))
        return fail(QStringLiteral("%1 did not start").arg(program));
    if (!process.waitForFinished(kFinishTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStartTimeoutMs);
        return fail(QStringLiteral("%1 did not finish").arg(program));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(QStringLiteral("%1 failed (exit code %2)").arg(program).arg(process.exitCode()));
    // After the call: the running desktop writes its settings as it takes it.
    QString stored;
    if (m_desktop == Desktop::Lxqt
        && !LxqtDesktop::keepWallpaperMode(
            request.placement == WallpaperRequest::Placement::Tiled ? "tile" : "center", &stored))
        qWarning().noquote() << "pcmanfm-qt's settings were not changed:" << stored;
    // swaymsg changed the running sway only: its config carries the wallpaper to the next login.
    if (m_desktop == Desktop::Sway
        && !SwayConfig::keepWallpaper(request, SwayConfig::systemConfigs(), &stored))
        qWarning().noquote() << "sway's config does not keep the wallpaper for the next login:" << stored;
    if (copy)
        copy->commit();
    return true;
}

} // namespace platform
