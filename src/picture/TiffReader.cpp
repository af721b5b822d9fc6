// SPDX-License-Identifier: GPL-3.0-or-later
#include "TiffReader.h"

#include "PictureOrientation.h"
#include "PictureReasons.h"
#include "TileSourceAccumulator.h"
#include "files/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include <isa-l/igzip_lib.h>
#include <tiffio.h>
// jpeglib.h needs stdio.h's FILE first.
#include <jerror.h>
#include <jpeglib.h>

namespace picture {

namespace {

using tile::Pixel;

// Strips up to this size are decoded whole (the fastest way, and the only
// one that lets libtiff inflate with libdeflate); larger ones a row at a
// time.
constexpr std::uint64_t kWholeStripBytes = 8 << 20;
// Strips shared by two threads when a picture has at least this many.
constexpr std::uint32_t kStripsForTwoThreads = 8;

// libtiff's errors and warnings go nowhere (never to the standard error);
// whether an error said that memory ran out decides the reason given.
struct Diagnostics {
    bool memory = false;
};

int onTiffError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    // "Out of memory", "Memory allocation of N bytes is beyond the limit".
    if (std::strstr(text, "emory"))
        static_cast<Diagnostics*>(user)->memory = true;
    return 1;
}

int onTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

tmsize_t readDevice(thandle_t handle, void* buffer, tmsize_t size)
{
    const qint64 n = static_cast<QIODevice*>(handle)->read(static_cast<char*>(buffer), size);
    return n < 0 ? -1 : static_cast<tmsize_t>(n);
}

tmsize_t writeDevice(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t seekDevice(thandle_t handle, toff_t offset, int whence)
{
    auto* device = static_cast<QIODevice*>(handle);
    const qint64 base = whence == SEEK_CUR ? device->pos() : whence == SEEK_END ? device->size() : 0;
    const auto relative = static_cast<qint64>(offset);
    if ((relative > 0 && base > std::numeric_limits<qint64>::max() - relative) || base + relative < 0
        || !device->seek(base + relative))
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(base + relative);
}

int closeDevice(thandle_t)
{
    return 0;
}

toff_t deviceSize(thandle_t handle)
{
    return static_cast<toff_t>(std::max<qint64>(static_cast<QIODevice*>(handle)->size(), 0));
}

int mapNothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t)
{
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens the file with no single allocation of libtiff's above `limit`: the
// file is read, never mapped, and nothing is printed.
TiffHandle openTiff(QIODevice& device, Diagnostics& diagnostics, std::uint64_t limit)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return {};
    TIFFOpenOptionsSetErrorHandlerExtR(options, onTiffError, &diagnostics);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onTiffWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, static_cast<tmsize_t>(std::min<std::uint64_t>(limit, std::numeric_limits<tmsize_t>::max())));
    TIFF* tiff = TIFFClientOpenExt("picture", "rm", &device, readDevice, writeDevice, seekDevice, closeDevice,
        deviceSize, mapNothing, unmapNothing, options);
    TIFFOpenOptionsFree(options);
    return TiffHandle(tiff);
}

// The fields of the first directory that decide how it is read.
struct Properties {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t photometric = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t sampleFormat = SAMPLEFORMAT_VOID;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t predictor = PREDICTOR_NONE;
    int orientation = 1;
    bool hasExtraSamples = false;
    std::uint16_t firstExtraSample = EXTRASAMPLE_UNSPECIFIED;
    bool tiled = false;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileLength = 0;
    std::uint32_t rowsPerStrip = 0;
};

bool readProperties(TIFF* tiff, Properties& p)
{
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &p.width)
        || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &p.height)
        || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &p.photometric) || p.width == 0 || p.height == 0)
        return false;
    std::uint16_t value = 0;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &value) && value >= 1 && value <= 8)
        p.orientation = value;
    if (TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &value))
        p.bits = value;
    if (TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &value))
        p.samples = value;
    if (TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &value))
        p.sampleFormat = value;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &p.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &p.compression);
    if (p.compression != COMPRESSION_NONE && p.compression != COMPRESSION_JPEG
        && p.compression != COMPRESSION_OJPEG)
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &p.predictor);
    std::uint16_t count = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &extra) && count > 0 && extra) {
        p.hasExtraSamples = true;
        p.firstExtraSample = extra[0];
    }
    p.tiled = TIFFIsTiled(tiff);
    if (p.tiled) {
        if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &p.tileWidth)
            || !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &p.tileLength) || p.tileWidth == 0
            || p.tileLength == 0)
            return false;
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
        p.rowsPerStrip = std::clamp<std::uint32_t>(p.rowsPerStrip, 1, p.height);
    }
    return p.samples > 0 && p.bits > 0;
}

// The image format Qt's TIFF reader (Qt 6.4) decodes a directory into: the
// pixels it then gives are what this reader gives.
QImage::Format qtFormat(const Properties& p)
{
    const bool grey = p.photometric == PHOTOMETRIC_MINISBLACK || p.photometric == PHOTOMETRIC_MINISWHITE;
    const bool floating = p.sampleFormat == SAMPLEFORMAT_IEEEFP;
    const bool rgb = p.photometric == PHOTOMETRIC_RGB;
    if (grey && p.bits == 1 && p.samples == 1)
        return QImage::Format_Mono;
    if (p.photometric == PHOTOMETRIC_MINISBLACK && p.bits == 8 && p.samples == 1)
        return QImage::Format_Grayscale8;
    if (p.photometric == PHOTOMETRIC_MINISBLACK && p.bits == 16 && p.samples == 1 && !floating)
        return QImage::Format_Grayscale16;
    if ((grey || p.photometric == PHOTOMETRIC_PALETTE) && p.bits == 8 && p.samples == 1)
        return QImage::Format_Indexed8;
    if (p.samples < 4) {
        if (p.bits == 16 && rgb)
            return floating ? QImage::Format_RGBX16FPx4 : QImage::Format_RGBX64;
        if (p.bits == 32 && floating && rgb)
            return QImage::Format_RGBX32FPx4;
        return QImage::Format_RGB32;
    }
    // libtiff hands over associated alpha as it is and premultiplies
    // unassociated alpha; without a definition the fourth sample is taken
    // as it is, unpremultiplied.
    bool premultiplied = p.hasExtraSamples && p.firstExtraSample != EXTRASAMPLE_UNSPECIFIED;
    // Read raw, unassociated alpha stays unpremultiplied.
    const bool unassociated = p.hasExtraSamples && p.firstExtraSample == EXTRASAMPLE_UNASSALPHA;
    if (p.bits == 16 && rgb) {
        premultiplied = premultiplied && !unassociated;
        if (floating)
            return premultiplied ? QImage::Format_RGBA16FPx4_Premultiplied : QImage::Format_RGBA16FPx4;
        return premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
    }
    if (p.bits == 32 && floating && rgb) {
        premultiplied = premultiplied && !unassociated;
        return premultiplied ? QImage::Format_RGBA32FPx4_Premultiplied : QImage::Format_RGBA32FPx4;
    }
    return premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
}

