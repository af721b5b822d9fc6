// SPDX-License-Identifier: GPL-3.0-or-later
#include "XfceWallpaper.h"

#include "WallpaperCopy.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <set>

namespace platform {

namespace {
// Sets the XFCE wallpaper by writing an image style and an image path for each backdrop through
// blocking D-Bus calls to xfconf. The backdrops are a union of those already configured and those
// built from monitor names and the workspace count, held in a set so that none is written twice.
// Failed queries fall back to no configured backdrops and one workspace, while a failed write ends
// the run with an error.
constexpr int kCallTimeoutMs = 10000;
// Bounds the number of D-Bus writes per monitor, whatever count the settings hold.
constexpr int kMaxWorkspaces = 64;
const QString kChannel = QStringLiteral("xfce4-desktop");

QDBusMessage xfconfCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.xfce.Xfconf"),
        QStringLiteral("/org/xfce/Xfconf"), QStringLiteral("org.xfce.Xfconf"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
}

// The property names below /backdrop (an error, such as an empty channel, gives none).
QStringList backdropProperties()
{
    const QDBusMessage reply
        = xfconfCall(QStringLiteral("GetAllProperties"), { kChannel, QStringLiteral("/backdrop") });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // A D-Bus dictionary normally arrives still marshalled, as a QDBusArgument to be streamed out;
    // the other branch takes a reply already turned into a map.
    QVariantMap properties;
    const QVariant first = reply.arguments().constFirst();
    if (first.canConvert<QDBusArgument>())
        first.value<QDBusArgument>() >> properties;
    else
        properties = first.toMap();
    return properties.keys();
}

// Stays within 1..kMaxWorkspaces: 100 becomes 64, while an error, a non-number or a count below 1
// becomes 1.
int workspaceCount()
{
    const QDBusMessage reply = xfconfCall(QStringLiteral("GetProperty"),
        { QStringLiteral("xfwm4"), QStringLiteral("/general/workspace_count") });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 1;
    bool ok = false;
    const int count = reply.arguments().constFirst().value<QDBusVariant>().variant().toInt(&ok);
    return ok && count >= 1 ? std::min(count, kMaxWorkspaces) : 1;
}

// The value is wrapped in a QDBusVariant so that it travels as a D-Bus variant rather than as a
// bare string or integer. `error` may be null and is written only on failure.
bool setProperty(const QString& property, const QVariant& value, QString* error)
{
    const QDBusMessage reply = xfconfCall(
        QStringLiteral("SetProperty"), { kChannel, property, QVariant::fromValue(QDBusVariant(value)) });
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (error)
        *error = QStringLiteral("xfconf: %1: %2").arg(property, reply.errorMessage());
    return false;
}
} // namespace

XfceWallpaper::XfceWallpaper(QStringList monitors)
    : m_monitors(std::move(monitors))
{
}

bool XfceWallpaper::apply(const WallpaperRequest& request, QString* error)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        if (error)
            *error = QStringLiteral("no D-Bus session bus");
        return false;
    }
    // Every backdrop already configured, plus those of the monitors present
    // on every workspace, so a new monitor or workspace shows the tile too.
    std::set<QString> backdrops;
    static const QRegularExpression lastImage(
        QStringLiteral("\\A(/backdrop/screen\\d+/monitor[^/]+/workspace\\d+)/last-image\\z"));
    // "/backdrop/screen0/monitorHDMI-1/workspace0/last-image" yields the path without
    // "/last-image"; properties of any other shape are ignored.
    for (const QString& property : backdropProperties()) {
        const auto match = lastImage.match(property);
        if (match.hasMatch())
            backdrops.insert(match.captured(1));
    }
    QStringList monitors = m_monitors;
    // Screens exist only under a QGuiApplication. With a plain QCoreApplication or none, the list
    // stays empty and only configured backdrops are used.
    if (monitors.isEmpty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* screen : QGuiApplication::screens())
            monitors << screen->name();
    }
    const int workspaces = workspaceCount();
    for (const QString& monitor : monitors) {
        // A name is one property path segment.
        if (monitor.isEmpty() || monitor.contains(QLatin1Char('/')))
            continue;
        // Workspaces count from 0, so two monitors with four workspaces add up to eight paths.
        for (int workspace = 0; workspace < workspaces; ++workspace)
            backdrops.insert(
                QStringLiteral("/backdrop/screen0/monitor%1/workspace%2").arg(monitor).arg(workspace));
    }
    if (backdrops.empty()) {
        if (error)
            *error = QStringLiteral("no monitor to set a backdrop for");
        return false;
    }

    // An equal value sends no change: point xfdesktop at a fresh copy.
    std::optional<WallpaperCopy> copy = WallpaperCopy::make(request.path);
    // Without a copy the original path is written, which may equal the value already set.
    const QString shown = copy ? copy->path() : request.path;
    // xfdesktop's image styles: 1 centred, 2 tiled.
    const int style = request.placement == WallpaperRequest::Placement::Tiled ? 2 : 1;
    // Becomes true once one backdrop has taken both style and image, which decides whether a later
    // failure must keep the copy.
    bool anyShown = false;
    for (const QString& backdrop : backdrops) {
        if (!setProperty(backdrop + QStringLiteral("/image-style"), style, error)
            || !setProperty(backdrop + QStringLiteral("/last-image"), shown, error)) {
            // Backdrops already switched show the copy, the others an older one.
            if (anyShown && copy)
                copy->keep();
            return false;
        }
        anyShown = true;
    }
    // Reached only after every backdrop accepted the new path.
    if (copy)
        copy->commit();
    return true;
}

} // namespace platform
