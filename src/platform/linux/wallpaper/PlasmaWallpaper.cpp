// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlasmaWallpaper.h"

#include "WallpaperCopy.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {
constexpr int kCallTimeoutMs = 15000;

// Arguments: %1 the picture's URL (a string literal), %2 whether to tile,
// %3 whether org.kde.tiled is installed. Plasma's image plugin stopped tiling
// in 6.6; org.kde.tiled took over. (knownWallpaperPlugins() names plugins by
// their translated names in some versions, so it is only a second opinion.)
const char* const kScript = R"js((function (image, tiled, tiledInstalled) {
    var version = String(applicationVersion).split(".");
    var major = parseInt(version[0], 10) || 0;
    var minor = parseInt(version[1], 10) || 0;
    var plugin = "org.kde.image";
    if (tiled && (major > 6 || (major === 6 && minor >= 6))) {
        if (!tiledInstalled && !("org.kde.tiled" in knownWallpaperPlugins()))
            throw new Error("no installed wallpaper plugin tiles a picture");
        plugin = "org.kde.tiled";
    }
    var all = desktops();
    for (var i = 0; i < all.length; ++i) {
        var d = all[i];
        d.wallpaperPlugin = plugin;
        d.currentConfigGroup = ["Wallpaper", plugin, "General"];
        d.writeConfig("Image", image);
        if (plugin === "org.kde.image")
            d.writeConfig("FillMode", tiled ? 3 : 6);
    }
})(%1, %2, %3);
)js";
} // namespace

QString PlasmaWallpaper::javaScriptString(const QString& text)
{
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            literal += QLatin1Char('\\');
            literal += c;
        } else if (u >= 0x20 && u < 0x7F) {
            literal += c;
        } else {
            // Everything else, line breaks and non-ASCII included, as \uXXXX
            // (surrogate pairs stay pairs, which is what JavaScript expects).
            literal += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
        }
    }
    literal += QLatin1Char('"');
    return literal;
}

QString PlasmaWallpaper::script(
    const QString& imageUrl, WallpaperRequest::Placement placement, bool tiledPluginInstalled)
{
    const auto boolean = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QString::fromUtf8(kScript).arg(javaScriptString(imageUrl),
        boolean(placement == WallpaperRequest::Placement::Tiled), boolean(tiledPluginInstalled));
}

bool PlasmaWallpaper::tiledPluginInstalled()
{
    return !QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("plasma/wallpapers/org.kde.tiled/metadata.json"))
                .isEmpty();
}

bool PlasmaWallpaper::apply(const WallpaperRequest& request, QString* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error)
            *error = QStringLiteral("no D-Bus session bus");
        return false;
    }
    // Plasma caches a picture by its path: show a fresh copy each time.
    std::optional<WallpaperCopy> copy = WallpaperCopy::make(request.path);
    const QString shown = copy ? copy->path() : request.path;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell"),
        QStringLiteral("evaluateScript"));
    call << script(
        QUrl::fromLocalFile(shown).toString(QUrl::FullyEncoded), request.placement, tiledPluginInstalled());
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (error)
            *error = QStringLiteral("plasmashell: %1").arg(reply.errorMessage());
        return false;
    }
    if (copy)
        copy->commit();
    return true;
}

} // namespace platform