// Formats Qt reads as the samples stand; the rest it reads through
// libtiff's RGBA interface.
bool readsRaw(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return false;
    default:
        return true;
    }
}

// How many bytes a pixel of `format` takes as libtiff decodes it, for the
// formats read raw (Mono: 0, a bit a pixel).
int rawBytesPerPixel(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
        return 0;
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
        return 1;
    case QImage::Format_Grayscale16:
        return 2;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBX16FPx4:
        return 6;
    case QImage::Format_RGBX32FPx4:
        return 12;
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return 16;
    default:
        return 8; // RGBA64 and RGBA16FPx4, premultiplied or not
    }
}

bool formatHasAlpha(QImage::Format format)
{
    return QImage(1, 1, format).hasAlphaChannel();
}

// Turns one decoded row of samples (as Qt's reader holds them for
// `format`) into straight 0xAARRGGBB pixels, through the conversion Qt
// applies to the whole picture.
class RawRowConverter {
public:
    RawRowConverter(QImage::Format format, const Properties& p, TIFF* tiff, bool& ok)
        : m_format(format)
        , m_alpha(formatHasAlpha(format))
        , m_qtBytes(QImage(1, 1, format).depth() / 8)
    {
        ok = true;
        if (format == QImage::Format_Mono) {
            const bool blackIsZero = p.photometric == PHOTOMETRIC_MINISBLACK;
            m_table = { blackIsZero ? 0xFF000000u : 0xFFFFFFFFu, blackIsZero ? 0xFFFFFFFFu : 0xFF000000u };
        } else if (format == QImage::Format_Indexed8) {
            m_table.resize(256);
            if (p.photometric == PHOTOMETRIC_PALETTE) {
                std::uint16_t* red = nullptr;
                std::uint16_t* green = nullptr;
                std::uint16_t* blue = nullptr;
                if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) {
                    ok = false;
                    return;
                }
                // As libtiff does, the lower 8 bits of each 16-bit entry are dropped.
                for (int i = 0; i < 256; ++i)
                    m_table[i] = tile::rgb(red[i] >> 8, green[i] >> 8, blue[i] >> 8);
            } else {
                const bool blackIsZero = p.photometric == PHOTOMETRIC_MINISBLACK;
                for (int i = 0; i < 256; ++i) {
                    const int c = blackIsZero ? i : 255 - i;
                    m_table[i] = tile::rgb(c, c, c);
                }
            }
        }
    }

    bool hasAlpha() const { return m_alpha; }

    // `count` pixels from the start of `raw` into `out`.
    void convert(const unsigned char* raw, int count, Pixel* out)
    {
        switch (m_format) {
        case QImage::Format_Mono:
            for (int x = 0; x < count; ++x)
                out[x] = m_table[(raw[x >> 3] >> (7 - (x & 7))) & 1];
            return;
        case QImage::Format_Grayscale8:
            for (int x = 0; x < count; ++x)
                out[x] = 0xFF000000u | raw[x] * 0x010101u;
            return;
        case QImage::Format_Indexed8:
            for (int x = 0; x < count; ++x)
                out[x] = m_table[raw[x]];
            return;
        default:
            convertWithQt(raw, count, out);
            return;
        }
    }

private:
    // The row laid out as in Qt's image of `m_format`, converted by Qt.
    void convertWithQt(const unsigned char* raw, int count, Pixel* out)
    {
        const int qtBytes = m_qtBytes;
        const int rawBytes = rawBytesPerPixel(m_format);
        m_row.resize((static_cast<std::size_t>(count) * static_cast<std::size_t>(qtBytes) + 7) / 8);
        auto* row = reinterpret_cast<unsigned char*>(m_row.data());
        std::memcpy(row, raw, static_cast<std::size_t>(count) * static_cast<std::size_t>(rawBytes));
        if (m_format == QImage::Format_RGBX64 || m_format == QImage::Format_RGBX16FPx4) {
            // Three 16-bit samples a pixel spread to four, the fourth opaque.
            auto* s = reinterpret_cast<std::uint16_t*>(row);
            const std::uint16_t opaque = m_format == QImage::Format_RGBX64 ? 0xFFFF : 0x3C00; // 1.0 as a half
            for (int x = count - 1; x >= 0; --x) {
                s[x * 4 + 3] = opaque;
                s[x * 4 + 2] = s[x * 3 + 2];
                s[x * 4 + 1] = s[x * 3 + 1];
                s[x * 4 + 0] = s[x * 3 + 0];
            }
        } else if (m_format == QImage::Format_RGBX32FPx4) {
            auto* s = reinterpret_cast<float*>(row);
            for (int x = count - 1; x >= 0; --x) {
                s[x * 4 + 3] = 1.0f;
                s[x * 4 + 2] = s[x * 3 + 2];
                s[x * 4 + 1] = s[x * 3 + 1];
                s[x * 4 + 0] = s[x * 3 + 0];
            }
        }
        const QImage wrapped(row, count, 1, count * qtBytes, m_format);
        const QImage converted
            = wrapped.convertToFormat(m_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const auto* pixels = reinterpret_cast<const Pixel*>(converted.constScanLine(0));
        for (int x = 0; x < count; ++x)
            out[x] = m_alpha ? pixels[x] : pixels[x] | 0xFF000000u;
    }

    QImage::Format m_format;
    bool m_alpha;
    int m_qtBytes; // a pixel's bytes in Qt's image of the format
    std::vector<Pixel> m_table;
    std::vector<std::uint64_t> m_row;
};

