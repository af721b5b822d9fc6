// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the picture read path: every input is handed to
// readPictureFile as a file (an in-memory one), exactly as the program opens
// a picture, and every pixel of what comes back is read. Odd-sized inputs are
// decoded at full size, even-sized ones onto the tile source's grid as the
// program reads them, so every path is reached.

#include "picture/PictureFile.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

// Where each picture's pixel sum goes, so that the reads of them are kept.
static volatile std::uint32_t g_sink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();

    // Limits far below the fuzzer's memory limit (run-fuzz gives it 512 MB):
    // a reader that allocates more than it counted shows as a finding.
    platform::PictureReadOptions options;
    options.maxPictureBytes = std::int64_t { 64 } << 20;
    options.maxCoefficientBytes = std::int64_t { 64 } << 20;
    if (size % 2)
        options.fitLimit = 0;
    else if (size % 4 == 2)
        options.background = tile::rgb(10, 200, 30);
    QString error;
    const auto picture = platform::readPictureFile(path, options, &error);
    if (!picture) {
        if (error.isEmpty())
            std::abort(); // every refusal says why
        return 0;
    }
    const tile::Raster& pixels = picture->pixels;
    std::uint32_t sum = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            sum += pixels.pixel(x, y);
    g_sink = sum;
    if (picture->width <= 0 || picture->height <= 0)
        std::abort();
    return 0;
}
