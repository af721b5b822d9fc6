// SPDX-License-Identifier: GPL-3.0-or-later
#include "PngReader.h"

#include "ExifOrientation.h"
#include "FileBytes.h"
#include "PictureReasons.h"
#include "TileSourceAccumulator.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

namespace picture {

namespace {

using tile::Pixel;

// Decodes a PNG as a stream: IDAT data is inflated into a buffer, and each scanline is unfiltered,
// turned into ARGB pixels and added to a TileSourceAccumulator, so the rows are not gathered into
// a full-size picture here. run() reads the header first, then the chunks that set palette,
// transparency and orientation; the first IDAT hands over to decodeImage(), which uses what they
// left in the decoder's fields. A failed check at any depth throws a Failure, which run() turns
// into an empty result and a reason.
constexpr std::size_t kInputBytes = 256 * 1024;
// A floor for the inflate buffer; decodeImage() makes it larger when two scanlines need more.
constexpr std::size_t kMinInflatedBytes = 256 * 1024;
// The PNG format keeps chunk lengths and picture sides within 31 bits, so readHeader() tests the
// sides against this too.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFu;
// The most of an eXIf chunk that is read for its orientation.
constexpr std::uint32_t kMaxExifBytes = 1 << 16;

// The values are the colour type codes of the PNG header, compared with its byte as read.
enum ColourType { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

// The pixels of a pass lie at x0, x0 + dx, ... in the rows y0, y0 + dy, ...
struct Adam7Pass {
    int x0, y0, dx, dy;
};
// In the order the file stores the passes; together they cover each pixel of an 8 x 8 block once.
constexpr Adam7Pass kAdam7[7] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
    { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
// A picture without interlacing is decoded as one pass that takes every pixel.
constexpr Adam7Pass kWhole = { 0, 0, 1, 1 };

// A 16-bit sample as 8 bits, rounded as Qt rounds it.
unsigned to8(unsigned v)
{
    // The subtraction keeps the top of the range inside 8 bits: 65535 + 128 = 65663, less 256 is
    // 65407, and that shifted is 255. Without it 65663 >> 8 would give 256.
    return (v + 128 - ((v + 128) >> 8)) >> 8;
}

// Each argument must be at most 255, or its high bits would spill into the channel above.
Pixel argb(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return static_cast<Pixel>(a << 24 | r << 16 | g << 8 | b);
}

// Calls can be chained: start from 0 and pass each result on as the crc of the next piece.
std::uint32_t crcOf(std::uint32_t crc, const void* data, std::size_t size)
{
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

bool isLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The predictor of the Paeth filter.
inline unsigned paeth(unsigned a, unsigned b, unsigned c)
{
    // With the estimate a + b - c, p is its distance from a, q from b and p + q from c. The
    // nearest wins, and ties go to a, then b, as the format requires. For a = 10, b = 20, c = 15
    // the distances are 5, 5 and 0, so c is taken.
    const int p = static_cast<int>(b) - static_cast<int>(c);
    const int q = static_cast<int>(a) - static_cast<int>(c);
    const int pa = p < 0 ? -p : p;
    const int pb = q < 0 ? -q : q;
    const int pc = (p + q) < 0 ? -(p + q) : p + q;
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Undoes the filter of one scanline of n bytes, `Step` bytes a pixel.
template <std::size_t Step>
void unfilterWith(
    unsigned type, const std::uint8_t* raw, std::uint8_t* cur, const std::uint8_t* prev, std::size_t n)
{
    // The first pixel has no left neighbour, which the filters count as zero, so its bytes are
    // handled apart from the loops that look back by Step.
    const std::size_t lead = std::min(Step, n);
    switch (type) {
    case 0:
        std::memcpy(cur, raw, n);
        break;
    case 1:
        std::memcpy(cur, raw, lead);
        // A pixel at a time: its bytes are independent of one another.
        for (std::size_t i = Step; i + Step <= n; i += Step)
            for (std::size_t k = 0; k < Step; ++k)
                cur[i + k] = static_cast<std::uint8_t>(raw[i + k] + cur[i + k - Step]);
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            cur[i] = static_cast<std::uint8_t>(raw[i] + prev[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < lead; ++i)
            cur[i] = static_cast<std::uint8_t>(raw[i] + (prev[i] >> 1));
        // The sum is formed in int, so 255 + 255 halves to 255 instead of wrapping first.
        for (std::size_t i = Step; i + Step <= n; i += Step)
            for (std::size_t k = 0; k < Step; ++k)
                cur[i + k] = static_cast<std::uint8_t>(raw[i + k] + ((cur[i + k - Step] + prev[i + k]) >> 1));
        break;
    // Stands for filter 4, as decodeImage() refuses higher numbers. For the first pixel the left
    // and upper-left bytes are zero, and paeth(0, b, 0) is b, hence the plain addition of the row
    // above.
    default:
        for (std::size_t i = 0; i < lead; ++i)
            cur[i] = static_cast<std::uint8_t>(raw[i] + prev[i]);
        for (std::size_t i = Step; i + Step <= n; i += Step)
            for (std::size_t k = 0; k < Step; ++k)
                cur[i + k] = static_cast<std::uint8_t>(
                    raw[i + k] + paeth(cur[i + k - Step], prev[i + k], prev[i + k - Step]));
        break;
    }
}

void unfilter(unsigned type, std::size_t step, const std::uint8_t* raw, std::uint8_t* cur,
    const std::uint8_t* prev, std::size_t n)
{
    // Channels times depth gives pixels of 1, 2, 3, 4, 6 or 8 bytes, so the default is reached
    // only with 8. The step being a template argument gives the inner loops a constant length.
    switch (step) {
    case 1:
        return unfilterWith<1>(type, raw, cur, prev, n);
    case 2:
        return unfilterWith<2>(type, raw, cur, prev, n);
    case 3:
        return unfilterWith<3>(type, raw, cur, prev, n);
    case 4:
        return unfilterWith<4>(type, raw, cur, prev, n);
    case 6:
        return unfilterWith<6>(type, raw, cur, prev, n);
    default:
        return unfilterWith<8>(type, raw, cur, prev, n);
    }
}

// Thrown by the decoder's methods and caught in run(), so it does not leave this reader.
struct Failure {
    QString reason;
};

// Decodes one picture and is then spent, since the pass counter and the buffers are not reset. The
// device and the options are held by reference and must outlive it.
class PngDecoder {
public:
    PngDecoder(QIODevice& device, const PictureReadOptions& options)
        : m_device(device)
        , m_options(options)
    {
    }
    ~PngDecoder()
    {
        // The state comes from malloc, so it goes back through free; doing it here covers the
        // failures thrown in the middle of decoding.
        if (m_inflate)
            std::free(m_inflate);
    }
    // A copy would free the same inflate state a second time.
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    std::optional<tile::Picture> run(QString* error);

private:
    struct ChunkHeader {
        std::uint32_t length = 0;
        std::array<unsigned char, 4> type {};
        bool is(const char* name) const { return std::memcmp(type.data(), name, 4) == 0; }
    };

    void readExactly(void* into, std::size_t size);
    ChunkHeader readChunkHeader();
    // Sets intact to whether the checksum matched; what a mismatch means is left to the caller.
    QByteArray readChunkData(const ChunkHeader& chunk, bool& intact);
    void skipChunk(const ChunkHeader& chunk);
    void readHeader();
    void takePalette(const QByteArray& data);
    void takeTransparency(const QByteArray& data);
    void decodeImage(ChunkHeader chunk);
    void startPass();
    void convertRow(const std::uint8_t* line, int count, Pixel* out) const;

    QIODevice& m_device;
    // The device's size as last asked (-1: not asked yet, or unknown).
    qint64 m_knownSize = -1;
    const PictureReadOptions& m_options;

    int m_width = 0;
    int m_height = 0;
    int m_depth = 0;
    int m_colourType = 0;
    bool m_interlaced = false;
    // Samples stored for each pixel; a palette index counts as one.
    int m_channels = 0;
    // Orientation 1 is upright, which holds unless an intact eXIf chunk says otherwise.
    int m_orientation = 1;
    bool m_haveExif = false;
    bool m_havePalette = false;
    std::array<Pixel, 256> m_palette {};
    int m_paletteSize = 0;
    // A single transparent colour (grey or RGB images), as samples of the
    // image's own depth.
    bool m_haveKey = false;
    unsigned m_key[3] = { 0, 0, 0 };
    // Kept apart from the palette until decodeImage() merges the two.
    QByteArray m_paletteAlpha;

    std::unique_ptr<TileSourceAccumulator> m_accumulator;
    inflate_state* m_inflate = nullptr;
    std::vector<std::uint8_t> m_input;
    std::vector<std::uint8_t> m_inflated;
    // The row being unfiltered and the one above it; the two buffers are swapped after each row.
    std::vector<std::uint8_t> m_current;
    std::vector<std::uint8_t> m_previous;
    std::vector<Pixel> m_pixels;

    // The pass being decoded (the whole picture when not interlaced).
    int m_pass = -1;
    Adam7Pass m_passGeometry = kWhole;
    int m_passWidth = 0;
    int m_passRows = 0;
    int m_passRow = 0;
    std::size_t m_lineBytes = 0; // without the filter byte
    // Set by startPass() when no pass is left, which ends the loop in decodeImage().
    bool m_finished = false;
};

void PngDecoder::readExactly(void* into, std::size_t size)
{
    auto* p = static_cast<char*>(into);
    while (size > 0) {
        // A device may hand over fewer bytes than asked, so the rest is asked for again. The end
        // of the data and a read error are both reported as a broken file.
        const qint64 got = m_device.read(p, static_cast<qint64>(size));
        if (got <= 0)
            throw Failure { reason::broken() };
        p += got;
        size -= static_cast<std::size_t>(got);
    }
}

PngDecoder::ChunkHeader PngDecoder::readChunkHeader()
{
    unsigned char b[8];
    readExactly(b, 8);
    ChunkHeader chunk;
    chunk.length = u32be(b);
    std::memcpy(chunk.type.data(), b + 4, 4);
    // Chunk types consist of ASCII letters, so anything else means that the data is damaged or the
    // position is off.
    if (chunk.length > kMaxChunkLength || !std::all_of(chunk.type.begin(), chunk.type.end(), isLetter))
        throw Failure { reason::broken() };
    // A length that the rest of the file cannot hold is refused before
    // anything is read or allocated for it. The size is asked again only
    // when a chunk passes the end known so far (the file may have grown):
    // each asking is a system call, which under wine goes to its server
    // (0.3 ms; a PNG has a chunk every 8 to 64 KiB).
    const auto holds = [this, &chunk](qint64 size) {
        // The position is already past the chunk's header, so what must still fit is the data and
        // its 4 checksum bytes: 10 bytes of data at position 100 need a size of at least 114. A
        // negative size counts as unknown and passes.
        const qint64 rest = size - m_device.pos();
        return size < 0
            || (rest >= 0 && static_cast<std::uint64_t>(rest) >= std::uint64_t { chunk.length } + 4);
    };
    if (m_knownSize < 0 || !holds(m_knownSize)) {
        m_knownSize = m_device.size();
        if (!holds(m_knownSize))
            throw Failure { reason::broken() };
    }
    return chunk;
}

QByteArray PngDecoder::readChunkData(const ChunkHeader& chunk, bool& intact)
{
    // Allocates the full length at once, so run() and readHeader() bound the length before
    // calling. The device must stand just behind the chunk's header and is left at the next chunk.
    QByteArray data(static_cast<qsizetype>(chunk.length), Qt::Uninitialized);
    readExactly(data.data(), data.size());
    unsigned char crc[4];
    readExactly(crc, 4);
    // A PNG checksum covers the type and the data, but not the length.
    intact = crcOf(crcOf(0, chunk.type.data(), 4), data.constData(), static_cast<std::size_t>(data.size()))
        == u32be(crc);
    return data;
}

void PngDecoder::skipChunk(const ChunkHeader& chunk)
{
    // Steps over the data and the 4 checksum bytes, so damage inside a skipped chunk goes
    // unnoticed.
    if (!m_device.seek(m_device.pos() + chunk.length + 4))
        throw Failure { reason::broken() };
}

void PngDecoder::readHeader()
{
    unsigned char signature[8];
    readExactly(signature, 8);
    if (std::memcmp(signature, "\x89PNG\r\n\x1A\n", 8) != 0)
        throw Failure { reason::notAPicture() };
    const ChunkHeader chunk = readChunkHeader();
    // The exact length is what allows h[0] to h[12] to be read below.
    if (!chunk.is("IHDR") || chunk.length != 13)
        throw Failure { reason::broken() };
    bool intact = false;
    const QByteArray data = readChunkData(chunk, intact);
    const auto* h = reinterpret_cast<const unsigned char*>(data.constData());
    const std::uint32_t width = u32be(h), height = u32be(h + 4);
    m_depth = h[8];
    m_colourType = h[9];
    const bool depthFits = [&] {
        switch (m_colourType) {
        case Grey:
            return m_depth == 1 || m_depth == 2 || m_depth == 4 || m_depth == 8 || m_depth == 16;
        case Palette:
            return m_depth == 1 || m_depth == 2 || m_depth == 4 || m_depth == 8;
        case Rgb:
        case GreyAlpha:
        case Rgba:
            return m_depth == 8 || m_depth == 16;
        default:
            return false;
        }
    }();
    // Sides past the format's largest, or past what any picture is read at,
    // are refused as too large.
    if (width > kMaxChunkLength || height > kMaxChunkLength || exceedsPictureLimits(width, height))
        throw Failure { reason::tooLarge(width, height) };
    // Tested after the size, so a damaged header with huge sides is reported as too large. The
    // bytes at 10 and 11 are the compression and filter methods, for which the format defines only
    // 0; the one at 12 is 0, or 1 for Adam7.
    if (!intact || width == 0 || height == 0 || !depthFits || h[10] != 0 || h[11] != 0 || h[12] > 1)
        throw Failure { reason::broken() };
    // The limits just passed keep both sides within 1,000,000, so they fit an int.
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_interlaced = h[12] == 1;
    m_channels = m_colourType == Rgb ? 3 : m_colourType == GreyAlpha ? 2 : m_colourType == Rgba ? 4 : 1;
}

void PngDecoder::takePalette(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    // As libpng: entries past what the depth can index are dropped (and
    // count for nothing when the transparency is judged).
    m_paletteSize = std::min(static_cast<int>(data.size() / 3), 1 << m_depth);
    // Entries start opaque; alpha from a tRNS chunk is laid on in decodeImage(). At depth 2 at
    // most 4 entries are kept, however many the chunk holds.
    for (int i = 0; i < m_paletteSize; ++i)
        m_palette[static_cast<std::size_t>(i)] = argb(255, p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    m_havePalette = true;
}

void PngDecoder::takeTransparency(const QByteArray& data)
{
    // As libpng: a chunk that does not fit the image is ignored.
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    // The palette must have come first, because the number of alpha values is judged against its
    // size.
    if (m_colourType == Palette) {
        if (m_havePalette && !data.isEmpty() && data.size() <= m_paletteSize)
            m_paletteAlpha = data;
    } else if (m_colourType == Grey && data.size() == 2) {
        // The key is kept at the image's own depth and not reduced to 8 bits, since convertRow()
        // compares it with the samples as stored.
        m_haveKey = true;
        m_key[0] = u16be(p);
    } else if (m_colourType == Rgb && data.size() == 6) {
        m_haveKey = true;
        for (int i = 0; i < 3; ++i)
            m_key[i] = u16be(p + 2 * i);
    }
}

void PngDecoder::startPass()
{
    // The next pass with pixels in it (passes of an interlaced picture may
    // be empty).
    for (;;) {
        // The counter starts at -1, so the first call enters pass 0.
        ++m_pass;
        if (m_pass >= (m_interlaced ? 7 : 1)) {
            m_finished = true;
            return;
        }
        m_passGeometry = m_interlaced ? kAdam7[m_pass] : kWhole;
        // Counts the columns x0, x0 + dx, ... below the width, rounding up: with x0 = 4 and dx =
        // 8, width 5 gives (5 - 4 + 7) / 8 = 1 and width 4 gives 0. The rows are counted the same
        // way.
        m_passWidth = m_width > m_passGeometry.x0
            ? (m_width - m_passGeometry.x0 + m_passGeometry.dx - 1) / m_passGeometry.dx
            : 0;
        m_passRows = m_height > m_passGeometry.y0
            ? (m_height - m_passGeometry.y0 + m_passGeometry.dy - 1) / m_passGeometry.dy
            : 0;
        // An empty pass has no bytes in the stream, not even filter bytes, so it must be passed
        // over without waiting for a row.
        if (m_passWidth > 0 && m_passRows > 0)
            break;
    }
    m_passRow = 0;
    // Each row is padded to whole bytes: 5 pixels of 1 bit take (5 + 7) / 8 = 1 byte.
    const std::uint64_t bits = std::uint64_t { static_cast<unsigned>(m_passWidth) }
        * static_cast<unsigned>(m_channels) * static_cast<unsigned>(m_depth);
    m_lineBytes = static_cast<std::size_t>((bits + 7) / 8);
    // The first row of a pass is filtered against a row of zeros, not against the last row of the
    // pass before. The buffer must already have its full size, so decodeImage() allocates before
    // the first call.
    std::fill_n(m_previous.begin(), m_lineBytes, 0);
}

// Takes a row that is already unfiltered and writes count pixels to out. Transparency keys are
// compared before samples are scaled or reduced, because several 16-bit values share one 8-bit
// value.
void PngDecoder::convertRow(const std::uint8_t* line, int count, Pixel* out) const
{
    const auto n = static_cast<std::size_t>(count);
    switch (m_colourType) {
    case Grey:
        if (m_depth == 16) {
            for (std::size_t x = 0; x < n; ++x) {
                const unsigned v = u16be(line + 2 * x);
                const unsigned g = to8(v);
                out[x] = argb(m_haveKey && v == m_key[0] ? 0 : 255, g, g, g);
            }
        } else if (m_depth == 8) {
            for (std::size_t x = 0; x < n; ++x) {
                const unsigned v = line[x];
                out[x] = argb(m_haveKey && v == m_key[0] ? 0 : 255, v, v, v);
            }
        } else {
            const unsigned depth = static_cast<unsigned>(m_depth);
            const unsigned mask = (1u << depth) - 1;
            // Stretches the largest sample to 255: the factor is 255, 85 or 17 for depths 1, 2 and
            // 4.
            const unsigned scale = 255 / mask;
            for (std::size_t x = 0; x < n; ++x) {
                const std::size_t bit = x * depth;
                // Samples are packed from the top bit down: at depth 2, pixel 1 starts at bit 2
                // and is shifted right by 8 - 2 - 2 = 4.
                const unsigned v = (line[bit / 8] >> (8 - depth - bit % 8)) & mask;
                const unsigned g = v * scale;
                out[x] = argb(m_haveKey && v == m_key[0] ? 0 : 255, g, g, g);
            }
        }
        break;
    case Palette:
        if (m_depth == 8) {
            // The table has 256 entries, so every byte is a valid index; those past the palette
            // were filled in by decodeImage().
            for (std::size_t x = 0; x < n; ++x)
                out[x] = m_palette[line[x]];
        } else {
            const unsigned depth = static_cast<unsigned>(m_depth);
            const unsigned mask = (1u << depth) - 1;
            for (std::size_t x = 0; x < n; ++x) {
                const std::size_t bit = x * depth;
                out[x] = m_palette[(line[bit / 8] >> (8 - depth - bit % 8)) & mask];
            }
        }
        break;
    case Rgb:
        if (m_depth == 8) {
            if (!m_haveKey) {
                for (std::size_t x = 0; x < n; ++x, line += 3)
                    out[x] = argb(255, line[0], line[1], line[2]);
            } else {
                for (std::size_t x = 0; x < n; ++x, line += 3) {
                    const bool key = line[0] == m_key[0] && line[1] == m_key[1] && line[2] == m_key[2];
                    out[x] = argb(key ? 0 : 255, line[0], line[1], line[2]);
                }
            }
        } else {
            for (std::size_t x = 0; x < n; ++x, line += 6) {
                const unsigned r = u16be(line), g = u16be(line + 2), b = u16be(line + 4);
                const bool key = m_haveKey && r == m_key[0] && g == m_key[1] && b == m_key[2];
                out[x] = argb(key ? 0 : 255, to8(r), to8(g), to8(b));
            }
        }
        break;
    case GreyAlpha:
        if (m_depth == 8) {
            for (std::size_t x = 0; x < n; ++x, line += 2)
                out[x] = argb(line[1], line[0], line[0], line[0]);
        } else {
            for (std::size_t x = 0; x < n; ++x, line += 4) {
                const unsigned g = to8(u16be(line));
                out[x] = argb(to8(u16be(line + 2)), g, g, g);
            }
        }
        break;
    default: // RGBA
        if (m_depth == 8) {
            for (std::size_t x = 0; x < n; ++x, line += 4)
                out[x] = argb(line[3], line[0], line[1], line[2]);
        } else {
            for (std::size_t x = 0; x < n; ++x, line += 8)
                out[x] = argb(
                    to8(u16be(line + 6)), to8(u16be(line)), to8(u16be(line + 2)), to8(u16be(line + 4)));
        }
        break;
    }
}

void PngDecoder::decodeImage(ChunkHeader chunk)
{
    // Runs from the first IDAT, whose header run() has already read, until the last row is taken.
    if (m_colourType == Palette) {
        if (!m_havePalette)
            throw Failure { reason::broken() };
        // There may be fewer alpha values than colours; the remaining entries stay opaque.
        for (int i = 0; i < m_paletteAlpha.size(); ++i)
            m_palette[static_cast<std::size_t>(i)] = (m_palette[static_cast<std::size_t>(i)] & 0x00FFFFFFu)
                | static_cast<Pixel>(static_cast<unsigned char>(m_paletteAlpha[i])) << 24;
        // An index past the palette shows its first colour, as Qt shows it.
        for (std::size_t i = static_cast<std::size_t>(m_paletteSize); i < m_palette.size(); ++i)
            m_palette[i] = m_palette[0];
    }

    // Everything this read allocates, counted before any of it is.
    const std::uint64_t lineBytes
        = (std::uint64_t { static_cast<unsigned>(m_width) } * static_cast<unsigned>(m_channels * m_depth) + 7)
        / 8;
    // Room for two rows with their filter bytes. Less than one row is carried over between turns
    // of the loop below, so the inflater has output space each time.
    const std::uint64_t inflatedBytes = std::max<std::uint64_t>(kMinInflatedBytes, 2 * (lineBytes + 1));
    // Created before the limit check because its workingBytes() is part of the sum; start()
    // follows only once the sum has passed. The orientation is fixed here, so it has to be known
    // before the pixel data.
    m_accumulator = std::make_unique<TileSourceAccumulator>(m_width, m_height, m_orientation, m_options);
    const std::uint64_t needed = m_accumulator->workingBytes() + kInputBytes + inflatedBytes + 2 * lineBytes
        + std::uint64_t { static_cast<unsigned>(m_width) } * sizeof(Pixel) + sizeof(inflate_state);
    // The negative limit is tested first, as the cast would turn it into a huge one.
    if (m_options.maxPictureBytes < 0 || needed > static_cast<std::uint64_t>(m_options.maxPictureBytes))
        throw Failure { reason::tooLarge(static_cast<unsigned>(m_width), static_cast<unsigned>(m_height)) };
    try {
        m_input.resize(kInputBytes);
        m_inflated.resize(static_cast<std::size_t>(inflatedBytes));
        m_current.resize(static_cast<std::size_t>(lineBytes));
        m_previous.resize(static_cast<std::size_t>(lineBytes));
        m_pixels.resize(static_cast<std::size_t>(m_width));
    } catch (const std::bad_alloc&) {
        throw Failure { reason::outOfMemory() };
    }
    // Held by the member at once, so the destructor frees it whichever check fails later.
    m_inflate = static_cast<inflate_state*>(std::malloc(sizeof(inflate_state)));
    if (!m_inflate || !m_accumulator->start())
        throw Failure { reason::outOfMemory() };
    isal_inflate_init(m_inflate);
    // Set after the init, which resets the state.
    m_inflate->crc_flag = ISAL_DEFLATE; // the zlib header is read here; the chunks' checksums cover the data
    // No input yet, which makes the first turn of the loop read some.
    m_inflate->avail_in = 0;

    // Filters work on whole bytes, so pixels smaller than a byte use a step of 1; 16-bit RGB gives
    // 3 * 16 / 8 = 6.
    const std::size_t step = static_cast<std::size_t>(std::max(1, m_channels * m_depth / 8));
    // Whether every pixel is opaque, whatever the rows hold.
    const bool opaque = ((m_colourType == Grey || m_colourType == Rgb) && !m_haveKey)
        || (m_colourType == Palette
            && std::all_of(m_palette.begin(), m_palette.end(), [](Pixel p) { return p >> 24 == 0xFF; }));
    std::uint32_t left = chunk.length; // of the current chunk's data
    // The checksum also covers the type, which was consumed with the chunk's header.
    std::uint32_t crc = crcOf(0, "IDAT", 4);
    int zlibHeader = 0; // bytes of the two-byte zlib header seen
    unsigned char header[2] = { 0, 0 };
    bool headerChecked = false;
    std::size_t filled = 0; // inflated bytes not yet taken
    bool streamEnded = false;
    // Needs m_previous at its full size, and sets the m_lineBytes that the loop relies on.
    startPass();
    // Each turn refills the input if it is used up, inflates into the free part of the buffer, and
    // takes every whole row from it.
    while (!m_finished) {
        if (m_inflate->avail_in == 0 && !streamEnded) {
            // A loop because IDAT chunks may be empty, several in a row. The chunk borders have no
            // relation to rows or deflate blocks.
            while (left == 0) {
                unsigned char stored[4];
                readExactly(stored, 4);
                if (crc != u32be(stored))
                    throw Failure { reason::broken() };
                // The pixel data continues in the next chunk, which must be
                // another IDAT; anything else is the data ending early.
                chunk = readChunkHeader();
                if (!chunk.is("IDAT"))
                    throw Failure { reason::broken() };
                left = chunk.length;
                crc = crcOf(0, "IDAT", 4);
            }
            // A chunk larger than the input buffer is taken in pieces: 600 KiB as 256, 256 and 88,
            // with the checksum carried along.
            const std::size_t n = std::min<std::size_t>(left, m_input.size());
            readExactly(m_input.data(), n);
            crc = crcOf(crc, m_input.data(), n);
            left -= static_cast<std::uint32_t>(n);
            std::size_t at = 0;
            // The two header bytes may lie in different chunks, so they are collected across
            // turns; at ends up where the deflate data begins.
            while (zlibHeader < 2 && at < n)
                header[zlibHeader++] = m_input[at++];
            // The usual bytes 0x78 0x9C pass: method 8, window code 7, dictionary bit clear, and
            // 0x789C = 30876 = 31 * 996.
            if (zlibHeader == 2 && !headerChecked) {
                // Deflate with a window of at most 32 KiB, no preset dictionary.
                const bool valid = (header[0] & 0x0F) == 8 && (header[0] >> 4) <= 7 && !(header[1] & 0x20)
                    && (unsigned { header[0] } << 8 | header[1]) % 31 == 0;
                if (!valid)
                    throw Failure { reason::broken() };
                headerChecked = true;
            }
            m_inflate->next_in = m_input.data() + at;
            m_inflate->avail_in = static_cast<std::uint32_t>(n - at);
            // The piece held nothing but header bytes, so there is nothing to inflate yet.
            if (m_inflate->avail_in == 0)
                continue;
        }
        // Appends behind the partial row carried over from the turn before.
        m_inflate->next_out = m_inflated.data() + filled;
        // The buffer is at most about 16 MB, two rows of a million 8-byte pixels, so its size fits
        // 32 bits.
        m_inflate->avail_out = static_cast<std::uint32_t>(m_inflated.size() - filled);
        // Negative results are errors; positive ones, such as the input running out, are normal
        // while streaming.
        if (isal_inflate(m_inflate) < 0)
            throw Failure { reason::broken() };
        filled = static_cast<std::size_t>(m_inflate->next_out - m_inflated.data());
        if (m_inflate->block_state == ISAL_BLOCK_FINISH)
            streamEnded = true;

        std::size_t taken = 0;
        // Both the row length and the finished flag are read anew for each row, since startPass()
        // may change them inside this loop.
        while (!m_finished && filled - taken >= m_lineBytes + 1) {
            const std::uint8_t* line = m_inflated.data() + taken;
            // The format defines filters 0 to 4, and unfilter() would treat a higher number as 4.
            if (line[0] > 4)
                throw Failure { reason::broken() };
            unfilter(line[0], step, line + 1, m_current.data(), m_previous.data(), m_lineBytes);
            convertRow(m_current.data(), m_passWidth, m_pixels.data());
            // Maps the row of the pass to its row in the picture: in the third pass, with y0 = 4
            // and dy = 8, row 1 is picture row 12.
            m_accumulator->addPixels(m_passGeometry.y0 + m_passRow * m_passGeometry.dy, m_pixels.data(),
                m_passWidth, m_passGeometry.x0, m_passGeometry.dx, opaque);
            // The unfiltered row becomes the one above the next. This must come before
            // startPass(), which clears m_previous for a new pass; swapped afterwards, the old row
            // would be back in its place.
            std::swap(m_current, m_previous);
            taken += m_lineBytes + 1;
            if (++m_passRow == m_passRows)
                startPass();
        }
        // Brings the partial row to the front so that the next output continues it. The ranges can
        // overlap, hence memmove.
        std::memmove(m_inflated.data(), m_inflated.data() + taken, filled - taken);
        filled -= taken;
        // No more data will come, so without this check the loop would go on forever waiting for
        // the missing rows.
        if (streamEnded && !m_finished)
            throw Failure { reason::broken() }; // fewer rows than the picture has
    }
    // What follows the pixel data (normally just the end chunk) is not needed.
}

std::optional<tile::Picture> PngDecoder::run(QString* error)
{
    try {
        readHeader();
        for (;;) {
            const ChunkHeader chunk = readChunkHeader();
            if (chunk.is("IDAT")) {
                // The first IDAT ends the loop either way, with a picture or a Failure; chunks
                // behind the pixel data have no effect.
                decodeImage(chunk);
                tile::Picture picture = m_accumulator->picture();
                if (!picture.isValid())
                    throw Failure { reason::outOfMemory() };
                return picture;
            }
            // A second header, or the end before any pixel data.
            if (chunk.is("IHDR") || chunk.is("IEND"))
                throw Failure { reason::broken() };
            bool intact = false;
            if (chunk.is("PLTE")) {
                // A repeated or malformed palette is fatal only where pixels are indexes into it.
                // For other colour types the chunk is merely a suggestion and is skipped.
                if (m_havePalette || chunk.length == 0 || chunk.length % 3 != 0 || chunk.length > 768) {
                    if (m_colourType == Palette)
                        throw Failure { reason::broken() };
                    skipChunk(chunk);
                    continue;
                }
                const QByteArray data = readChunkData(chunk, intact);
                if (!intact)
                    throw Failure { reason::broken() };
                if (m_colourType == Palette)
                    takePalette(data);
            } else if (chunk.is("tRNS") && chunk.length <= 256) {
                const QByteArray data = readChunkData(chunk, intact);
                // A damaged tRNS is ignored and the picture read without its transparency, while a
                // damaged palette is fatal.
                if (intact)
                    takeTransparency(data);
            } else if (chunk.is("eXIf") && !m_haveExif && chunk.length <= kMaxExifBytes) {
                QByteArray exif = readChunkData(chunk, intact);
                // Set even when the checksum fails, so a later eXIf chunk is not used in its
                // place.
                m_haveExif = true;
                if (intact) {
                    // The chunk holds the bare TIFF structure; the six bytes put before it are the
                    // marker that Exif data in a JPEG begins with. The length is given because the
                    // marker contains zero bytes.
                    exif.prepend(QByteArray("Exif\0\0", 6));
                    m_orientation = exifOrientation(reinterpret_cast<const unsigned char*>(exif.constData()),
                        static_cast<std::size_t>(exif.size()));
                }
            } else if (!(chunk.type[0] & 0x20)) {
                // A critical chunk this reader does not know: the picture
                // cannot be shown as its maker meant.
                throw Failure { reason::broken() };
            } else {
                skipChunk(chunk); // ancillary: text, colour profile, animation, ...
            }
        }
    } catch (const Failure& failure) {
        // The caller may pass null when it does not want the reason; on success the string is left
        // untouched.
        if (error)
            *error = failure.reason;
    }
    return std::nullopt;
}

} // namespace

// Reads from the device's current position, which must be the start of the signature, and needs a
// device that can seek, as unused chunks are skipped that way.
std::optional<tile::Picture> readPng(QIODevice& device, const PictureReadOptions& options, QString* error)
{
    PngDecoder decoder(device, options);
    return decoder.run(error);
}

} // namespace picture