// libtiff's RGBA interface packs R, G, B, A into the bytes of a word from
// the lowest up; the tile's pixels are 0xAARRGGBB.
Pixel fromPackedAbgr(std::uint32_t p)
{
    return (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
}

// The band of `rows` x `width` pixels from the RGBA interface (`packed`, or
// already 0xAARRGGBB) turned into straight pixels as Qt turns them (it
// unpremultiplies associated alpha).
void convertRgbaBand(std::uint32_t* band, int width, int rows, QImage::Format format, bool packed = true)
{
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
    if (packed) {
        for (std::size_t i = 0; i < n; ++i)
            band[i] = fromPackedAbgr(band[i]);
    }
    if (format == QImage::Format_RGB32) {
        for (std::size_t i = 0; i < n; ++i)
            band[i] |= 0xFF000000u;
    } else if (format == QImage::Format_ARGB32_Premultiplied) {
        QImage wrapped(reinterpret_cast<uchar*>(band), width, rows, width * 4, format);
        wrapped.convertTo(QImage::Format_ARGB32);
        if (wrapped.constBits() != reinterpret_cast<const uchar*>(band))
            std::memcpy(band, wrapped.constBits(), n * 4);
    }
}

std::optional<tile::Picture> refuse(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

// What went wrong, once libtiff has said why (or not).
QString failure(const Diagnostics& diagnostics)
{
    return diagnostics.memory ? reason::outOfMemory() : reason::broken();
}

// --- JPEG-compressed strips and tiles ---------------------------------------

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onJpegError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void onJpegMessage(j_common_ptr, int)
{
}

void initMemorySource(j_decompress_ptr)
{
}

boolean fillMemorySource(j_decompress_ptr cinfo)
{
    // The data ends: an end-of-image marker lets the decoder finish.
    static const JOCTET end[2] = { 0xFF, JPEG_EOI };
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = end;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void skipMemorySource(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    if (static_cast<std::size_t>(count) > src->bytes_in_buffer) {
        src->bytes_in_buffer = 0;
        fillMemorySource(cinfo);
        return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void termMemorySource(j_decompress_ptr)
{
}

constexpr J_COLOR_SPACE kNativeOutput
    = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// One JPEG decompressor for every strip or tile of a directory: the tables
// the directory shares are read once and kept.
struct JpegStrips {
    JpegStrips() { std::memset(&cinfo, 0, sizeof cinfo); }
    ~JpegStrips()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
    JpegStrips(const JpegStrips&) = delete;
    JpegStrips& operator=(const JpegStrips&) = delete;

    jpeg_decompress_struct cinfo;
    JpegError error {};
    jpeg_source_mgr source {};
    bool created = false;
    J_COLOR_SPACE colourSpace = JCS_YCbCr;
    int components = 3;
    int denominator = 1;
    std::vector<JSAMPLE> row;
};

void setMemorySource(JpegStrips& j, const unsigned char* data, std::size_t size)
{
    j.source.init_source = initMemorySource;
    j.source.fill_input_buffer = fillMemorySource;
    j.source.skip_input_data = skipMemorySource;
    j.source.resync_to_restart = jpeg_resync_to_restart;
    j.source.term_source = termMemorySource;
    j.source.next_input_byte = data;
    j.source.bytes_in_buffer = size;
    j.cinfo.src = &j.source;
}

// Sets up the decompressor and reads the shared tables. No destructor runs
// in this frame.
bool startJpeg(JpegStrips& j, const unsigned char* tables, std::size_t tableBytes, std::uint64_t memoryLimit)
{
    j.cinfo.err = jpeg_std_error(&j.error.pub);
    j.error.pub.error_exit = onJpegError;
    j.error.pub.emit_message = onJpegMessage;
    if (setjmp(j.error.jump))
        return false;
    jpeg_create_decompress(&j.cinfo);
    j.created = true;
    j.cinfo.mem->max_memory_to_use
        = static_cast<long>(std::min<std::uint64_t>(memoryLimit, std::numeric_limits<long>::max()));
    if (tables && tableBytes > 0) {
        setMemorySource(j, tables, tableBytes);
        jpeg_read_header(&j.cinfo, FALSE);
    }
    return true;
}

// Where the pixels of one decoded strip or tile go.
struct JpegPiece {
    int decodedX = 0; // its first decoded column and row in the picture
    int decodedY = 0;
    int expectedWidth = 0; // the size its JPEG must have
    int expectedHeight = 0;
    int lastExpectedHeight = 0; // or this, for the last strip of a picture
};

// Decodes one strip or tile at the chosen scale into the accumulator. No
// destructor runs in this frame.
bool decodeJpegPiece(JpegStrips& j, const unsigned char* data, std::size_t size, const JpegPiece& piece,
    TileSourceAccumulator& accumulator, Pixel* out)
{
    if (setjmp(j.error.jump)) {
        jpeg_abort_decompress(&j.cinfo);
        return false;
    }
    setMemorySource(j, data, size);
    if (jpeg_read_header(&j.cinfo, TRUE) != JPEG_HEADER_OK || j.cinfo.num_components != j.components)
        return false;
    const auto jpegWidth = static_cast<int>(j.cinfo.image_width);
    const auto jpegHeight = static_cast<int>(j.cinfo.image_height);
    if (jpegWidth != piece.expectedWidth
        || (jpegHeight != piece.expectedHeight && jpegHeight != piece.lastExpectedHeight)) {
        jpeg_abort_decompress(&j.cinfo);
        return false;
    }
    j.cinfo.jpeg_color_space = j.colourSpace;
    j.cinfo.out_color_space = j.components == 1 ? JCS_GRAYSCALE : kNativeOutput;
    j.cinfo.scale_num = 1;
    j.cinfo.scale_denom = static_cast<unsigned>(j.denominator);
    jpeg_start_decompress(&j.cinfo);
    const auto width = static_cast<int>(j.cinfo.output_width);
    // The picture may end inside the last strip or tile.
    const int rows = std::min(static_cast<int>(j.cinfo.output_height),
        (piece.lastExpectedHeight + j.denominator - 1) / j.denominator);
    for (int y = 0; y < rows; ++y) {
        JSAMPROW target = j.components == 1 ? j.row.data() : reinterpret_cast<JSAMPROW>(out);
        if (jpeg_read_scanlines(&j.cinfo, &target, 1) != 1)
            break;
        if (j.components == 1) {
            for (int x = 0; x < width; ++x)
                out[x] = 0xFF000000u | j.row[static_cast<std::size_t>(x)] * 0x010101u;
        }
        accumulator.addPixels(piece.decodedY + y, out, width, piece.decodedX, 1, true);
    }
    jpeg_abort_decompress(&j.cinfo);
    return true;
}

// What is known of the pixels a conversion of rows gives, and of itself.
struct Conversion {
    bool opaque = false; // every pixel is opaque
    bool ownsNothing = false; // it holds nothing of its own: two threads may share it
};

// The reading of one directory.
// TIFF's LZW: codes of 9 to 12 bits, first bit first, each a byte or a
// string of the table (one more than the string before it, and the first
// byte of its own), the codes one bit wider one code before the table needs
// it. Every string of the table lies in what was decoded before: it is
// copied from there 8 bytes at a time, and a byte is a string of one from a
// table of its own, so that both take the same path. Twice libtiff's speed.
class LzwDecoder {
public:
    LzwDecoder()
    {
        for (unsigned c = 0; c < 256; ++c) {
            m_bytes[c] = static_cast<unsigned char>(c);
            m_table[c] = { m_bytes + c, 1 };
        }
    }

    // Whether `in` decodes to at least out[0, size). As libtiff: a table
    // may grow past its 4096 codes (those are never referred to), a code
    // past the table or an end before `size` is a broken stream.
    bool decode(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t size)
    {
        const std::uint64_t inBits = std::uint64_t { inSize } * 8;
        // Codes are taken 8 bytes at a time while 8 bytes are left: below
        // this bit (none for fewer than 8 bytes in all).
        const std::uint64_t fastBits = inSize >= 8 ? (inSize - 8) * 8 + 1 : 0;
        // Strings go 8 bytes at a time where the longest fits before the end.
        unsigned char* const end = out + size;
        unsigned char* const fastEnd = size >= kLongest + 8 ? end - kLongest - 8 : out;
        std::uint64_t bit = 0;
        unsigned width = 9;
        unsigned next = kFirst;
        unsigned wider = 511;
        bool first = true; // the code after a clear, a byte
        unsigned char* o = out;
        const unsigned char* last = out; // the string decoded before
        std::uint32_t lastLength = 0;
        while (o < end) {
            unsigned code = 0;
            if (bit < fastBits) {
                code = static_cast<unsigned>((bigEndian64(in + (bit >> 3)) << (bit & 7)) >> (64 - width));
            } else {
                if (bit + width > inBits)
                    return false;
                for (unsigned i = 0; i < width; ++i) {
                    const std::uint64_t b = bit + i;
                    code = code << 1 | ((in[b >> 3] >> (7 - (b & 7))) & 1u);
                }
            }
            bit += width;
            if (code - kClear < 2 || first) [[unlikely]] {
                if (code == kClear) {
                    width = 9;
                    wider = 511;
                    next = kFirst;
                    first = true;
                    continue;
                }
                if (code > 255)
                    return false;
                last = o;
                lastLength = 1;
                *o++ = static_cast<unsigned char>(code);
                first = false;
                continue;
            }
            if (code > next || next >= kTable) [[unlikely]]
                return false;
            m_table[next] = { last, lastLength + 1 };
            if (++next >= wider && width < 12) {
                ++width;
                wider = (1u << width) - 1;
            }
            const String string = m_table[code];
            last = o;
            lastLength = string.length;
            // Only the string just added overlaps what it is copied to.
            if (o < fastEnd && code != next - 1) [[likely]] {
                std::uint32_t i = 0;
                do {
                    std::uint64_t eight = 0;
                    std::memcpy(&eight, string.start + i, 8);
                    std::memcpy(o + i, &eight, 8);
                    i += 8;
                } while (i < string.length);
                o += string.length;
            } else {
                const auto n = std::min<std::size_t>(string.length, static_cast<std::size_t>(end - o));
                for (std::size_t i = 0; i < n; ++i)
                    o[i] = string.start[i];
                o += n;
            }
        }
        return true;
    }

private:
    static constexpr unsigned kClear = 256;
    static constexpr unsigned kFirst = 258;
    // libtiff's table: 4096 codes and 1024 more for encoders that clear late.
    static constexpr unsigned kTable = 4095 + 1024;
    static constexpr std::size_t kLongest = kTable;

    static std::uint64_t bigEndian64(const unsigned char* p)
    {
        // One load and a byte swap (a loop of byte loads took twice the time).
        std::uint64_t v = 0;
        std::memcpy(&v, p, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
    }

    struct String {
        const unsigned char* start;
        std::uint32_t length;
    };
    String m_table[kTable + 1] = {};
    unsigned char m_bytes[256 + 8] = {};
};

// Deflated and LZW strips and tiles decoded here, where libtiff would do
// nothing more to the bytes (no predictor left for it to undo, the usual
// bit order): deflate by ISA-L (a tenth to a third faster than the
// libdeflate under libtiff), LZW by LzwDecoder. Anything else is left to
// libtiff, and so is a strip or tile that the file does not hold whole,
// that is stored in more than kWholeStripBytes (libtiff reads such a one
// only as far as the file holds it), or old-style LZW.
class StripDecoder {
public:
    explicit StripDecoder(TIFF* tiff)
    {
        std::uint16_t compression = COMPRESSION_NONE;
        std::uint16_t predictor = PREDICTOR_NONE;
        std::uint16_t fill = FILLORDER_MSB2LSB;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        const bool deflate = compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
        if (!deflate && compression != COMPRESSION_LZW)
            return;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &predictor);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fill);
        if (predictor != PREDICTOR_NONE || fill != FILLORDER_MSB2LSB)
            return;
        // Asked once: under wine each asking is a call to its server.
        m_fileSize = static_cast<std::uint64_t>(
            std::max<qint64>(static_cast<QIODevice*>(TIFFClientdata(tiff))->size(), 0));
        if (deflate)
            m_inflate.reset(new (std::nothrow) inflate_state);
        else
            m_lzw.reset(new (std::nothrow) LzwDecoder);
    }

    // Strip or tile `index` of `tiff` decoded into out[0, size): whether it
    // was, or nothing where libtiff is to decode it.
    std::optional<bool> read(
        TIFF* tiff, bool tiled, std::uint32_t index, unsigned char* out, std::uint64_t size)
    {
        if ((!m_inflate && !m_lzw) || size > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, index);
        const std::uint64_t stored = TIFFGetStrileByteCount(tiff, index);
        if (stored == 0 || stored > kWholeStripBytes || offset > m_fileSize || stored > m_fileSize - offset)
            return std::nullopt;
        if (m_rawSize < stored) {
            m_raw.reset(); // before the larger one is taken
            m_raw.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(stored)]);
            m_rawSize = m_raw ? stored : 0;
            if (!m_raw)
                return std::nullopt;
        }
        const tmsize_t got = tiled
            ? TIFFReadRawTile(tiff, index, m_raw.get(), static_cast<tmsize_t>(stored))
            : TIFFReadRawStrip(tiff, index, m_raw.get(), static_cast<tmsize_t>(stored));
        if (got <= 0)
            return false;
        const auto length = static_cast<std::size_t>(got);
        if (m_lzw) {
            // Old-style LZW (codes last bit first) begins so.
            if (length >= 2 && m_raw[0] == 0 && (m_raw[1] & 1) != 0)
                return std::nullopt;
            return m_lzw->decode(m_raw.get(), length, out, static_cast<std::size_t>(size));
        }
        isal_inflate_init(m_inflate.get());
        m_inflate->crc_flag = ISAL_ZLIB;
        m_inflate->next_in = m_raw.get();
        m_inflate->avail_in = static_cast<std::uint32_t>(length);
        m_inflate->next_out = out;
        m_inflate->avail_out = static_cast<std::uint32_t>(size);
        // As libtiff, the stream may hold more than is asked, never less.
        return isal_inflate(m_inflate.get()) >= 0 && m_inflate->avail_out == 0;
    }

private:
    std::uint64_t m_fileSize = 0;
    std::unique_ptr<inflate_state> m_inflate;
    std::unique_ptr<LzwDecoder> m_lzw;
    std::unique_ptr<unsigned char[]> m_raw;
    std::uint64_t m_rawSize = 0;
};

class TiffRead {
public:
    TiffRead(
        QIODevice& device, TIFF* tiff, const Properties& p, std::uint64_t budget, Diagnostics& diagnostics)
        : m_device(device)
        , m_tiff(tiff)
        , m_p(p)
        , m_budget(budget)
        , m_diagnostics(diagnostics)
    {
    }

    std::optional<tile::Picture> run(const PictureReadOptions& options, QString* error);

private:
    bool readJpeg(TileSourceAccumulator& accumulator, int denominator);
    template <typename Convert>
    bool readStrips(
        TileSourceAccumulator& accumulator, std::uint64_t rowBytes, Convert convert, Conversion kind = {});
    template <typename Convert>
    bool decodeStrips(TIFF* tiff, TileSourceAccumulator& accumulator, std::uint64_t stripBytes,
        std::atomic<std::uint32_t>& next, std::atomic<bool>& failed, Convert convert, Conversion kind);
    template <typename Convert>
    std::optional<bool> readStripsOnTwoThreads(
        TileSourceAccumulator& accumulator, std::uint64_t stripBytes, Convert convert, Conversion kind);
    template <typename Convert>
    bool readTileRows(
        TileSourceAccumulator& accumulator, std::uint64_t rowBytes, Convert convert, Conversion kind = {});
    bool readRgb8(TileSourceAccumulator& accumulator);
    bool readRgba8(TileSourceAccumulator& accumulator);
    bool readRaw(TileSourceAccumulator& accumulator, RawRowConverter& converter);
    bool readThroughRgba(TileSourceAccumulator& accumulator, QImage::Format format);
    int jpegDenominator(const PictureReadOptions& options) const;
    // Whether `bytes` more stay within the budget; a read that would pass
    // it is refused as too large.
    bool fits(std::uint64_t bytes)
    {
        m_overBudget = m_overBudget || bytes > m_budget;
        return bytes <= m_budget;
    }

    QIODevice& m_device;
    TIFF* m_tiff;
    Properties m_p;
    std::uint64_t m_budget;
    Diagnostics& m_diagnostics;
    std::uint64_t m_reserved = 0; // what the accumulator takes
    bool m_overBudget = false;
    bool m_undoesPredictor = false; // libtiff was told the strips have no predictor
};

// The largest DCT scale denominator (8, 4, 2 or 1) that still gives the fit
// what it needs, and that divides the strips or tiles into whole blocks.
int TiffRead::jpegDenominator(const PictureReadOptions& options) const
{
    const auto w = static_cast<int>(m_p.width), h = static_cast<int>(m_p.height);
    const TileSourceAccumulator probe(w, h, m_p.orientation, options);
    if (probe.gridWidth() * probe.gridHeight() == 0 || options.fitLimit <= 0)
        return 1;
    const bool sideways = orientationSwapsSides(m_p.orientation);
    const int factor = std::max(options.oversampling, 1);
    const std::int64_t needAlong
        = std::int64_t { factor } * (sideways ? probe.gridHeight() : probe.gridWidth());
    const std::int64_t needDown
        = std::int64_t { factor } * (sideways ? probe.gridWidth() : probe.gridHeight());
    for (const int d : { 8, 4, 2 }) {
        const bool whole = m_p.tiled ? m_p.tileWidth % d == 0 && m_p.tileLength % d == 0
                                     : m_p.rowsPerStrip % d == 0 || m_p.rowsPerStrip >= m_p.height;
        if (whole && (w + d - 1) / d >= needAlong && (h + d - 1) / d >= needDown)
            return d;
    }
    return 1;
}

bool TiffRead::readJpeg(TileSourceAccumulator& accumulator, int denominator)
{
    JpegStrips j;
    j.components = m_p.photometric == PHOTOMETRIC_MINISBLACK ? 1 : 3;
    // As libtiff does: YCbCr is converted, RGB and grey taken as they are.
    j.colourSpace = m_p.photometric == PHOTOMETRIC_YCBCR ? JCS_YCbCr
        : m_p.photometric == PHOTOMETRIC_RGB             ? JCS_RGB
                                                         : JCS_GRAYSCALE;
    j.denominator = denominator;
    JpegPiece shape;
    shape.expectedWidth = m_p.tiled ? static_cast<int>(m_p.tileWidth) : static_cast<int>(m_p.width);
    shape.expectedHeight = m_p.tiled ? static_cast<int>(m_p.tileLength) : static_cast<int>(m_p.rowsPerStrip);
    std::uint32_t tableBytes = 0;
    void* tables = nullptr;
    if (!TIFFGetField(m_tiff, TIFFTAG_JPEGTABLES, &tableBytes, &tables))
        tableBytes = 0;
    if (!startJpeg(j, static_cast<const unsigned char*>(tables), tableBytes, m_budget))
        return false;
    const int pieceWidth = m_p.tiled ? static_cast<int>(m_p.tileWidth) : static_cast<int>(m_p.width);
    std::vector<Pixel> out(static_cast<std::size_t>((pieceWidth + j.denominator - 1) / j.denominator) + 1);
    j.row.resize(out.size());
    std::vector<unsigned char> raw;
    const std::uint32_t pieces = m_p.tiled ? TIFFNumberOfTiles(m_tiff) : TIFFNumberOfStrips(m_tiff);
    const std::uint32_t across = m_p.tiled ? (m_p.width + m_p.tileWidth - 1) / m_p.tileWidth : 1;
    for (std::uint32_t i = 0; i < pieces; ++i) {
        const std::uint64_t bytes = TIFFGetStrileByteCount(m_tiff, i);
        if (bytes == 0 || !fits(m_reserved + bytes))
            return false;
        raw.resize(static_cast<std::size_t>(bytes));
        const tmsize_t got = m_p.tiled
            ? TIFFReadRawTile(m_tiff, i, raw.data(), static_cast<tmsize_t>(bytes))
            : TIFFReadRawStrip(m_tiff, i, raw.data(), static_cast<tmsize_t>(bytes));
        if (got <= 0)
            return false;
        JpegPiece piece = shape;
        if (m_p.tiled) {
            const std::uint32_t x = i % across * m_p.tileWidth, y = i / across * m_p.tileLength;
            if (y >= m_p.height)
                break;
            piece.decodedX = static_cast<int>(x / static_cast<std::uint32_t>(j.denominator));
            piece.decodedY = static_cast<int>(y / static_cast<std::uint32_t>(j.denominator));
            piece.lastExpectedHeight = static_cast<int>(std::min(m_p.tileLength, m_p.height - y));
        } else {
            const std::uint32_t y = i * m_p.rowsPerStrip;
            if (y >= m_p.height)
                break;
            piece.decodedY = static_cast<int>(y / static_cast<std::uint32_t>(j.denominator));
            piece.lastExpectedHeight = static_cast<int>(std::min(m_p.rowsPerStrip, m_p.height - y));
        }
        if (!decodeJpegPiece(j, raw.data(), static_cast<std::size_t>(got), piece, accumulator, out.data()))
            return false;
    }
    return true;
}

// 8-bit RGB, the commonest kind: packed here exactly as libtiff's RGBA
// interface packs it.
void convertRgb8Plain(const unsigned char* s, int count, Pixel* out)
{
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four bytes read for each pixel's three.
        for (; x + 1 < count; ++x, s += 3) {
            std::uint32_t v; // R | G << 8 | B << 16 | the next pixel's R << 24
            std::memcpy(&v, s, 4);
            out[x] = 0xFF000000u | __builtin_bswap32(v << 8);
        }
    }
    for (; x < count; ++x, s += 3)
        out[x] = 0xFF000000u | static_cast<Pixel>(s[0]) << 16 | static_cast<Pixel>(s[1]) << 8 | s[2];
}

// 8-bit RGB stored as differences from the pixel before (TIFF's horizontal
// predictor), undone here on the way: what libtiff would undo, in the same
// pass as the packing.
void convertRgb8DifferencesPlain(const unsigned char* s, int count, Pixel* out, Pixel before)
{
    unsigned r = (before >> 16) & 0xFF, g = (before >> 8) & 0xFF, b = before & 0xFF;
    for (int x = 0; x < count; ++x, s += 3) {
        r = (r + s[0]) & 0xFF;
        g = (g + s[1]) & 0xFF;
        b = (b + s[2]) & 0xFF;
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Four pixels at a time: their differences summed across the four lanes of a
// vector (bytes wrap as the samples do), the pixel before added to each.
__attribute__((target("ssse3"))) void convertRgb8DifferencesSsse3(
    const unsigned char* s, int count, Pixel* out)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i before = _mm_setzero_si128(); // the pixel before, in every lane
    int x = 0;
    for (; x + 6 <= count; x += 4, s += 12) {
        __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), order);
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi8(v, before);
        before = _mm_shuffle_epi32(v, 0xFF);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(v, opaque));
    }
    convertRgb8DifferencesPlain(s, count - x, out + x, x > 0 ? out[x - 1] : 0);
}

