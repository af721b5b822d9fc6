// SPDX-License-Identifier: GPL-3.0-or-later
// The version window: its texts after loading, its keys, and where it finds
// the system-information program.
#include "AppInfo.h"
#include "about/WordBreakLabel.h"
#include "about/frmAbout.h"
#include "platform/WindowsApi.h"
#include "support/RecordingProgramLauncher.h"
#include "support/ScriptedMessageBox.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#endif

namespace {

// Compared character by character, half-width kana included. The same text is a row of
// documentExplainsEveryMessage_data, so rewording it means changing the help document too.
const QString kNoSysInfo = QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません");

} // namespace

// Each test builds a frmAbout on a recording message box and launcher, drives it by a method call,
// key or click, then reads what the two recorded. The registry it looks in is replaced for the
// test. Qt Test runs init and cleanup around each data row as well, so a row never sees the keys,
// messages or starts of the one before.
class tst_frmAbout : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formLoadFillsCaptionAndLabels();
    void layoutFollowsTheDesign();
    void tabGoesFromOkToTheIconToSysInfo();
    void disclaimerWrapsWhereTheSpacesPushIt();
    void wordBreakWrapping_data();
    void wordBreakWrapping();
    void keysCloseTheWindow_data();
    void keysCloseTheWindow();
    void okButtonClosesTheWindow();
    void startSysInfo_data();
    void startSysInfo();
    void sysInfoButtonRunsStartSysInfo();
    void getKeyValue_data();
    void getKeyValue();

private:
    // Makes the machine's hive hold exactly `json`.
    void setMachineHive(const QByteArray& json);

    // Held by pointer so that init can make a new folder for each run and cleanup can delete it
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The window reports into this object and m_launcher while the test reads them, so both have
    // to outlive the window.
    ScriptedMessageBox m_messages;
    RecordingProgramLauncher m_launcher;
};

// A failed check here makes Qt Test skip the test function instead of running it on a half-made
// setup.
void tst_frmAbout::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_messages.clear();
    // A fresh object drops the recorded starts and also the `result` that startSysInfo may have
    // set to false.
    m_launcher = RecordingProgramLauncher();
    qputenv("TESSALO_REGISTRY_DIR", m_dir->filePath(QStringLiteral("user")).toLocal8Bit());
    // No keys at all is the starting state. sysInfoButtonRunsStartSysInfo relies on it to get the
    // message without setting up a hive.
    setMachineHive("{}");
}

void tst_frmAbout::cleanup()
{
    // The variables go before the folder does, so they never name a path that has already been
    // deleted.
    qunsetenv("TESSALO_MACHINE_REGISTRY");
    qunsetenv("TESSALO_REGISTRY_DIR");
    m_dir.reset();
}

