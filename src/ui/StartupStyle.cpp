// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupStyle.h"

// Answers a few style requests itself and hands the others to QProxyStyle with their arguments
// unchanged.
QIcon StartupStyle::standardIcon(
    StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // Must come before the base call, since asking the base style is what would load the icon
    // theme.
    if (standardIcon == SP_ToolBarHorizontalExtensionButton
        || standardIcon == SP_ToolBarVerticalExtensionButton)
        return {};
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

int StartupStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