void convertRgb8Differences(const unsigned char* s, int count, Pixel* out)
{
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        convertRgb8DifferencesSsse3(s, count, out);
    else
        convertRgb8DifferencesPlain(s, count, out, 0);
}
#else
void convertRgb8Differences(const unsigned char* s, int count, Pixel* out)
{
    convertRgb8DifferencesPlain(s, count, out, 0);
}
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Four pixels a shuffle, where the processor has SSSE3 (nearly every x86
// processor since 2008).
__attribute__((target("ssse3"))) void convertRgb8Ssse3(const unsigned char* s, int count, Pixel* out)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    // Each load takes 16 bytes for the 12 it uses: stop while 4 remain.
    for (; x + 6 <= count; x += 4, s += 12) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_shuffle_epi8(rgb, order), opaque));
    }
    convertRgb8Plain(s, count - x, out + x);
}

void convertRgb8(const unsigned char* s, int count, Pixel* out)
{
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        convertRgb8Ssse3(s, count, out);
    else
        convertRgb8Plain(s, count, out);
}
#else
void convertRgb8(const unsigned char* s, int count, Pixel* out)
{
    convertRgb8Plain(s, count, out);
}
#endif

// Decodes the strips whose numbers `next` hands out, one after another, into
// `accumulator`, until there are none left or `failed` is set (by this
// thread when a strip cannot be decoded).
template <typename Convert>
bool TiffRead::decodeStrips(TIFF* tiff, TileSourceAccumulator& accumulator, std::uint64_t stripBytes,
    std::atomic<std::uint32_t>& next, std::atomic<bool>& failed, Convert convert, Conversion kind)
{
    const std::uint64_t scanline = TIFFScanlineSize64(tiff);
    std::vector<unsigned char> buffer;
    std::vector<Pixel> out;
    try {
        buffer.resize(static_cast<std::size_t>(stripBytes));
        out.resize(m_p.width);
    } catch (const std::bad_alloc&) {
        failed = true;
        return false;
    }
    StripDecoder own(tiff);
    const std::uint32_t strips = TIFFNumberOfStrips(tiff);
    while (!failed) {
        const std::uint32_t s = next++;
        if (s >= strips || static_cast<std::uint64_t>(s) * m_p.rowsPerStrip >= m_p.height)
            return true;
        const std::uint32_t y = s * m_p.rowsPerStrip;
        const std::uint32_t rows = std::min(m_p.rowsPerStrip, m_p.height - y);
        const auto decoded = own.read(tiff, false, s, buffer.data(), rows * scanline);
        if (decoded
                ? !*decoded
                : TIFFReadEncodedStrip(tiff, s, buffer.data(), static_cast<tmsize_t>(rows * scanline)) < 0) {
            failed = true;
            return false;
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            convert(buffer.data() + r * scanline, static_cast<int>(m_p.width), out.data());
            accumulator.addRow(static_cast<int>(y + r), out.data(), kind.opaque);
        }
    }
    return false;
}

