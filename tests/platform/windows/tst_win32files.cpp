// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files as other programs on Windows hold them: why one cannot be
// read, or replaced by a tile, is said as it is (another program uses it, it
// is read-only), and a file that cannot be replaced keeps every byte.
#include "picture/PictureFile.h"
#include "platform/WindowsApi.h"
#include "support/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// How another program holds the file.
enum class Hold { SharingNothing, ForReading, ReadOnly };

// Holds `path` as another program would, until destroyed.
class Holder {
public:
    Holder(const QString& path, Hold how)
        : m_path(QDir::toNativeSeparators(path).toStdWString())
        , m_how(how)
    {
        switch (how) {
        case Hold::SharingNothing:
            m_handle = ::CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        case Hold::ForReading: // as a picture viewer holds what it shows
            m_handle = ::CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        case Hold::ReadOnly:
            m_held = ::SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_READONLY);
            return;
        }
        m_held = m_handle != INVALID_HANDLE_VALUE;
    }
    ~Holder()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
        if (m_how == Hold::ReadOnly)
            ::SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool holds() const { return m_held; }

private:
    std::wstring m_path;
    Hold m_how;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    bool m_held = false;
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Hold)

class tst_Win32Files : public QObject {
    Q_OBJECT
private slots:
    void readingSaysWhy_data();
    void readingSaysWhy();
    void replacingSaysWhy_data();
    void replacingSaysWhy();
};

void tst_Win32Files::readingSaysWhy_data()
{
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<QString>("reason");
    QTest::newRow("held, sharing nothing")
        << Hold::SharingNothing << QStringLiteral("ファイルを他のプログラムが使用中です。");
    // (A program that locks every byte of the file is not shown: wine does
    // not hold reads to another handle's locks.)
}

void tst_Win32Files::readingSaysWhy()
{
    QFETCH(Hold, hold);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = testpictures::write(dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp");
    QString readError;
    QString lookError;
    std::optional<bool> bmp;
    {
        const Holder holder(file, hold);
        QVERIFY(holder.holds());
        QVERIFY(!platform::readPictureFile(file, {}, &readError));
        bmp = platform::isBmpFile(file, &lookError);
    }
    QCOMPARE(readError, reason);
    // The overwrite's look at the content tells the same, not "no BMP".
    QVERIFY(!bmp);
    QCOMPARE(lookError, reason);
    QCOMPARE(platform::isBmpFile(file), std::optional<bool>(true));
}

void tst_Win32Files::replacingSaysWhy_data()
{
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<QString>("reason"); // %1: the file
    const QString inUse
        = QStringLiteral("「%1」を他のプログラムが使用中です。しばらくしてからやり直してください。");
    QTest::newRow("held, sharing nothing") << Hold::SharingNothing << inUse;
    QTest::newRow("held for reading, as a viewer holds it") << Hold::ForReading << inUse;
    QTest::newRow("read-only") << Hold::ReadOnly << QStringLiteral("「%1」は読み取り専用のファイルです。");
}

void tst_Win32Files::replacingSaysWhy()
{
    QFETCH(Hold, hold);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = testpictures::write(dir.path(), "a.bmp", testpictures::gradient(30, 20), "bmp");
    const QByteArray before = contents(file);
    QString error;
    bool written = true;
    {
        const Holder holder(file, hold);
        QVERIFY(holder.holds());
        tile::Raster tile(10, 10);
        written = platform::writeBmpFile(tile, file, &error);
    }
    QVERIFY(!written);
    QCOMPARE(error, reason.arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));
    QCOMPARE(contents(file), before);
    // No temporary file left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("a.bmp") });
}

QTEST_MAIN(tst_Win32Files)
#include "tst_win32files.moc"