#ifdef Q_OS_WIN
// The real machine's hive (of the test's throwaway wine prefix): the keys the
// tests use are emptied and filled from `json` as the Linux hive file would
// be: strings are REG_SZ, numbers REG_DWORD, {"type", "base64"} raw data.
void tst_frmAbout::setMachineHive(const QByteArray& json)
{
    // The first two are the places StartSysInfo is tested with. The third is the parent of the
    // Test key used by getKeyValue, which goes with it.
    for (const wchar_t* key : { L"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
             L"SOFTWARE\\Microsoft\\Shared Tools Location", L"SOFTWARE\\Tessalo" }) {
        const LONG deleted = ::RegDeleteTreeW(platform::HKEY_LOCAL_MACHINE, key);
        // A key that no earlier test created is reported as not found, which is as good as
        // deleted.
        QVERIFY(deleted == platform::ERROR_SUCCESS || deleted == platform::ERROR_FILE_NOT_FOUND);
    }
    // For "{}" the object is empty, the loop does not run and the hive is left just emptied.
    const QJsonObject keys = QJsonDocument::fromJson(json).object();
    for (auto k = keys.begin(); k != keys.end(); ++k) {
        HKEY key = nullptr;
        // The call creates missing parent keys too, so a whole path such as SOFTWARE\Tessalo\Test
        // needs one call.
        QCOMPARE(
            ::RegCreateKeyExW(platform::HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t*>(k.key().utf16()),
                0, nullptr, 0, platform::KEY_SET_VALUE, nullptr, &key, nullptr),
            platform::ERROR_SUCCESS);
        const QJsonObject values = k.value().toObject();
        for (auto v = values.begin(); v != values.end(); ++v) {
            DWORD type = platform::REG_SZ;
            QByteArray data;
            if (v.value().isString()) {
                const QString text = v.value().toString();
                // The size is in bytes and takes in the closing null: "x" gives (1 + 1) * 2 = 4.
                // The byte array copies them, because `text` ends with this block while `data` is
                // used after it.
                data = QByteArray(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
            } else if (v.value().isDouble()) {
                type = platform::REG_DWORD;
                // Unsigned, so that the largest row, 4294967295, keeps its value; it does not fit
                // a signed 32-bit number.
                const auto number = static_cast<quint32>(v.value().toInteger());
                data = QByteArray(reinterpret_cast<const char*>(&number), 4);
            } else {
                const QJsonObject raw = v.value().toObject();
                type = static_cast<DWORD>(raw.value(QStringLiteral("type")).toInteger());
                data = QByteArray::fromBase64(raw.value(QStringLiteral("base64")).toString().toLatin1());
            }
            QCOMPARE(::RegSetValueExW(key, reinterpret_cast<const wchar_t*>(v.key().utf16()), 0, type,
                         reinterpret_cast<const BYTE*>(data.constData()), static_cast<DWORD>(data.size())),
                platform::ERROR_SUCCESS);
        }
        ::RegCloseKey(key);
    }
}
#else
// Puts the JSON in a file and points the program at it through the environment. It has to run
// before the window or GetKeyValue looks anything up.
void tst_frmAbout::setMachineHive(const QByteArray& json)
{
    const QString path = m_dir->filePath(QStringLiteral("machine.json"));
    QFile file(path);
    // init has already written "{}" here, and a test may write again. Truncating keeps the tail of
    // longer earlier text from staying behind the new JSON.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(json), json.size());
    // Closing writes out what is still buffered, so a reader finds the whole text.
    file.close();
    qputenv("TESSALO_MACHINE_REGISTRY", path.toLocal8Bit());
}
#endif

void tst_frmAbout::formLoadFillsCaptionAndLabels()
{
    // The window is never shown here: the constructor alone has to fill in the texts.
    frmAbout about(m_messages, m_launcher);
    QCOMPARE(QString::fromUtf8(appinfo::kTitle), QStringLiteral("Tessalo"));
    QCOMPARE(about.windowTitle(), QStringLiteral("Tessaloのﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(about.lblTitle->text(), QStringLiteral("Tessalo"));
    QCOMPARE(about.lblVersion->text(),
        QStringLiteral("ﾊﾞｰｼﾞｮﾝ %1.%2.%3").arg(appinfo::kMajor).arg(appinfo::kMinor).arg(appinfo::kRevision));
    // The check before this one follows the constants in appinfo, this one pins the number itself.
    // A new version number therefore has to be entered here as well.
    QCOMPARE(about.lblVersion->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.0.0"));
    QCOMPARE(about.lblDescription->text(), QStringLiteral("タイル表示に適した連続性のある壁紙を作るソフト"));
    // The run of spaces belongs to the text. It pushes the second sentence onto a line of its own,
    // which disclaimerWrapsWhereTheSpacesPushIt checks.
    QCOMPARE(about.lblDisclaimer->text(),
        QStringLiteral("このソフトに関しての詳しい情報は、ヘルプを参照して下さい。")
            + QStringLiteral("                                 ")
            + QStringLiteral("このソフトはフリーソフトです。"));
    QCOMPARE(about.cmdOK->text(), QStringLiteral("OK"));
    QCOMPARE(about.cmdSysInfo->text(), QStringLiteral("ｼｽﾃﾑ情報(&S)..."));
    // This is the family asked for, not the one the system puts in its place, so the font need not
    // be installed. value(0) gives an empty string if no family was set.
    QCOMPARE(about.lblTitle->font().families().value(0), QStringLiteral("ＭＳ ゴシック"));
    QCOMPARE(about.lblTitle->font().pointSizeF(), 9.0);
    // The whole version is readable, not cut at the label's design width.
    QVERIFY(about.lblVersion->width()
        >= about.lblVersion->fontMetrics().horizontalAdvance(about.lblVersion->text()));
}

// Pins the pixel positions worked out from the twips: 2340 / 15 = 156, 1935 / 15 = 129, 5070 / 15
// = 338 and 2160 / 15 = 144.
void tst_frmAbout::layoutFollowsTheDesign()
{
    frmAbout about(m_messages, m_launcher);
    // 5070 x 2160 twips at 2340, 1935, at 15 twips to the pixel.
    QCOMPARE(about.geometry(), QRect(156, 129, 338, 144));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Because closing deletes the window, tests that close it create it with new and watch it
    // through a QPointer. Those that keep it on the stack must not close it.
    QVERIFY(about.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!about.isModal());
    QCOMPARE(about.cmdOK->geometry(), QRect(240, 72, 87, 23));
    QCOMPARE(about.cmdSysInfo->geometry(), QRect(240, 104, 87, 23));
    QCOMPARE(about.lblDisclaimer->geometry(), QRect(8, 72, 224, 52));
    // The default button is the one that Enter presses when the focus is on a widget that is not a
    // button, such as the icon.
    QVERIFY(about.cmdOK->isDefault());
}

void tst_frmAbout::tabGoesFromOkToTheIconToSysInfo()
{
    QPointer<frmAbout> about = new frmAbout(m_messages, m_launcher);
    about->show();
    // Keyboard focus needs an active window; being exposed, which is enough for the mouse tests,
    // is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(about, 60000));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), about->cmdOK, 60000);
    // The widget expected after each Tab, starting from OK. The last entry is OK again, so the
    // test also proves that the chain closes.
    QWidget* const order[] = { about->picIcon, about->cmdSysInfo, about->cmdOK };
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Enter on the icon is the default button's, as on the buttons.
    about->picIcon->setFocus();
    QTest::keyClick(about->picIcon, Qt::Key_Return);
    // Polls while events are processed, since the window may be deleted some time after the key is
    // handled. The QPointer turns null at that moment.
    QTRY_VERIFY_WITH_TIMEOUT(about.isNull(), 60000);
}

void tst_frmAbout::disclaimerWrapsWhereTheSpacesPushIt()
{
    frmAbout about(m_messages, m_launcher);
    const QStringList lines = about.lblDisclaimer->lines();
    // On failure the lines are printed joined with "|", which shows where the breaks fell.
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join(QLatin1Char('|'))));
    QCOMPARE(lines.last(), QStringLiteral("このソフトはフリーソフトです。"));
    // Joining with nothing in between gives back the first sentence exactly, so the spaces at the
    // break belong to no line.
    QCOMPARE(lines.mid(0, lines.size() - 1).join(QString()),
        QStringLiteral("このソフトに関しての詳しい情報は、ヘルプを参照して下さい。"));
    // All of it is inside the label.
    QVERIFY(lines.size() * about.lblDisclaimer->fontMetrics().lineSpacing() <= about.lblDisclaimer->height());
}

void tst_frmAbout::wordBreakWrapping_data()
{
    QTest::addColumn<QString>("text");
    // The label is as wide as this text.
    QTest::addColumn<QString>("widthOf");
    QTest::addColumn<QStringList>("expected");
    // The width is that of the text itself, so a line that fits exactly must not be broken.
    QTest::newRow("fits") << "ab cd"
                          << "ab cd" << QStringList { "ab cd" };
    // There is room for the "c", but a word that would fit on a line of its own is not split.
    QTest::newRow("a word moves whole") << "ab cd"
                                        << "ab c" << QStringList { "ab", "cd" };
    QTest::newRow("a word wider than the label is cut") << "abcdef"
                                                        << "abcd" << QStringList { "abcd", "ef" };
    // The run of spaces is longer than the label allows before "cd". The word moves down, and the
    // spaces neither start the new line nor end the old one.
    QTest::newRow("spaces push the next word") << "ab          cd"
                                               << "ab      cd" << QStringList { "ab", "cd" };
    QTest::newRow("Japanese without spaces is cut where it must")
        << "あいうえおか"
        << "あいうえ" << QStringList { "あいうえ", "おか" };
    QTest::newRow("line breaks are kept") << "ab\ncd"
                                          << "ab cd" << QStringList { "ab", "cd" };
    // The spaces reach past the label's edge but must not produce a second, empty line.
    QTest::newRow("spaces at the end are not shown") << "ab   "
                                                     << "ab" << QStringList { "ab" };
    // Empty text still gives one line, an empty one, and not an empty list.
    QTest::newRow("empty") << ""
                           << "ab" << QStringList { "" };
}

void tst_frmAbout::wordBreakWrapping()
{
    QFETCH(QString, text);
    QFETCH(QString, widthOf);
    QFETCH(QStringList, expected);
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    const QFontMetrics metrics(QApplication::font());
    // The width is measured with the same metrics that wrap() receives, so the expected breaks do
    // not depend on which font the machine has.
    QCOMPARE(WordBreakLabel::wrap(text, metrics, metrics.horizontalAdvance(widthOf)), expected);
}

void tst_frmAbout::keysCloseTheWindow_data()
{
    QTest::addColumn<int>("key");
    // The main Enter key and the one on the keypad have different key codes, so each needs its own
    // row.
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void tst_frmAbout::keysCloseTheWindow()
{
    QFETCH(int, key);
    QPointer<frmAbout> about = new frmAbout(m_messages, m_launcher);
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about, 60000));
    about->cmdOK->setFocus();
    QTest::keyClick(about->cmdOK, Qt::Key(key));
    QTRY_VERIFY_WITH_TIMEOUT(about.isNull(), 60000);
    // Closing by key must do nothing else: no program started and no message shown.
    QVERIFY(m_launcher.started().isEmpty());
    QVERIFY(m_messages.shown().isEmpty());
}

void tst_frmAbout::okButtonClosesTheWindow()
{
    QPointer<frmAbout> about = new frmAbout(m_messages, m_launcher);
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about, 60000));
    QTest::mouseClick(about->cmdOK, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(about.isNull(), 60000);
}