// A second device that reads the same bytes as `device` from a place of its
// own, for a second thread: the same open file opened once more, a buffer's
// bytes shared. Nothing for any other device.
std::unique_ptr<QIODevice> readAgain(QIODevice& device)
{
    if (auto* buffer = qobject_cast<QBuffer*>(&device)) {
        auto again = std::make_unique<QBuffer>();
        again->setData(buffer->data());
        return again->open(QIODevice::ReadOnly) ? std::move(again) : nullptr;
    }
    auto* file = qobject_cast<QFile*>(&device);
    if (!file)
        return nullptr;
    auto again = std::make_unique<QFile>();
    if (!files::reopenFile(*file, *again))
        return nullptr;
    return again;
}

// Whether two readings of a directory decode its strips alike.
bool sameStrips(const Properties& a, const Properties& b)
{
    return a.width == b.width && a.height == b.height && a.rowsPerStrip == b.rowsPerStrip && a.bits == b.bits
        && a.samples == b.samples && a.planar == b.planar && a.compression == b.compression
        && a.predictor == b.predictor && a.photometric == b.photometric && !a.tiled && !b.tiled;
}

// The strips decoded by two threads, each through a handle of its own on the
// file, into accumulators of their own whose sums are then added: nothing
// when the second handle cannot be had.
template <typename Convert>
std::optional<bool> TiffRead::readStripsOnTwoThreads(
    TileSourceAccumulator& accumulator, std::uint64_t stripBytes, Convert convert, Conversion kind)
{
    const std::unique_ptr<QIODevice> again = readAgain(m_device);
    if (!again)
        return std::nullopt;
    Diagnostics diagnostics;
    const TiffHandle tiff = openTiff(*again, diagnostics, m_budget);
    Properties p;
    if (!tiff || !readProperties(tiff.get(), p) || !sameStrips(p, m_p)
        || TIFFStripSize64(tiff.get()) != stripBytes
        || (m_undoesPredictor && !TIFFSetField(tiff.get(), TIFFTAG_PREDICTOR, PREDICTOR_NONE)))
        return std::nullopt;
    // Nothing has been added yet: the copy starts from nothing.
    TileSourceAccumulator other = accumulator;
    std::atomic<std::uint32_t> next { 0 };
    std::atomic<bool> failed { false };
    bool otherOk = false;
    std::thread worker(
        [&] { otherOk = decodeStrips(tiff.get(), other, stripBytes, next, failed, convert, kind); });
    const bool ok = decodeStrips(m_tiff, accumulator, stripBytes, next, failed, convert, kind);
    worker.join();
    m_diagnostics.memory = m_diagnostics.memory || diagnostics.memory;
    if (!ok || !otherOk)
        return false;
    accumulator.merge(other);
    return true;
}

