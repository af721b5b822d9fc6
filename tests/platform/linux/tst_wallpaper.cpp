// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the desktop's wallpaper backend, the fresh copies that make a
// desktop reload a file of the same name, the texts handed to desktops, and
// SystemParametersInfoA reading the tiling from the registry.
#include "platform/WindowsApi.h"
#include "platform/linux/wallpaper/PlasmaWallpaper.h"
#include "platform/linux/wallpaper/ProcessWallpaper.h"
#include "platform/linux/wallpaper/ScreenPicture.h"
#include "platform/linux/wallpaper/ScreenSize.h"
#include "platform/linux/wallpaper/SwayConfig.h"
#include "platform/linux/wallpaper/WallpaperCopy.h"
#include "platform/linux/wallpaper/WallpaperLoader.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"
#include "support/TileWallpaperValue.h"
#include "support/WallpaperCopies.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

// Checks the Linux wallpaper code through its public calls, from pure text and size functions up
// to whole SystemParametersInfoA requests. Before each test, and before each row of a test's
// table, init() makes a new temporary folder and puts fake desktop tools first in PATH; cleanup()
// restores the environment and deletes the folder. Tests that run a backend never reach a real
// desktop tool by those names: the fake writes its arguments to a log, which the test reads back.
// The process environment is the state shared by tests and tested code, so a test that changes
// another variable must see that it is put back.
Q_DECLARE_METATYPE(QList<platform::MutterMonitor>)

