// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP files written: their bytes, read back by an independent decoder
// and by our reader, and the file they replace, which a failed write leaves
// as it was.
#include "files/FileNames.h"
#include "picture/PictureFile.h"
#include "support/HostTools.h"
#include "support/TestPictures.h"
#include "tile/Raster.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif
#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Reads a binary PPM (what netpbm's bmptopnm writes) into a raster.
std::optional<tile::Raster> parsePpm(const QByteArray& ppm)
{
    QList<QByteArray> fields;
    int at = 0;
    while (fields.size() < 4 && at < ppm.size()) {
        while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at])))
            ++at;
        const int start = at;
        while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at])))
            ++at;
        fields.append(ppm.mid(start, at - start));
    }
    ++at; // the single whitespace before the pixels
    if (fields.size() != 4 || fields[0] != "P6" || fields[3] != "255")
        return std::nullopt;
    const int w = fields[1].toInt(), h = fields[2].toInt();
    if (w <= 0 || h <= 0 || ppm.size() - at != static_cast<qsizetype>(w) * h * 3)
        return std::nullopt;
    tile::Raster r(w, h);
    const auto* p = reinterpret_cast<const unsigned char*>(ppm.constData() + at);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 3)
            r.setPixel(x, y, tile::rgb(p[0], p[1], p[2]));
    return r;
}

} // namespace

class tst_BmpFileWriting : public QObject {
    Q_OBJECT

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void initTestCase()
    {
        const QString base = qEnvironmentVariable("TESSALO_TEST_TMP", QDir::tempPath());
        QDir().mkpath(base);
        m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/bmpwriting-XXXXXX"));
        QVERIFY(m_dir->isValid());
    }

    void bmpReadsBackIdenticalElsewhere_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // 37 * 3 = 111, 73 * 3 = 219, 99 * 3 = 297: every row needs padding.
        QTest::newRow("37 wide") << 37 << 5;
        QTest::newRow("73 wide") << 73 << 3;
        QTest::newRow("99 wide") << 99 << 2;
        QTest::newRow("100 wide, no padding") << 100 << 4;
    }

    void bmpReadsBackIdenticalElsewhere()
    {
        SKIP_WITHOUT_HOST_TOOLS();
        QFETCH(int, width);
        QFETCH(int, height);
        const tile::Raster raster = testpictures::patterned(width, height);
        const QString file = path(QStringLiteral("tile-%1.bmp").arg(width));
        QString error;
        QVERIFY2(picture::writeBmpFile(raster, file, &error), qPrintable(error));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        const auto u16 = [&b](int at) {
            return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
        };
        const auto i32 = [&](int at) {
            return static_cast<std::int32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16);
        };
        const int rowBytes = (width * 3 + 3) / 4 * 4;
        QVERIFY(b.startsWith("BM"));
        QCOMPARE(i32(2), 54 + rowBytes * height); // file size
        QCOMPARE(i32(10), 54); // pixels right after the headers
        QCOMPARE(i32(14), 40); // BITMAPINFOHEADER
        QCOMPARE(i32(18), width);
        QCOMPARE(i32(22), height); // positive: bottom-up
        QCOMPARE(u16(28), 24);
        QCOMPARE(i32(30), 0); // uncompressed
        QCOMPARE(b.size(), 54 + rowBytes * height);
        // Bottom-up: the first stored row is the picture's last, padded with zeros.
        const tile::Pixel last = raster.pixel(0, height - 1);
        QCOMPARE(static_cast<unsigned char>(b[54]), static_cast<unsigned char>(tile::blueOf(last)));
        for (int pad = width * 3; pad < rowBytes; ++pad)
            QCOMPARE(b[54 + pad], '\0');

        const hosttools::Result netpbm = hosttools::run(QStringLiteral("bmptopnm"), { file });
        QVERIFY2(netpbm.finished && netpbm.exitCode == 0, netpbm.errors.constData());
        const auto decoded = parsePpm(netpbm.output);
        QVERIFY(decoded);
        QVERIFY(*decoded == raster);
    }

    void failedWriteLeavesExistingFileUntouched_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder is a file") << "folder is a file";
        QTest::newRow("target is a folder") << "target is a folder";
