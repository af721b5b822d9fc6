// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenSize.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Finds the size in device pixels of the whole desktop that a background has to cover.
// desktopScreenSize tries mutter over D-Bus, then the X root window, then Qt's screens, and takes
// the first answer; a source that cannot tell returns nullopt, which passes control on to the
// next. The D-Bus part only decodes the reply into MutterMonitor values, and mutterScreenSize does
// the arithmetic on them without any I/O. Nothing is kept between calls, so each call asks afresh.
constexpr int kCallTimeoutMs = 5000;

// org.gnome.Mutter.DisplayConfig.GetCurrentState: (serial, monitors, logical
// monitors, properties), where a monitor is ((connector, vendor, product,
// serial), modes, properties) and a mode (id, width, height, refresh,
// preferred scale, supported scales, properties).
std::optional<QSize> mutterScreenSizeOverDBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.DisplayConfig"),
        QStringLiteral("/org/gnome/Mutter/DisplayConfig"), QStringLiteral("org.gnome.Mutter.DisplayConfig"),
        QStringLiteral("GetCurrentState"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    // A timeout or an absent service comes back as an error message and ends here. The whole
    // signature is compared because the code below reads the values by position, so a reply of any
    // other shape must not reach it.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 4
        || reply.signature() != QLatin1String("ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}"))
        return std::nullopt;

    // Connector -> the size of its current mode.
    QMap<QString, QSize> currentModes;
    // Const on purpose: QDBusArgument has const overloads of beginStructure, endStructure and
    // endArray for reading, and non-const ones for writing.
    const QDBusArgument monitors = reply.arguments().at(1).value<QDBusArgument>();
    monitors.beginArray();
    while (!monitors.atEnd()) {
        monitors.beginStructure();
        QString connector, vendor, product, serial;
        monitors.beginStructure();
        monitors >> connector >> vendor >> product >> serial;
        monitors.endStructure();
        monitors.beginArray();
        while (!monitors.atEnd()) {
            QString id;
            int width = 0, height = 0;
            double refresh = 0, preferredScale = 0;
            QList<double> scales;
            QVariantMap properties;
            monitors.beginStructure();
            monitors >> id >> width >> height >> refresh >> preferredScale >> scales >> properties;
            monitors.endStructure();
            // A connector with no current mode gets no entry, so the lookup further down yields an
            // empty size and mutterScreenSize skips that monitor.
            if (properties.value(QStringLiteral("is-current")).toBool())
                currentModes.insert(connector, QSize(width, height));
        }
        monitors.endArray();
        QVariantMap properties;
        monitors >> properties;
        monitors.endStructure();
    }
    monitors.endArray();

    QList<MutterMonitor> placed;
    const QDBusArgument logical = reply.arguments().at(2).value<QDBusArgument>();
    logical.beginArray();
    while (!logical.atEnd()) {
        MutterMonitor monitor;
        bool primary = false;
        logical.beginStructure();
        logical >> monitor.x >> monitor.y >> monitor.scale >> monitor.transform >> primary;
        logical.beginArray();
        while (!logical.atEnd()) {
            QString connector, vendor, product, serial;
            logical.beginStructure();
            logical >> connector >> vendor >> product >> serial;
            logical.endStructure();
            // Mirrored monitors share the logical monitor: the first one's mode gives its size.
            if (monitor.mode.isEmpty())
                monitor.mode = currentModes.value(connector);
        }
        logical.endArray();
        QVariantMap properties;
        logical >> properties;
        logical.endStructure();
        placed << monitor;
    }
    logical.endArray();

    // Without a layout-mode entry toUInt gives 0, and the layout counts as physical.
    QVariantMap properties;
    reply.arguments().at(3).value<QDBusArgument>() >> properties;
    // 1 logical, 2 physical (mutter's meta-monitor-manager layout modes).
    const bool logicalLayout = properties.value(QStringLiteral("layout-mode")).toUInt() == 1;
    return mutterScreenSize(placed, logicalLayout);
}

std::optional<QSize> x11RootSize()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    std::optional<QSize> size;
    if (!xcb_connection_has_error(connection)) {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // The display string may name a screen: ":0.1" sets screenNumber to 1, which is one step
        // along the list. Checking rem stops the walk at the end of the list.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (screens.rem)
            size = QSize(screens.data->width_in_pixels, screens.data->height_in_pixels);
    }
    // xcb_connect returns an object even when it fails, and that one has to be released too, so
    // this runs on both paths.
    xcb_disconnect(connection);
    return size;
}

std::optional<QSize> qtScreensSize()
{
    // QGuiApplication::screens needs a GUI application; under a plain QCoreApplication, or with no
    // application object, the cast gives null.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    int width = 0, height = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        // The far edge is scaled as a whole, position included: a screen at x 1280, 1280 wide,
        // with ratio 1.5 reaches (1280 + 1280) * 1.5 = 3840.
        width = std::max(width, static_cast<int>(std::lround((geometry.x() + geometry.width()) * ratio)));
        height = std::max(height, static_cast<int>(std::lround((geometry.y() + geometry.height()) * ratio)));
    }
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}
} // namespace

// Example in the logical layout: a 3840 × 2160 mode at scale 2 and x 0 covers 1920 × 1080, and a
// 1920 × 1080 mode at scale 1 and x 1920 extends the box to 3840 × 1080. Multiplied by the largest
// scale, 2, the result is 7680 × 2160.
std::optional<QSize> mutterScreenSize(const QList<MutterMonitor>& monitors, bool logicalLayout)
{
    double right = 0, bottom = 0, scale = 1;
    bool any = false;
    for (const MutterMonitor& monitor : monitors) {
        // Written as !(scale > 0) so that NaN is refused along with zero and negative values; the
        // scale is a divisor below.
        if (monitor.mode.isEmpty() || !(monitor.scale > 0))
            continue;
        // The mode is given unturned. Odd transforms are the quarter turns, flipped or not, so
        // 2560 × 1440 with transform 1 stands as 1440 × 2560.
        QSize size = monitor.mode;
        if (monitor.transform % 2 == 1)
            size.transpose();
        // In the logical layout a monitor covers its mode's size divided by its scale.
        const double divisor = logicalLayout ? monitor.scale : 1;
        right = std::max(right, monitor.x + size.width() / divisor);
        bottom = std::max(bottom, monitor.y + size.height() / divisor);
        // In the physical layout scale keeps its initial 1, and the final multiplication changes
        // nothing.
        if (logicalLayout)
            scale = std::max(scale, monitor.scale);
        any = true;
    }
    if (!any)
        return std::nullopt;
    return QSize(static_cast<int>(std::lround(right * scale)), static_cast<int>(std::lround(bottom * scale)));
}

std::optional<QSize> desktopScreenSize()
{
    // Mutter comes first because a Wayland session usually has an X server for X programs as well,
    // whose root window would answer in its place.
    if (auto size = mutterScreenSizeOverDBus())
        return size;
    if (auto size = x11RootSize())
        return size;
    return qtScreensSize();
}

} // namespace platform
