// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// The platform's style, with two changes:
// - a menu bar's overflow button gets no themed icon. Qt asks for that icon
//   whenever it makes a menu bar, which loads the icon theme and every icon
//   and image plug-in at start; the program's menu bar always fits, so the
//   button is never shown;
// - the buttons of message boxes and dialogs show their text only, without
//   the style's icons (such as a tick on OK), as the program's windows have
//   plain buttons.
class StartupStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;
};
