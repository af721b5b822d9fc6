// SPDX-License-Identifier: GPL-3.0-or-later
// Linux and other X11 / freedesktop systems only.
#ifndef _WIN32

#include "GSettingsWallpaper.h"

#include "ScreenPicture.h"
#include "ScreenSize.h"
#include "WallpaperCopy.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include "GioLibrary.h"

#include <cstring>
#include <memory>

namespace platform {

namespace {

// Sets the desktop background through GSettings, making its GIO calls through the GioLibrary
// object. Control runs through apply(): it picks the Profile of the desktop, checks the library,
// schema, keys, backend and locks, prepares the picture file, and only then writes the keys as one
// batch and reads them back. The checks come first because GSettings aborts the process on some
// misuses instead of returning an error. A failed step returns false, with a reason where the
// caller gave a place for one.
struct Profile {
    const char* name;
    const char* schema;
    // MATE keeps a plain path; the others a file:// URI.
    const char* fileKey;
    bool fileKeyIsUri;
    // The desktop shows a picture of the screen's size, not a tile, 1:1.
    bool needsScreenPicture;
};

// Unity and GNOME share one schema and differ only in needsScreenPicture, so a tiled request ends
// as "wallpaper" on Unity and as "spanned" on GNOME.
Profile profileOf(GSettingsWallpaper::Desktop desktop)
{
    switch (desktop) {
    case GSettingsWallpaper::Desktop::Unity:
        return { "unity", "org.gnome.desktop.background", "picture-uri", true, false };
    case GSettingsWallpaper::Desktop::Cinnamon:
        return { "cinnamon", "org.cinnamon.desktop.background", "picture-uri", true, false };
    case GSettingsWallpaper::Desktop::Mate:
        return { "mate", "org.mate.background", "picture-filename", false, false };
    case GSettingsWallpaper::Desktop::Gnome:
        break;
    }
    return { "gnome", "org.gnome.desktop.background", "picture-uri", true, true };
}

// Dereferences without a check, so GioLibrary::get() must have been found non-null first. apply()
// does that before it calls a helper or creates a pointer whose deleter comes through here.
const GioLibrary& gio()
{
    return *GioLibrary::get();
}

struct SchemaUnref {
    void operator()(GSettingsSchema* schema) const { gio().g_settings_schema_unref(schema); }
};
struct KeyUnref {
    void operator()(GSettingsSchemaKey* key) const { gio().g_settings_schema_key_unref(key); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { gio().g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { gio().g_variant_unref(variant); }
};
struct Free {
    void operator()(gpointer memory) const { gio().g_free(memory); }
};

// Returns false in every case, so that a caller can report and leave in one statement; `error` may
// be null.
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Whether `value` is a string the key takes (GSettings aborts on one it does not).
bool accepts(GSettingsSchema* schema, const char* key, const char* value)
{
    // The key must exist, since GIO aborts on an unknown one; apply() asks
    // g_settings_schema_has_key before it calls this.
    std::unique_ptr<GSettingsSchemaKey, KeyUnref> schemaKey(gio().g_settings_schema_get_key(schema, key));
    if (!gio().g_variant_type_equal(
            gio().g_settings_schema_key_get_value_type(schemaKey.get()), G_VARIANT_TYPE_STRING))
        return false;
    // A new GVariant starts with a floating reference. Sinking it makes the reference ours, which
    // the deleter's unref then balances.
    std::unique_ptr<GVariant, VariantUnref> variant(
        gio().g_variant_ref_sink(gio().g_variant_new_string(value)));
    // For a key with a fixed set of choices, this is where an option such as "spanned" is turned
    // down if the installed schema does not list it.
    return gio().g_settings_schema_key_range_check(schemaKey.get(), variant.get());
}

QString stringOf(GSettings* settings, const char* key)
{
    std::unique_ptr<gchar, Free> value(gio().g_settings_get_string(settings, key));
    return QString::fromUtf8(value.get());
}

} // namespace

GSettingsWallpaper::GSettingsWallpaper(Desktop desktop, QSize screen)
    : m_desktop(desktop)
    , m_screen(screen)
{
}

QString GSettingsWallpaper::name() const
{
    return QString::fromLatin1(profileOf(m_desktop).name);
}

bool GSettingsWallpaper::apply(const WallpaperRequest& request, QString* error)
{
    const Profile profile = profileOf(m_desktop);
    if (!GioLibrary::get())
        return fail(error, QStringLiteral("GIO is not installed"));
    // Opening a schema that is not installed aborts the process: look it up first.
    GSettingsSchemaSource* source = gio().g_settings_schema_source_get_default();
    // The default source is borrowed from GIO, so it is not released here, unlike the schema
    // looked up in it.
    if (!source)
        return fail(error, QStringLiteral("no GSettings schemas are installed"));
    // TRUE extends the search to the parent sources, so a schema installed in another data
    // directory is found too.
    std::unique_ptr<GSettingsSchema, SchemaUnref> schema(
        gio().g_settings_schema_source_lookup(source, profile.schema, TRUE));
    if (!schema)
        return fail(
            error, QStringLiteral("the schema %1 is not installed").arg(QLatin1String(profile.schema)));
    const bool tiled = request.placement == WallpaperRequest::Placement::Tiled;
    const bool screenPicture = tiled && profile.needsScreenPicture;
    // A tiled request gives "spanned" on GNOME and "wallpaper" on MATE; any other placement gives
    // "centered".
    const char* option = screenPicture ? "spanned" : tiled ? "wallpaper" : "centered";
    if (!gio().g_settings_schema_has_key(schema.get(), "picture-options")
        || !gio().g_settings_schema_has_key(schema.get(), profile.fileKey)
        || !accepts(schema.get(), "picture-options", option) || !accepts(schema.get(), profile.fileKey, ""))
        return fail(error,
            QStringLiteral("the schema %1 has no usable picture keys").arg(QLatin1String(profile.schema)));
    // GNOME 42 and later show picture-uri-dark in the dark style.
    const bool hasDark
        = profile.fileKeyIsUri && gio().g_settings_schema_has_key(schema.get(), "picture-uri-dark");

    // Without a settings service GIO keeps values in memory, where no desktop sees them.
    GSettingsBackend* backend = gio().g_settings_backend_get_default();
    const bool inMemory = backend
        && std::strcmp(gio().g_type_name(G_TYPE_FROM_INSTANCE(backend)), "GMemorySettingsBackend") == 0;
    // This reference is ours to drop, but only after the type name has been read from the
    // instance.
    if (backend)
        gio().g_object_unref(backend);
    if (inMemory)
        return fail(error, QStringLiteral("no GSettings service is running"));

    std::unique_ptr<GSettings, ObjectUnref> settings(
        gio().g_settings_new_full(schema.get(), nullptr, nullptr));
    // Without a dark key the last entry is null and is skipped. Locks are looked for before any
    // picture is written, so a locked key leaves no new file behind.
    for (const char* key : { "picture-options", profile.fileKey, hasDark ? "picture-uri-dark" : nullptr }) {
        if (key && !gio().g_settings_is_writable(settings.get(), key))
            return fail(error, QStringLiteral("%1 is locked").arg(QLatin1String(key)));
    }

    // The tiling, rendered for the screen as it is now. The shell watches the
    // file it shows, so the same file replaced is shown anew.
    std::optional<WallpaperCopy> copy;
    QString shown = request.path;
    if (screenPicture) {
        // An empty m_screen means that the size is asked for anew at each call.
        const std::optional<QSize> screen = m_screen.isEmpty() ? desktopScreenSize() : m_screen;
        if (!screen)
            return fail(error, QStringLiteral("the screen's size is not known"));
        QImageReader reader(request.path);
        const QImage tile = reader.read();
        if (tile.isNull())
            return fail(error, QStringLiteral("the picture cannot be read: %1").arg(reader.errorString()));
        const QImage picture = tiledPicture(tile, *screen);
        if (picture.isNull())
            return fail(error,
                QStringLiteral("no picture of %1 × %2 can be made")
                    .arg(screen->width())
                    .arg(screen->height()));
        shown = screenPicturePath(request.path);
        if (!writePngFile(picture, shown, error))
            return false;
    } else {
        // A value set again emits no change: point the desktop at a fresh copy.
        copy = WallpaperCopy::make(request.path);
        // Without a copy, `shown` stays the requested path and the change still goes ahead.
        if (copy)
            shown = copy->path();
    }
    const QByteArray fileName = QFile::encodeName(shown);
    QByteArray value;
    if (profile.fileKeyIsUri) {
        std::unique_ptr<gchar, Free> uri(gio().g_filename_to_uri(fileName.constData(), nullptr, nullptr));
        if (!uri)
            return fail(error, QStringLiteral("the path cannot be written as a URI"));
        value = uri.get();
    } else {
        value = fileName;
    }
    // GVariant strings must be UTF-8, while a plain file name, as MATE takes it, can hold other
    // bytes.
    if (!gio().g_utf8_validate(value.constData(), value.size(), nullptr))
        return fail(error, QStringLiteral("the path is not valid UTF-8"));

    // Options first, then the picture, applied together.
    gio().g_settings_delay(settings.get());
    // In delayed mode a set is only queued. The first one refused skips the rest, and the revert
    // below drops what was queued.
    bool written = gio().g_settings_set_string(settings.get(), "picture-options", option);
    written = written && gio().g_settings_set_string(settings.get(), profile.fileKey, value.constData());
    if (hasDark)
        written
            = written && gio().g_settings_set_string(settings.get(), "picture-uri-dark", value.constData());
    if (!written) {
        gio().g_settings_revert(settings.get());
        return fail(error, QStringLiteral("the settings could not be written"));
    }
    gio().g_settings_apply(settings.get());
    // Waits until the writes have been handed over, so that the check below does not run ahead of
    // them.
    gio().g_settings_sync();

    // g_settings_apply returns nothing, so reading the values back is how a write that did not
    // hold is noticed.
    if (stringOf(settings.get(), profile.fileKey) != QString::fromUtf8(value)
        || stringOf(settings.get(), "picture-options") != QLatin1String(option))
        return fail(error, QStringLiteral("the settings did not keep the new values"));
    // Committed only once the settings are known to name the copy; every failure above returns
    // with it uncommitted.
    if (copy)
        copy->commit();
    return true;
}

} // namespace platform

#endif