void tst_frmAbout::startSysInfo_data()
{
    QTest::addColumn<QByteArray>("hive");
    QTest::addColumn<bool>("makeMsinfo32");
    QTest::addColumn<bool>("launchSucceeds");
    // "@" stands for the test's own folder.
    QTest::addColumn<QStringList>("expectedStarted");
    QTest::addColumn<bool>("expectMessage");

    // In a raw string the two backslashes reach the JSON parser as they are, and the parser turns
    // them into one.
    const QByteArray both = R"({"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO": {"PATH": "/opt/info/sysinfo"},
        "SOFTWARE\\Microsoft\\Shared Tools Location": {"MSINFO": "@"}})";
    const QByteArray folderOnly = R"({"SOFTWARE\\Microsoft\\Shared Tools Location": {"MSINFO": "@"}})";

    // MSINFO32.EXE exists in this row too, so the result shows that PATH is preferred and not
    // merely the one place left.
    QTest::newRow("PATH present: that program")
        << both << true << true << QStringList { "/opt/info/sysinfo" } << false;
    // The second place would work here. If it were tried after the failure, a second start would
    // appear in the list.
    QTest::newRow("PATH present, start fails: message, second place not tried")
        << both << true << false << QStringList { "/opt/info/sysinfo" } << true;
    // Without the file no start may even be attempted, although the launcher would report success.
    QTest::newRow("only the folder, MSINFO32.EXE missing: message")
        << folderOnly << false << true << QStringList {} << true;
    QTest::newRow("only the folder, MSINFO32.EXE there: started")
        << folderOnly << true << true << QStringList { "@/MSINFO32.EXE" } << false;
    QTest::newRow("MSINFO key without PATH, no folder: message")
        << QByteArray(R"({"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO": {"Other": "x"}})") << false << true
        << QStringList {} << true;
    QTest::newRow("neither: message") << QByteArray("{}") << false << true << QStringList {} << true;
}

