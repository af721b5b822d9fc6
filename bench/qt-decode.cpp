// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for the BMP and GIF benchmarks: Qt's own full decode of a
// picture file, as one process, without an application object.
//
//   qt-decode IN     exit status 0 when IN decoded, 1 when it did not

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt-decode IN\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    reader.setAllocationLimit(1024);
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "qt-decode: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    return 0;
}
