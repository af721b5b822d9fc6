// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegDecoder.h"

#include "ExifOrientation.h"
#include "JpegScaledGrid.h"
#include "PictureOrientation.h"
#include "PictureReasons.h"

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

namespace platform {

namespace {

constexpr std::size_t kInputChunk = std::size_t { 64 } * 1024;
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
    std::shared_ptr<tile::Pixel[]> pixels;
    QString refusal;
    int uprightWidth = 0;
    int uprightHeight = 0;
    int orientation = 1;
    int width = 0; // the decoded size, as stored
    int height = 0;
    int rowsRead = 0;
    int denominator = 1;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (data the decoder worked round) are not shown to anyone.
void onMessage(j_common_ptr, int)
{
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

bool allocatePixels(Session& s)
{
    try {
        s.pixels = std::make_shared_for_overwrite<tile::Pixel[]>(
            static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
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
    cinfo.src = &s.source.pub;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    const auto storedWidth = static_cast<std::int64_t>(cinfo.image_width);
    const auto storedHeight = static_cast<std::int64_t>(cinfo.image_height);
    // Sides come from 16-bit fields: the product cannot overflow.
    if (storedWidth * storedHeight > options.maxJpegPixels) {
        s.refusal = reason::tooLarge(cinfo.image_width, cinfo.image_height);
        return false;
    }
    if (jpeg_has_multiple_scans(&cinfo)) {
        // The whole picture's coefficients are held until the last scan.
        const auto coefficients = coefficientBytes(cinfo);
        // A Huffman-coded first scan spends at least one bit on each block:
        // a file smaller than that cannot hold its picture (a tiny file
        // declaring a vast one would otherwise take gigabytes).
        if (!cinfo.arith_code && device.size() >= 0
            && static_cast<std::uint64_t>(device.size()) < coefficients / kBlockBytes / 8) {
            s.refusal = reason::broken();
            return false;
        }
        if (cinfo.arith_code && coefficients > static_cast<std::uint64_t>(options.maxPictureBytes)) {
            s.refusal = reason::tooLarge(cinfo.image_width, cinfo.image_height);
            return false;
        }
        cinfo.mem->max_memory_to_use = static_cast<long>(
            std::min<std::uint64_t>(coefficients + static_cast<std::uint64_t>(options.maxPictureBytes),
                std::numeric_limits<long>::max()));
    }
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            s.orientation = exifOrientation(marker->data, marker->data_length);
            if (s.orientation != 1)
                break;
        }
    }
    const bool sideways = orientationSwapsSides(s.orientation);
    s.uprightWidth = static_cast<int>(sideways ? storedHeight : storedWidth);
    s.uprightHeight = static_cast<int>(sideways ? storedWidth : storedHeight);

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : kNativeOutput;

    // The smallest DCT scale that still gives what the fit needs.
    const int longer = std::max(s.uprightWidth, s.uprightHeight);
    const int needUpright[2]
        = { neededSide(s.uprightWidth, longer, options), neededSide(s.uprightHeight, longer, options) };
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
    if (exceedsBytes(cinfo.output_width, cinfo.output_height, 4, options.maxPictureBytes)) {
        s.refusal = reason::tooLarge(cinfo.image_width, cinfo.image_height);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    if (dcOnly)
        jpeg_start_output(&cinfo, readUntilDcComplete(cinfo));
    s.denominator = static_cast<int>(cinfo.scale_denom);
    s.width = static_cast<int>(cinfo.output_width);
    s.height = static_cast<int>(cinfo.output_height);
    if (!allocatePixels(s)) {
        s.refusal = reason::outOfMemory();
        return false;
    }
    if (cmyk)
        s.cmykRow.resize(static_cast<std::size_t>(s.width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int row = static_cast<int>(cinfo.output_scanline);
        tile::Pixel* out = s.pixels.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(s.width);
        JSAMPROW target = cmyk ? s.cmykRow.data() : reinterpret_cast<JSAMPROW>(out);
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
            break;
        if (cmyk)
            convertCmykRow(s.cmykRow.data(), out, s.width);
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
    for (int y = s.rowsRead; y < s.height; ++y)
        std::fill_n(s.pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width), s.width,
            kMissing);
    const tile::Raster decoded(s.width, s.height, s.width, s.pixels.get(), s.pixels);
    const bool sideways = orientationSwapsSides(s.orientation);
    const tile::Raster stored = evenJpegScaledGrid(decoded, sideways ? s.uprightHeight : s.uprightWidth,
        sideways ? s.uprightWidth : s.uprightHeight, s.denominator);
    return tile::Picture { s.uprightWidth, s.uprightHeight, orientUpright(stored, s.orientation) };
}

} // namespace platform
