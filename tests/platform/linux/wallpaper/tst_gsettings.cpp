// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME, Unity, Cinnamon and MATE through their installed schemas, with
// GSettings' keyfile backend in the session's config folder, read back by
// `gsettings get` as the desktop would read them; on Xvfb, whose screen is the
// one GNOME's picture is rendered for.
#include "platform/WindowsApi.h"
#include "platform/linux/wallpaper/WallpaperCopy.h"
#include "platform/linux/wallpaper/WallpaperLoader.h"
#include "support/TestPictures.h"
#include "support/TileWallpaperValue.h"
#include "support/WallpaperCopies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QUrl>

using namespace platform;

namespace {

// Asks the gsettings tool in a process of its own, so a test sees what the backend has stored and
// not a value held in this process. Strings keep the quotes the tool prints, as in 'wallpaper'. A
// failure comes back as text in angle brackets, which matches no expected value and shows the
// tool's error in the failed comparison.
QString gsettingsGet(const QString& schema, const QString& key)
{
    QProcess gsettings;
    gsettings.start(QStringLiteral("gsettings"), { QStringLiteral("get"), schema, key });
    // waitForFinished is also false when the tool cannot be started, so a missing program ends
    // here as well.
    if (!gsettings.waitForFinished(30000) || gsettings.exitCode() != 0)
        return QStringLiteral("<gsettings failed: %1>")
            .arg(QString::fromUtf8(gsettings.readAllStandardError()));
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
}

// 'text' as gsettings prints a string value.
QString unquoted(const QString& printed)
{
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    // Only the outer quotes go, escapes inside stay as printed: 'centered' gives centered.
    if (printed.size() >= 2 && printed.startsWith(QLatin1Char('\'')) && printed.endsWith(QLatin1Char('\'')))
        return printed.mid(1, printed.size() - 2);
    return QStringLiteral("<not a string: %1>").arg(printed);
}

} // namespace

// Each test applies a picture through a backend or SystemParametersInfoA and then compares the
// stored keys and the files in the folder. init() gives every test function and data row a fresh
// folder, so none relies on what another left there. The test for missing schemas starts this same
// program again, and main() tells the two uses apart.
class tst_GSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void setsTheTiledPicture_data();
    void setsTheTiledPicture();
    void gnomeShowsTheTilingRenderedForTheScreen();
    void systemParametersFollowsTheRegistry_data();
    void systemParametersFollowsTheRegistry();
    void missingSchemaFailsWithoutAborting();

private:
    // Emptied and made anew by init(), so nothing worth keeping may be put here.
    QString m_folder;
    // The picture handed to the backends; its non-ASCII name has to survive the way into a URI and
    // back.
    QString m_file;
};

// A failure here keeps every test from running. That matters because the tests write desktop
// settings and init() deletes a folder under XDG_DATA_HOME, which must be the session's and not
// the user's.
void tst_GSettings::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("GSETTINGS_BACKEND") == QLatin1String("keyfile"), "run through ctest");
    QVERIFY2(!qEnvironmentVariable("TESSALO_SESSION_DIR").isEmpty(), "run in session.sh");
    qputenv("TESSALO_REGISTRY_DIR", qgetenv("TESSALO_SESSION_DIR") + "/registry");
}

void tst_GSettings::init()
{
    m_folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessalo");
    // Also true when the folder does not exist yet. Leftover copies would upset the exact file
    // lists the tests compare.
    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY(QDir().mkpath(m_folder));
    m_file = m_folder + QStringLiteral("/万華鏡.bmp");
    QVERIFY(testpictures::solid(8, 6, qRgb(200, 10, 10)).save(m_file, "BMP"));
}

// A row fills either uriKeys or pathKey, as MATE stores a plain path where the others store URIs.
// GNOME has a test of its own because it gets a rendered picture and 'spanned'.
void tst_GSettings::setsTheTiledPicture_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QStringList>("uriKeys");
    QTest::addColumn<QString>("pathKey");
    QTest::newRow("Unity") << "unity"
                           << "org.gnome.desktop.background"
                           << QStringList { "picture-uri", "picture-uri-dark" } << QString();
    QTest::newRow("Cinnamon") << "cinnamon"
                              << "org.cinnamon.desktop.background" << QStringList { "picture-uri" }
                              << QString();
    QTest::newRow("MATE") << "mate"
                          << "org.mate.background" << QStringList {} << "picture-filename";
}

