// SPDX-License-Identifier: GPL-3.0-or-later
#include "WallpaperLoader.h"

#include "NullWallpaper.h"
#include "PlasmaWallpaper.h"
#include "ProcessWallpaper.h"
#include "XfceWallpaper.h"
#ifndef _WIN32
#include "GSettingsWallpaper.h"
#include "X11RootWallpaper.h"
#endif

#include <QtDebug>

namespace platform {

namespace {

// The backend for one desktop name as sessions spell it ("ubuntu", "X-Cinnamon",
// "plasmawayland" …), or an empty string.
QString backendForDesktop(const QString& desktop)
{
    // Trimming and lowercasing come first because every prefix in the table is lower case:
    // "X-Cinnamon" becomes "x-cinnamon" and only then matches its rule.
    const QString name = desktop.trimmed().toLower();
    if (name.isEmpty())
        return {};
    struct Rule {
        const char* prefix;
        const char* backend;
    };
    static constexpr Rule rules[] = {
        { "gnome", "gnome" },
        { "ubuntu", "gnome" },
        { "budgie", "gnome" },
        { "unity", "unity" },
        { "pantheon", "gnome" },
        { "x-cinnamon", "cinnamon" },
        { "cinnamon", "cinnamon" },
        { "mate", "mate" },
        { "kde", "kde" },
        { "plasma", "kde" },
        { "xfce", "xfce" },
        { "xubuntu", "xfce" },
        { "lxqt", "lxqt" },
        { "lubuntu", "lxqt" },
        { "lxde", "lxde" },
        { "sway", "sway" },
    };
    // Prefixes rather than whole names, so that variants such as "plasmawayland" still match. No
    // prefix in the table begins another, so their order does not matter now; a longer variant
    // with a backend of its own would have to go before the shorter one.
    for (const Rule& rule : rules) {
        if (name.startsWith(QLatin1String(rule.prefix)))
            return QString::fromLatin1(rule.backend);
    }
    return {};
}

} // namespace

QString wallpaperBackendName(const QProcessEnvironment& environment)
{
    // The forced name is not checked against the known ones: createWallpaperBackend() answers an
    // unknown name with the backend that always fails.
    const QString forced = environment.value(QStringLiteral("TESSALO_WALLPAPER_BACKEND")).trimmed().toLower();
    if (!forced.isEmpty())
        return forced;
    const QStringList current
        = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'));
    // For "Foo:KDE", "Foo" matches no rule and the loop goes on to "KDE", which gives "kde". An
    // unset variable yields one empty entry, which matches nothing.
    for (const QString& desktop : current) {
        const QString backend = backendForDesktop(desktop);
        if (!backend.isEmpty())
            return backend;
    }
    // Taking what follows the last '/' turns "/usr/share/xsessions/plasma" into "plasma" and
    // leaves a plain name whole.
    for (const char* variable : { "XDG_SESSION_DESKTOP", "DESKTOP_SESSION" }) {
        // DESKTOP_SESSION may be a session file's path.
        const QString session
            = environment.value(QString::fromLatin1(variable)).section(QLatin1Char('/'), -1);
        const QString backend = backendForDesktop(session);
        if (!backend.isEmpty())
            return backend;
    }
    // This and the SWAYSOCK test must stay ahead of the WAYLAND_DISPLAY one: both desktops can run
    // on Wayland and would otherwise end as "none".
    if (!environment.value(QStringLiteral("KDE_FULL_SESSION")).isEmpty())
        return QStringLiteral("kde");
    if (!environment.value(QStringLiteral("SWAYSOCK")).isEmpty())
        return QStringLiteral("sway");
    // A Wayland compositor we do not know hides the X root window.
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return QStringLiteral("none");
    // DISPLAY alone proves little, as Wayland sessions set it too for XWayland; it counts here
    // only because WAYLAND_DISPLAY was found empty.
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return QStringLiteral("x11");
    return QStringLiteral("none");
}

// The comparisons are case-sensitive, so a name must be lower case, as wallpaperBackendName()
// delivers it. In a Windows build the GSettings and X11 names are compiled out and fall through to
// the last line.
std::unique_ptr<WallpaperBackend> createWallpaperBackend(const QString& name)
{
#ifndef _WIN32
    if (name == QLatin1String("gnome"))
        return std::make_unique<GSettingsWallpaper>(GSettingsWallpaper::Desktop::Gnome);
    if (name == QLatin1String("unity"))
        return std::make_unique<GSettingsWallpaper>(GSettingsWallpaper::Desktop::Unity);
    if (name == QLatin1String("cinnamon"))
        return std::make_unique<GSettingsWallpaper>(GSettingsWallpaper::Desktop::Cinnamon);
    if (name == QLatin1String("mate"))
        return std::make_unique<GSettingsWallpaper>(GSettingsWallpaper::Desktop::Mate);
    if (name == QLatin1String("x11"))
        return std::make_unique<X11RootWallpaper>();
#endif
    if (name == QLatin1String("kde"))
        return std::make_unique<PlasmaWallpaper>();
    if (name == QLatin1String("xfce"))
        return std::make_unique<XfceWallpaper>();
    if (name == QLatin1String("lxqt"))
        return std::make_unique<ProcessWallpaper>(ProcessWallpaper::Desktop::Lxqt);
    if (name == QLatin1String("lxde"))
        return std::make_unique<ProcessWallpaper>(ProcessWallpaper::Desktop::Lxde);
    if (name == QLatin1String("sway"))
        return std::make_unique<ProcessWallpaper>(ProcessWallpaper::Desktop::Sway);
    // "none" ends here as well. The result is never a null pointer, which lets
    // setDesktopWallpaper() use it unchecked.
    return std::make_unique<NullWallpaper>();
}

std::unique_ptr<WallpaperBackend> loadWallpaperBackend(const QProcessEnvironment& environment)
{
    return createWallpaperBackend(wallpaperBackendName(environment));
}

bool setDesktopWallpaper(const WallpaperRequest& request)
{
    // The default argument reads the system environment anew on each call, so no backend is kept
    // between calls.
    const auto backend = loadWallpaperBackend();
    QString error;
    if (backend->apply(request, &error))
        return true;
    qWarning().noquote() << "The wallpaper was not set (" + backend->name() + "):" << error;
    return false;
}

} // namespace platform
