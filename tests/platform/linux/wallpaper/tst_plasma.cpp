// SPDX-License-Identifier: GPL-3.0-or-later
// KDE Plasma over a private D-Bus session, against a stand-in plasmashell
// that records the scripts it is asked to run.
#include "platform/linux/wallpaper/PlasmaWallpaper.h"
#include "platform/linux/wallpaper/WallpaperCopy.h"
#include "support/TestPictures.h"
#include "support/WallpaperCopies.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

using namespace platform;

namespace {

// The scripts that set the wallpaper (not those that ask for the screens).
QStringList recordedScripts(const QString& log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList scripts = QString::fromUtf8(file.readAll()).split(QChar(0x1e));
    scripts.removeLast(); // after the last separator
    scripts.removeIf([](const QString& script) { return script.contains(QLatin1String("screenGeometry")); });
    return scripts;
}

struct ScriptCall {
    QMap<QString, QString> images; // the decoded first argument, by screen number
    QString image; // the one for desktops on no screen known
    QString tiled; // the second, as written
    QString tiledInstalled; // the third
    QString body; // the script with the arguments cut out
};

// The script ends in a call "({"n": <string literal>, ...}, <true|false>, <true|false>);".
ScriptCall parse(const QString& script)
{
    static const QRegularExpression call(
        QStringLiteral("\\}\\)\\((\\{(?:\"-?\\d+\": \"(?:[^\"\\\\]|\\\\.)*\"(?:, )?)*\\}), (true|false), "
                       "(true|false)\\);\\s*\\z"));
    const auto match = call.match(script);
    if (!match.hasMatch())
        return { {}, QStringLiteral("<no call at the end>"), {}, {}, script };
    const QJsonDocument decoded = QJsonDocument::fromJson(match.captured(1).toUtf8());
    ScriptCall parsed;
    const QJsonObject images = decoded.object();
    for (auto it = images.begin(); it != images.end(); ++it)
        parsed.images.insert(it.key(), it.value().toString());
    parsed.image = decoded.isObject()
        ? parsed.images.value(QStringLiteral("-1"), QStringLiteral("<none for -1>"))
        : QStringLiteral("<not an object>");
    parsed.tiled = match.captured(2);
    parsed.tiledInstalled = match.captured(3);
    parsed.body = script.left(match.capturedStart(1));
    return parsed;
}

} // namespace

class tst_Plasma : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void scriptSetsEveryDesktopToTheTile();
    void eachScreenShowsTheTilingFromTheCorner();
    void refusedScriptKeepsTheShownPicture();
    void installedTiledPluginIsReported();
    void noPlasmaShellFails();

private:
    QProcess m_shell;
    QString m_log;
    QString m_file;
};

void tst_Plasma::initTestCase()
{
    const QString session = qEnvironmentVariable("TESSALO_SESSION_DIR");
    QVERIFY2(!session.isEmpty() && QDBusConnection::sessionBus().isConnected(), "run in session.sh --dbus");
    // Which wallpaper plugins are installed is the session's, not the machine's.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(session + QStringLiteral("/data-dirs")));
    m_log = session + QStringLiteral("/scripts.log");
    m_shell.setProcessChannelMode(QProcess::ForwardedChannels);
    m_shell.start(QStringLiteral(FAKE_PLASMASHELL), { m_log });
    QVERIFY(m_shell.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.plasmashell")),
        60000);

    // A folder whose name a script would have to escape.
    const QString folder = session + QStringLiteral("/a\"b\\c'd");
    QVERIFY(QDir().mkpath(folder));
    m_file = folder + QStringLiteral("/万華鏡.bmp");
}

void tst_Plasma::cleanupTestCase()
{
    m_shell.kill();
    m_shell.waitForFinished();
}

