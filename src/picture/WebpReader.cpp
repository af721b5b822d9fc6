// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebpReader.h"

#include "ExifOrientation.h"
#include "FileBytes.h"
#include "PictureOrientation.h"
#include "PictureReasons.h"
#include "TileSourceAccumulator.h"
#include "files/PieceMemory.h"

#include <QBuffer>
#include <QIODevice>
#include <QThread>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <webp/decode.h>

namespace picture {

namespace {

// Chunks looked at before giving up: real files have a handful.
constexpr int kMaxChunks = 4096;
// The most of an Exif chunk that is read for its orientation.
constexpr std::uint32_t kMaxExifBytes = 1 << 16;
// The lossless decoder keeps every pixel of the picture, 4 bytes each, while
// it decodes (its back references may reach anywhere above). That is allowed
// beyond the working budget, up to twice the budget (134 megapixels with the
// program's 256 MiB), for a file that holds at least one byte for every
// this many pixels: a lossless photo takes about 2 bytes a pixel, a
// screenshot rarely less than one byte for 100, while a file of a few dozen
// bytes could otherwise make the decoder allocate a gigabyte (only a picture
// of one colour could be that small).
constexpr std::uint64_t kLosslessPixelsPerFileByte = 1024;
// The largest side of a WebP picture; a larger canvas could only be
// transparent beyond it.
constexpr int kMaxSide = 16384;

// VP8X flags.
constexpr unsigned kAnimationFlag = 0x02;
constexpr unsigned kExifFlag = 0x08;
constexpr unsigned kAlphaFlag = 0x10;

// Decoded pixels in the byte order of a native 0xAARRGGBB word.
constexpr WEBP_CSP_MODE kNativeMode = std::endian::native == std::endian::little ? MODE_BGRA : MODE_ARGB;

// A chunk of the RIFF structure: where its payload starts, and its size as
// declared (which the file may not hold).
struct Chunk {
    char fourcc[4] = {};
    std::uint64_t payload = 0;
    std::uint64_t size = 0;
    std::uint64_t next() const { return payload + size + (size & 1); }
    bool is(const char* name) const { return std::memcmp(fourcc, name, 4) == 0; }
};

// The chunk whose header is at `at`, when it lies within `end`.
std::optional<Chunk> chunkAt(QIODevice& device, std::uint64_t at, std::uint64_t end)
{
    if (at + 8 > end)
        return std::nullopt;
    // Read into an array of its own: through a QByteArray, GCC takes the
    // copy of the name for one out of Qt's one-byte empty array.
    unsigned char header[8];
    if (at > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
        || !device.seek(static_cast<qint64>(at))
        || device.read(reinterpret_cast<char*>(header), sizeof header) != qint64 { sizeof header })
        return std::nullopt;
    Chunk c;
    std::memcpy(c.fourcc, header, 4);
    c.payload = at + 8;
    c.size = u32le(header + 4);
    return c;
}

// The orientation in an Exif chunk, with or without the "Exif\0\0" prefix
// that some writers keep.
int orientationOf(QByteArray exif)
{
    if (!exif.startsWith(QByteArray("Exif\0\0", 6)))
        exif.prepend(QByteArray("Exif\0\0", 6));
    return exifOrientation(bytes(exif), static_cast<std::size_t>(exif.size()));
}

// What the file says about the picture to decode.
struct Layout {
    int canvasWidth = 0;
    int canvasHeight = 0;
    bool extended = false; // a VP8X header came first
    bool canvasAlpha = false; // its alpha flag
    // The bytes the decoder is given: the ALPH chunk (if any) and the VP8 or
    // VP8L chunk of the picture, or of the first frame.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    // Where the VP8 or VP8L chunk itself starts (after any ALPH chunk).
    std::uint64_t image = 0;
    // Where the first frame lies on the canvas (the whole canvas for a still).
    int frameX = 0;
    int frameY = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    int orientation = 1;
};

// Finds the image chunks among those in [from, end): an optional ALPH chunk
// followed by VP8, or a VP8L chunk. False when there are none.
bool findImageChunks(QIODevice& device, std::uint64_t from, std::uint64_t end, Layout& layout)
{
    std::uint64_t at = from;
    std::optional<std::uint64_t> alpha;
    for (int i = 0; i < kMaxChunks; ++i) {
        const auto c = chunkAt(device, at, end);
        if (!c)
            return false;
        if (c->is("ALPH") && !alpha) {
            alpha = at;
        } else if (c->is("VP8 ") || c->is("VP8L")) {
            layout.begin = c->is("VP8 ") && alpha ? *alpha : at;
            layout.image = at;
            layout.end = c->payload + c->size;
            return true;
        }
        at = c->next();
    }
    return false;
}

enum class LayoutResult { Ok, NotWebp, Broken, TooLarge };

LayoutResult readLayout(QIODevice& device, Layout& layout)
{
    const QByteArray riff = readAt(device, 0, 12);
    if (riff.isEmpty() || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WEBP")
        return riff.startsWith("RIFF") ? LayoutResult::Broken : LayoutResult::NotWebp;
    // Nothing past the RIFF structure belongs to the picture.
    const std::uint64_t end = 8 + std::uint64_t { u32le(bytes(riff) + 4) };
    const auto first = chunkAt(device, 12, end);
    if (!first)
        return LayoutResult::Broken;
    if (first->is("VP8 ") || first->is("VP8L")) {
        layout.begin = layout.image = 12;
        layout.end = first->payload + first->size;
        return LayoutResult::Ok;
    }
    if (!first->is("VP8X") || first->size < 10)
        return LayoutResult::Broken;
    const QByteArray vp8x = readAt(device, first->payload, 10);
    if (vp8x.isEmpty())
        return LayoutResult::Broken;
    const unsigned flags = static_cast<unsigned char>(vp8x[0]);
    layout.extended = true;
    layout.canvasAlpha = flags & kAlphaFlag;
    layout.canvasWidth = static_cast<int>(u24le(bytes(vp8x) + 4)) + 1;
    layout.canvasHeight = static_cast<int>(u24le(bytes(vp8x) + 7)) + 1;
    if (layout.canvasWidth > kMaxSide || layout.canvasHeight > kMaxSide)
        return LayoutResult::TooLarge;

    std::uint64_t at = first->next();
    bool found = false;
    if (flags & kAnimationFlag) {
        for (int i = 0; i < kMaxChunks && !found; ++i) {
            const auto c = chunkAt(device, at, end);
            if (!c)
                return LayoutResult::Broken;
            if (c->is("ANMF")) {
                const QByteArray frame = readAt(device, c->payload, 16);
                if (c->size < 16 || frame.isEmpty())
                    return LayoutResult::Broken;
                layout.frameX = 2 * static_cast<int>(u24le(bytes(frame)));
                layout.frameY = 2 * static_cast<int>(u24le(bytes(frame) + 3));
                layout.frameWidth = static_cast<int>(u24le(bytes(frame) + 6)) + 1;
                layout.frameHeight = static_cast<int>(u24le(bytes(frame) + 9)) + 1;
                if (!findImageChunks(device, c->payload + 16, std::min(end, c->payload + c->size), layout))
                    return LayoutResult::Broken;
                found = true;
            }
            at = c->next();
        }
    } else {
        found = findImageChunks(device, at, end, layout);
        at = layout.end + (layout.end & 1);
    }
    if (!found)
        return LayoutResult::Broken;
    // The Exif chunk usually follows the pixel data.
    if (flags & kExifFlag) {
        for (int i = 0; i < kMaxChunks; ++i) {
            const auto c = chunkAt(device, at, end);
            if (!c)
                break;
            if (c->is("EXIF")) {
                if (c->size <= kMaxExifBytes)
                    layout.orientation
                        = orientationOf(readAt(device, c->payload, static_cast<qint64>(c->size)));
                break;
            }
            at = c->next();
        }
    }
    return LayoutResult::Ok;
}

// How much of the file the decoder is given at a time: a lossless decoder
// goes back a few rows each time it resumes, a lossy one at most a
// macroblock.
constexpr std::uint64_t kLosslessPiece = 4 << 20;
constexpr std::uint64_t kLossyPiece = 1 << 20;
// How far behind the end of what it was given the decoder may go back when
// it resumes: a lossless one to the start of the last eight rows it was
// decoding (at most about 1.1 MiB for rows of 16384 pixels, a pixel taking at
// most 60 bits), a lossy one to the start of a macroblock (at most 4 KiB).
// Pieces before that can be given back.
constexpr std::uint64_t kKeptBehindLossless = 4 << 20;
constexpr std::uint64_t kKeptBehindLossy = 256 << 10;

// What a lossy picture's first partition says about the rest: where the
// token partitions start (counted from the VP8 chunk's payload) and how many
// there are. Its header is read with the format's boolean decoder.
struct LossyPartitions {
    std::uint64_t tokensStart = 0;
    int count = 0; // 0 when the header cannot be read
};

LossyPartitions lossyPartitions(const std::uint8_t* payload, std::uint64_t size)
{
    LossyPartitions result;
    if (size < 10)
        return result;
    const std::uint32_t tag = payload[0] | static_cast<std::uint32_t>(payload[1]) << 8
        | static_cast<std::uint32_t>(payload[2]) << 16;
    const std::uint64_t firstPartition = tag >> 5;
    if ((tag & 1) != 0 || 10 + firstPartition > size)
        return result; // not a key frame, or its first partition is cut short
    const std::uint8_t* p = payload + 10;
    const std::uint8_t* const end = p + firstPartition;
    std::uint32_t value = 0;
    for (int i = 0; i < 2; ++i)
        value = value << 8 | (p < end ? *p++ : 0);
    std::uint32_t range = 255;
    int bits = 0;
    const auto bit = [&]() {
        const std::uint32_t split = 1 + (((range - 1) * 128) >> 8);
        const bool one = value >= split << 8;
        if (one) {
            range -= split;
            value -= split << 8;
        } else {
            range = split;
        }
        while (range < 128) {
            value <<= 1;
            range <<= 1;
            if (++bits == 8) {
                bits = 0;
                value |= p < end ? *p++ : 0;
            }
        }
        return one;
    };
    const auto literal = [&](int n) {
        unsigned v = 0;
        while (n-- > 0)
            v = v << 1 | (bit() ? 1 : 0);
        return v;
    };
    // A flag, then a value and its sign when the flag is set.
    const auto optionalSigned = [&](int n) {
        if (bit())
            literal(n + 1);
    };
    literal(2); // colour space, clamping
    if (bit()) { // segmentation
        const bool updateMap = bit();
        if (bit()) { // segment data
            bit();
            for (int i = 0; i < 4; ++i)
                optionalSigned(7);
            for (int i = 0; i < 4; ++i)
                optionalSigned(6);
        }
        if (updateMap) {
            for (int i = 0; i < 3; ++i)
                if (bit())
                    literal(8);
        }
    }
    literal(1 + 6 + 3); // filter type, level, sharpness
    if (bit() && bit()) { // loop filter deltas, updated
        for (int i = 0; i < 8; ++i)
            optionalSigned(6);
    }
    result.count = 1 << literal(2);
    result.tokensStart = 10 + firstPartition + 3 * static_cast<std::uint64_t>(result.count - 1);
    return result;
}

std::optional<tile::Picture> refuse(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

// A size along one side for the decoder to scale to: `cells` of the tile
// source, `factor` decoded pixels to each, never more than the picture.
int scaledSide(int side, int cells, int factor)
{
    return std::clamp(cells * factor, 1, side);
}

// What libwebp's decoders allocate for a picture of w x h decoded to
// sw x sh, beyond the output: the lossless one keeps the whole picture (4
// bytes a pixel and a cache of rows); the lossy one works in rows of
// macroblocks, but holds an alpha plane of the whole picture.
std::uint64_t losslessBytes(std::uint64_t w, std::uint64_t h)
{
    return 4 * (w * h + 17 * w) + (1 << 20);
}

std::uint64_t lossyBytes(std::uint64_t w, std::uint64_t h, bool alpha)
{
    return 200 * w + (alpha ? w * h : 0) + (1 << 20);
}

struct DecoderDeleter {
    void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};

} // namespace

std::optional<tile::Picture> readWebp(QIODevice& device, const PictureReadOptions& options, QString* error)
{
    Layout layout;
    switch (readLayout(device, layout)) {
    case LayoutResult::NotWebp:
        return refuse(error, reason::notAPicture());
    case LayoutResult::Broken:
        return refuse(error, reason::broken());
    case LayoutResult::TooLarge:
        return refuse(error,
            reason::tooLarge(static_cast<std::uint64_t>(layout.canvasWidth),
                static_cast<std::uint64_t>(layout.canvasHeight)));
    case LayoutResult::Ok:
        break;
    }
    const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(options.maxPictureBytes, 0));
    // The picture's own header, at the head of its VP8 or VP8L chunk.
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return refuse(error, reason::outOfMemory());
    const QByteArray head
        = readUpTo(device, layout.image, std::min<std::uint64_t>(64, layout.end - layout.image));
    if (WebPGetFeatures(bytes(head), static_cast<std::size_t>(head.size()), &config.input) != VP8_STATUS_OK)
        return refuse(error, reason::broken());
    const WebPBitstreamFeatures& features = config.input;
    const int w = features.width, h = features.height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return refuse(error, reason::broken());
    const bool alphaChunk = layout.image != layout.begin;
    const bool animated = layout.frameWidth > 0;
    if (!layout.extended) {
        layout.canvasWidth = w;
        layout.canvasHeight = h;
    }
    if (!animated) {
        layout.frameWidth = w;
        layout.frameHeight = h;
    }
    // The picture fills its frame, and the frame lies on the canvas.
    if (w != layout.frameWidth || h != layout.frameHeight
        || static_cast<std::int64_t>(layout.frameX) + w > layout.canvasWidth
        || static_cast<std::int64_t>(layout.frameY) + h > layout.canvasHeight)
        return refuse(error, reason::broken());
    // As Qt's reader does, the alpha flag of an extended file decides whether
    // alpha counts at all.
    const bool alpha = layout.extended ? layout.canvasAlpha : features.has_alpha != 0;
    const bool partial = w != layout.canvasWidth || h != layout.canvasHeight;

    // The canvas as decoded: the tile source's grid times the oversampling,
    // so that each cell of the grid is made of whole decoded pixels.
    const int cw = layout.canvasWidth, ch = layout.canvasHeight;
    const TileSourceAccumulator probe(cw, ch, layout.orientation, options);
    const bool sideways = orientationSwapsSides(layout.orientation);
    const int gridAlong = sideways ? probe.gridHeight() : probe.gridWidth();
    const int gridDown = sideways ? probe.gridWidth() : probe.gridHeight();
    const int factor = std::max(options.oversampling, 1);
    const bool reduced = options.fitLimit > 0 && (gridAlong < cw || gridDown < ch);
    const int dw = reduced ? scaledSide(cw, gridAlong, factor) : cw;
    const int dh = reduced ? scaledSide(ch, gridDown, factor) : ch;
    // The frame at the same scale, where it lies on the decoded canvas.
    const auto along = [](int v, int decoded, int side) {
        return static_cast<int>(std::lround(static_cast<double>(v) * decoded / side));
    };
    const int fx = std::min(along(layout.frameX, dw, cw), dw - 1);
    const int fy = std::min(along(layout.frameY, dh, ch), dh - 1);
    const int fw = std::clamp(along(layout.frameX + w, dw, cw) - fx, 1, dw - fx);
    const int fh = std::clamp(along(layout.frameY + h, dh, ch) - fy, 1, dh - fy);

    TileSourceAccumulator accumulator(cw, ch, layout.orientation, options, DecodedGrid { dw, dh, 0 });
    const bool lossless = features.format == 2;
    const std::uint64_t output
        = std::uint64_t { 4 } * static_cast<std::uint64_t>(fw) * static_cast<std::uint64_t>(fh);
    const std::uint64_t decoder = lossless
        ? losslessBytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))
        : lossyBytes(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), alphaChunk);

    // The image chunks: a picture held in memory as it is, a file read a
    // piece at a time into memory of this reader's own.
    auto* const buffer = qobject_cast<QBuffer*>(&device);
    const std::uint64_t length = layout.end - layout.begin;
    const std::uint8_t* held = nullptr;
    std::uint64_t heldBytes = 0;
    if (buffer) {
        const QByteArray& data = buffer->data();
        if (static_cast<std::uint64_t>(data.size()) <= layout.begin)
            return refuse(error, reason::broken());
        held = bytes(data) + layout.begin;
        heldBytes
            = std::min<std::uint64_t>(static_cast<std::uint64_t>(data.size()), layout.end) - layout.begin;
    }
    const std::uint64_t piece = lossless ? kLosslessPiece : kLossyPiece;
    const std::uint64_t behind = lossless ? kKeptBehindLossless : kKeptBehindLossy;
    auto input = std::make_unique<files::PieceMemory>(buffer ? 0 : length);
    if (!buffer) {
        if (!input->data())
            return refuse(error, reason::outOfMemory());
        if (!device.seek(static_cast<qint64>(layout.begin)) || !input->fill(device, piece))
            return refuse(error, reason::broken());
        heldBytes = input->filled();
    }
    // What of the chunks must stay at hand to the end (a lossy picture's
    // alpha and first partition), and whether the rest can be given back as
    // the decoder goes: not when a lossy picture's tokens are in several
    // partitions, which it reads side by side.
    std::uint64_t keep = 0;
    bool givesBack = files::PieceMemory::givesBack() && !buffer;
    if (givesBack && !lossless) {
        const std::uint64_t payload = layout.image + 8 - layout.begin;
        const LossyPartitions partitions = heldBytes > payload
            ? lossyPartitions(input->data() + payload, heldBytes - payload)
            : LossyPartitions {};
        givesBack = partitions.count == 1;
        keep = payload + partitions.tokensStart;
    }
    // What the chunks take while they are decoded: a lossless decoder reads
    // an eighth of them before its first row.
    const auto inputBytes = [&](bool givingBack) -> std::uint64_t {
        if (buffer)
            return 0;
        if (!givingBack)
            return length;
        return std::min(length, keep + (lossless ? length / 8 : 0) + behind + 2 * piece);
    };
    std::uint64_t allowed = budget;
    if (lossless && decoder <= 2 * budget && heldBytes >= decoder / 4 / kLosslessPixelsPerFileByte)
        allowed += decoder;
    const std::uint64_t working = output + accumulator.workingBytes() + decoder;
    if (working + inputBytes(givesBack) > allowed)
        return refuse(
            error, reason::tooLarge(static_cast<std::uint64_t>(cw), static_cast<std::uint64_t>(ch)));

    std::unique_ptr<tile::Pixel[]> pixels;
    try {
        pixels = std::make_unique_for_overwrite<tile::Pixel[]>(static_cast<std::size_t>(output / 4));
    } catch (const std::bad_alloc&) {
        return refuse(error, reason::outOfMemory());
    }
    // A second thread reconstructs and filters the rows while the first
    // parses: on two processors a sixth faster; on one it only costs.
    config.options.use_threads = QThread::idealThreadCount() >= 2 ? 1 : 0;
    if (fw != w || fh != h) {
        config.options.use_scaling = 1;
        config.options.scaled_width = fw;
        config.options.scaled_height = fh;
    }
    config.output.colorspace = kNativeMode;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(pixels.get());
    config.output.u.RGBA.stride = fw * 4;
    config.output.u.RGBA.size = static_cast<std::size_t>(output);

    // Given the file a piece at a time, the decoder reads it as it goes;
    // the pieces it is done with are given back.
    const auto decode = [&](bool givingBack) {
        const std::unique_ptr<WebPIDecoder, DecoderDeleter> incremental(WebPIDecode(nullptr, 0, &config));
        if (!incremental)
            return VP8_STATUS_OUT_OF_MEMORY;
        if (buffer)
            return WebPIUpdate(incremental.get(), held, static_cast<std::size_t>(heldBytes));
        VP8StatusCode status = VP8_STATUS_SUSPENDED;
        for (;;) {
            status = WebPIUpdate(incremental.get(), input->data(), static_cast<std::size_t>(input->filled()));
            if (status != VP8_STATUS_SUSPENDED)
                break;
            int rows = 0;
            if (givingBack && WebPIDecGetRGB(incremental.get(), &rows, nullptr, nullptr, nullptr) && rows > 0
                && input->filled() > behind)
                input->giveBack(keep, input->filled() - behind, piece);
            if (!input->fill(device, piece))
                break; // the file ends before the picture
        }
        return status;
    };
    VP8StatusCode status = decode(givesBack);
    if (givesBack && input->touched()) {
        // The decoder went back further than it ever should: it read zeros
        // where the file had data. Once more, every piece kept.
        if (working + inputBytes(false) > allowed)
            return refuse(error, reason::outOfMemory());
        input = std::make_unique<files::PieceMemory>(length);
        if (!input->data())
            return refuse(error, reason::outOfMemory());
        if (!device.seek(static_cast<qint64>(layout.begin)) || !input->fill(device, piece))
            return refuse(error, reason::broken());
        status = decode(false);
    }
    if (status != VP8_STATUS_OK)
        return refuse(error, status == VP8_STATUS_OUT_OF_MEMORY ? reason::outOfMemory() : reason::broken());
    if (!accumulator.start())
        return refuse(error, reason::outOfMemory());

    // The canvas row by row: what the frame leaves uncovered is transparent.
    std::vector<tile::Pixel> row(static_cast<std::size_t>(dw), 0);
    for (int y = 0; y < dh; ++y) {
        if (y < fy || y >= fy + fh || partial) {
            std::fill(row.begin(), row.end(), tile::Pixel { 0 });
        }
        if (y >= fy && y < fy + fh) {
            const tile::Pixel* frame
                = pixels.get() + static_cast<std::size_t>(y - fy) * static_cast<std::size_t>(fw);
            tile::Pixel* out = row.data() + fx;
            if (alpha) {
                std::copy_n(frame, fw, out);
            } else {
                for (int x = 0; x < fw; ++x)
                    out[x] = frame[x] | 0xFF000000u;
            }
        }
        accumulator.addRow(y, row.data(), !alpha && !partial);
    }
    return accumulator.picture();
}

} // namespace picture
