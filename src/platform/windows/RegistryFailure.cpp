// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegistryFailure.h"

namespace platform {

// Turns the result code of a registry call into the desktop settings key and a Japanese sentence
// giving the reason, with separate texts for denied access and a missing key.
RegistryFailure describeRegistryFailure(LONG result)
{
    RegistryFailure description { QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\Desktop"), QString() };
    switch (result) {
    case ERROR_ACCESS_DENIED:
        description.reason = QStringLiteral("書き込む権限がありません。");
        break;
    case ERROR_FILE_NOT_FOUND:
        description.reason = QStringLiteral("設定のキーがありません。");
        break;
    default:
        // Result 87, for example, appears as 87 in the text.
        description.reason = QStringLiteral("設定を書き込めませんでした（エラー番号 %1）。").arg(result);
        break;
    }
    return description;
}

QString takeSettingsFileNotice()
{
    return {};
}

} // namespace platform
