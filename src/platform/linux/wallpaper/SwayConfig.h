// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WallpaperRequest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// sway's configuration, so that the next login shows the wallpaper too.
//
// swaymsg changes only the running sway; at login sway reads one config file
// (the first of ~/.sway/config, $XDG_CONFIG_HOME/sway/config, ~/.i3/config,
// $XDG_CONFIG_HOME/i3/config, /etc/sway/config, /etc/i3/config that can be
// read). The wallpaper goes into a file of our own, kSnippetName beside the
// user's sway config, and that config includes it once, as its last line so
// that it overrides an earlier `output * bg`.
class SwayConfig {
public:
    static constexpr const char* kSnippetName = "tessalo-wallpaper.conf";

    // sway's config files the system provides, in the order sway reads them.
    static QStringList systemConfigs();

    // Writes the snippet that shows `request` and makes the user's config
    // include it: the user's own sway config gets the include line appended
    // when it lacks it; without a sway config of the user's, one is made in
    // $XDG_CONFIG_HOME/sway: a copy of the first of `systemConfigs` that
    // exists (sway reads one file only: its key bindings must stay), or, for
    // an i3 config of the user's, an include of that file (i3 reads it too
    // and knows no `output` command). Every file is replaced whole or not at
    // all and keeps its permissions. False, with the reason, when something
    // could not be read or written; the user's config is then as it was.
    static bool keepWallpaper(
        const WallpaperRequest& request, const QStringList& systemConfigs, QString* error);

    // `text` as one word of sway's config: a line of the config that names
    // it means exactly `text`, whatever characters it holds (sway expands
    // its variables, then its quotes and escapes, then a path word like a
    // shell). Empty for text that cannot be on a config line (a line break).
    static QByteArray word(const QString& text);
    // The snippet's text: `output * bg "<file>" tile` (or center); empty
    // when `file` cannot be written into a config.
    static QByteArray snippet(const QString& file, WallpaperRequest::Placement placement);
    // `include "<file>"`, or empty.
    static QByteArray includeLine(const QString& file);
    // `content` with `line` appended on a line of its own, unless one of its
    // lines is `line` already (leading and trailing blanks aside).
    static QByteArray withLine(const QByteArray& content, const QByteArray& line);
};

} // namespace platform
