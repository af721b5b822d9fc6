// SPDX-License-Identifier: GPL-3.0-or-later
// Makes a large photo-like test picture from a small one, as a camera's
// upscaled picture looks: the source (a binary PPM, 8 or 16 bits) enlarged
// by bilinear interpolation to WIDTH x HEIGHT, with film grain (Gaussian
// noise from a seeded generator, so the same arguments always give the same
// bytes) added to every sample. Written row by row as raw interleaved
// samples (8-bit, or 16-bit in the machine's byte order), RGB or RGBA; the
// alpha, when asked for, is a soft vignette with grain of its own.
//
//   grainy-upscale SOURCE.ppm WIDTH HEIGHT SEED OUT.raw [--16] [--alpha]

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

struct Source {
    int width = 0;
    int height = 0;
    std::vector<double> samples; // RGB, 0..1
};

bool readToken(std::FILE* f, std::string* token)
{
    token->clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '#') {
            while ((c = std::fgetc(f)) != EOF && c != '\n') { }
        } else if (!std::isspace(c)) {
            break;
        }
    }
    while (c != EOF && !std::isspace(c)) {
        token->push_back(static_cast<char>(c));
        c = std::fgetc(f);
    }
    return !token->empty();
}

bool readPpm(const char* path, Source* source)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::string magic, w, h, max;
    bool ok
        = readToken(f, &magic) && magic == "P6" && readToken(f, &w) && readToken(f, &h) && readToken(f, &max);
    const int maxval = ok ? std::atoi(max.c_str()) : 0;
    source->width = ok ? std::atoi(w.c_str()) : 0;
    source->height = ok ? std::atoi(h.c_str()) : 0;
    ok = ok && maxval > 0 && maxval < 65536 && source->width > 1 && source->height > 1
        && source->width <= 16384 && source->height <= 16384;
    if (ok) {
        const std::size_t count = static_cast<std::size_t>(source->width) * source->height * 3;
        const std::size_t bytes = maxval > 255 ? 2 : 1;
        std::vector<unsigned char> raw(count * bytes);
        ok = std::fread(raw.data(), 1, raw.size(), f) == raw.size();
        source->samples.resize(count);
        for (std::size_t i = 0; ok && i < count; ++i) {
            const int v = bytes == 2 ? raw[2 * i] << 8 | raw[2 * i + 1] : raw[i];
            source->samples[i] = static_cast<double>(v) / maxval;
        }
    }
    std::fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: grainy-upscale SOURCE.ppm WIDTH HEIGHT SEED OUT.raw [--16] [--alpha]\n");
        return 2;
    }
    bool sixteen = false;
    bool alpha = false;
    for (int i = 6; i < argc; ++i) {
        if (std::strcmp(argv[i], "--16") == 0) {
            sixteen = true;
        } else if (std::strcmp(argv[i], "--alpha") == 0) {
            alpha = true;
        } else {
            std::fprintf(stderr, "grainy-upscale: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    Source source;
    if (!readPpm(argv[1], &source)) {
        std::fprintf(stderr, "grainy-upscale: %s is no binary PPM\n", argv[1]);
        return 1;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (width < 1 || height < 1 || width > 1000000 || height > 1000000) {
        std::fprintf(stderr, "grainy-upscale: bad size %sx%s\n", argv[2], argv[3]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[5], "wb");
    if (!out) {
        std::fprintf(stderr, "grainy-upscale: cannot write %s\n", argv[5]);
        return 1;
    }

    // mt19937 and the Box-Muller transform are fully specified, unlike
    // std::normal_distribution: the same seed gives the same picture with
    // every standard library.
    std::mt19937 random(static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
    const auto uniform = [&random] { return (static_cast<double>(random()) + 0.5) / 4294967296.0; };
    double spare = 0;
    bool haveSpare = false;
    const auto gaussian = [&] {
        if (haveSpare) {
            haveSpare = false;
            return spare;
        }
        const double r = std::sqrt(-2.0 * std::log(uniform()));
        const double t = 2.0 * std::numbers::pi * uniform();
        spare = r * std::sin(t);
        haveSpare = true;
        return r * std::cos(t);
    };
    const double grain = 0.018; // of full scale: a fine-grained, slightly noisy photo
    const double maxValue = sixteen ? 65535.0 : 255.0;
    const int channels = alpha ? 4 : 3;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * channels * (sixteen ? 2 : 1));

    const double sx = static_cast<double>(source.width - 1) / std::max(1, width - 1);
    const double sy = static_cast<double>(source.height - 1) / std::max(1, height - 1);
    for (int y = 0; y < height; ++y) {
        const double fy = y * sy;
        const int y0 = std::min(static_cast<int>(fy), source.height - 2);
        const double wy = fy - y0;
        for (int x = 0; x < width; ++x) {
            const double fx = x * sx;
            const int x0 = std::min(static_cast<int>(fx), source.width - 2);
            const double wx = fx - x0;
            const double* a = &source.samples[(static_cast<std::size_t>(y0) * source.width + x0) * 3];
            const double* b = a + static_cast<std::size_t>(source.width) * 3;
            double value[4];
            for (int c = 0; c < 3; ++c) {
                const double top = a[c] + (a[c + 3] - a[c]) * wx;
                const double bottom = b[c] + (b[c + 3] - b[c]) * wx;
                value[c] = top + (bottom - top) * wy + grain * gaussian();
            }
            if (alpha) {
                const double dx = 2.0 * x / width - 1.0;
                const double dy = 2.0 * y / height - 1.0;
                value[3] = 1.0 - 0.8 * std::min(1.0, 0.5 * (dx * dx + dy * dy)) + grain * gaussian();
            }
            for (int c = 0; c < channels; ++c) {
                const double v = std::round(std::clamp(value[c], 0.0, 1.0) * maxValue);
                const std::size_t i = static_cast<std::size_t>(x) * channels + c;
                if (sixteen) {
                    const auto s = static_cast<std::uint16_t>(v);
                    std::memcpy(&row[2 * i], &s, 2);
                } else {
                    row[i] = static_cast<unsigned char>(v);
                }
            }
        }
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) {
            std::fprintf(stderr, "grainy-upscale: cannot write %s\n", argv[5]);
            std::fclose(out);
            return 1;
        }
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "grainy-upscale: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}
