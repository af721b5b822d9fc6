// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureReasons.h"

#include <cerrno>

namespace picture {

namespace reason {

// Supplies the Japanese sentences that say why a picture was not read, and the arithmetic that
// decides whether one is too large, by pixels or by bytes.
QString notAPicture()
{
    return QStringLiteral("BMP、GIF、JPEG、PNG、WebP、TIFF のどの形式の画像でもありません。");
}

QString tooLarge(std::uint64_t width, std::uint64_t height)
{
    return QStringLiteral("画像が大きすぎます（%1 × %2 ピクセル）。").arg(width).arg(height);
}

QString broken()
{
    return QStringLiteral("ファイルが壊れているか、途中で切れています。");
}

QString empty()
{
    return QStringLiteral("ファイルが空です。");
}

QString outOfMemory()
{
    return QStringLiteral("画像を読み込むためのメモリが足りません。");
}

QString notARegularFile(bool folder)
{
    return folder ? QStringLiteral("フォルダーです。画像ファイルを選んでください。")
                  : QStringLiteral("通常のファイルではありません。");
}

QString cannotOpen(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("ファイルが見つかりません。");
    case EACCES:
    case EPERM:
        return QStringLiteral("ファイルを読む権限がありません。");
    case EBUSY:
        return QStringLiteral("ファイルを他のプログラムが使用中です。");
    default:
        return QStringLiteral("ファイルを開けませんでした（エラー番号 %1）。").arg(error);
    }
}

QString cannotOpenSystem(unsigned long windowsError)
{
    return QStringLiteral("ファイルを開けませんでした（Windows のエラー番号 %1）。").arg(windowsError);
}

QString readFailed()
{
    return QStringLiteral(
        "ファイルを読めませんでした。他のプログラムが使用中か、ディスクの読み込みエラーです。");
}

} // namespace reason

bool exceedsPictureLimits(std::uint64_t width, std::uint64_t height)
{
    // The sides are tested first, so the product is formed only from sides of at most 1,000,000
    // and stays within 10^12, far inside 64 bits.
    return width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels;
}

// With a limit of 100, 4 bytes a pixel and height 5, 100 / 4 / 5 = 5: width 5 fits, width 6 does
// not.
bool exceedsBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel, std::int64_t limit)
{
    // No pixels need no bytes, and the divisions below must not meet a zero divisor.
    if (width == 0 || height == 0 || bytesPerPixel == 0)
        return false;
    // Cast to unsigned, a negative limit would become a huge one.
    if (limit < 0)
        return true;
    // width * height * bpp > limit  <=>  width > floor(floor(limit / bpp) / height)
    return width > static_cast<std::uint64_t>(limit) / bytesPerPixel / height;
}

} // namespace picture