namespace {

// Gives an empty array for a file that cannot be opened as well as for an empty one. Where the
// difference matters, tests ask QFile::exists() instead.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A stand-in for a desktop's command-line tool: records its arguments,
// NUL-separated, and exits with FAKE_EXIT.
void installFakeTool(const QString& bin, const QString& name)
{
    // QVERIFY leaves only the function it stands in, with a plain return, so a helper that uses it
    // has to return void.
    const QString path = bin + QLatin1Char('/') + name;
    // The shell's printf repeats its format for each argument, so the arguments a and "b c" are
    // logged as a NUL b c NUL, and spaces or line breaks inside an argument stay readable. The
    // single > empties the log first: it holds the last run only.
    QVERIFY(testfiles::writeFile(
        path, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$FAKE_LOG\"\nexit \"${FAKE_EXIT:-0}\"\n"));
    // Without the execute permission the PATH search would pass over the script.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList loggedArguments(const QString& log)
{
    QStringList arguments;
    // The log "a NUL b NUL" splits into a, b and an empty part, and the last is dropped below. A
    // missing log splits into one empty part and so ends as an empty list.
    for (const QByteArray& part : readAll(log).split('\0'))
        arguments << QString::fromUtf8(part);
    if (!arguments.isEmpty())
        arguments.removeLast(); // after the last NUL
    return arguments;
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared, and feeds each from the slot of
// the same name ending in _data, if there is one. Helpers such as useHome() must therefore stay
// out of the slots section, or they would be taken for tests.
class tst_Wallpaper : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void backendChoice_data();
    void backendChoice();

    void mutterScreenSizeInDevicePixels_data();
    void mutterScreenSizeInDevicePixels();
    void tiledPictureRepeatsTheTileFromTheShift();

    void copyIsFreshAndCommitLeavesOne();
    void uncommittedCopyIsRemoved();
    void copyNamesAreRecognisedExactly_data();
    void copyNamesAreRecognisedExactly();

    void javaScriptStringRoundTrips_data();
    void javaScriptStringRoundTrips();
    void plasmaScriptCannotBeChangedByTheUrl();

    void swayTakesOnlyPlainPaths_data();
    void swayTakesOnlyPlainPaths();
    void swayConfigWordMeansTheText_data();
    void swayConfigWordMeansTheText();
    void swayConfigIncludesTheWallpaperOnce_data();
    void swayConfigIncludesTheWallpaperOnce();
    void swayConfigThatCannotBeWrittenStaysAsItWas_data();
    void swayConfigThatCannotBeWrittenStaysAsItWas();

    void toolGetsTheFileAsOneArgument();
    void lxqtStoresTheTilingInItsSettings_data();
    void lxqtStoresTheTilingInItsSettings();
    void failingToolKeepsTheShownCopy();

    void systemParametersReadsTheTiling_data();
    void systemParametersReadsTheTiling();
    void systemParametersRefusesBadRequests();

private:
    // A home of the test's own, as sway finds its config in it.
    QString useHome();

    // Owns everything a test writes: resetting it deletes the folder with the registry, the fake
    // tools, the log and the pictures.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The environment as it was before init() changed it, for cleanup() to put back.
    QByteArray m_path;
    QByteArray m_home;
    // Null when the variable was not set, which cleanup() keeps apart from a variable set to an
    // empty text.
    QByteArray m_configHome;
    // Path of the fake tools' log. The file exists only once a fake tool has run, so its absence
    // proves that no request reached a desktop.
    QString m_log;
};

void tst_Wallpaper::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A registry path inside the new folder keeps a value stored by one row from showing up in the
    // next; the "not set" row of the tiling test depends on that.
    qputenv("TESSALO_REGISTRY_DIR", QFile::encodeName(m_dir->filePath(QStringLiteral("registry"))));
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    for (const char* tool : { "pcmanfm-qt", "swaymsg" })
        installFakeTool(bin, QString::fromLatin1(tool));
    // These have to be read before PATH is changed below, and before a test calls useHome().
    m_path = qgetenv("PATH");
    m_home = qgetenv("HOME");
    m_configHome = qgetenv("XDG_CONFIG_HOME");
    // The fakes' folder goes in front, so that they are found before a real pcmanfm-qt or swaymsg
    // installed on the machine.
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
    m_log = m_dir->filePath(QStringLiteral("log"));
    qputenv("FAKE_LOG", QFile::encodeName(m_log));
    // With the variable unset the fake tools exit with 0; a value inherited from the caller would
    // make them fail in every test.
    qunsetenv("FAKE_EXIT");
}

// Runs after failed tests too, so a test may change these variables and return early without
// putting them back itself.
void tst_Wallpaper::cleanup()
{
    qputenv("PATH", m_path);
    qputenv("HOME", m_home);
    // An empty XDG_CONFIG_HOME is not the same environment as none at all, hence the two branches.
    if (m_configHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_configHome);
    qunsetenv("TESSALO_REGISTRY_DIR");
    qunsetenv("TESSALO_WALLPAPER_BACKEND");
    qunsetenv("FAKE_LOG");
    qunsetenv("FAKE_EXIT");
    m_dir.reset();
}

// Each row lists the whole environment as NAME=value entries. XDG_CURRENT_DESKTOP may name several
// desktops, separated by colons.
void tst_Wallpaper::backendChoice_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("backend");
    QTest::newRow("GNOME") << QStringList { "XDG_CURRENT_DESKTOP=GNOME" } << "gnome";
    QTest::newRow("Ubuntu") << QStringList { "XDG_CURRENT_DESKTOP=ubuntu:GNOME" } << "gnome";
    QTest::newRow("Budgie") << QStringList { "XDG_CURRENT_DESKTOP=Budgie:GNOME" } << "gnome";
    QTest::newRow("Unity") << QStringList { "XDG_CURRENT_DESKTOP=Unity:Unity7:ubuntu" } << "unity";
    QTest::newRow("Pantheon") << QStringList { "XDG_CURRENT_DESKTOP=Pantheon" } << "gnome";
    QTest::newRow("Cinnamon") << QStringList { "XDG_CURRENT_DESKTOP=X-Cinnamon" } << "cinnamon";
    QTest::newRow("MATE") << QStringList { "XDG_CURRENT_DESKTOP=MATE" } << "mate";
    QTest::newRow("Plasma") << QStringList { "XDG_CURRENT_DESKTOP=KDE" } << "kde";
    QTest::newRow("XFCE") << QStringList { "XDG_CURRENT_DESKTOP=XFCE" } << "xfce";
    QTest::newRow("LXQt") << QStringList { "XDG_CURRENT_DESKTOP=LXQt" } << "lxqt";
    QTest::newRow("sway") << QStringList { "XDG_CURRENT_DESKTOP=sway" } << "sway";
    // Foo is unknown and skipped, XFCE is the first name that is known, and the later GNOME no
    // longer counts. The DISPLAY entry must not pull the choice to x11 either.
    QTest::newRow("first known entry wins")
        << QStringList { "XDG_CURRENT_DESKTOP=Foo:XFCE:GNOME", "DISPLAY=:0" } << "xfce";
    QTest::newRow("session desktop") << QStringList { "XDG_SESSION_DESKTOP=mate", "DISPLAY=:0" } << "mate";
    // DESKTOP_SESSION may hold a path instead of a name; its last part, plasma, decides.
    QTest::newRow("session path") << QStringList { "DESKTOP_SESSION=/usr/share/xsessions/plasma",
        "DISPLAY=:0" } << "kde";
    QTest::newRow("current desktop before session")
        << QStringList { "XDG_CURRENT_DESKTOP=GNOME", "DESKTOP_SESSION=xfce" } << "gnome";
    QTest::newRow("KDE_FULL_SESSION") << QStringList { "KDE_FULL_SESSION=true", "DISPLAY=:0" } << "kde";
    QTest::newRow("SWAYSOCK") << QStringList { "SWAYSOCK=/run/user/1000/sway-ipc.sock",
        "WAYLAND_DISPLAY=wayland-1" }
                              << "sway";
    // A Wayland session often sets DISPLAY too, for its X11 programs. The picture of that X
    // server's root window is not the desktop's background, so x11 would be the wrong choice here.
    QTest::newRow("unknown Wayland") << QStringList { "WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0" } << "none";
    // An unknown desktop name with DISPLAY alone falls back to plain X11.
    QTest::newRow("bare X11") << QStringList { "XDG_CURRENT_DESKTOP=twm", "DISPLAY=:1" } << "x11";
    QTest::newRow("nothing") << QStringList {} << "none";
    // The forced name wins even over a desktop that is recognised.
    QTest::newRow("forced") << QStringList { "XDG_CURRENT_DESKTOP=GNOME", "TESSALO_WALLPAPER_BACKEND=x11" }
                            << "x11";
}

void tst_Wallpaper::backendChoice()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, backend);
    // Starts empty rather than from the system's environment, so the session the tests run in
    // cannot influence the choice.
    QProcessEnvironment env;
    // The name is the part before the first = and the value is everything after it, so a value may
    // itself contain the sign.
    for (const QString& entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    QCOMPARE(wallpaperBackendName(env), backend);
    // The name chosen and the object loaded must agree. The result is used without a null check,
    // so "none" too has to load a backend object.
    QCOMPARE(loadWallpaperBackend(env)->name(), backend);
}

