// SPDX-License-Identifier: GPL-3.0-or-later
// XFCE against a real xfconfd on a private D-Bus session, on Xvfb (whose one
// monitor xfdesktop calls "screen"), read back by xfconf-query.
#include "platform/linux/wallpaper/WallpaperCopy.h"
#include "platform/linux/wallpaper/XfceWallpaper.h"
#include "support/TestPictures.h"
#include "support/WallpaperCopies.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTest>

using namespace platform;

namespace {

QString xfconfQuery(const QStringList& arguments)
{
    QProcess query;
    query.start(QStringLiteral("xfconf-query"), arguments);
    if (!query.waitForFinished(30000))
        return QStringLiteral("<xfconf-query hangs>");
    if (query.exitCode() != 0)
        return QStringLiteral("<xfconf-query failed: %1>")
            .arg(QString::fromUtf8(query.readAllStandardError()).trimmed());
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

QString desktopProperty(const QString& property)
{
    return xfconfQuery(
        { QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), property });
}

const QStringList kBackdrops = {
    // The monitor present, on both workspaces.
    QStringLiteral("/backdrop/screen0/monitorscreen/workspace0"),
    QStringLiteral("/backdrop/screen0/monitorscreen/workspace1"),
    // One configured before, for a monitor that is not connected now.
    QStringLiteral("/backdrop/screen0/monitorVGA-1/workspace0"),
};

} // namespace

class tst_Xfconf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyBackdropShowsTheTileTiled();

private:
    QString m_file;
};

void tst_Xfconf::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run in session.sh --x11 --dbus");
    QCOMPARE(QGuiApplication::primaryScreen()->name(), QStringLiteral("screen"));
    // Two workspaces, and an older backdrop with another picture and style.
    QCOMPARE(xfconfQuery({ "-c", "xfwm4", "-p", "/general/workspace_count", "-n", "-t", "int", "-s", "2" }),
        QString());
    QCOMPARE(xfconfQuery({ "-c", "xfce4-desktop", "-p", kBackdrops.at(2) + "/last-image", "-n", "-t",
                 "string", "-s", "/usr/share/backgrounds/old.png" }),
        QString());
    QCOMPARE(xfconfQuery({ "-c", "xfce4-desktop", "-p", kBackdrops.at(2) + "/image-style", "-n", "-t", "int",
                 "-s", "5" }),
        QString());
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessalo");
    QVERIFY(QDir().mkpath(folder));
    m_file = folder + QStringLiteral("/万華鏡.bmp");
}

void tst_Xfconf::everyBackdropShowsTheTileTiled()
{
    XfceWallpaper xfce;
    QVERIFY(testpictures::solid(5, 7, qRgb(30, 60, 90)).save(m_file, "BMP"));
    QString error;
    QVERIFY2(xfce.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    const QStringList copies = wallpaperCopiesOf(m_file);
    QCOMPARE(copies.size(), 1);
    const QString shown = copies.first();
    QCOMPARE(QImage(shown), QImage(m_file));
    for (const QString& backdrop : kBackdrops) {
        QCOMPARE(desktopProperty(backdrop + QStringLiteral("/last-image")), shown);
        QCOMPARE(desktopProperty(backdrop + QStringLiteral("/image-style")), QStringLiteral("2"));
    }

    // xfconf sends no change for an equal value: the new tile comes as a new copy.
    QVERIFY(testpictures::solid(5, 7, qRgb(90, 60, 30)).save(m_file, "BMP"));
    QVERIFY2(xfce.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    const QStringList again = wallpaperCopiesOf(m_file);
    QCOMPARE(again.size(), 1);
    QVERIFY(again.first() != shown);
    QCOMPARE(QImage(again.first()), QImage(m_file));
    for (const QString& backdrop : kBackdrops)
        QCOMPARE(desktopProperty(backdrop + QStringLiteral("/last-image")), again.first());
    // Nothing but the backdrops of present or configured monitors was made.
    const QString all = xfconfQuery({ "-c", "xfce4-desktop", "-l" });
    QCOMPARE(all.split(QLatin1Char('\n')).size(), 2 * kBackdrops.size());

    QVERIFY2(xfce.apply({ m_file, WallpaperRequest::Placement::Centered }, &error), qPrintable(error));
    QCOMPARE(desktopProperty(kBackdrops.at(0) + QStringLiteral("/image-style")), QStringLiteral("1"));
}

QTEST_MAIN(tst_Xfconf)
#include "tst_xfconf.moc"
