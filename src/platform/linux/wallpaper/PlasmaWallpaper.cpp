// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlasmaWallpaper.h"

#include "ScreenPicture.h"
#include "WallpaperCopy.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace {
constexpr int kCallTimeoutMs = 15000;

// Prints [{"screen": n, "x": …, "y": …, "width": …, "height": …}, …] for the
// desktops that are on a screen.
const char* const kScreensScript = R"js((function () {
    var all = desktops();
    var screens = [];
    for (var i = 0; i < all.length; ++i) {
        var n = all[i].screen;
        if (n < 0)
            continue;
        var g = screenGeometry(n);
        screens.push({ screen: n, x: g.x, y: g.y, width: g.width, height: g.height });
    }
    print(JSON.stringify(screens));
})();
)js";

// Arguments: %1 an object of the pictures' URLs by screen number ("-1" for
// any other), %2 whether to tile, %3 whether org.kde.tiled is installed.
// Plasma's image plugin stopped tiling in 6.6; org.kde.tiled took over.
// (knownWallpaperPlugins() names plugins by their translated names in some
// versions, so it is only a second opinion.)
const char* const kScript = R"js((function (images, tiled, tiledInstalled) {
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
        var image = images.hasOwnProperty(String(d.screen)) ? images[String(d.screen)] : images["-1"];
        d.wallpaperPlugin = plugin;
        d.currentConfigGroup = ["Wallpaper", plugin, "General"];
        d.writeConfig("Image", image);
        if (plugin === "org.kde.image")
            d.writeConfig("FillMode", tiled ? 3 : 6);
    }
})(%1, %2, %3);
)js";
bool failWith(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// What a script printed, or nothing when plasmashell did not run it.
std::optional<QString> evaluate(QDBusConnection& bus, const QString& script)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell"),
        QStringLiteral("evaluateScript"));
    call << script;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments().value(0).toString();
}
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
    const QMap<int, QString>& imageUrls, WallpaperRequest::Placement placement, bool tiledPluginInstalled)
{
    const auto boolean = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList entries;
    for (auto it = imageUrls.begin(); it != imageUrls.end(); ++it)
        entries << QStringLiteral("\"%1\": %2").arg(it.key()).arg(javaScriptString(it.value()));
    return QString::fromUtf8(kScript).arg(
        QStringLiteral("{") + entries.join(QStringLiteral(", ")) + QStringLiteral("}"),
        boolean(placement == WallpaperRequest::Placement::Tiled), boolean(tiledPluginInstalled));
}

QString PlasmaWallpaper::screensScript()
{
    return QString::fromUtf8(kScreensScript);
}

QList<PlasmaWallpaper::Screen> PlasmaWallpaper::parseScreens(const QString& printed)
{
    QList<Screen> screens;
    const QJsonDocument document = QJsonDocument::fromJson(printed.trimmed().toUtf8());
    for (const QJsonValue entry : document.array()) {
        const QJsonObject screen = entry.toObject();
        const QRect geometry(screen.value(QLatin1String("x")).toInt(),
            screen.value(QLatin1String("y")).toInt(), screen.value(QLatin1String("width")).toInt(),
            screen.value(QLatin1String("height")).toInt());
        const int number = screen.value(QLatin1String("screen")).toInt(-1);
        if (number >= 0 && geometry.isValid())
            screens << Screen { number, geometry };
    }
    return screens;
}

QPoint PlasmaWallpaper::shiftFor(const QRect& screen, QSize tile)
{
    // Qt Quick's Image.Tile: the offset is (item − picture) / 2 taken as a
    // whole number toward zero; C++'s division of ints rounds the same way.
    const int left = (screen.width() - tile.width()) / 2;
    const int top = (screen.height() - tile.height()) / 2;
    return { screen.x() + left, screen.y() + top };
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
    // Plasma caches a picture by its path: each use shows fresh copies. The
    // tile as it is for the screens whose grid already starts at the corner
    // and for desktops on no screen known; shifted for the others.
    QImage tile;
    const bool tiled = request.placement == WallpaperRequest::Placement::Tiled;
    QList<Screen> screens;
    if (tiled) {
        tile = QImageReader(request.path).read();
        if (!tile.isNull())
            screens = parseScreens(evaluate(bus, screensScript()).value_or(QString()));
    }
    std::vector<WallpaperCopy> copies;
    QMap<int, QString> urls;
    QMap<std::pair<int, int>, QString> shifted; // shift -> its copy
    auto fileFor = [&](QPoint shift) -> QString {
        if (!tile.isNull())
            shift = { (shift.x() % tile.width() + tile.width()) % tile.width(),
                (shift.y() % tile.height() + tile.height()) % tile.height() };
        const std::pair key { shift.x(), shift.y() };
        if (const auto found = shifted.constFind(key); found != shifted.constEnd())
            return *found;
        std::optional<WallpaperCopy> copy;
        if (shift.isNull()) {
            copy = WallpaperCopy::make(request.path);
        } else {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (tiledPicture(tile, tile.size(), shift).save(&buffer, "BMP"))
                copy = WallpaperCopy::make(request.path, bytes);
        }
        if (!copy)
            return {};
        const QString path = copy->path();
        copies.push_back(std::move(*copy));
        shifted.insert(key, path);
        return path;
    };
    const auto url
        = [](const QString& file) { return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded); };
    for (const Screen& screen : screens) {
        const QString file = fileFor(shiftFor(screen.geometry, tile.size()));
        if (file.isEmpty())
            return failWith(error, QStringLiteral("no picture could be made beside %1").arg(request.path));
        urls.insert(screen.number, url(file));
    }
    // Desktops on no screen known get the tile as it is.
    const QString plain = fileFor({});
    urls.insert(-1, url(plain.isEmpty() ? request.path : plain));

    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"),
        QStringLiteral("/PlasmaShell"), QStringLiteral("org.kde.PlasmaShell"),
        QStringLiteral("evaluateScript"));
    call << script(urls, request.placement, tiledPluginInstalled());
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (error)
            *error = QStringLiteral("plasmashell: %1").arg(reply.errorMessage());
        return false;
    }
    WallpaperCopy::commit(copies);
    return true;
}

} // namespace platform