// Reads the picture a strip at a time (a row at a time for a strip too large
// to decode whole, libtiff then holding its compressed bytes), each row
// turned into pixels by `convert` and given to the accumulator. Where
// `convert` holds nothing of its own and two processors are at hand, strips
// decoded whole are shared by two threads.
template <typename Convert>
bool TiffRead::readStrips(
    TileSourceAccumulator& accumulator, std::uint64_t rowBytes, Convert convert, Conversion kind)
{
    const std::uint64_t scanline = TIFFScanlineSize64(m_tiff);
    const std::uint64_t stripBytes = TIFFStripSize64(m_tiff);
    const std::uint64_t pixels = 4ull * m_p.width;
    if (scanline < rowBytes)
        return false;
    if (stripBytes <= kWholeStripBytes && fits(m_reserved + stripBytes + pixels)) {
        if (kind.ownsNothing && accumulator.reduced() && TIFFNumberOfStrips(m_tiff) >= kStripsForTwoThreads
            && QThread::idealThreadCount() >= 2 && 2 * (m_reserved + stripBytes + pixels) <= m_budget) {
            if (const auto ok = readStripsOnTwoThreads(accumulator, stripBytes, convert, kind))
                return *ok;
        }
        std::atomic<std::uint32_t> next { 0 };
        std::atomic<bool> failed { false };
        return decodeStrips(m_tiff, accumulator, stripBytes, next, failed, convert, kind);
    }
    for (std::uint32_t s = 0; s < TIFFNumberOfStrips(m_tiff); ++s) {
        if (!fits(m_reserved + TIFFGetStrileByteCount(m_tiff, s) + scanline + pixels))
            return false;
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(scanline));
    std::vector<Pixel> out(m_p.width);
    for (std::uint32_t y = 0; y < m_p.height; ++y) {
        if (TIFFReadScanline(m_tiff, buffer.data(), y, 0) < 0)
            return false;
        convert(buffer.data(), static_cast<int>(m_p.width), out.data());
        accumulator.addRow(static_cast<int>(y), out.data(), kind.opaque);
    }
    return true;
}