void tst_Plasma::scriptSetsEveryDesktopToTheTile()
{
    PlasmaWallpaper plasma;
    QVERIFY(testpictures::solid(6, 4, qRgb(1, 2, 3)).save(m_file, "BMP"));
    QString error;
    QVERIFY2(plasma.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    QStringList scripts = recordedScripts(m_log);
    QCOMPARE(scripts.size(), 1);
    const ScriptCall first = parse(scripts.at(0));
    // The literal is the URL of a fresh copy next to the file, whatever its name.
    const QUrl url(first.image, QUrl::StrictMode);
    QVERIFY2(url.isLocalFile(), qPrintable(first.image));
    const QString shown = url.toLocalFile();
    QCOMPARE(QFileInfo(shown).dir(), QFileInfo(m_file).dir());
    QVERIFY(WallpaperCopy::isCopyOf(QFileInfo(shown).fileName(), m_file));
    QCOMPARE(QImage(shown), QImage(m_file));
    QCOMPARE(first.tiled, QStringLiteral("true"));
    QCOMPARE(first.tiledInstalled, QStringLiteral("false"));
    // What the script does: every desktop, the image plugin tiled (FillMode 3),
    // or from Plasma 6.6 the tiled plugin when it is installed.
    for (const char* part : { "desktops()", "d.wallpaperPlugin = plugin", "\"org.kde.image\"",
             "\"org.kde.tiled\"", "knownWallpaperPlugins()", "applicationVersion",
             "d.writeConfig(\"Image\", image)", "images[String(d.screen)]", "images[\"-1\"]",
             "d.writeConfig(\"FillMode\", tiled ? 3 : 6)", "[\"Wallpaper\", plugin, \"General\"]" })
        QVERIFY2(first.body.contains(QLatin1String(part)), part);

    // Plasma caches by path: the next tile comes under a new name, the old copy goes.
    QVERIFY(testpictures::solid(6, 4, qRgb(4, 5, 6)).save(m_file, "BMP"));
    QVERIFY2(plasma.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    scripts = recordedScripts(m_log);
    QCOMPARE(scripts.size(), 2);
    const ScriptCall second = parse(scripts.at(1));
    QCOMPARE(second.body, first.body);
    const QString shownAgain = QUrl(second.image).toLocalFile();
    QVERIFY(shownAgain != shown);
    QCOMPARE(QImage(shownAgain), QImage(m_file));
    QCOMPARE(wallpaperCopiesOf(m_file), QStringList { shownAgain });
}

void tst_Plasma::eachScreenShowsTheTilingFromTheCorner()
{
    // Two screens side by side, as plasmashell reports them, and a tile whose
    // every pixel tells where it is.
    const QRect screens[] = { { 0, 0, 1280, 800 }, { 1280, 0, 1001, 700 } };
    QFile described(m_log + QStringLiteral(".screens"));
    QVERIFY(described.open(QIODevice::WriteOnly));
    described.write("[{\"screen\": 0, \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 800},"
                    " {\"screen\": 1, \"x\": 1280, \"y\": 0, \"width\": 1001, \"height\": 700}]");
    described.close();
    const QImage tile = testpictures::gradient(6, 4);
    QVERIFY(tile.save(m_file, "BMP"));
    PlasmaWallpaper plasma;
    QString error;
    const bool applied = plasma.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error);
    described.remove();
    QVERIFY2(applied, qPrintable(error));
    const ScriptCall call = parse(recordedScripts(m_log).constLast());
    QCOMPARE(call.images.keys(), (QStringList { "-1", "0", "1" }));

    // What Plasma draws on each screen: the picture repeated from its centre,
    // a picture's left edge at (screen width − picture width) / 2 toward zero.
    for (int n = 0; n < 2; ++n) {
        const QRect& screen = screens[n];
        const QImage shown = QImage(QUrl(call.images.value(QString::number(n))).toLocalFile())
                                 .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), tile.size());
        const int left = (screen.width() - 6) / 2;
        const int top = (screen.height() - 4) / 2;
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 12; ++u) {
                const QRgb drawn = shown.pixel(((u - left) % 6 + 6) % 6, ((v - top) % 4 + 4) % 4);
                // The whole screen's tiling from its top-left corner.
                QCOMPARE(drawn, tile.pixel((screen.x() + u) % 6, (screen.y() + v) % 4));
            }
        }
    }
    // Desktops on no screen known get the tile as it is; every picture is a
    // fresh copy of the file's, and only these stay.
    QCOMPARE(QImage(QUrl(call.image).toLocalFile()).convertToFormat(QImage::Format_RGB32),
        tile.convertToFormat(QImage::Format_RGB32));
    QStringList shown;
    for (const QString& url : call.images)
        shown << QUrl(url).toLocalFile();
    shown.sort();
    shown.removeDuplicates();
    QCOMPARE(wallpaperCopiesOf(m_file), shown);
}

void tst_Plasma::refusedScriptKeepsTheShownPicture()
{
    PlasmaWallpaper plasma;
    QVERIFY(testpictures::solid(6, 4, qRgb(7, 8, 9)).save(m_file, "BMP"));
    QString error;
    QVERIFY2(plasma.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    const QStringList shown = wallpaperCopiesOf(m_file);
    QCOMPARE(shown.size(), 1);

    QFile fail(m_log + QStringLiteral(".fail"));
    QVERIFY(fail.open(QIODevice::WriteOnly));
    fail.close();
    QVERIFY(testpictures::solid(6, 4, qRgb(10, 11, 12)).save(m_file, "BMP"));
    const bool applied = plasma.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error);
    fail.remove();
    QVERIFY(!applied);
    QVERIFY2(error.contains(QLatin1String("the script failed")), qPrintable(error));
    QCOMPARE(wallpaperCopiesOf(m_file), shown);
}

void tst_Plasma::installedTiledPluginIsReported()
{
    // kdeplasma-addons installs it as a package folder in the data folders.
    const QString package
        = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/plasma/wallpapers/org.kde.tiled");
    QVERIFY(QDir().mkpath(package));
    QFile metadata(package + QStringLiteral("/metadata.json"));
    QVERIFY(metadata.open(QIODevice::WriteOnly));
    metadata.write("{\"KPlugin\": {\"Id\": \"org.kde.tiled\"}}");
    metadata.close();
    PlasmaWallpaper plasma;
    QString error;
    const bool applied = plasma.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error);
    QDir(package).removeRecursively();
    QVERIFY2(applied, qPrintable(error));
    QCOMPARE(parse(recordedScripts(m_log).constLast()).tiledInstalled, QStringLiteral("true"));
}

void tst_Plasma::noPlasmaShellFails()
{
    m_shell.kill();
    m_shell.waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                 QStringLiteral("org.kde.plasmashell")),
        60000);
    const QStringList before = wallpaperCopiesOf(m_file);
    PlasmaWallpaper plasma;
    QString error;
    QVERIFY(!plasma.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error));
    QCOMPARE(wallpaperCopiesOf(m_file), before);
}

QTEST_GUILESS_MAIN(tst_Plasma)
#include "tst_plasma.moc"