void tst_frmAbout::startSysInfo()
{
    QFETCH(QByteArray, hive);
    QFETCH(bool, makeMsinfo32);
    QFETCH(bool, launchSucceeds);
    QFETCH(QStringList, expectedStarted);
    QFETCH(bool, expectMessage);

    const QString folder = m_dir->filePath(QStringLiteral("msinfo"));
    QVERIFY(QDir().mkpath(folder));
    if (makeMsinfo32) {
        // Opening for writing creates the file. It stays empty, as its presence is all that these
        // rows need.
        QFile exe(folder + QStringLiteral("/MSINFO32.EXE"));
        QVERIFY(exe.open(QIODevice::WriteOnly));
    }
    // The folder as the system writes it, escaped for JSON.
    const QString systemFolder = QDir::toNativeSeparators(folder);
    // A backslash is an escape in JSON, so C:\a has to go in as C:\\a. A path without backslashes
    // passes through unchanged.
    setMachineHive(
        hive.replace("@", QString(systemFolder).replace(QLatin1Char('\\'), QLatin1String("\\\\")).toUtf8()));
    // "@/MSINFO32.EXE" becomes the folder, the system's own separator and the name.
    // "/opt/info/sysinfo" has no "@/" and stays as it is.
    expectedStarted.replaceInStrings(QStringLiteral("@/"), systemFolder + QDir::separator());
    m_launcher.result = launchSucceeds;

    frmAbout about(m_messages, m_launcher);
    about.StartSysInfo();

    QStringList started;
    for (const RecordingProgramLauncher::Start& start : m_launcher.started()) {
        started.append(start.program);
        QVERIFY(start.arguments.isEmpty());
    }
    // Comparing the whole list catches an extra start as well as a missing one.
    QCOMPARE(started, expectedStarted);
    if (expectMessage) {
        QCOMPARE(m_messages.shown().size(), 1);
        QCOMPARE(m_messages.last().text, kNoSysInfo);
        QVERIFY(m_messages.last().title.isEmpty());
    } else {
        QVERIFY(m_messages.shown().isEmpty());
    }
}