#ifdef Q_OS_LINUX
        QTest::newRow("disk full part-way") << "disk full";
#endif
    }

    void failedWriteLeavesExistingFileUntouched()
    {
        QFETCH(QString, how);
        QTemporaryDir folder(m_dir->filePath(QStringLiteral("write-XXXXXX")));
        QVERIFY(folder.isValid());
        const QByteArray previous("an earlier tile, not to be lost");
        const QString existing = folder.filePath(QStringLiteral("tile.bmp"));
        {
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(previous);
        }
        QString target = existing;
        if (how == QLatin1String("folder is a file"))
            target = existing + QStringLiteral("/tile.bmp"); // no folder can be made there, not even by root
        else if (how == QLatin1String("target is a folder"))
            target = folder.filePath(QStringLiteral("sub"));
        if (how == QLatin1String("target is a folder"))
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));

        QString error;
        bool written = true;
#ifdef Q_OS_LINUX
        if (how == QLatin1String("disk full")) {
            // Files may grow to 4 KiB only: the write fails part-way through
            // the temporary file, whoever runs the test.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit saved {};
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit small = saved;
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
            written = picture::writeBmpFile(testpictures::patterned(100, 100), target, &error);
            setrlimit(RLIMIT_FSIZE, &saved);
        } else
#endif
        {
            written = picture::writeBmpFile(testpictures::patterned(100, 100), target, &error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QFile f(existing);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), previous);
        // No temporary file left behind.
        const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList { QStringLiteral("tile.bmp") });
        if (how == QLatin1String("target is a folder"))
            QVERIFY(QFileInfo(target).isDir());
    }

#ifdef Q_OS_LINUX
    // Only a regular file is replaced; anything else is refused at once.
    void specialFilesAreNeverReplaced_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason"); // %1: the path given
        QTest::newRow("pipe")
            << "pipe"
            << QStringLiteral(
                   "「%1」は通常のファイルではありません（パイプや装置などには読み書きしません）。");
        QTest::newRow("link to a device")
            << "device"
            << QStringLiteral(
                   "「/dev/null」は通常のファイルではありません（パイプや装置などには読み書きしません）。");
        QTest::newRow("link to nothing")
            << "dangling" << QStringLiteral("リンク「%1」の指す先がありません。");
        QTest::newRow("folder") << "folder" << QStringLiteral("「%1」はフォルダーです。");
    }

    void specialFilesAreNeverReplaced()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        QTemporaryDir folder(m_dir->filePath(QStringLiteral("special-XXXXXX")));
        QVERIFY(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("tile.bmp"));
        if (what == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        else if (what == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), target));
        else if (what == QLatin1String("dangling"))
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone.bmp")), target));
        else
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("tile.bmp")));
        QString error;
        QVERIFY(!picture::writeBmpFile(testpictures::patterned(20, 20), target, &error));
        QCOMPARE(error, reason.arg(target));
        QVERIFY(!QFileInfo(QStringLiteral("/dev/null")).isFile());
        QCOMPARE(QDir(folder.path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("tile.bmp") });
        QVERIFY(!QFileInfo(target).isFile());
    }

    // A file kept elsewhere and linked into place: the file is replaced,
    // the link stays a link.
    void linkedFileIsReplacedThroughTheLink()
    {
        QTemporaryDir folder(m_dir->filePath(QStringLiteral("linked-XXXXXX")));
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("kept")));
        const QString kept = folder.filePath(QStringLiteral("kept/tile.bmp"));
        const QString link = folder.filePath(QStringLiteral("tile.bmp"));
        QVERIFY(picture::writeBmpFile(testpictures::patterned(10, 10), kept));
        QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QFile::link(QStringLiteral("kept/tile.bmp"), link));
        QVERIFY(picture::writeBmpFile(testpictures::patterned(30, 20), link));
        QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(kept).absoluteFilePath());
        QCOMPARE(QImage(kept).size(), QSize(30, 20));
        // The replaced file keeps who may read it.
        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u);
        QCOMPARE(QDir(folder.filePath(QStringLiteral("kept"))).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("tile.bmp") });
    }
