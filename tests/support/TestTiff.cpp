// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestTiff.h"

#include <vector>

namespace testtiff {

namespace {

struct Entry {
    unsigned tag;
    unsigned type; // 3 SHORT, 4 LONG
    std::uint32_t count;
    std::uint32_t value; // or where the values are
};

void putLe(QByteArray& b, qsizetype at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// The header, pointing at a directory still to come.
QByteArray header()
{
    return QByteArray("II*\0\0\0\0\0", 8);
}

// Appends `count` SHORTs of `value`; where they start.
std::uint32_t appendShorts(QByteArray& b, unsigned value, int count)
{
    const qsizetype at = b.size();
    b += QByteArray(2 * count, '\0');
    for (int i = 0; i < count; ++i)
        putLe(b, at + 2 * i, value, 2);
    return static_cast<std::uint32_t>(at);
}

// The value of an entry of `count` SHORTs of `value`: the values themselves
// when they fit in its four bytes, else where they are appended.
std::uint32_t shorts(QByteArray& b, unsigned value, int count)
{
    if (count <= 2)
        return count == 1 ? value : value | value << 16;
    return appendShorts(b, value, count);
}

// Appends the directory and points the header at it.
void appendDirectory(QByteArray& b, const std::vector<Entry>& entries)
{
    if (b.size() % 2)
        b += '\0';
    const qsizetype directory = b.size();
    putLe(b, 4, static_cast<std::uint32_t>(directory), 4);
    b += QByteArray(2 + static_cast<qsizetype>(entries.size()) * 12 + 4, '\0');
    putLe(b, directory, static_cast<std::uint32_t>(entries.size()), 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const qsizetype at = directory + 2 + static_cast<qsizetype>(i) * 12;
        putLe(b, at, e.tag, 2);
        putLe(b, at + 2, e.type, 2);
        putLe(b, at + 4, e.count, 4);
        putLe(b, at + 8, e.value, e.type == 3 && e.count == 1 ? 2 : 4);
    }
}

} // namespace

QByteArray withSamples(std::uint32_t width, std::uint32_t height, int samples, const QByteArray& strip,
    unsigned photometric, unsigned extraKind, unsigned compression)
{
    const int colours = photometric == 2 ? 3 : 1;
    QByteArray b = header();
    const std::uint32_t bits = shorts(b, 8, samples);
    const std::uint32_t extra = shorts(b, extraKind, samples - colours);
    const auto data = static_cast<std::uint32_t>(b.size());
    b += strip;
    const auto n = static_cast<std::uint32_t>(samples);
    std::vector<Entry> entries { { 256, 4, 1, width }, { 257, 4, 1, height }, { 258, 3, n, bits },
        { 259, 3, 1, compression }, { 262, 3, 1, photometric }, { 273, 4, 1, data }, { 277, 3, 1, n },
        { 278, 4, 1, height }, { 279, 4, 1, static_cast<std::uint32_t>(strip.size()) } };
    if (samples > colours)
        entries.push_back({ 338, 3, n - static_cast<std::uint32_t>(colours), extra });
    appendDirectory(b, entries);
    return b;
}

QByteArray lzwCodes(const std::vector<unsigned>& codes)
{
    QByteArray bytes;
    std::uint64_t bits = 0;
    int held = 0;
    unsigned width = 9;
    unsigned next = 258;
    bool afterClear = true;
    for (const unsigned code : codes) {
        bits = bits << width | code;
        held += static_cast<int>(width);
        while (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xFF);
        }
        // The decoder's table, one entry for each code but the first after
        // a clear, and its codes one bit wider one code early.
        if (code == 256) {
            width = 9;
            next = 258;
            afterClear = true;
        } else if (afterClear) {
            afterClear = false;
        } else if (++next >= (1u << width) - 1 && width < 12) {
            ++width;
        }
    }
    if (held > 0)
        bytes += static_cast<char>((bits << (8 - held)) & 0xFF);
    return bytes;
}

QByteArray warnedAbout()
{
    QByteArray b = header();
    const std::uint32_t bits = appendShorts(b, 8, 3);
    const auto data = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 8 * 8 * 3; ++i)
        b += static_cast<char>(i * 7);
    appendDirectory(b,
        { { 256, 4, 1, 8 }, { 257, 4, 1, 8 }, { 258, 3, 3, bits }, { 259, 3, 1, 1 }, { 262, 3, 1, 2 },
            { 273, 4, 1, data }, { 277, 3, 1, 3 }, { 278, 4, 1, 8 }, { 279, 4, 1, 8 * 8 * 3 + 5000 },
            { 65000, 4, 1, 7 } });
    return b;
}

} // namespace testtiff
