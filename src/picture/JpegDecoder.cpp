// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegDecoder.h"

#include "ExifOrientation.h"
#include "PictureOrientation.h"
#include "PictureReasons.h"
#include "TileSourceAccumulator.h"

#include <QIODevice>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace picture {

namespace {

constexpr std::size_t kInputChunk = 64 * 1024;
// Ordinary progressive files have about ten scans; each scan is a pass over
// the whole coefficient buffer, so a file made of thousands of tiny scans
// could keep the decoder busy for minutes.
constexpr int kMaxScans = 100;
// What a part that could not be decoded shows: the grey of a block without data.
constexpr tile::Pixel kMissing = tile::rgb(128, 128, 128);
// Four bytes a pixel in the byte order of a native 0xAARRGGBB word, alpha 0xFF.
constexpr J_COLOR_SPACE kNativeOutput
    = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct DeviceSource {
    jpeg_source_mgr pub;
    QIODevice* device;
    JOCTET* buffer;
    bool startOfFile;
    bool ended; // the file's data ran out
};

// Everything the decoder touches lives here, outside the function that sets
// the jump point, so that nothing with a destructor is skipped by longjmp.
struct Session {
    Session()
        : input(kInputChunk)
    {
    }
    ~Session() { jpeg_destroy_decompress(&cinfo); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    jpeg_decompress_struct cinfo {};
    ErrorManager error {};
    DeviceSource source {};
    jpeg_progress_mgr progress {};
    std::vector<JOCTET> input;
    std::vector<JSAMPLE> cmykRow;
    std::vector<tile::Pixel> row;
    std::unique_ptr<TileSourceAccumulator> accumulator;
    QString refusal;
    int width = 0; // the decoded size, as stored
    int height = 0;
    int rowsRead = 0;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (data the decoder worked round) are not shown to anyone; the one
// that says the data ran out before a marker is noted, as the end of the file is.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER && cinfo->is_decompressor) {
        auto* source = reinterpret_cast<DeviceSource*>(reinterpret_cast<j_decompress_ptr>(cinfo)->src);
        if (source)
            source->ended = true;
    }
}

void onProgress(j_common_ptr cinfo)
{
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number <= kMaxScans)
        return;
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(error->message, sizeof error->message, "more than %d scans", kMaxScans);
    std::longjmp(error->jump, 1);
}

void initSource(j_decompress_ptr)
{
}
void termSource(j_decompress_ptr)
{
}

boolean fillInput(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<DeviceSource*>(cinfo->src);
    qint64 count = source->device->read(reinterpret_cast<char*>(source->buffer), kInputChunk);
    if (count <= 0) {
        if (source->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // The file ends early: an end-of-image marker lets the decoder finish
        // with what it has.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->ended = true;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = static_cast<std::size_t>(count);
    source->startOfFile = false;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    auto* source = reinterpret_cast<DeviceSource*>(cinfo->src);
    const auto wanted = static_cast<std::size_t>(count);
    if (wanted <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += wanted;
        source->pub.bytes_in_buffer -= wanted;
        return;
    }
    const auto beyond = static_cast<qint64>(wanted - source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
    source->device->skip(beyond);
    fillInput(cinfo);
}

constexpr std::uint64_t kBlockBytes = DCTSIZE2 * sizeof(JCOEF);

// What libjpeg's whole-image coefficient buffer takes: every block of every
// component, each component's rows and columns rounded up to whole MCUs.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& cinfo)
{
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const auto roundUp = [](std::uint64_t v, std::uint64_t m) { return m ? (v + m - 1) / m * m : v; };
        blocks += roundUp(comp.width_in_blocks, comp.h_samp_factor)
            * roundUp(comp.height_in_blocks, comp.v_samp_factor);
    }
    return blocks * kBlockBytes;
}

// What the file really holds after `start` (the first scan's data), read
// from the file itself: what the file system says its size is proves
// nothing, a file may be padded to any length. The device is left where it
// was.

// The bytes present from `start`, counted up to `enough`.
qint64 bytesPresent(QIODevice& device, qint64 start, qint64 enough)
{
    const qint64 back = device.pos();
    qint64 bytes = 0;
    if (device.seek(start)) {
        std::vector<char> chunk(kInputChunk);
        while (bytes < enough) {
            const qint64 got = device.read(
                chunk.data(), std::min<qint64>(static_cast<qint64>(chunk.size()), enough - bytes));
            if (got <= 0)
                break;
            bytes += got;
        }
    }
    device.seek(back);
    return bytes;
}

// Whether the scan that starts at `start` ends within `bound` bytes: at a
// marker (0xFF followed by neither a stuffed zero nor a restart), or where
// the file ends.
bool scanEndsWithin(QIODevice& device, qint64 start, qint64 bound)
{
    const qint64 back = device.pos();
    bool ends = false;
    if (device.seek(start)) {
        std::vector<char> chunk(kInputChunk);
        qint64 seen = 0;
        bool afterFF = false;
        while (!ends && seen <= bound) {
            const qint64 got = device.read(chunk.data(), static_cast<qint64>(chunk.size()));
            if (got <= 0) {
                ends = true;
                break;
            }
            for (qint64 i = 0; i < got && !ends; ++i) {
                const auto c = static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)]);
                ends = afterFF && c != 0x00 && c != 0xFF && (c < 0xD0 || c > 0xD7) && seen + i <= bound;
                afterFF = c == 0xFF;
            }
            seen += got;
        }
    }
    device.seek(back);
    return ends;
}

