// SPDX-License-Identifier: GPL-3.0-or-later
// Compares a screenshot with a tile repeated 1:1 from the screen's top-left
// corner, pixel for pixel, over the whole screen but the rectangles excluded
// (panels, icons, windows):
//
//   screen_check [--explain] [--exclude X,Y,W,H]... [--expected FILE] SCREENSHOT TILE
//
// Exits 0 when every compared pixel is the tile's, 1 when not, 2 when the
// pictures cannot be read. One line says what was found; with --explain a
// failing check also says what the screen looks like instead: the tile from
// another origin (a grid centred on the screen is named so), the tile at
// twice its size, or one tile stretched over the whole screen. --expected
// writes the tiling compared against, the excluded rectangles black.

#include <QColor>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace {

struct Point {
    int x;
    int y;
};

struct Sample {
    int x;
    int y;
    QRgb colour;
};

// The colour a hypothesis puts at screen pixel (x, y).
using Model = std::function<QRgb(int x, int y)>;

// Scaled pictures are filtered by the shells: their pixels are compared
// within this much per channel, exact copies exactly.
constexpr int kFilteredTolerance = 40;

bool close(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

int floorMod(int value, int period)
{
    const int r = value % period;
    return r < 0 ? r + period : r;
}

class Comparison {
public:
    Comparison(QImage screen, std::vector<QRect> excluded)
        : m_screen(std::move(screen))
    {
        const QRect whole = m_screen.rect();
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                bool skip = false;
                for (const QRect& r : excluded)
                    skip = skip || r.contains(x, y);
                if (!skip)
                    m_points.push_back({ x, y });
            }
        }
        // A spread-out sample for searching many hypotheses quickly.
        const std::size_t step = std::max<std::size_t>(1, m_points.size() / 2500);
        std::uint32_t state = 12345;
        for (std::size_t i = 0; i + step <= m_points.size(); i += step) {
            state = state * 1103515245u + 12345u;
            const Point p = m_points[i + (state >> 8) % step];
            m_sample.push_back({ p.x, p.y, m_screen.pixel(p.x, p.y) });
        }
    }

    std::size_t size() const { return m_points.size(); }

    // How many compared pixels the model gets right.
    std::size_t matching(const Model& model, int tolerance) const
    {
        std::size_t hits = 0;
        for (const Point& p : m_points)
            hits += close(m_screen.pixel(p.x, p.y), model(p.x, p.y), tolerance) ? 1 : 0;
        return hits;
    }
    const std::vector<Sample>& sample() const { return m_sample; }

private:
    QImage m_screen;
    std::vector<Point> m_points;
    std::vector<Sample> m_sample;
};

QString percent(std::size_t part, std::size_t whole)
{
    return QString::number(whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0, 'f',
        part == whole ? 0 : 2);
}

// The tile magnified by (sx, sy) and repeated with a grid corner at
// (ox, oy): what a shell shows that tiles from elsewhere, at another scale,
// or stretches the picture over the screen.
struct Grid {
    double sx;
    double sy;
    double ox;
    double oy;
};

class TileSampler {
public:
    explicit TileSampler(const QImage& tile)
        : m_width(tile.width())
        , m_height(tile.height())
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                m_pixels.push_back(tile.pixel(x, y));
    }
    QRgb at(const Grid& g, int x, int y) const
    {
        const int tx = floorMod(static_cast<int>(std::floor((x - g.ox) / g.sx)), m_width);
        const int ty = floorMod(static_cast<int>(std::floor((y - g.oy) / g.sy)), m_height);
        return m_pixels[static_cast<std::size_t>(ty * m_width + tx)];
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width;
    int m_height;
    std::vector<QRgb> m_pixels;
};

struct Hypothesis {
    QString description;
    Model model;
    int tolerance;
};

// The grid corner that fits the sample best for the tile magnified by
// (sx, sy): every origin for whole magnifications, a coarse search refined
// around its best for large ones.
Grid bestOrigin(const Comparison& comparison, const TileSampler& tile, double sx, double sy, int tolerance)
{
    const int spanX = static_cast<int>(std::ceil(tile.width() * sx));
    const int spanY = static_cast<int>(std::ceil(tile.height() * sy));
    const int step = std::max(1, static_cast<int>(std::min(sx, sy) / 2));
    auto hits = [&](const Grid& g) {
        std::size_t n = 0;
        for (const Sample& s : comparison.sample())
            n += close(s.colour, tile.at(g, s.x, s.y), tolerance) ? 1 : 0;
        return n;
    };
    Grid best { sx, sy, 0, 0 };
    std::size_t bestHits = hits(best);
    auto consider = [&](int ox, int oy) {
        const Grid g { sx, sy, static_cast<double>(floorMod(ox, spanX)),
            static_cast<double>(floorMod(oy, spanY)) };
        const std::size_t n = hits(g);
        if (n > bestHits) {
            best = g;
            bestHits = n;
        }
    };
    for (int oy = 0; oy < spanY; oy += step)
        for (int ox = 0; ox < spanX; ox += step)
            consider(ox, oy);
    const Grid coarse = best;
    for (int dy = 1 - step; dy < step; ++dy)
        for (int dx = 1 - step; dx < step; ++dx)
            consider(static_cast<int>(coarse.ox) + dx, static_cast<int>(coarse.oy) + dy);
    return best;
}

