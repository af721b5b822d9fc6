// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Linux and other X11 / freedesktop systems only.
#ifndef _WIN32

// GLib names a structure member "signals", which Qt defines as a keyword.
#undef signals
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#define signals Q_SIGNALS

namespace platform {

// The GIO functions the GSettings backend uses, loaded on first use rather
// than linked: GIO pulls half a dozen libraries into the process, and only a
// wallpaper change on a GSettings desktop needs them.
struct GioLibrary {
#define TESSALO_GIO_FUNCTIONS(X)                                                                             \
    X(g_filename_to_uri)                                                                                     \
    X(g_free)                                                                                                \
    X(g_object_unref)                                                                                        \
    X(g_type_name)                                                                                           \
    X(g_settings_apply)                                                                                      \
    X(g_settings_backend_get_default)                                                                        \
    X(g_settings_delay)                                                                                      \
    X(g_settings_get_string)                                                                                 \
    X(g_settings_is_writable)                                                                                \
    X(g_settings_new_full)                                                                                   \
    X(g_settings_revert)                                                                                     \
    X(g_settings_schema_get_key)                                                                             \
    X(g_settings_schema_has_key)                                                                             \
    X(g_settings_schema_key_get_value_type)                                                                  \
    X(g_settings_schema_key_range_check)                                                                     \
    X(g_settings_schema_key_unref)                                                                           \
    X(g_settings_schema_source_get_default)                                                                  \
    X(g_settings_schema_source_lookup)                                                                       \
    X(g_settings_schema_unref)                                                                               \
    X(g_settings_set_string)                                                                                 \
    X(g_settings_sync)                                                                                       \
    X(g_utf8_validate)                                                                                       \
    X(g_variant_new_string)                                                                                  \
    X(g_variant_ref_sink)                                                                                    \
    X(g_variant_type_equal)                                                                                  \
    X(g_variant_unref)
    // The argument is the name being declared: it cannot take parentheses.
#define TESSALO_GIO_MEMBER(name) decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
    TESSALO_GIO_FUNCTIONS(TESSALO_GIO_MEMBER)
#undef TESSALO_GIO_MEMBER

    // The library, loaded once; nullptr when GIO is not installed.
    static const GioLibrary* get();
};

} // namespace platform

#endif