// Reads the picture a row of tiles at a time: each tile's rows turned into
// pixels by `convert` in a band of whole picture rows, which then go to the
// accumulator a row at a time.
template <typename Convert>
bool TiffRead::readTileRows(
    TileSourceAccumulator& accumulator, std::uint64_t rowBytes, Convert convert, Conversion kind)
{
    const std::uint64_t tileBytes = TIFFTileSize64(m_tiff);
    const std::uint64_t tileRow = TIFFTileRowSize64(m_tiff);
    const std::uint64_t bandBytes = 4ull * m_p.width * m_p.tileLength;
    if (tileRow < rowBytes || !fits(m_reserved + tileBytes + bandBytes))
        return false;
    std::vector<unsigned char> tile(static_cast<std::size_t>(tileBytes));
    std::vector<Pixel> band(static_cast<std::size_t>(bandBytes / 4));
    StripDecoder own(m_tiff);
    for (std::uint32_t y = 0; y < m_p.height; y += m_p.tileLength) {
        const std::uint32_t rows = std::min(m_p.tileLength, m_p.height - y);
        for (std::uint32_t x = 0; x < m_p.width; x += m_p.tileWidth) {
            const auto decoded
                = own.read(m_tiff, true, TIFFComputeTile(m_tiff, x, y, 0, 0), tile.data(), tileBytes);
            if (decoded ? !*decoded : TIFFReadTile(m_tiff, tile.data(), x, y, 0, 0) < 0)
                return false;
            const auto count = static_cast<int>(std::min(m_p.tileWidth, m_p.width - x));
            for (std::uint32_t r = 0; r < rows; ++r)
                convert(tile.data() + r * tileRow, count, band.data() + std::size_t { r } * m_p.width + x);
        }
        for (std::uint32_t r = 0; r < rows; ++r)
            accumulator.addRow(
                static_cast<int>(y + r), band.data() + std::size_t { r } * m_p.width, kind.opaque);
    }
    return true;
}

bool TiffRead::readRgb8(TileSourceAccumulator& accumulator)
{
    const Conversion rgb { .opaque = true, .ownsNothing = true };
    // Horizontal differences are undone here, with the packing, rather than
    // by libtiff in a pass of its own: it is told there are none.
    if (m_p.predictor == PREDICTOR_HORIZONTAL && TIFFSetField(m_tiff, TIFFTAG_PREDICTOR, PREDICTOR_NONE)) {
        m_undoesPredictor = true;
        return m_p.tiled ? readTileRows(accumulator, 3ull * m_p.tileWidth, convertRgb8Differences, rgb)
                         : readStrips(accumulator, 3ull * m_p.width, convertRgb8Differences, rgb);
    }
    return m_p.tiled ? readTileRows(accumulator, 3ull * m_p.tileWidth, convertRgb8, rgb)
                     : readStrips(accumulator, 3ull * m_p.width, convertRgb8, rgb);
}

