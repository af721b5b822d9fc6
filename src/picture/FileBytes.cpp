// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileBytes.h"

#include <QIODevice>

#include <limits>

namespace picture {

namespace {

// Reads byte ranges at absolute offsets; seekTo first turns away an offset beyond qint64, which
// the cast would make negative, so both readers return nothing for it.
bool seekTo(QIODevice& device, std::uint64_t offset)
{
    return offset <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
        && device.seek(static_cast<qint64>(offset));
}

} // namespace

QByteArray readAt(QIODevice& device, std::uint64_t offset, qint64 length)
{
    if (!seekTo(device, offset))
        return {};
    QByteArray b = device.read(length);
    // A short read is dropped whole, so callers can test for an empty array.
    return b.size() == length ? b : QByteArray();
}

QByteArray readUpTo(QIODevice& device, std::uint64_t offset, std::uint64_t length)
{
    if (!seekTo(device, offset))
        return {};
    return device.read(static_cast<qint64>(length));
}

} // namespace picture
