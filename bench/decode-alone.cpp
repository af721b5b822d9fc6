// SPDX-License-Identifier: GPL-3.0-or-later
// A format's decoder on its own, as the floor a reader can approach: every
// pixel of a PNG, TIFF or WebP file decoded by its reference library, and
// nothing else done with it.
//   PNG   libpng, row by row (an interlaced file's passes into the same row)
//   TIFF  libtiff, strip by strip or tile by tile (JPEG strips as RGB), the
//         file read rather than mapped
//   WebP  libwebp in one call on the whole file read into memory, to BGRA,
//         scaled by libwebp to WIDTH x HEIGHT when they are given (as a
//         reader that lets libwebp scale asks), with its second thread
//
//   decode-alone IN [WIDTH HEIGHT]   exit status 0 when every row decoded, 1 when not

#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool decodePng(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row;
    bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        row.resize(png_get_rowbytes(png, info));
        const png_uint_32 height = png_get_image_height(png, info);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, row.data(), nullptr);
        png_read_end(png, nullptr);
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

bool decodeTiff(const char* path)
{
    // Read, not mapped: the file's pages would count as the decoder's memory.
    TIFF* tif = TIFFOpen(path, "rm");
    if (!tif)
        return false;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = PHOTOMETRIC_RGB;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const bool tiled = TIFFIsTiled(tif);
    const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    bool ok = size > 0;
    std::vector<unsigned char> buffer(ok ? static_cast<std::size_t>(size) : 0);
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = (tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), size)
                    : TIFFReadEncodedStrip(tif, i, buffer.data(), size))
            >= 0;
    TIFFClose(tif);
    return ok;
}

bool decodeWebp(const char* path, int width, int height)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)
        || WebPGetFeatures(data.data(), data.size(), &config.input) != VP8_STATUS_OK)
        return false;
    if (width > 0 && height > 0) {
        config.options.use_scaling = 1;
        config.options.scaled_width = width;
        config.options.scaled_height = height;
    } else {
        width = config.input.width;
        height = config.input.height;
    }
    config.options.use_threads = 1;
    std::vector<std::uint8_t> pixels(
        std::size_t { 4 } * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.data();
    config.output.u.RGBA.stride = 4 * width;
    config.output.u.RGBA.size = pixels.size();
    return WebPDecode(data.data(), data.size(), &config) == VP8_STATUS_OK;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: decode-alone IN.png|IN.tif|IN.webp [WIDTH HEIGHT]\n");
        return 2;
    }
    unsigned char magic[8] = {};
    std::FILE* f = std::fopen(argv[1], "rb");
    const bool opened = f && std::fread(magic, 1, sizeof magic, f) == sizeof magic;
    if (f)
        std::fclose(f);
    if (!opened) {
        std::fprintf(stderr, "decode-alone: cannot read %s\n", argv[1]);
        return 1;
    }
    bool ok;
    if (png_sig_cmp(magic, 0, sizeof magic) == 0) {
        ok = decodePng(argv[1]);
    } else if (std::memcmp(magic, "II", 2) == 0 || std::memcmp(magic, "MM", 2) == 0) {
        ok = decodeTiff(argv[1]);
    } else if (std::memcmp(magic, "RIFF", 4) == 0) {
        ok = decodeWebp(argv[1], argc == 4 ? std::atoi(argv[2]) : 0, argc == 4 ? std::atoi(argv[3]) : 0);
    } else {
        std::fprintf(stderr, "decode-alone: %s is neither PNG, TIFF nor WebP\n", argv[1]);
        return 1;
    }
    if (!ok)
        std::fprintf(stderr, "decode-alone: %s did not decode\n", argv[1]);
    return ok ? 0 : 1;
}