// 8-bit RGBA, converted here as libtiff's RGBA interface and then Qt would:
// libtiff hands over associated alpha as it is and premultiplies
// unassociated alpha, which Qt then takes as premultiplied and
// unpremultiplies; alpha of no stated kind Qt takes as unpremultiplied.
bool TiffRead::readRgba8(TileSourceAccumulator& accumulator)
{
    const bool unspecified = !m_p.hasExtraSamples || m_p.firstExtraSample == EXTRASAMPLE_UNSPECIFIED;
    const bool unassociated = m_p.hasExtraSamples && m_p.firstExtraSample == EXTRASAMPLE_UNASSALPHA;
    const auto convert = [unspecified, unassociated](const unsigned char* s, int count, Pixel* out) {
        for (int x = 0; x < count; ++x, s += 4) {
            const unsigned a = s[3];
            unsigned r = s[0], g = s[1], b = s[2];
            if (unassociated) {
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            out[x] = a << 24 | r << 16 | g << 8 | b;
        }
        if (!unspecified)
            convertRgbaBand(out, count, 1, QImage::Format_ARGB32_Premultiplied, false);
    };
    const Conversion rgba { .opaque = false, .ownsNothing = true };
    return m_p.tiled ? readTileRows(accumulator, 4ull * m_p.tileWidth, convert, rgba)
                     : readStrips(accumulator, 4ull * m_p.width, convert, rgba);
}

// The formats Qt reads as their samples stand.
bool TiffRead::readRaw(TileSourceAccumulator& accumulator, RawRowConverter& converter)
{
    const int rawBytes = rawBytesPerPixel(qtFormat(m_p));
    const auto bytesFor = [rawBytes](std::uint64_t pixels) {
        return rawBytes == 0 ? (pixels + 7) / 8 : pixels * static_cast<std::uint64_t>(rawBytes);
    };
    const auto convert = [&converter](const unsigned char* raw, int count, Pixel* out) {
        converter.convert(raw, count, out);
    };
    return m_p.tiled ? readTileRows(accumulator, bytesFor(m_p.tileWidth), convert)
                     : readStrips(accumulator, bytesFor(m_p.width), convert);
}

// Everything else through libtiff's RGBA interface (palettes of fewer than
// 8 bits, CMYK, YCbCr, CIE L*a*b*, 16-bit grey with alpha, separate
// planes, …), a band of rows at a time, in the order they are stored.
bool TiffRead::readThroughRgba(TileSourceAccumulator& accumulator, QImage::Format format)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(m_tiff, message))
        return false;
    // What libtiff holds to decode a band: one strip or tile of each plane.
    const std::uint64_t planes = m_p.planar == PLANARCONFIG_SEPARATE ? m_p.samples : 1;
    const std::uint64_t piece = planes * (m_p.tiled ? TIFFTileSize64(m_tiff) : TIFFStripSize64(m_tiff));
    // A band is a strip or a row of tiles, so that each is decoded once.
    const std::uint32_t bandRows = m_p.tiled ? m_p.tileLength : m_p.rowsPerStrip;
    const std::uint64_t band = 4ull * m_p.width * bandRows;
    if (!fits(m_reserved + piece + band))
        return false;
    TIFFRGBAImage image {};
    if (!TIFFRGBAImageBegin(&image, m_tiff, 1, message))
        return false;
    // Rows as stored: the orientation is the accumulator's to apply.
    image.req_orientation = image.orientation;
    std::vector<std::uint32_t> pixels;
    bool ok = true;
    try {
        pixels.resize(static_cast<std::size_t>(band / 4));
    } catch (const std::bad_alloc&) {
        m_diagnostics.memory = true;
        ok = false;
    }
    for (std::uint32_t y = 0; ok && y < m_p.height; y += bandRows) {
        const std::uint32_t rows = std::min(bandRows, m_p.height - y);
        image.row_offset = static_cast<int>(y);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, pixels.data(), m_p.width, rows)) {
            ok = false;
            break;
        }
        convertRgbaBand(pixels.data(), static_cast<int>(m_p.width), static_cast<int>(rows), format);
        for (std::uint32_t r = 0; r < rows; ++r)
            accumulator.addRow(static_cast<int>(y + r),
                reinterpret_cast<const Pixel*>(pixels.data()) + std::size_t { r } * m_p.width);
    }
    TIFFRGBAImageEnd(&image);
    return ok;
}

std::optional<tile::Picture> TiffRead::run(const PictureReadOptions& options, QString* error)
{
    const auto tooLarge = [&] { return refuse(error, reason::tooLarge(m_p.width, m_p.height)); };
    if (exceedsPictureLimits(m_p.width, m_p.height))
        return tooLarge();
    const auto w = static_cast<int>(m_p.width), h = static_cast<int>(m_p.height);
    const QImage::Format format = qtFormat(m_p);
    const bool contiguous = m_p.planar == PLANARCONFIG_CONTIG || m_p.samples == 1;
    const bool jpeg = m_p.compression == COMPRESSION_JPEG && m_p.bits == 8 && contiguous
        && ((m_p.samples == 3 && (m_p.photometric == PHOTOMETRIC_YCBCR || m_p.photometric == PHOTOMETRIC_RGB))
            || (m_p.samples == 1 && m_p.photometric == PHOTOMETRIC_MINISBLACK));
    const int denominator = jpeg ? jpegDenominator(options) : 1;
    const DecodedGrid grid = denominator > 1 ? DecodedGrid { (w + denominator - 1) / denominator,
        (h + denominator - 1) / denominator, denominator }
                                             : DecodedGrid {};
    TileSourceAccumulator accumulator(w, h, m_p.orientation, options, grid);
    m_reserved = accumulator.workingBytes();
    if (!fits(m_reserved))
        return tooLarge();
    if (!accumulator.start())
        return refuse(error, reason::outOfMemory());

    bool ok = false;
    if (jpeg) {
        ok = readJpeg(accumulator, denominator);
    } else if (format == QImage::Format_RGB32 && m_p.photometric == PHOTOMETRIC_RGB && m_p.bits == 8
        && m_p.samples == 3 && m_p.planar == PLANARCONFIG_CONTIG && !m_p.hasExtraSamples
        && m_p.compression != COMPRESSION_OJPEG && m_p.sampleFormat != SAMPLEFORMAT_IEEEFP) {
        ok = readRgb8(accumulator);
    } else if ((format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied)
        && m_p.photometric == PHOTOMETRIC_RGB && m_p.bits == 8 && m_p.samples == 4
        && m_p.planar == PLANARCONFIG_CONTIG && m_p.compression != COMPRESSION_OJPEG
        && m_p.sampleFormat != SAMPLEFORMAT_IEEEFP) {
        ok = readRgba8(accumulator);
    } else if (readsRaw(format) && contiguous) {
        bool tableOk = false;
        RawRowConverter converter(format, m_p, m_tiff, tableOk);
        ok = tableOk && readRaw(accumulator, converter);
    } else {
        // Separate planes of a format Qt reads raw: libtiff premultiplies
        // any alpha.
        const QImage::Format rgba = !readsRaw(format) ? format
            : formatHasAlpha(format)                  ? QImage::Format_ARGB32_Premultiplied
                                                      : QImage::Format_RGB32;
        ok = readThroughRgba(accumulator, rgba);
    }
    if (!ok)
        return m_overBudget ? tooLarge() : refuse(error, failure(m_diagnostics));
    return accumulator.picture();
}

} // namespace

std::optional<tile::Picture> readTiff(QIODevice& device, const PictureReadOptions& options, QString* error)
{
    const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(options.maxPictureBytes, 0));
    Diagnostics diagnostics;
    const TiffHandle tiff = openTiff(device, diagnostics, budget);
    Properties properties;
    if (!tiff || !readProperties(tiff.get(), properties))
        return refuse(error, failure(diagnostics));
    TiffRead read(device, tiff.get(), properties, budget, diagnostics);
    return read.run(options, error);
}

} // namespace picture
