// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileFailure.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace files {

namespace {

// Turns a FileFailure into the Japanese text a user reads. The kind is looked at first, and each
// kind but System returns its own sentence; System goes on to a second switch on the errno, whose
// default prints the bare number. Paths get the platform's separators before they are put into a
// message, and byteCount words the size limit of a file that is too large.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A size for a message: whole MiB or KiB where it is one, else bytes.
QString byteCount(qint64 bytes)
{
    constexpr qint64 kKiB = 1024, kMiB = 1024 * 1024;
    // The larger unit is tried first, and only exact multiples take a unit: 2097152 gives 2 MiB,
    // while 1536 is no whole number of KiB and stays 1536 バイト.
    if (bytes >= kMiB && bytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    if (bytes >= kKiB && bytes % kKiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / kKiB);
    return QStringLiteral("%1 バイト").arg(bytes);
}

} // namespace

QString fileFailureReason(const FileFailure& failure)
{
    const QString path = shown(failure.path);
    switch (failure.kind) {
    case FileFailure::Kind::NotRegular:
        // NotRegular covers folders as well as pipes and devices, so the disk is asked again to
        // tell them apart, with the path as stored and not its display form.
        if (QFileInfo(failure.path).isDir())
            return QStringLiteral("「%1」はフォルダーです。").arg(path);
        return QStringLiteral(
            "「%1」は通常のファイルではありません（パイプや装置などには読み書きしません）。")
            .arg(path);
    case FileFailure::Kind::DanglingLink:
        return QStringLiteral("リンク「%1」の指す先がありません。").arg(path);
    case FileFailure::Kind::FolderMissing:
        return QStringLiteral("フォルダー「%1」がありません。").arg(path);
    case FileFailure::Kind::NotFolder:
        return QStringLiteral("「%1」はフォルダーではありません。").arg(path);
    case FileFailure::Kind::CannotCreateHere:
        return QStringLiteral("フォルダー「%1」には新しいファイルを作れません。").arg(path);
    case FileFailure::Kind::Busy:
        return QStringLiteral("「%1」を他のプログラムが使用中です。しばらくしてからやり直してください。")
            .arg(path);
    case FileFailure::Kind::ReadOnlyFile:
        return QStringLiteral("「%1」は読み取り専用のファイルです。").arg(path);
    case FileFailure::Kind::TooLargeToRead:
        return QStringLiteral("「%1」は大きすぎて読み込めません（読み込めるのは %2 までです）。")
            .arg(path, byteCount(failure.limit));
    case FileFailure::Kind::NotUnderstood:
        return QStringLiteral("「%1」の内容を読み取れません（壊れているか、別の形式のファイルです）。")
            .arg(path);
    case FileFailure::Kind::System:
        // Leaves the switch instead of returning, so that the errno below chooses the text.
        break;
    }
    switch (failure.error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("「%1」に書き込む権限がありません。").arg(path);
    case EROFS:
        return QStringLiteral("「%1」は読み取り専用のドライブにあります。").arg(path);
    case ENOSPC:
#ifdef EDQUOT
    // A used-up quota reads the same as a full disk; the guard is for systems without EDQUOT.
    case EDQUOT:
#endif
        return QStringLiteral("ディスクの空きが足りません。");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます（書き込めるファイルの大きさの上限を超えました）。");
    case ENAMETOOLONG:
        return QStringLiteral("ファイル名が長すぎます。");
    case EINVAL:
    case EILSEQ:
        return QStringLiteral("このファイル名は使えません。");
    case EISDIR:
        return QStringLiteral("「%1」はフォルダーです。").arg(path);
    case ENOTDIR:
        return QStringLiteral("「%1」はフォルダーではありません。").arg(path);
    case ENOENT:
        return QStringLiteral("「%1」がありません。").arg(path);
    case ELOOP:
        return QStringLiteral("「%1」のリンクが多すぎるか、循環しています。").arg(path);
    case EIO:
        return QStringLiteral("ディスクの読み書きでエラーが起きました。");
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return QStringLiteral("「%1」は使用中です。").arg(path);
    default:
        return QStringLiteral("システムのエラーです（エラー番号 %1）。").arg(failure.error);
    }
}

} // namespace files