void convertCmykRow(const JSAMPLE* cmyk, tile::Pixel* out, int width)
{
    // Adobe's CMYK JPEGs store the inks inverted, as every reader expects.
    for (int x = 0; x < width; ++x, cmyk += 4) {
        const int k = cmyk[3];
        out[x] = tile::rgb((cmyk[0] * k + 127) / 255, (cmyk[1] * k + 127) / 255, (cmyk[2] * k + 127) / 255);
    }
}

// Reads scans until every component's DC coefficients are complete (a scan
// from coefficient 0 at full precision has been read for it) or the file
// ends. Returns the number of the last scan the output may use.
int readUntilDcComplete(jpeg_decompress_struct& cinfo)
{
    const unsigned all = (1u << cinfo.num_components) - 1;
    unsigned complete = 0;
    for (;;) {
        switch (jpeg_consume_input(&cinfo)) {
        case JPEG_SCAN_COMPLETED:
            if (cinfo.Ss == 0 && cinfo.Al == 0) {
                for (int i = 0; i < cinfo.comps_in_scan; ++i)
                    complete |= 1u << cinfo.cur_comp_info[i]->component_index;
            }
            if ((complete & all) == all)
                return cinfo.input_scan_number;
            break;
        case JPEG_REACHED_SOS:
        case JPEG_ROW_COMPLETED:
            break;
        default: // the end of the file (or of what it has)
            return cinfo.input_scan_number;
        }
    }
}