// A monitor is given as x, y, scale, transform and its mode's size in device pixels. The second
// column tells whether the positions are in logical pixels, that is, already divided by the scale.
void tst_Wallpaper::mutterScreenSizeInDevicePixels_data()
{
    QTest::addColumn<QList<MutterMonitor>>("monitors");
    QTest::addColumn<bool>("logical");
    QTest::addColumn<QSize>("size");
    // As mutter 43 describes them (the last three seen on its nested backend).
    QTest::newRow("one monitor") << QList<MutterMonitor> { { 0, 0, 1, 0, { 1280, 800 } } } << false
                                 << QSize(1280, 800);
    QTest::newRow("one monitor at scale 2")
        << QList<MutterMonitor> { { 0, 0, 2, 0, { 2560, 1600 } } } << false << QSize(2560, 1600);
    // Transform 1 is a quarter turn, so width and height change places.
    QTest::newRow("turned") << QList<MutterMonitor> { { 0, 0, 1, 1, { 1920, 1080 } } } << false
                            << QSize(1080, 1920);
    QTest::newRow("side by side") << QList<MutterMonitor> { { 0, 0, 1, 0, { 800, 600 } },
        { 800, 0, 1, 0, { 800, 600 } } }
                                  << false << QSize(1600, 600);
    // In a layout of device pixels the scale does not count: the second monitor starts at 800 and
    // is 800 wide, which makes 1600 by 600.
    QTest::newRow("side by side, scales 2 and 1") << QList<MutterMonitor> { { 0, 0, 2, 0, { 800, 600 } },
        { 800, 0, 1, 0, { 800, 600 } } } << false << QSize(1600, 600);
    // In logical pixels the first monitor covers 800/2 by 600/2, or 400 by 300, and the second 800
    // by 600 from x = 400. Together they span 1200 by 600, and at the larger scale, 2, that is
    // 2400 by 1200.
    QTest::newRow("logical layout, scales 2 and 1") << QList<MutterMonitor> { { 0, 0, 2, 0, { 800, 600 } },
        { 400, 0, 1, 0, { 800, 600 } } } << true << QSize(2400, 1200);
    // 2880 by 1800 at 1.5 is 1920 by 1200 logical pixels; multiplied by 1.5 again it must come out
    // without a rounding error.
    QTest::newRow("logical layout, fractional")
        << QList<MutterMonitor> { { 0, 0, 1.5, 0, { 2880, 1800 } } } << true << QSize(2880, 1800);
    QTest::newRow("no monitor") << QList<MutterMonitor> {} << false << QSize();
}

void tst_Wallpaper::mutterScreenSizeInDevicePixels()
{
    QFETCH(QList<MutterMonitor>, monitors);
    QFETCH(bool, logical);
    QFETCH(QSize, size);
    // No monitors means no size at all. The invalid default QSize stands for that in the table, as
    // no real result equals it.
    QCOMPARE(mutterScreenSize(monitors, logical).value_or(QSize()), size);
}

void tst_Wallpaper::tiledPictureRepeatsTheTileFromTheShift()
{
    // Neither side of the 23 by 17 picture is a multiple of the tile's 7 by 5, so the tiles cut
    // off at the right and bottom edges are checked as well.
    const QImage tile = testpictures::gradient(7, 5);
    for (const QPoint shift : { QPoint(0, 0), QPoint(3, 4), QPoint(-1, 12) }) {
        const QImage picture = tiledPicture(tile, QSize(23, 17), shift);
        QCOMPARE(picture.size(), QSize(23, 17));
        // The % operator keeps the sign of its left side, so the expected position adds the tile's
        // size and takes the remainder again. With a shift of -1, x = 0 gives -1, then 6: the
        // tile's last column.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                QCOMPARE(picture.pixel(x, y),
                    tile.pixel(((x + shift.x()) % 7 + 7) % 7, ((y + shift.y()) % 5 + 5) % 5));
    }
    // Nothing is allocated for a size no screen has.
    QVERIFY(tiledPicture(tile, QSize(100000, 100000)).isNull());
    QVERIFY(tiledPicture(tile, QSize()).isNull());
}

void tst_Wallpaper::copyIsFreshAndCommitLeavesOne()
{
    const QString original = m_dir->filePath(QStringLiteral("万華鏡.bmp"));
    QVERIFY(testfiles::writeFile(original, "first"));
    auto first = WallpaperCopy::make(original);
    QVERIFY(first);
    // The copy has to stand in the original's own folder.
    QCOMPARE(QFileInfo(first->path()).dir(), QFileInfo(original).dir());
    QCOMPARE(readAll(first->path()), QByteArray("first"));
    // A committed copy stays on disk. The next make() leaves it alone too, so a desktop that
    // refuses the new picture still has the file it is showing.
    first->commit();

    QVERIFY(testfiles::writeFile(original, "second"));
    auto second = WallpaperCopy::make(original);
    QVERIFY(second);
    // The path has to change with every copy, because a desktop that caches pictures by path would
    // go on showing the old one.
    QVERIFY(second->path() != first->path());
    QCOMPARE(readAll(second->path()), QByteArray("second"));
    // Until the desktop shows the new copy, the old one stays.
    QCOMPARE(wallpaperCopiesOf(original).size(), 2);
    // Only this step removes the older copy, although the object that made it still exists.
    second->commit();
    QCOMPARE(wallpaperCopiesOf(original), QStringList { second->path() });
    QCOMPARE(readAll(original), QByteArray("second"));
}

void tst_Wallpaper::uncommittedCopyIsRemoved()
{
    const QString original = m_dir->filePath(QStringLiteral("tile.bmp"));
    QVERIFY(testfiles::writeFile(original, "x"));
    QString path;
    {
        auto copy = WallpaperCopy::make(original);
        QVERIFY(copy);
        path = copy->path();
        QVERIFY(QFile::exists(path));
    }
    QVERIFY(!QFile::exists(path));
    // An original that cannot be read gives no copy object, which callers have to test for.
    QVERIFY(!WallpaperCopy::make(m_dir->filePath(QStringLiteral("missing.bmp"))));
}