// The three apply calls build on each other: the second must replace the copy the first one made,
// and the last changes the placement.
void tst_GSettings::setsTheTiledPicture()
{
    QFETCH(QString, backend);
    QFETCH(QString, schema);
    QFETCH(QStringList, uriKeys);
    QFETCH(QString, pathKey);
    const auto desktop = createWallpaperBackend(backend);
    QCOMPARE(desktop->name(), backend);

    // What the desktop sees: the options, and the same picture under every key.
    const auto shownPicture = [&]() -> QString {
        QString shown;
        for (const QString& key : uriKeys) {
            const QUrl uri(unquoted(gsettingsGet(schema, key)), QUrl::StrictMode);
            // Every further key must name the same file as the one before. For Unity, picture-uri
            // sets the path and picture-uri-dark has to repeat it.
            if (!uri.isLocalFile() || (!shown.isEmpty() && uri.toLocalFile() != shown))
                return QStringLiteral("<%1 is %2>").arg(key, uri.toString());
            shown = uri.toLocalFile();
        }
        if (!pathKey.isEmpty())
            shown = unquoted(gsettingsGet(schema, pathKey));
        return shown;
    };

    QString error;
    QVERIFY2(desktop->apply({ m_file, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    QCOMPARE(gsettingsGet(schema, QStringLiteral("picture-options")), QStringLiteral("'wallpaper'"));
    const QString first = shownPicture();
    // Exactly one copy exists, and it is the one the settings name.
    QCOMPARE(wallpaperCopiesOf(m_file), QStringList { first });
    QCOMPARE(QImage(first), QImage(m_file));

    // The same name with a new tile: a value that changes, so the desktop reloads.
    QVERIFY(testpictures::solid(8, 6, qRgb(10, 200, 10)).save(m_file, "BMP"));
    QVERIFY2(desktop->apply({ m_file, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    const QString second = shownPicture();
    QVERIFY(second != first);
    QCOMPARE(QImage(second), QImage(m_file));
    // The first copy is gone, so repeated changes do not pile up files.
    QCOMPARE(wallpaperCopiesOf(m_file), QStringList { second });

    QVERIFY2(desktop->apply({ m_file, WallpaperRequest::Placement::Centered }, &error), qPrintable(error));
    QCOMPARE(gsettingsGet(schema, QStringLiteral("picture-options")), QStringLiteral("'centered'"));
}

void tst_GSettings::gnomeShowsTheTilingRenderedForTheScreen()
{
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    const auto desktop = createWallpaperBackend(QStringLiteral("gnome"));
    QCOMPARE(desktop->name(), QStringLiteral("gnome"));
    const QString rendered = m_folder + QStringLiteral("/万華鏡-画面.png");
    // A tile whose every pixel tells where it is, of a size that divides nothing.
    const QImage tile = testpictures::gradient(37, 23);
    // The second round has the same file name and size but the tile turned by 180 degrees, so a
    // rendering left over from the first round fails the pixel check.
    for (const QImage& picture : { tile, tile.mirrored(true, true) }) {
        QVERIFY(picture.save(m_file, "BMP"));
        QString error;
        QVERIFY2(desktop->apply({ m_file, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
        // One picture of the X screen's size, shown 1:1 over the whole screen
        // in both styles, holding the tile repeated from the top-left corner.
        QCOMPARE(gsettingsGet(schema, QStringLiteral("picture-options")), QStringLiteral("'spanned'"));
        for (const char* key : { "picture-uri", "picture-uri-dark" })
            QCOMPARE(QUrl(unquoted(gsettingsGet(schema, QLatin1String(key)))).toLocalFile(), rendered);
        // Both pictures go to one format, so the comparison does not depend on what the PNG and
        // BMP readers return.
        const QImage shown = QImage(rendered).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(640, 480));
        const QImage expected = QImage(m_file).convertToFormat(QImage::Format_RGB32);
        // Screen pixel (40, 25) must equal tile pixel (3, 2). As 640 = 17 * 37 + 11 and 480 = 20 *
        // 23 + 20, the last column and row of tiles are cut off, which the loop covers too.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != expected.pixel(x % 37, y % 23))
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) is not the tile's").arg(x).arg(y)));
        // Replaced in place: no copies, nothing else beside the wallpaper file.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden),
            (QStringList { QStringLiteral("万華鏡-画面.png"), QStringLiteral("万華鏡.bmp") }));
    }
}

void tst_GSettings::systemParametersFollowsTheRegistry_data()
{
    QTest::addColumn<QByteArray>("tileWallpaper");
    QTest::addColumn<QString>("options");
    QTest::newRow("tiled") << QByteArray("1") << "'spanned'";
    QTest::newRow("not tiled") << QByteArray("0") << "'centered'";
}

// The call carries only a path, so the value set by setTileWallpaper beforehand is all that
// differs between the rows.
void tst_GSettings::systemParametersFollowsTheRegistry()
{
    QFETCH(QByteArray, tileWallpaper);
    QFETCH(QString, options);
    // Here the desktop comes from the environment, not from a backend name as in the other tests.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    setTileWallpaper(tileWallpaper.constData());
    QByteArray path = QFile::encodeName(m_file);
    const BOOL result
        = SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path.data(), SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    // Reset before the comparisons, since a failing QCOMPARE returns at once and would leave the
    // variable set for later tests.
    qunsetenv("XDG_CURRENT_DESKTOP");
    QCOMPARE(result, 1);
    QCOMPARE(gsettingsGet(QStringLiteral("org.gnome.desktop.background"), QStringLiteral("picture-options")),
        options);
}

// Runs in a child because an abort would take the whole test run down, and because GIO looks up
// its schema folders only once per process.
void tst_GSettings::missingSchemaFailsWithoutAborting()
{
    // A system with no desktop schemas at all: GIO would abort on opening one.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString empty = qEnvironmentVariable("TESSALO_SESSION_DIR") + QStringLiteral("/no-schemas");
    QVERIFY(QDir().mkpath(empty));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), empty);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), empty);
    // GIO searches this folder besides the data folders, so it would still find schemas there.
    environment.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child-apply"), m_file });
    QVERIFY(child.waitForFinished(30000));
    // An abort would show as CrashExit.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
        QStringLiteral("refused: gnome unity cinnamon mate"));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Checked before qExec, which would reject the unknown option. value(1) is empty when there is
    // no argument, so a normal run passes by.
    if (app.arguments().value(1) == QLatin1String("--child-apply")) {
        QStringList refused;
        for (const char* name : { "gnome", "unity", "cinnamon", "mate" }) {
            QString error;
            // Refusal is the expected outcome. A backend that accepts is left out of the list, and
            // the parent notices by the text, as the exit code is 0 either way.
            if (!createWallpaperBackend(QString::fromLatin1(name))
                     ->apply({ app.arguments().value(2), WallpaperRequest::Placement::Tiled }, &error))
                refused << QString::fromLatin1(name);
        }
        std::fputs(qPrintable(QStringLiteral("refused: ") + refused.join(QLatin1Char(' '))), stdout);
        return 0;
    }
    tst_GSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gsettings.moc"
