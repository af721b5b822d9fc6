// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestWebp.h"

#include <cstdint>

namespace testwebp {

namespace {

QByteArray le(std::uint32_t v, int bytes)
{
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

// Bits from the lowest of each byte up, as a VP8L stream packs them.
class BitWriter {
public:
    void put(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i, ++m_bits) {
            if (m_bits % 8 == 0)
                m_bytes.append('\0');
            if ((value >> i) & 1)
                m_bytes[m_bytes.size() - 1] = static_cast<char>(m_bytes.back() | (1 << (m_bits % 8)));
        }
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    int m_bits = 0;
};

} // namespace

QByteArray chunk(const QByteArray& fourcc, const QByteArray& data)
{
    return fourcc + le(static_cast<std::uint32_t>(data.size()), 4) + data + (data.size() % 2 ? "\0" : "");
}

QByteArray file(const QByteArray& chunks)
{
    return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WEBP" + chunks;
}

QByteArray vp8x(int width, int height, unsigned flags)
{
    return chunk("VP8X",
        le(flags, 4) + le(static_cast<std::uint32_t>(width - 1), 3)
            + le(static_cast<std::uint32_t>(height - 1), 3));
}

QByteArray tinyLossless(int width, int height, bool alpha, int padding)
{
    BitWriter b;
    b.put(0x2F, 8); // the signature
    b.put(static_cast<std::uint32_t>(width - 1), 14);
    b.put(static_cast<std::uint32_t>(height - 1), 14);
    b.put(alpha ? 1 : 0, 1);
    b.put(0, 3); // version 0
    b.put(0, 1); // no transform
    b.put(0, 1); // no colour cache
    b.put(0, 1); // one set of prefix codes for the whole picture
    for (int code = 0; code < 5; ++code) { // green, red, blue, alpha, distance
        b.put(1, 1); // a simple code
        b.put(0, 1); // of one symbol
        b.put(0, 1); // of one bit
        b.put(0, 1); // 0
    }
    return chunk("VP8L", b.bytes() + QByteArray(padding, '\0'));
}

QByteArray animationOfOneDot(int width, int height)
{
    // The frame at (0, 0), 1 x 1, for 100 ms.
    const QByteArray frame = le(0, 3) + le(0, 3) + le(0, 3) + le(0, 3) + le(100, 3) + QByteArray(1, '\0');
    return file(vp8x(width, height, 0x12) + chunk("ANIM", QByteArray(6, '\0'))
        + chunk("ANMF", frame + tinyLossless(1, 1, true)));
}

} // namespace testwebp