#endif

#ifdef Q_OS_UNIX
    // A file whose name is not UTF-8 is read, recognised and replaced as
    // itself: no second file appears beside it.
    void fileWhoseNameIsNotUtf8()
    {
        QTemporaryDir folder(m_dir->filePath(QStringLiteral("bytes-XXXXXX")));
        QVERIFY(folder.isValid());
        const QByteArray bytes = QFile::encodeName(folder.path()) + "/bad\xFF\xFE.bmp";
        // Qt lists no such name, nor removes it with its folder: by its bytes.
        const auto cleanUp = qScopeGuard([&] { ::unlink(bytes.constData()); });
        const auto names = [&] {
            QList<QByteArray> found;
            if (DIR* dir = ::opendir(QFile::encodeName(folder.path()).constData())) {
                while (const dirent* entry = ::readdir(dir)) {
                    if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                        found.append(entry->d_name);
                }
                ::closedir(dir);
            }
            return found;
        };
        const QString name = files::fileNameFromBytes(bytes);
        // Made by its bytes, as another program names it.
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(picture::writeBmpFile(testpictures::patterned(12, 8), name));
        const auto picture = picture::readPictureFile(name);
        QVERIFY(picture);
        QVERIFY(picture->pixels == testpictures::patterned(12, 8));
        QVERIFY(picture::isBmpFile(name));
        QCOMPARE(names(), QList<QByteArray> { "bad\xFF\xFE.bmp" });
    }
#endif

    // A name as long as the system allows (255 bytes) is written and
    // replaced like any other: the temporary file beside it has a short name.
    void longestNamesAreWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("255 bytes") << QString(251, QLatin1Char('t')) + QStringLiteral(".bmp");
        // Characters of 3 bytes each in UTF-8.
        QTest::newRow("255 bytes with Japanese") << QString(82, QChar(0x58C1)) + QStringLiteral("紙xy.bmp");
    }

    void longestNamesAreWritten()
    {
        QFETCH(QString, name);
        // In UTF-8, as Linux file systems keep names (also under wine).
        QCOMPARE(name.toUtf8().size(), 255);
        QTemporaryDir folder(m_dir->filePath(QStringLiteral("long-XXXXXX")));
        QVERIFY(folder.isValid());
        const QString target = folder.filePath(name);
        QString error;
        QVERIFY2(picture::writeBmpFile(testpictures::patterned(10, 10), target, &error), qPrintable(error));
        QCOMPARE(QImage(target).size(), QSize(10, 10));
        QVERIFY2(picture::writeBmpFile(testpictures::patterned(30, 20), target, &error), qPrintable(error));
        QCOMPARE(QImage(target).size(), QSize(30, 20));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { name });
    }

    void writtenBmpReadsBackThroughOurReader()
    {
        const tile::Raster raster = testpictures::patterned(73, 41);
        const QString file = path(QStringLiteral("roundtrip.bmp"));
        QVERIFY(picture::writeBmpFile(raster, file));
        QVERIFY(picture::writeBmpFile(raster, file)); // replacing a file works as well
        picture::PictureReadOptions full;
        full.fitLimit = 0;
        const auto picture = picture::readPictureFile(file, full);
        QVERIFY(picture);
        QVERIFY(picture->pixels == raster);
        QVERIFY(!picture::writeBmpFile(tile::Raster(), path(QStringLiteral("nothing.bmp"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("nothing.bmp"))));
    }
};

QTEST_GUILESS_MAIN(tst_BmpFileWriting)
#include "tst_bmpfilewriting.moc"