void tst_frmAbout::sysInfoButtonRunsStartSysInfo()
{
    frmAbout about(m_messages, m_launcher);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about, 60000));
    // The hive is still the empty one from init, so the click has to end in the message, which
    // shows that the button is connected.
    QTest::mouseClick(about.cmdSysInfo, Qt::LeftButton);
    QCOMPARE(m_messages.texts(), QStringList { kNoSysInfo });
    // The window stays open after the message.
    QVERIFY(about.isVisible());
}

void tst_frmAbout::getKeyValue_data()
{
    QTest::addColumn<QByteArray>("hive");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expectedResult");
    QTest::addColumn<QString>("expectedText");

    // Wraps the values in the key the test reads: "Text": "x" becomes {"SOFTWARE\\Tessalo\\Test":
    // {"Text": "x"}}.
    const auto key = [](const QByteArray& values) {
        return QByteArray(R"({"SOFTWARE\\Tessalo\\Test": {)") + values + "}}";
    };
    QTest::newRow("REG_SZ") << key(R"("Text": "/usr/bin/情報")") << "Text" << true << "/usr/bin/情報";
    // An empty value is still a success, and it must replace the "as given" passed in.
    QTest::newRow("REG_SZ empty") << key(R"("Text": "")") << "Text" << true << "";
    QTest::newRow("value name in other case") << key(R"("PATH": "x")") << "path" << true << "x";
    // The four bytes of a REG_DWORD are one number: zero bytes and bytes
    // below 16 count with their place.
    QTest::newRow("REG_DWORD 258") << key(R"("Number": 258)") << "Number" << true << "258";
    // 16777216 + 5. Joining the bytes as hex digits without leading zeros would give 1005, which
    // is 4101.
    QTest::newRow("REG_DWORD 0x01000005") << key(R"("Number": 16777221)") << "Number" << true << "16777221";
    QTest::newRow("REG_DWORD 0") << key(R"("Number": 0)") << "Number" << true << "0";
    QTest::newRow("REG_DWORD 0x12345678") << key(R"("Number": 305419896)") << "Number" << true << "305419896";
    // Read as a signed number this would come out as -1.
    QTest::newRow("REG_DWORD largest") << key(R"("Number": 4294967295)") << "Number" << true << "4294967295";
    // A value of another type counts as found, but the caller's text is left untouched. The
    // failing rows below clear it instead.
    QTest::newRow("other type: text as given")
        << key(R"("Raw": {"type": 3, "base64": "AQID"})") << "Raw" << true << "as given";
    QTest::newRow("REG_SZ too long for the buffer")
        << key(QByteArray(R"("Long": ")") + QByteArray(1100, 'a') + "\"") << "Long" << false << "";
    QTest::newRow("no such value") << key(R"("Text": "x")") << "Missing" << false << "";
    QTest::newRow("no such key") << QByteArray("{}") << "Text" << false << "";
}

void tst_frmAbout::getKeyValue()
{
    QFETCH(QByteArray, hive);
    QFETCH(QString, value);
    QFETCH(bool, expectedResult);
    QFETCH(QString, expectedText);

    setMachineHive(hive);
    // Starting from text that is not empty lets the rows tell a value left alone from one that was
    // cleared.
    QString KeyVal = QStringLiteral("as given");
    // The machine's hive cannot be written: reading it must not ask to.
    QCOMPARE(frmAbout::GetKeyValue(
                 platform::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Tessalo\\Test"), value, KeyVal),
        expectedResult);
    QCOMPARE(KeyVal, expectedText);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_frmAbout)
#include "tst_frmabout.moc"
