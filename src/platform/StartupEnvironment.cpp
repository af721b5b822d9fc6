// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupEnvironment.h"

namespace platform {

QString pathVariableMessage(const QString& name)
{
    // One arg() call replaces both %1 places, so the variable's name appears twice in the finished
    // text.
    return QStringLiteral(
        "環境変数 %1 のフォルダー名に、UTF-8 として読めない文字が含まれています。"
        "このままでは設定や壁紙を別のフォルダーに書き込んでしまうため、Tessalo を起動できません。"
        "%1 を直してから起動してください。")
        .arg(name);
}

} // namespace platform
