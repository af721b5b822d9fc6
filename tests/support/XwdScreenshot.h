// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QtEndian>

#include <bit>

// A screenshot of the X root window as `xwd -root` takes it, as 8-bit RGB.
// `tolerance` receives how far a channel may be off after the server's pixel
// layout (0 at 24 bits a pixel). A null image when xwd fails or writes
// something other than a true-colour ZPixmap.
inline QImage xwdRootScreenshot(int* tolerance = nullptr)
{
    QProcess xwd;
    xwd.start(QStringLiteral("xwd"), { QStringLiteral("-root"), QStringLiteral("-silent") });
    if (!xwd.waitForFinished(30000) || xwd.exitCode() != 0)
        return {};
    const QByteArray data = xwd.readAllStandardOutput();
    // The header is 25 big-endian 32-bit words, the window name follows.
    if (data.size() < 100)
        return {};
    auto word = [&data](int index) { return qFromBigEndian<quint32>(data.constData() + 4 * index); };
    const quint32 headerSize = word(0), version = word(1), format = word(2), width = word(4),
                  height = word(5), byteOrder = word(7), bitsPerPixel = word(11), bytesPerLine = word(12),
                  redMask = word(14), greenMask = word(15), blueMask = word(16), colours = word(19);
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    if (version != 7 || format != 2 || !redMask || bitsPerPixel % 8 || bitsPerPixel > 32
        || start + qint64(bytesPerLine) * height > data.size())
        return {};
    auto expand = [](quint32 pixel, quint32 mask) {
        const int shift = std::countr_zero(mask);
        const quint32 top = mask >> shift;
        return int((((pixel & mask) >> shift) * 255 + top / 2) / top);
    };
    if (tolerance) {
        const quint32 coarsest = std::min({ redMask >> std::countr_zero(redMask),
            greenMask >> std::countr_zero(greenMask), blueMask >> std::countr_zero(blueMask) });
        *tolerance = coarsest >= 255 ? 0 : int(255 / coarsest / 2 + 1);
    }
    QImage image(int(width), int(height), QImage::Format_RGB32);
    const int bytes = int(bitsPerPixel / 8);
    for (quint32 y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(data.constData() + start + qint64(y) * bytesPerLine);
        for (quint32 x = 0; x < width; ++x) {
            quint32 pixel = 0;
            for (int i = 0; i < bytes; ++i) {
                const int shift = byteOrder == 0 ? 8 * i : 8 * (bytes - 1 - i);
                pixel |= quint32(row[x * bytes + i]) << shift;
            }
            image.setPixel(int(x), int(y),
                qRgb(expand(pixel, redMask), expand(pixel, greenMask), expand(pixel, blueMask)));
        }
    }
    return image;
}