// Runs the decoder. True when at least one row was decoded; s.error.message
// or s.refusal tells why not. Nothing in this frame has a destructor.
bool runDecoder(Session& s, QIODevice& device, const PictureReadOptions& options)
{
    jpeg_decompress_struct& cinfo = s.cinfo;
    cinfo.err = jpeg_std_error(&s.error.pub);
    s.error.pub.error_exit = onError;
    s.error.pub.emit_message = onMessage;
    if (setjmp(s.error.jump))
        return s.rowsRead > 0;

    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = static_cast<long>(options.maxPictureBytes);
    s.progress.progress_monitor = onProgress;
    cinfo.progress = &s.progress;
    s.source.pub.init_source = initSource;
    s.source.pub.fill_input_buffer = fillInput;
    s.source.pub.skip_input_data = skipInput;
    s.source.pub.resync_to_restart = jpeg_resync_to_restart;
    s.source.pub.term_source = termSource;
    s.source.device = &device;
    s.source.buffer = s.input.data();
    s.source.startOfFile = true;
    s.source.ended = false;
    cinfo.src = &s.source.pub;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    const int storedWidth = static_cast<int>(cinfo.image_width);
    const int storedHeight = static_cast<int>(cinfo.image_height);
    const qint64 firstScan = device.pos() - static_cast<qint64>(s.source.pub.bytes_in_buffer);
    if (jpeg_has_multiple_scans(&cinfo)) {
        // The whole picture's coefficients are held until the last scan:
        // the one thing here that grows with the picture, within its own
        // budget.
        const auto coefficients = coefficientBytes(cinfo);
        if (options.maxCoefficientBytes < 0
            || coefficients > static_cast<std::uint64_t>(options.maxCoefficientBytes)) {
            s.refusal = reason::tooLarge(cinfo.image_width, cinfo.image_height);
            return false;
        }
        // Nor is the buffer allocated for a file whose first scan is no
        // scan: it ends at a marker, at most 4 bytes a coefficient after it
        // starts, or a few bytes padded to gigabytes would be decoded from
        // the padding.
        std::uint64_t scanBlocks = 0;
        for (int c = 0; c < cinfo.comps_in_scan; ++c)
            scanBlocks += std::uint64_t { cinfo.cur_comp_info[c]->width_in_blocks }
                * cinfo.cur_comp_info[c]->height_in_blocks;
        const qint64 scanBound = static_cast<qint64>(std::min<std::uint64_t>(
            scanBlocks * static_cast<std::uint64_t>(cinfo.Se - cinfo.Ss + 1) * 4 + kInputChunk,
            std::numeric_limits<qint64>::max() / 2));
        if (!scanEndsWithin(device, firstScan, scanBound)) {
            s.refusal = reason::broken();
            return false;
        }
        cinfo.mem->max_memory_to_use = static_cast<long>(
            std::min<std::uint64_t>(coefficients + static_cast<std::uint64_t>(options.maxPictureBytes),
                std::numeric_limits<long>::max()));
    }
    // A Huffman-coded picture spends at least a bit on each block of each
    // component: a file that really holds less cannot hold its picture (a
    // few bytes declaring a vast one would otherwise be decoded as one).
    const std::uint64_t blocks = coefficientBytes(cinfo) / kBlockBytes;
    if (!cinfo.arith_code
        && static_cast<std::uint64_t>(bytesPresent(device, firstScan, static_cast<qint64>(blocks / 8)))
            < blocks / 8) {
        s.refusal = reason::broken();
        return false;
    }
    int orientation = 1;
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            orientation = exifOrientation(marker->data, marker->data_length);
            if (orientation != 1)
                break;
        }
    }
    const bool sideways = orientationSwapsSides(orientation);
    const int uprightWidth = sideways ? storedHeight : storedWidth;
    const int uprightHeight = sideways ? storedWidth : storedHeight;

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : kNativeOutput;

    // The smallest DCT scale that still gives what the fit needs.
    const int longer = std::max(uprightWidth, uprightHeight);
    const int needUpright[2]
        = { neededSide(uprightWidth, longer, options), neededSide(uprightHeight, longer, options) };
    const unsigned needWidth = static_cast<unsigned>(needUpright[sideways ? 1 : 0]);
    const unsigned needHeight = static_cast<unsigned>(needUpright[sideways ? 0 : 1]);
    cinfo.scale_num = 1;
    for (const unsigned denominator : { 8u, 4u, 2u, 1u }) {
        cinfo.scale_denom = denominator;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= needWidth && cinfo.output_height >= needHeight)
            break;
    }

    // At 1/8 scale a pixel is its block's DC coefficient alone. A progressive
    // file sends every DC coefficient in its first scans, so reading can stop
    // there: the rest of the file is AC detail that this scale never uses.
    const bool dcOnly = cinfo.scale_denom == 8 && jpeg_has_multiple_scans(&cinfo);
    if (dcOnly) {
        cinfo.buffered_image = TRUE;
        cinfo.do_block_smoothing = FALSE;
    }
    // The rows go straight into the tile source's area average, each decoded
    // pixel covering the block of the picture it was decoded from.
    s.width = static_cast<int>(cinfo.output_width);
    s.height = static_cast<int>(cinfo.output_height);
    const int block = static_cast<int>(cinfo.scale_denom);
    s.accumulator = std::make_unique<TileSourceAccumulator>(storedWidth, storedHeight, orientation, options,
        DecodedGrid { s.width, s.height, block > 1 ? block : 0 });
    const std::uint64_t rowBytes = std::uint64_t { cinfo.output_width } * (cmyk ? 8 : 4);
    if (options.maxPictureBytes < 0
        || s.accumulator->workingBytes() + rowBytes > static_cast<std::uint64_t>(options.maxPictureBytes)) {
        s.refusal = reason::tooLarge(cinfo.image_width, cinfo.image_height);
        return false;
    }
    try {
        s.row.resize(static_cast<std::size_t>(s.width));
        if (cmyk)
            s.cmykRow.resize(static_cast<std::size_t>(s.width) * 4);
    } catch (const std::bad_alloc&) {
        s.refusal = reason::outOfMemory();
        return false;
    }
    if (!s.accumulator->start()) {
        s.refusal = reason::outOfMemory();
        return false;
    }
    jpeg_start_decompress(&cinfo);
    if (dcOnly)
        jpeg_start_output(&cinfo, readUntilDcComplete(cinfo));
    // Decoded one band of blocks at a time: once the file ends, what follows
    // the band it ended in holds nothing of the picture.
    const int band = std::max(1, cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
    const bool streamed = !jpeg_has_multiple_scans(&cinfo);
    int lastBand = std::numeric_limits<int>::max();
    while (cinfo.output_scanline < cinfo.output_height) {
        const int row = static_cast<int>(cinfo.output_scanline);
        if (streamed && s.source.ended && lastBand == std::numeric_limits<int>::max())
            lastBand = row / band;
        if (row / band > lastBand)
            break;
        JSAMPROW target = cmyk ? s.cmykRow.data() : reinterpret_cast<JSAMPROW>(s.row.data());
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
            break;
        if (cmyk)
            convertCmykRow(s.cmykRow.data(), s.row.data(), s.width);
        s.accumulator->addRow(row, s.row.data(), true); // every decoded pixel is opaque
        s.rowsRead = row + 1;
    }
    // The rest of the file (normally just the end marker) is not needed.
    return s.rowsRead > 0;
}

} // namespace

std::optional<tile::Picture> decodeJpeg(QIODevice& device, const PictureReadOptions& options, QString* error)
{
    Session s;
    if (!runDecoder(s, device, options)) {
        if (error) {
            const int code = s.error.pub.msg_code;
            *error = !s.refusal.isEmpty()                                     ? s.refusal
                : code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? reason::outOfMemory()
                                                                              : reason::broken();
        }
        return std::nullopt;
    }
    // Rows after a fault stay grey.
    std::fill(s.row.begin(), s.row.end(), kMissing);
    for (int y = s.rowsRead; y < s.height; ++y)
        s.accumulator->addRow(y, s.row.data(), true);
    tile::Picture picture = s.accumulator->picture();
    if (!picture.isValid()) {
        if (error)
            *error = reason::outOfMemory();
        return std::nullopt;
    }
    return picture;
}

} // namespace picture