// A copy is named with a dot, the original's base name, a hyphen, sixteen lower-case hexadecimal
// digits and the original's suffix. Older copies get deleted, so a looser rule could take a user's
// own file for one of them; the rows each break a single part of the pattern.
void tst_Wallpaper::copyNamesAreRecognisedExactly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isCopy");
    QTest::newRow("a copy") << ".万華鏡-0123456789abcdef.bmp" << true;
    QTest::newRow("the original") << "万華鏡.bmp" << false;
    QTest::newRow("a user's file") << "万華鏡-0123456789abcdef.bmp" << false;
    QTest::newRow("short number") << ".万華鏡-0123.bmp" << false;
    QTest::newRow("other suffix") << ".万華鏡-0123456789abcdef.png" << false;
    // A base name that is only the beginning of the original's must not match.
    QTest::newRow("other name") << ".万華-0123456789abcdef.bmp" << false;
    QTest::newRow("upper case digits") << ".万華鏡-0123456789ABCDEF.bmp" << false;
}

void tst_Wallpaper::copyNamesAreRecognisedExactly()
{
    QFETCH(QString, name);
    QFETCH(bool, isCopy);
    // The first argument is a bare file name and the second a full path. Names alone decide: the
    // test creates neither file.
    QCOMPARE(WallpaperCopy::isCopyOf(name, QStringLiteral("/folder/万華鏡.bmp")), isCopy);
}

void tst_Wallpaper::javaScriptStringRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "file:///home/a/tile.bmp";
    // Tries to close the string literal and go on with a call of its own.
    QTest::newRow("quote and backslash") << "a\"b\\c\"); evil(); (\"";
    QTest::newRow("single quote") << "it's";
    // U+2028 and U+2029 ended a line inside JavaScript strings before ECMAScript 2019, so they
    // need an escape just like \n and \r.
    QTest::newRow("line breaks") << QStringLiteral("a\nb\rc\u2028d\u2029e");
    QTest::newRow("Japanese") << "万華鏡.bmp";
    // This character is two UTF-16 units in a QString, and both have to come back as one pair.
    QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U0001F600");
    // The NUL is added as a QChar because a text read as a C string would end at it.
    QTest::newRow("control and NUL") << QString(QChar(0)) + QStringLiteral("\x01\x7f");
}

void tst_Wallpaper::javaScriptStringRoundTrips()
{
    QFETCH(QString, text);
    const QString literal = PlasmaWallpaper::javaScriptString(text);
    // Printable ASCII only, so no line terminator can end the literal early.
    for (const QChar c : literal)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7F, qPrintable(literal));
    QVERIFY(literal.startsWith(QLatin1Char('"')) && literal.endsWith(QLatin1Char('"')));
    // No unescaped quote inside.
    static const QRegularExpression oneLiteral(QStringLiteral("\\A\"(?:[^\"\\\\]|\\\\.)*\"\\z"));
    // The pattern takes a backslash together with the character after it. For "a\" the last quote
    // is thus used up by the backslash, no closing quote is left, and the match fails.
    QVERIFY(oneLiteral.match(literal).hasMatch());
    // What we emit is also JSON, which decodes it the way JavaScript does.
    const QJsonDocument decoded = QJsonDocument::fromJson(("[" + literal + "]").toUtf8());
    // The literal was put in brackets because a JSON document, as QJsonDocument reads it, is an
    // array or an object at its top level.
    QVERIFY(decoded.isArray());
    QCOMPARE(decoded.array().at(0).toString(), text);
}

// Builds the script for a hostile and for a harmless URL, then replaces each URL's literal with
// the same word. If the rest is identical, the URL had no influence outside its own string.
void tst_Wallpaper::plasmaScriptCannotBeChangedByTheUrl()
{
    const QString tricky = QStringLiteral("file:///a\"b\\c/\"); desktops()[0].remove(); (\"");
    const QString plain = QStringLiteral("file:///plain.bmp");
    const auto placement = WallpaperRequest::Placement::Tiled;
    QString withTricky = PlasmaWallpaper::script({ { 0, tricky } }, placement, false);
    QString withPlain = PlasmaWallpaper::script({ { 0, plain } }, placement, false);
    QVERIFY(withTricky.contains(PlasmaWallpaper::javaScriptString(tricky)));
    withTricky.replace(PlasmaWallpaper::javaScriptString(tricky), QStringLiteral("IMAGE"));
    withPlain.replace(PlasmaWallpaper::javaScriptString(plain), QStringLiteral("IMAGE"));
    QCOMPARE(withTricky, withPlain);
    // Screen 0 becomes the key "0", Tiled becomes the first true, and the last argument of
    // script() is passed on as the false at the end. The next check turns both values round.
    QVERIFY(withPlain.contains(QStringLiteral("({\"0\": IMAGE}, true, false)")));
    QVERIFY(PlasmaWallpaper::script({ { -1, plain } }, WallpaperRequest::Placement::Centered, true)
                .contains(QStringLiteral(", false, true)")));
}

