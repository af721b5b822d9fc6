// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Breaks a message into lines no wider than `width`, as `advance` measures a
// piece of text, the way Japanese text is broken:
// - a line that fits is kept whole, and the message's own line feeds stay;
// - a line ends after 。 where one fits and the line is at least half the
//   width full, else after 、 on the same terms, else where a phrase ends
//   on the same terms: before an opening bracket, after a particle (は, を,
//   や ... not followed by more kana) or after a folder of a path;
// - otherwise after the last character that fits, but never before a closing
//   mark, a small kana or a prolonged sound mark, never after an opening
//   bracket, and never inside a run of Latin letters and digits;
// - the last line of a paragraph never holds a single character.
// Only a run with no such place that is wider than the whole width is cut
// where it must be.
QStringList breakMessageLines(
    const QString& text, int width, const std::function<int(const QString&)>& advance);

} // namespace platform
