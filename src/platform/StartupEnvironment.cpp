// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupEnvironment.h"

#include <QStringDecoder>

namespace platform {

QString pathVariableThatCannotBeUsed()
{
#ifdef Q_OS_WIN
    // Windows keeps the environment in UTF-16: every value fits a QString.
    return {};
#else
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" }) {
        const QByteArray value = qgetenv(name);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder works when its result is taken.
        const QString decoded = decoder.decode(value);
        if (decoder.hasError())
            return QString::fromLatin1(name);
    }
    return {};
#endif
}

QString pathVariableMessage(const QString& name)
{
    return QStringLiteral(
        "環境変数 %1 のフォルダー名に、UTF-8 として読めない文字が含まれています。"
        "このままでは設定や壁紙を別のフォルダーに書き込んでしまうため、Tessalo を起動できません。"
        "%1 を直してから起動してください。")
        .arg(name);
}

} // namespace platform
