// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the pictures of the help document with the program's own tile
// engine: a small picture drawn here goes through the import, the
// kaleidoscope, the half-scale and a size change, and the tile is repeated the
// way the tile preview repeats it.
//
//   tessalo-help-pictures OUTPUT_FOLDER
#include "tile/TileEngine.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

namespace {

// The preview window's inner area, in pixels.
constexpr int kPreviewWidth = 373;
constexpr int kPreviewHeight = 175;

// A 4:3 scene with nothing symmetric in it, so every mirror shows.
QImage drawScene()
{
    QImage image(160, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 120);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(200, 230, 255));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 200, 40));
    painter.drawEllipse(QPointF(42, 34), 22, 22);
    QPainterPath hills;
    hills.moveTo(0, 120);
    hills.lineTo(0, 88);
    hills.cubicTo(40, 60, 80, 110, 160, 70);
    hills.lineTo(160, 120);
    hills.closeSubpath();
    painter.setBrush(QColor(40, 150, 60));
    painter.drawPath(hills);
    painter.setBrush(QColor(210, 40, 60));
    painter.drawPolygon(QPolygonF({ QPointF(100, 10), QPointF(150, 30), QPointF(112, 52) }));
    return image;
}

tile::Picture toPicture(const QImage& image)
{
    tile::Picture picture;
    picture.width = image.width();
    picture.height = image.height();
    picture.pixels = tile::Raster(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            picture.pixels.setPixel(x, y, tile::rgb(qRed(row[x]), qGreen(row[x]), qBlue(row[x])));
    }
    return picture;
}

QImage toImage(const tile::Raster& raster)
{
    QImage image(raster.width(), raster.height(), QImage::Format_RGB32);
    for (int y = 0; y < raster.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < raster.width(); ++x)
            row[x] = raster.pixel(x, y) | 0xFF000000u;
    }
    return image;
}

// The tile laid edge to edge from the top-left corner, cut at the edges.
QImage tiled(const QImage& tile)
{
    QImage preview(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    QPainter painter(&preview);
    for (int y = 0; y < preview.height(); y += tile.height()) {
        for (int x = 0; x < preview.width(); x += tile.width())
            painter.drawImage(x, y, tile);
    }
    return preview;
}

bool save(const QImage& image, const QDir& folder, const char* name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }

    const QImage scene = drawScene();
    tile::TileEngine engine;
    engine.picLoad().assignPicture(toPicture(scene));
    engine.FitTileSource();
    engine.ImportPicture();
    const QImage imported = toImage(engine.picMain().innerImage());
    engine.Kaleidoscope();
    const QImage tile = toImage(engine.picMain().innerImage());
    engine.HalfScale();
    const QImage half = toImage(engine.picMain().innerImage());

    // The size change from the kaleidoscope's own tile source.
    tile::TileEngine resized;
    resized.picLoad().assignPicture(toPicture(scene));
    resized.FitTileSource();
    resized.ImportPicture();
    resized.Kaleidoscope();
    resized.SizeChange(30, 30);
    const QImage small = toImage(resized.picMain().innerImage());

    const bool written = save(scene, folder, "source.png") && save(imported, folder, "import.png")
        && save(tile, folder, "tile.png") && save(tiled(tile), folder, "preview.png")
        && save(half, folder, "half.png") && save(tiled(half), folder, "half-preview.png")
        && save(small, folder, "size30.png") && save(tiled(small), folder, "size30-preview.png");
    return written ? 0 : 1;
}
