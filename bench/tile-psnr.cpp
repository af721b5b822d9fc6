// SPDX-License-Identifier: GPL-3.0-or-later
// How faithful the tile source is: the top-left quarter of a tile that
// tessalo-bench wrote right after the import or the kaleidoscope, against an
// exact area average of the fully decoded picture (each reference pixel the
// mean of the source area it covers, fractional coverage weighted), computed
// here in double precision on the 0-255 values, independently of the
// program's code. Transparent pixels are first laid over white, the
// background tessalo-bench's picture surface shows through them.
//
//   tile-psnr IN TILE.bmp [MIN_DB]   prints the PSNR; exit status 1 below MIN_DB

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The source pixels a destination pixel covers along one axis, and how much of each.
struct Cover {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Cover> axisCover(int source, int destination)
{
    std::vector<Cover> covers(static_cast<std::size_t>(destination));
    const double step = static_cast<double>(source) / destination;
    for (int d = 0; d < destination; ++d) {
        const double a = d * step;
        const double b = (d + 1) * step;
        Cover& c = covers[static_cast<std::size_t>(d)];
        c.first = static_cast<int>(std::floor(a));
        for (int s = c.first; s < source && s < b; ++s)
            c.weights.push_back(std::fmin(s + 1.0, b) - std::fmax(static_cast<double>(s), a));
    }
    return covers;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: tile-psnr IN TILE.bmp [MIN_DB]\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    reader.setAutoTransform(true);
    reader.setAllocationLimit(2048);
    const QImage full = reader.read().convertToFormat(QImage::Format_ARGB32);
    const QImage tile = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (full.isNull() || tile.isNull()) {
        std::fprintf(stderr, "tile-psnr: cannot read %s\n", full.isNull() ? argv[1] : argv[2]);
        return 2;
    }
    // The tile is twice the tile source in each direction.
    const int w = tile.width() / 2;
    const int h = tile.height() / 2;
    const auto xs = axisCover(full.width(), w);
    const auto ys = axisCover(full.height(), h);
    const double area = (static_cast<double>(full.width()) / w) * (static_cast<double>(full.height()) / h);

    // Columns first, for every source row; then rows.
    std::vector<double> columns(static_cast<std::size_t>(full.height()) * w * 3);
    for (int y = 0; y < full.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(full.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            double sum[3] = { 0, 0, 0 };
            const Cover& c = xs[static_cast<std::size_t>(x)];
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                const QRgb p = row[c.first + static_cast<int>(k)];
                const double alpha = qAlpha(p) / 255.0;
                const double white = 255 * (1 - alpha);
                sum[0] += c.weights[k] * (alpha * qRed(p) + white);
                sum[1] += c.weights[k] * (alpha * qGreen(p) + white);
                sum[2] += c.weights[k] * (alpha * qBlue(p) + white);
            }
            for (int ch = 0; ch < 3; ++ch)
                columns[(static_cast<std::size_t>(y) * w + x) * 3 + ch] = sum[ch];
        }
    }
    double squared = 0;
    for (int y = 0; y < h; ++y) {
        const Cover& c = ys[static_cast<std::size_t>(y)];
        const auto* ours = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            double sum[3] = { 0, 0, 0 };
            for (std::size_t k = 0; k < c.weights.size(); ++k)
                for (int ch = 0; ch < 3; ++ch)
                    sum[ch]
                        += c.weights[k] * columns[((static_cast<std::size_t>(c.first) + k) * w + x) * 3 + ch];
            const int mine[3] = { qRed(ours[x]), qGreen(ours[x]), qBlue(ours[x]) };
            for (int ch = 0; ch < 3; ++ch) {
                const double reference = std::round(sum[ch] / area);
                squared += (reference - mine[ch]) * (reference - mine[ch]);
            }
        }
    }
    const double mse = squared / (static_cast<double>(w) * h * 3);
    const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
    std::printf("%.2f dB  (%d x %d tile source of %d x %d)\n", psnr, w, h, full.width(), full.height());
    return argc == 4 && psnr < std::atof(argv[3]) ? 1 : 0;
}