// swaymsg joins its arguments into one command text that sway parses again, so passing the path as
// a separate argument does not protect it. Paths with characters that have a meaning there are
// refused instead of quoted.
void tst_Wallpaper::swayTakesOnlyPlainPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("taken");
    QTest::newRow("ours") << "/home/a/.local/share/Tessalo/万華鏡.bmp" << true;
    QTest::newRow("one space") << "/home/a b/tile.bmp" << true;
    // sway splits the text at spaces and joins the path's words with one space, so a double space
    // would not come back as it was.
    QTest::newRow("two spaces") << "/home/a  b/tile.bmp" << false;
    QTest::newRow("command separator") << "/tmp/a;exec rm x.bmp" << false;
    QTest::newRow("comma") << "/tmp/a,b.bmp" << false;
    QTest::newRow("command substitution") << "/tmp/$(touch x).bmp" << false;
    QTest::newRow("variable") << "/tmp/$HOME.bmp" << false;
    QTest::newRow("backtick") << "/tmp/`id`.bmp" << false;
    QTest::newRow("double quote") << "/tmp/a\"b.bmp" << false;
    QTest::newRow("single quote") << "/tmp/a'b.bmp" << false;
    QTest::newRow("glob") << "/tmp/*.bmp" << false;
    QTest::newRow("tilde") << "/tmp/~a.bmp" << false;
    QTest::newRow("line break") << "/tmp/a\nb.bmp" << false;
    QTest::newRow("relative") << "tile.bmp" << false;
}

void tst_Wallpaper::swayTakesOnlyPlainPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, taken);
    const QStringList command
        = ProcessWallpaper(ProcessWallpaper::Desktop::Sway).command(path, WallpaperRequest::Placement::Tiled);
    // An empty command is how command() refuses a path.
    if (!taken) {
        QVERIFY(command.isEmpty());
        return;
    }
    // The * reaches swaymsg as it stands, since no shell is involved; to sway it means every
    // output.
    QCOMPARE(command, (QStringList { "swaymsg", "output", "*", "bg", path, "tile" }));
}

QString tst_Wallpaper::useHome()
{
    const QString home = m_dir->filePath(QStringLiteral("home"));
    // QVERIFY returns without a value, which a function returning QString cannot do, so it stands
    // in a lambda of its own.
    [&] { QVERIFY(QDir().mkpath(home)); }();
    qputenv("HOME", QFile::encodeName(home));
    // With this variable unset, the configuration folder is .config under the new home; otherwise
    // the tests would work on the real one. cleanup() restores both variables.
    qunsetenv("XDG_CONFIG_HOME");
    return home;
}

