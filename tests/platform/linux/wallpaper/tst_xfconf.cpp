// SPDX-License-Identifier: GPL-3.0-or-later
// XFCE against a real xfconfd on a private D-Bus session, on Xvfb (whose one
// monitor xfdesktop calls "screen"), with system defaults of the session's own
// (not the machine's), read back by xfconf-query.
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

#include <utility>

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

// The system's defaults of this session (session.sh gives it an XDG_CONFIG_DIRS
// of its own): three workspaces, one backdrop of the present monitor, and an
// older per-monitor scheme as Debian's desktop profile declares it.
const char* const kWindowManagerDefaults = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="workspace_count" type="int" value="3"/>
  </property>
</channel>
)";
const char* const kDesktopDefaults = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="backdrop" type="empty">
    <property name="screen0" type="empty">
      <property name="monitor0" type="empty">
        <property name="image-path" type="string" value="/usr/share/images/desktop-base/default"/>
        <property name="last-image" type="string" value="/usr/share/images/desktop-base/default"/>
      </property>
      <property name="monitorscreen" type="empty">
        <property name="workspace0" type="empty">
          <property name="last-image" type="string" value="/usr/share/backgrounds/xfce/default.png"/>
          <property name="image-style" type="int" value="5"/>
        </property>
      </property>
    </property>
  </property>
</channel>
)";

const QStringList kBackdrops = {
    // The monitor present, on each of the three workspaces the defaults give.
    QStringLiteral("/backdrop/screen0/monitorscreen/workspace0"),
    QStringLiteral("/backdrop/screen0/monitorscreen/workspace1"),
    QStringLiteral("/backdrop/screen0/monitorscreen/workspace2"),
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
    // The defaults are in place before xfconfd starts (at the first query) and reads them.
    const QString defaults
        = qEnvironmentVariable("XDG_CONFIG_DIRS") + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
    QVERIFY2(QDir().mkpath(defaults), "run in session.sh, which gives the session its own XDG_CONFIG_DIRS");
    for (const auto& [name, content] : { std::pair { "/xfwm4.xml", kWindowManagerDefaults },
             std::pair { "/xfce4-desktop.xml", kDesktopDefaults } }) {
        QFile file(defaults + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // An older backdrop of the user's own, with another picture and style.
    QCOMPARE(xfconfQuery({ "-c", "xfce4-desktop", "-p", kBackdrops.at(3) + "/last-image", "-n", "-t",
                 "string", "-s", "/usr/share/backgrounds/old.png" }),
        QString());
    QCOMPARE(xfconfQuery({ "-c", "xfce4-desktop", "-p", kBackdrops.at(3) + "/image-style", "-n", "-t", "int",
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
    // Nothing but the backdrops of present or configured monitors on the
    // workspaces there are was made; the older scheme's defaults stay as they were.
    QStringList workspaceProperties;
    for (const QString& property : xfconfQuery({ "-c", "xfce4-desktop", "-l" }).split(QLatin1Char('\n'))) {
        if (property.contains(QLatin1String("/workspace")))
            workspaceProperties << property;
    }
    QCOMPARE(workspaceProperties.size(), 2 * kBackdrops.size());
    QCOMPARE(desktopProperty(QStringLiteral("/backdrop/screen0/monitor0/last-image")),
        QStringLiteral("/usr/share/images/desktop-base/default"));

    QVERIFY2(xfce.apply({ m_file, WallpaperRequest::Placement::Centered }, &error), qPrintable(error));
    QCOMPARE(desktopProperty(kBackdrops.at(0) + QStringLiteral("/image-style")), QStringLiteral("1"));
}

QTEST_MAIN(tst_Xfconf)
#include "tst_xfconf.moc"
