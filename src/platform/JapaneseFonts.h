// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace platform {

// The Gothic faces the windows name, at `pointSize`, each followed by the
// faces that stand in for it where it is not installed: the metric-compatible
// IPA faces (the Linux set-up installs them), the Gothic faces of Windows
// versions that no longer ship the named one, and those other Linux
// distributions install. Never a face the system merely substitutes: under
// wine the system's own dialog face resolves to whatever font comes first.

// "ＭＳ ゴシック", every character the same width: the main window's face.
QFont gothicFont(qreal pointSize);

// "ＭＳ Ｐゴシック", proportional: the face a Japanese desktop gives windows
// and message boxes that name none.
QFont proportionalGothicFont(qreal pointSize);

} // namespace platform