Hypothesis describe(
    const Grid& g, const TileSampler& tile, QSize screen, int tolerance, bool stretchedToScreen)
{
    const QString origin = QStringLiteral("(%1,%2)").arg(g.ox).arg(g.oy);
    QString text;
    if (stretchedToScreen) {
        text = QStringLiteral("one tile stretched to the %1x%2 screen (x%3, x%4), its corner at %5")
                   .arg(screen.width())
                   .arg(screen.height())
                   .arg(g.sx, 0, 'g', 3)
                   .arg(g.sy, 0, 'g', 3)
                   .arg(origin);
    } else {
        text = g.sx == 1 ? QStringLiteral("the tile 1:1 from %1").arg(origin)
                         : QStringLiteral("the tile at %1:1 from %2").arg(g.sx).arg(origin);
        const double spanX = tile.width() * g.sx;
        const double spanY = tile.height() * g.sy;
        const int centredX
            = floorMod(static_cast<int>((screen.width() - spanX) / 2), static_cast<int>(spanX));
        const int centredY
            = floorMod(static_cast<int>((screen.height() - spanY) / 2), static_cast<int>(spanY));
        if (g.ox == centredX && g.oy == centredY && (g.ox != 0 || g.oy != 0))
            text += QStringLiteral(", the grid centred on the screen");
    }
    return { text, [&tile, g](int x, int y) { return tile.at(g, x, y); }, tolerance };
}

std::optional<QRect> parseRect(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QRect(v[0], v[1], v[2], v[3]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    const QCommandLineOption explain(
        QStringLiteral("explain"), QStringLiteral("Say what the screen shows instead."));
    const QCommandLineOption exclude(
        QStringLiteral("exclude"), QStringLiteral("A rectangle not compared."), QStringLiteral("X,Y,W,H"));
    const QCommandLineOption expected(QStringLiteral("expected"),
        QStringLiteral("Write the tiling compared against."), QStringLiteral("FILE"));
    parser.addOptions({ explain, exclude, expected });
    parser.addPositionalArgument(QStringLiteral("screenshot"), QStringLiteral("The screen."));
    parser.addPositionalArgument(QStringLiteral("tile"), QStringLiteral("The tile."));
    parser.process(application);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) {
        err << "usage: screen_check [--explain] [--exclude X,Y,W,H]... [--expected FILE] SCREENSHOT TILE\n";
        return 2;
    }
    const QImage screen = QImage(files[0]).convertToFormat(QImage::Format_RGB32);
    const QImage tile = QImage(files[1]).convertToFormat(QImage::Format_RGB32);
    if (screen.isNull() || tile.isNull()) {
        err << "screen_check: cannot read " << (screen.isNull() ? files[0] : files[1]) << "\n";
        return 2;
    }
    std::vector<QRect> excluded;
    for (const QString& text : parser.values(exclude)) {
        const std::optional<QRect> rect = parseRect(text);
        if (!rect) {
            err << "screen_check: not a rectangle X,Y,W,H: " << text << "\n";
            return 2;
        }
        excluded.push_back(*rect);
    }

    const Comparison comparison(screen, excluded);
    const Model fromCorner
        = [&tile](int x, int y) { return tile.pixel(x % tile.width(), y % tile.height()); };
    if (parser.isSet(expected)) {
        QImage picture(screen.size(), QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, fromCorner(x, y));
        for (const QRect& r : excluded)
            for (int y = std::max(0, r.top()); y <= std::min(picture.height() - 1, r.bottom()); ++y)
                for (int x = std::max(0, r.left()); x <= std::min(picture.width() - 1, r.right()); ++x)
                    picture.setPixel(x, y, qRgb(0, 0, 0));
        picture.save(parser.value(expected));
    }
    if (comparison.size() == 0) {
        out << "no pixel left to compare\n";
        return 2;
    }
    const std::size_t hits = comparison.matching(fromCorner, 0);
    if (hits == comparison.size()) {
        out << "the tile 1:1 from (0,0) on all " << comparison.size() << " pixels compared\n";
        return 0;
    }
    out << percent(hits, comparison.size()) << " % of " << comparison.size()
        << " pixels compared show the tile 1:1 from (0,0)";
    if (parser.isSet(explain)) {
        const TileSampler sampler(tile);
        const QSize size = screen.size();
        const double sx = static_cast<double>(size.width()) / tile.width();
        const double sy = static_cast<double>(size.height()) / tile.height();
        const std::vector<Hypothesis> hypotheses {
            describe(bestOrigin(comparison, sampler, 1, 1, 0), sampler, size, 0, false),
            describe(bestOrigin(comparison, sampler, 2, 2, kFilteredTolerance), sampler, size,
                kFilteredTolerance, false),
            describe(bestOrigin(comparison, sampler, sx, sy, kFilteredTolerance), sampler, size,
                kFilteredTolerance, true),
        };
        const Hypothesis* best = nullptr;
        std::size_t bestHits = 0;
        for (const Hypothesis& h : hypotheses) {
            const std::size_t n = comparison.matching(h.model, h.tolerance);
            if (!best || n > bestHits) {
                best = &h;
                bestHits = n;
            }
        }
        if (2 * bestHits >= comparison.size()) {
            out << "; closest: " << best->description << " (" << percent(bestHits, comparison.size()) << " %"
                << (best->tolerance ? QStringLiteral(" within ±%1").arg(best->tolerance) : QString()) << ")";
        } else {
            // Nothing like the tile: say what is there instead.
            std::map<QRgb, std::size_t> colours;
            for (const Sample& sample : comparison.sample())
                ++colours[sample.colour];
            const auto most = std::max_element(colours.begin(), colours.end(),
                [](const auto& a, const auto& b) { return a.second < b.second; });
            out << "; nothing like the tile (at best " << percent(bestHits, comparison.size()) << " %)";
            if (2 * most->second >= comparison.sample().size())
                out << ", mostly " << QColor(most->first).name() << " ("
                    << percent(most->second, comparison.sample().size()) << " %)";
        }
    }
    out << "\n";
    return 1;
}
