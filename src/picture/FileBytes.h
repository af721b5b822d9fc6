// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstdint>

class QIODevice;

namespace picture {

// Numbers as picture files store them, little- or big-endian, read from
// bytes the caller has checked are there.

inline std::uint32_t u16le(const unsigned char* p)
{
    return p[0] | std::uint32_t { p[1] } << 8;
}

inline std::uint32_t u24le(const unsigned char* p)
{
    return u16le(p) | std::uint32_t { p[2] } << 16;
}

inline std::uint32_t u32le(const unsigned char* p)
{
    return u16le(p) | u16le(p + 2) << 16;
}

inline std::uint32_t u16be(const unsigned char* p)
{
    return std::uint32_t { p[0] } << 8 | p[1];
}

inline std::uint32_t u32be(const unsigned char* p)
{
    return u16be(p) << 16 | u16be(p + 2);
}

inline const unsigned char* bytes(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

inline unsigned byteAt(const QByteArray& b, qsizetype at)
{
    return static_cast<unsigned char>(b[at]);
}

inline std::uint32_t u16le(const QByteArray& b, qsizetype at)
{
    return byteAt(b, at) | byteAt(b, at + 1) << 8;
}

inline std::uint32_t u24le(const QByteArray& b, qsizetype at)
{
    return u16le(b, at) | byteAt(b, at + 2) << 16;
}

inline std::uint32_t u32le(const QByteArray& b, qsizetype at)
{
    return u16le(b, at) | u16le(b, at + 2) << 16;
}

inline std::uint32_t u32be(const QByteArray& b, qsizetype at)
{
    return byteAt(b, at) << 24 | byteAt(b, at + 1) << 16 | byteAt(b, at + 2) << 8 | byteAt(b, at + 3);
}

// `length` bytes at `offset`, or nothing when the device holds fewer.
QByteArray readAt(QIODevice& device, std::uint64_t offset, qint64 length);

// Up to `length` bytes at `offset`: what the device holds of them.
QByteArray readUpTo(QIODevice& device, std::uint64_t offset, std::uint64_t length);

} // namespace picture
