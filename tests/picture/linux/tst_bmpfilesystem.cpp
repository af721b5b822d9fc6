// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP writer against what only Linux's files have: a limit on the size
// of the files one process writes, pipes, devices and links where the tile
// goes, and names whose bytes are not UTF-8.
#include "files/FileNames.h"
#include "picture/PictureFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_BmpFileSystem : public QObject {
    Q_OBJECT

private:
    testfiles::TestFolder m_folder { QStringLiteral("bmpfilesystem") };

private slots:
    void failedWriteLeavesExistingFileUntouched_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("disk full part-way") << "disk full";
    }

    void failedWriteLeavesExistingFileUntouched()
    {
        QTemporaryDir folder(m_folder.filePath(QStringLiteral("write-XXXXXX")));
        QVERIFY(folder.isValid());
        const QByteArray previous("an earlier tile, not to be lost");
        const QString existing = folder.filePath(QStringLiteral("tile.bmp"));
        QVERIFY(testfiles::writeFile(existing, previous));

        QString error;
        {
            // Files may grow to 4 KiB only: the write fails part-way through
            // the temporary file.
            const testfiles::FileSizeLimit limit(4096);
            QVERIFY(limit.isSet());
            QVERIFY(!picture::writeBmpFile(testpictures::patterned(100, 100), existing, &error));
        }
        QVERIFY(!error.isEmpty());
        QCOMPARE(testfiles::contents(existing), previous);
        // No temporary file left behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("tile.bmp") });
    }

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
        QTemporaryDir folder(m_folder.filePath(QStringLiteral("special-XXXXXX")));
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
        QTemporaryDir folder(m_folder.filePath(QStringLiteral("linked-XXXXXX")));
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

    // A file whose name is not UTF-8 is read, recognised and replaced as
    // itself: no second file appears beside it.
    void fileWhoseNameIsNotUtf8()
    {
        QTemporaryDir folder(m_folder.filePath(QStringLiteral("bytes-XXXXXX")));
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
};

QTEST_GUILESS_MAIN(tst_BmpFileSystem)
#include "tst_bmpfilesystem.moc"
