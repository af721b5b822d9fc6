// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIODevice>

#include <cstdint>

namespace files {

// Memory of a reader's own for `length` bytes of a file, reserved at once but
// filled a piece at a time from the file (never a mapping of the file, which
// another program may cut short under it), so that it holds only what the
// file really holds. Where the system allows (Linux), the pieces a reader no
// longer needs are given back; should it touch one again it reads zeros,
// never a fault, and touched() says so.
class PieceMemory {
public:
    explicit PieceMemory(std::uint64_t length);
    ~PieceMemory();
    PieceMemory(const PieceMemory&) = delete;
    PieceMemory& operator=(const PieceMemory&) = delete;

    // Whether pieces are really given back (and a later touch seen).
    static bool givesBack();

    std::uint8_t* data() const { return m_data; }
    std::uint64_t filled() const { return m_filled; }

    // Reads up to `size` more bytes from `device` (at the position that
    // follows what was read before); false when it holds no more.
    bool fill(QIODevice& device, std::uint64_t size);

    // Gives back the whole pages in [from, to), keeping at most `spare` bytes
    // of them to read the next piece into.
    void giveBack(std::uint64_t from, std::uint64_t to, std::uint64_t spare);

    // Whether a page given back has been touched since (the reader then
    // read zeros where the file had data).
    bool touched() const;

private:
    // Makes the `size` bytes after what was filled ready to be read into.
    bool prepare(std::uint64_t size);

    std::uint8_t* m_data = nullptr;
    std::uint64_t m_length = 0;
    std::uint64_t m_filled = 0;
    // Given back: [m_givenBackStart, m_givenBackEnd), of which the pages from
    // m_spareStart on are spares still.
    std::uint64_t m_givenBackStart = 0;
    std::uint64_t m_spareStart = 0;
    std::uint64_t m_givenBackEnd = 0;
};

} // namespace files
