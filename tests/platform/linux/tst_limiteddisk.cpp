// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the program writes, on a disk that cannot take it: a limit on
// the size of files a process may write, and a small file system that is
// full. The file written over must stay byte for byte as it was, no
// temporary file may stay behind, and the caller is told why.
//
// Each case runs in a child process of this program: the limit is the
// child's own, and the small file system is mounted in the child's own mount
// namespace (it needs root; without it that case is skipped).
#include "files/ReplacingFile.h"
#include "picture/PictureFile.h"
#include "platform/RegistryFailure.h"
#include "platform/WindowsApi.h"
#include "platform/linux/wallpaper/WallpaperCopy.h"
#include "support/TestPictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kSkipped = 77;

// The settings written before: large enough that the new ones pass 4 KiB.
QByteArray oldHive()
{
    return "{\n    \"Control Panel\\\\Desktop\": {\n        \"Pattern\": \"" + QByteArray(6000, 'p')
        + "\",\n        \"TileWallpaper\": \"0\"\n    },\n    \"Software\": {\n    }\n}\n";
}

// Fills the file system holding `folder` to the last byte.
bool fill(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(),
        O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), block.size()) > 0) { }
    while (::write(fd, "f", 1) > 0) { }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

int fail(const QString& why)
{
    std::fprintf(stderr, "%s\n", why.toUtf8().constData());
    return 1;
}

// One case, in the child: `limit` is "size limit" or "full disk", `writer`
// "bmp WxH", "registry" or "wallpaper copy" (the fresh copy a desktop is
// pointed at), `folder` an empty folder to work in.
int child(const QString& limit, const QString& writer, const QString& folder)
{
    if (limit == QLatin1String("full disk")) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tessalo-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=128k") != 0)
            return kSkipped;
    }
    const bool registry = writer == QLatin1String("registry");
    const QString place = registry ? folder + QStringLiteral("/Tessalo") : folder;
    const QString target
        = place + (registry ? QStringLiteral("/registry.json") : QStringLiteral("/tile.bmp"));
    qputenv("TESSALO_REGISTRY_DIR", QFile::encodeName(place));
    const QByteArray before = registry ? oldHive() : QByteArray(20000, 'o');
    if (!QDir().mkpath(place) || !files::replaceFile(target, before))
        return fail(QStringLiteral("could not write the old file"));

    int expected = 0;
    if (limit == QLatin1String("full disk")) {
        if (!fill(folder))
            return fail(QStringLiteral("could not fill the disk"));
        expected = ENOSPC;
    } else {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small {};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            return fail(QStringLiteral("setrlimit failed"));
        expected = EFBIG;
    }

    QString reason;
    if (writer == QLatin1String("wallpaper copy")) {
        // A copy cut short would be shown as the wallpaper: none may be made.
        if (platform::WallpaperCopy::make(target))
            return fail(QStringLiteral("a copy was made on a disk that cannot take it"));
        reason = files::fileFailureReason({ files::FileFailure::Kind::System, expected, target });
    } else if (registry) {
        platform::HKEY key = nullptr;
        if (platform::RegOpenKeyExA(
                platform::HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, platform::KEY_SET_VALUE, &key)
            != platform::ERROR_SUCCESS)
            return fail(QStringLiteral("the key did not open"));
        const platform::LONG result = platform::RegSetValueExA(
            key, "TileWallpaper", 0, platform::REG_SZ, reinterpret_cast<const platform::BYTE*>("1"), 2);
        platform::RegCloseKey(key);
        if (result == platform::ERROR_SUCCESS)
            return fail(QStringLiteral("the registry said the value was written"));
        reason = platform::describeRegistryFailure(result).reason;
    } else {
        const QStringList size = writer.section(QLatin1Char(' '), 1).split(QLatin1Char('x'));
        if (picture::writeBmpFile(
                testpictures::patterned(size.value(0).toInt(), size.value(1).toInt()), target, &reason))
            return fail(QStringLiteral("the BMP writer said it wrote the file"));
    }
    const QString told = files::fileFailureReason({ files::FileFailure::Kind::System, expected, target });
    if (reason != told)
        return fail(QStringLiteral("told \"%1\", not \"%2\"").arg(reason, told));

    QFile file(target);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != before)
        return fail(QStringLiteral("the old file changed"));
    const QStringList left = QDir(place).entryList(QDir::Files | QDir::Hidden);
    const QStringList only = registry || limit != QLatin1String("full disk")
        ? QStringList { QFileInfo(target).fileName() }
        : QStringList { QStringLiteral("filler"), QFileInfo(target).fileName() };
    if (left != only)
        return fail(QStringLiteral("left in the folder: ") + left.join(QLatin1Char(' ')));
    return 0;
}

} // namespace

class tst_LimitedDisk : public QObject {
    Q_OBJECT
private slots:
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
};

void tst_LimitedDisk::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("writer");
    // Tiles of 7,554, 16,334 (just under Qt's 16 KiB buffer), 16,630 and
    // 30,054 bytes, and the settings file.
    for (const char* limit : { "size limit", "full disk" }) {
        for (const char* writer :
            { "bmp 50x50", "bmp 73x74", "bmp 74x74", "bmp 100x100", "registry", "wallpaper copy" })
            QTest::addRow("%s, %s", limit, writer)
                << QString::fromLatin1(limit) << QString::fromLatin1(writer);
    }
}

void tst_LimitedDisk::failedWriteKeepsTheOldFile()
{
    QFETCH(QString, limit);
    QFETCH(QString, writer);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    run.start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), limit, writer, folder.path() });
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    if (run.exitCode() == kSkipped)
        QSKIP("no small file system can be mounted here (needs root)");
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--child"))
        return child(arguments.value(2), arguments.value(3), arguments.value(4));
    tst_LimitedDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_limiteddisk.moc"