void tst_Wallpaper::swayConfigWordMeansTheText_data()
{
    // sway expands its variables in a config line ($mod of its default
    // config among them), takes its quotes and escapes off, then expands a
    // path like a shell word (with command substitution). What each row
    // expects was checked with sway 1.7's own reading (sway -C -d) of a line
    // `output * bg WORD tile` naming an existing file.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("word");
    QTest::newRow("plain") << "/home/a/.local/share/Tessalo/万華鏡.bmp"
                           << QByteArray("\"/home/a/.local/share/Tessalo/万華鏡.bmp\"");
    // Each space is written as two backslashes and a space. Taking off the quotes leaves one
    // backslash, and the path expansion then reads backslash and space as a plain space.
    QTest::newRow("spaces") << "/a b  c" << QByteArray(R"("/a\\ b\\ \\ c")");
    QTest::newRow("double quote") << "/a\"b" << QByteArray(R"("/a\\\"b")");
    QTest::newRow("single quote") << "/a'b" << QByteArray(R"("/a\\'b")");
    // The doubled $ comes out of the variable step as a single one, and the two backslashes become
    // one when the quotes go. The path expansion then sees \$mod and gives $mod.
    QTest::newRow("sway variable") << "/$mod/x" << QByteArray(R"("/\\$$mod/x")");
    QTest::newRow("command substitution")
        << "/$(touch x)`id`" << QByteArray(R"("/\\$$\\(touch\\ x\\)\\`id\\`")");
    // The text holds real backslashes, the last before the letter n. Each becomes four, because
    // two steps halve them: four, then two, then one. Those of the following $ or quote are added,
    // so \$ has six before its $$.
    QTest::newRow("backslash escapes") << "/a\\$b\\\"\\n" << QByteArray(R"("/a\\\\\\$$b\\\\\\\"\\\\n")");
    QTest::newRow("glob, tilde, comment") << "/~*?[#]" << QByteArray(R"("/\\~\\*\\?\\[\\#\\]")");
    QTest::newRow("separators") << "/a;b,c{d}" << QByteArray(R"("/a\\;b\\,c\\{d\\}")");
    // A line break would end the config line, and no word can express it; the empty result means
    // refused.
    QTest::newRow("line break") << "/a\nb" << QByteArray();
    QTest::newRow("carriage return") << "/a\rb" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
}

void tst_Wallpaper::swayConfigWordMeansTheText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, word);
    QCOMPARE(SwayConfig::word(text), word);
    const QByteArray snippet = SwayConfig::snippet(text, WallpaperRequest::Placement::Tiled);
    // A text without a word must not give a half-finished snippet either.
    QCOMPARE(snippet.isEmpty(), word.isEmpty());
    if (!word.isEmpty()) {
        QVERIFY(snippet.endsWith("\noutput * bg " + word + " tile\n"));
        QVERIFY(SwayConfig::snippet(text, WallpaperRequest::Placement::Centered)
                    .endsWith("\noutput * bg " + word + " center\n"));
        QCOMPARE(SwayConfig::includeLine(text), "include " + word);
    }
}

void tst_Wallpaper::swayConfigIncludesTheWallpaperOnce_data()
{
    // Files under the home before ("" for a system config), and what the
    // sway config that sway will read holds after; INCLUDE stands for the
    // include line of the snippet.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("after");
    const QByteArray system = "set $mod Mod4\nbindsym $mod+Return exec foot\ninclude /etc/sway/config.d/*\n";
    // sway reads one config only, so a new user config hides the system's. Copying that text first
    // keeps the key bindings the user had until now.
    QTest::newRow("no config: the system's copied") << QStringList { "/system", QString::fromUtf8(system) }
                                                    << ".config/sway/config" << system + "INCLUDE\n";
    QTest::newRow("no config at all") << QStringList {} << ".config/sway/config" << QByteArray("INCLUDE\n");
    // The last line has no line break, so one is added before the include; otherwise the two would
    // run together. The include goes after the user's own output line, and the system config is
    // not used.
    QTest::newRow("own config: appended") << QStringList {
        ".config/sway/config", "output * bg /old.png fill\nbindsym Mod4+q kill", "/system", "set $mod Mod1\n"
    } << ".config/sway/config" << QByteArray("output * bg /old.png fill\nbindsym Mod4+q kill\nINCLUDE\n");
    // A line already present stays where it is and is not repeated, even when it is not the last.
    QTest::newRow("own config with the include")
        << QStringList { ".config/sway/config", "INCLUDE\nbindsym Mod4+q kill\n" } << ".config/sway/config"
        << QByteArray("INCLUDE\nbindsym Mod4+q kill\n");
    QTest::newRow("indented include") << QStringList { ".config/sway/config", "a\n  INCLUDE  \nb\n" }
                                      << ".config/sway/config" << QByteArray("a\n  INCLUDE  \nb\n");
    QTest::newRow("~/.sway/config comes first") << QStringList { ".sway/config", "x\n", ".config/sway/config",
        "y\n" } << ".sway/config" << QByteArray("x\nINCLUDE\n");
    // The new sway config includes i3's file rather than changing or copying it, so later edits
    // there still reach sway. The system config is left out although there is one.
    QTest::newRow("i3's config stays i3's")
        << QStringList { ".i3/config", "bindsym Mod4+q kill\n", "/system", "set $mod Mod1\n" }
        << ".config/sway/config" << QByteArray("include \"HOME/.i3/config\"\nINCLUDE\n");
}

void tst_Wallpaper::swayConfigIncludesTheWallpaperOnce()
{
    QFETCH(QStringList, files);
    QFETCH(QString, target);
    QFETCH(QByteArray, after);
    const QString home = useHome();
    const QString snippet = home + QStringLiteral("/.config/sway/tessalo-wallpaper.conf");
    const QByteArray include = SwayConfig::includeLine(snippet);
    // This path is always passed, but the file exists only in rows with a "/system" entry.
    QStringList systemConfigs { m_dir->filePath(QStringLiteral("etc/sway/config")) };
    QStringList before; // the user's files, as they were
    // The list alternates between a file's name and its content, so each step takes two entries.
    for (qsizetype i = 0; i + 1 < files.size(); i += 2) {
        const QString path = files.at(i) == QLatin1String("/system") ? systemConfigs.first()
                                                                     : home + QLatin1Char('/') + files.at(i);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(testfiles::writeFile(path, QByteArray(files.at(i + 1).toUtf8()).replace("INCLUDE", include)));
        // Only the owner may read a user's config; so it stays.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        before << path;
    }
    after.replace("INCLUDE", include).replace("HOME", QFile::encodeName(home));

    const QString picture = home + QStringLiteral("/my pictures/万華鏡.bmp");
    QString error;
    // The second round must find the include line and leave the config exactly as the first round
    // wrote it.
    for (int press = 0; press < 2; ++press) {
        QVERIFY2(
            SwayConfig::keepWallpaper({ picture, WallpaperRequest::Placement::Tiled }, systemConfigs, &error),
            qPrintable(error));
        QCOMPARE(readAll(home + QLatin1Char('/') + target), after);
    }
    QCOMPARE(readAll(snippet), SwayConfig::snippet(picture, WallpaperRequest::Placement::Tiled));
    // Checks the escaped space of "my pictures" as written text, independently of
    // SwayConfig::snippet(), which the line above relies on.
    QVERIFY(readAll(snippet).contains(R"(output * bg ")" + QFile::encodeName(home) + R"(/my\\ pictures/)"));
    // Every other file is as it was, and the changed one keeps its permissions.
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QString& path = before.at(i);
        // For a file of the current user Qt reports the owner's permissions a second time as the
        // user's, hence four flags although two were set.
        if (path == home + QLatin1Char('/') + target)
            QCOMPARE(QFile::permissions(path),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        else
            QCOMPARE(readAll(path), QByteArray(files.at(2 * i + 1).toUtf8()).replace("INCLUDE", include));
    }
}

void tst_Wallpaper::swayConfigThatCannotBeWrittenStaysAsItWas_data()
{
    // What stands where (a file's content, DIR for a folder), and which
    // file is the user's config.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("config");
    // A file stands where the snippet's folder has to be, so the folder cannot be made. The config
    // itself could be written but must not gain an include of a file that does not exist.
    QTest::newRow("the snippet's folder is a file") << QStringList { ".sway/config", "bindsym Mod4+q kill\n",
        ".config/sway", "a file" } << ".sway/config";
    QTest::newRow("the config is a folder")
        << QStringList { ".config/sway/config", "DIR" } << ".config/sway/config";
    // 2 * 1024 * 1024 is 2097152 bytes, all of it one comment line: the size alone is the reason
    // to refuse it.
    QTest::newRow("the config is too large")
        << QStringList { ".config/sway/config", QString(2 * 1024 * 1024, QLatin1Char('#')) }
        << ".config/sway/config";
}

void tst_Wallpaper::swayConfigThatCannotBeWrittenStaysAsItWas()
{
    QFETCH(QStringList, files);
    QFETCH(QString, config);
    const QString home = useHome();
    for (qsizetype i = 0; i + 1 < files.size(); i += 2) {
        const QString path = home + QLatin1Char('/') + files.at(i);
        if (files.at(i + 1) == QLatin1String("DIR")) {
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(testfiles::writeFile(path, files.at(i + 1).toUtf8()));
    }
    const QString configPath = home + QLatin1Char('/') + config;
    // Stays empty in the row where the config is a folder, as a folder cannot be opened for
    // reading.
    const QByteArray before = readAll(configPath);
    const QString picture = m_dir->filePath(QStringLiteral("万華鏡.bmp"));
    QVERIFY(testfiles::writeFile(picture, "tile"));
    const QStringList noSystemConfig { m_dir->filePath(QStringLiteral("etc/sway/config")) };
    QString error;
    QVERIFY(
        !SwayConfig::keepWallpaper({ picture, WallpaperRequest::Placement::Tiled }, noSystemConfig, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(configPath), before);

    // The running sway still shows it; the config's fault is reported.
    ProcessWallpaper sway(ProcessWallpaper::Desktop::Sway);
    // Has to come before apply(). It also makes the test fail if the warning never appears, so the
    // fault cannot go unreported.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(
            QStringLiteral("^sway's config does not keep the wallpaper for the next login: ")));
    QVERIFY2(sway.apply({ picture, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    // sway gets the picture's own path, not a fresh copy as pcmanfm-qt does. The log leaves out
    // the program's name.
    QCOMPARE(loggedArguments(m_log), (QStringList { "output", "*", "bg", picture, "tile" }));
    QCOMPARE(readAll(configPath), before);
}

void tst_Wallpaper::lxqtStoresTheTilingInItsSettings_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // With no settings yet, the folders and the file have to be created.
    QTest::newRow("no file") << QByteArray() << QByteArray("[Desktop]\nWallpaperMode=tile\n");
    // The same key also stands in the [Window] group and must keep its value there; all other
    // lines stay as they were.
    QTest::newRow("another mode")
        << QByteArray("[System]\nIconThemeName=nuoveXT2\n\n[Desktop]\nWallpaper=/w.png\nWallpaperMode=none\n"
                      "WallpaperRandomize=false\n\n[Window]\nWallpaperMode=keep\n")
        << QByteArray("[System]\nIconThemeName=nuoveXT2\n\n[Desktop]\nWallpaper=/w.png\nWallpaperMode=tile\n"
                      "WallpaperRandomize=false\n\n[Window]\nWallpaperMode=keep\n");
    // The new key goes directly under its group's heading, since at the end of the file it would
    // belong to [Window]. The missing last line break is added too.
    QTest::newRow("no mode yet") << QByteArray("[Desktop]\nWallpaper=/w.png\n[Window]\nX=1")
                                 << QByteArray(
                                        "[Desktop]\nWallpaperMode=tile\nWallpaper=/w.png\n[Window]\nX=1\n");
    QTest::newRow("no desktop group")
        << QByteArray("[System]\nX=1\n") << QByteArray("[System]\nX=1\n\n[Desktop]\nWallpaperMode=tile\n");
}

void tst_Wallpaper::lxqtStoresTheTilingInItsSettings()
{
    // pcmanfm-qt shows the mode it is given but keeps its own in its
    // settings: the desktop would not tile after its restart.
    QFETCH(QByteArray, before);
    // The settings path is built from XDG_CONFIG_HOME, so it points into the temporary folder
    // while the backend runs.
    QFETCH(QByteArray, after);
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    const QString settings = m_dir->filePath(QStringLiteral("config/pcmanfm-qt/lxqt/settings.conf"));
    if (!before.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
        QVERIFY(testfiles::writeFile(settings, before));
    }
    // The backend copies this file without decoding it, so any content will do here. Only
    // SystemParametersInfoA asks for a real picture.
    const QString original = m_dir->filePath(QStringLiteral("万華鏡.bmp"));
    QVERIFY(testfiles::writeFile(original, "tile"));
    ProcessWallpaper lxqt(ProcessWallpaper::Desktop::Lxqt);
    QString error;
    const bool applied = lxqt.apply({ original, WallpaperRequest::Placement::Tiled }, &error);
    qputenv("XDG_CONFIG_HOME", home);
    QVERIFY2(applied, qPrintable(error));
    QCOMPARE(readAll(settings), after);
}

void tst_Wallpaper::toolGetsTheFileAsOneArgument()
{
    // A folder name a shell would split and expand.
    const QString folder = m_dir->filePath(QStringLiteral("my \"pictures\" $(x) 'a'"));
    QVERIFY(QDir().mkpath(folder));
    const QString original = folder + QStringLiteral("/万華鏡.bmp");
    QVERIFY(testfiles::writeFile(original, "tile one"));
    ProcessWallpaper lxqt(ProcessWallpaper::Desktop::Lxqt);
    QString error;
    QVERIFY2(lxqt.apply({ original, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    QStringList arguments = loggedArguments(m_log);
    // The option, the path, the mode option and the mode make four. A folder name split at its
    // spaces would give more.
    QCOMPARE(arguments.size(), 4);
    QCOMPARE(arguments.at(0), QStringLiteral("--set-wallpaper"));
    QCOMPARE(arguments.mid(2), (QStringList { "--wallpaper-mode", "tile" }));
    const QString first = arguments.at(1);
    // pcmanfm-qt caches by path: it is shown a fresh copy of the file.
    QVERIFY(WallpaperCopy::isCopyOf(QFileInfo(first).fileName(), original));
    QCOMPARE(readAll(first), QByteArray("tile one"));

    QVERIFY(testfiles::writeFile(original, "tile two"));
    QVERIFY2(lxqt.apply({ original, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    // The log now holds the second run alone. value() gives an empty text if the argument is
    // missing, so the checks below fail instead of reading past the list.
    const QString second = loggedArguments(m_log).value(1);
    QVERIFY(second != first);
    QCOMPARE(readAll(second), QByteArray("tile two"));
    // Once the tool has accepted the second copy, the first is deleted.
    QCOMPARE(wallpaperCopiesOf(original), QStringList { second });
}

void tst_Wallpaper::failingToolKeepsTheShownCopy()
{
    const QString original = m_dir->filePath(QStringLiteral("万華鏡.bmp"));
    QVERIFY(testfiles::writeFile(original, "shown"));
    ProcessWallpaper lxqt(ProcessWallpaper::Desktop::Lxqt);
    QString error;
    QVERIFY(lxqt.apply({ original, WallpaperRequest::Placement::Tiled }, &error));
    // Remembers the path of the copy on show; the checks below compare the path, not just the
    // number of copies.
    const QStringList shown = wallpaperCopiesOf(original);
    QCOMPARE(shown.size(), 1);

    qputenv("FAKE_EXIT", "1");
    QVERIFY(testfiles::writeFile(original, "refused"));
    // An exit code other than 0 counts as a refusal: the new copy is removed, and the one the
    // desktop still shows stays.
    QVERIFY(!lxqt.apply({ original, WallpaperRequest::Placement::Tiled }, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(wallpaperCopiesOf(original), shown);

    // Not installed at all.
    qputenv("PATH", QFile::encodeName(m_dir->filePath(QStringLiteral("nowhere"))));
    // PATH now names only a folder that does not exist, so the program cannot be started. That
    // must undo the new copy just as a bad exit code does.
    QVERIFY(!lxqt.apply({ original, WallpaperRequest::Placement::Tiled }, &error));
    QCOMPARE(wallpaperCopiesOf(original), shown);
}

void tst_Wallpaper::systemParametersReadsTheTiling_data()
{
    QTest::addColumn<QByteArray>("tileWallpaper");
    QTest::addColumn<QString>("mode");
    QTest::newRow("tiled") << QByteArray("1") << "tile";
    QTest::newRow("not tiled") << QByteArray("0") << "center";
    // A null array means that the value is not written at all, which is a different case from a
    // stored 0.
    QTest::newRow("not set") << QByteArray() << "center";
}

void tst_Wallpaper::systemParametersReadsTheTiling()
{
    QFETCH(QByteArray, tileWallpaper);
    QFETCH(QString, mode);
    if (!tileWallpaper.isNull())
        setTileWallpaper(tileWallpaper.constData());
    // Forces one backend, whatever desktop the tests run under, so that the call ends in the fake
    // pcmanfm-qt.
    qputenv("TESSALO_WALLPAPER_BACKEND", "lxqt");
    const QString picture = m_dir->filePath(QStringLiteral("万華鏡.bmp"));
    // A real BMP file is needed, as the call refuses a file that holds no picture.
    QVERIFY(testpictures::solid(4, 3, qRgb(10, 20, 30)).save(picture, "BMP"));
    QByteArray path = QFile::encodeName(picture);
    QCOMPARE(
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path.data(), SPIF_UPDATEINIFILE | SPIF_SENDCHANGE), 1);
    // Argument 3 is the mode, after --set-wallpaper, the path and --wallpaper-mode.
    QCOMPARE(loggedArguments(m_log).value(3), mode);
}

void tst_Wallpaper::systemParametersRefusesBadRequests()
{
    qputenv("TESSALO_WALLPAPER_BACKEND", "lxqt");
    setTileWallpaper("1");
    const QString picture = m_dir->filePath(QStringLiteral("tile.bmp"));
    QVERIFY(testpictures::solid(2, 2, qRgb(1, 2, 3)).save(picture, "BMP"));
    const QString text = m_dir->filePath(QStringLiteral("text.bmp"));
    QVERIFY(testfiles::writeFile(text, "this is no picture"));
    QByteArray good = QFile::encodeName(picture);
    QByteArray missing = QFile::encodeName(m_dir->filePath(QStringLiteral("missing.bmp")));
    QByteArray notAPicture = QFile::encodeName(text);
    QByteArray folder = QFile::encodeName(m_dir->path());
    // Its data() points to an empty text and not to null, so this is a different case from the
    // nullptr below.
    QByteArray empty;
    const UINT flags = SPIF_UPDATEINIFILE | SPIF_SENDCHANGE;
    // The path is good, so the action alone is the reason for the refusal.
    QCOMPARE(SystemParametersInfoA(0x73 /* SPI_GETDESKWALLPAPER */, 0, good.data(), flags), 0);
    QCOMPARE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, nullptr, flags), 0);
    QCOMPARE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, empty.data(), flags), 0);
    QCOMPARE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, missing.data(), flags), 0);
    QCOMPARE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, notAPicture.data(), flags), 0);
    QCOMPARE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, folder.data(), flags), 0);
    // None of them reached the desktop.
    QVERIFY(!QFile::exists(m_log));
    // No desktop to set it on.
    qputenv("TESSALO_WALLPAPER_BACKEND", "none");
    // The same good picture as above: only the missing backend can make this call return 0.
    QCOMPARE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, good.data(), flags), 0);
}

// Starts a QCoreApplication, so the tests need no display; QImage works without one. The moc
// output is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_Wallpaper)
#include "tst_wallpaper.moc"
