// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its layout and menus, the command state, the typical run,
// the preview, help and version windows, and leaving the program.
#include "about/frmAbout.h"
#include "desktop/frmWP.h"
#include "support/EventLoopTurns.h"
#include "support/MainWindowFixture.h"
#include "support/TestPictures.h"

#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using Row = CommandState::Row;

namespace {

// The rows of the command state as the window shows them, in the table's order.
const char* const kRows[] = { "cmdKscope", "CmdKscope2", "CmdUndo", "cmdSave", "cmdOsave", "cmdWP", "CmdSize",
    "mcmdsize", "Text1/Text2", "Command2" };
// Number of rows in the command state, and so the length of the strings that shownState builds and
// the columns that expectedAfter reads. Both index by row number, so a column string needs one
// character for each row; a new row means a longer string everywhere.
constexpr int kRowCount = 10;

// Each row's button and menu entry (either may be missing).
struct RowControls {
    // Object names for the fixture's lookups. A null pointer means the row has no such control,
    // and shownState then skips the lookup.
    const char* button;
    const char* entry;
};
// Same order as the characters of the column strings. The last two rows have neither name here,
// because shownState reads the two fields and Command2 by row number instead; moving a row means
// changing those numbers too.
const RowControls kControls[kRowCount] = { { "cmdKscope", "mcmdkscope" }, { "CmdKscope2", "mcmdkscope2" },
    { "CmdUndo", "mcmdundo" }, { "cmdSave", "mcmdsave" }, { "cmdOsave", "mcmdosave" }, { "cmdWP", "mcmdWP" },
    { "CmdSize", nullptr }, { nullptr, "mcmdsize" }, { nullptr, nullptr }, { nullptr, nullptr } };

// '+' on (unlocked for the fields), '-' off (locked), '?' when the button,
// its menu entry and the state behind them disagree.
QString shownState(MainWindowFixture& f)
{
    QString state;
    for (int r = 0; r < kRowCount; ++r) {
        // One entry for each place where the row's state can be seen. Each of the ten rows adds at
        // least one, from a name in kControls or from the special cases for rows 8 and 9, so
        // first() below has an element to return.
        QList<bool> seen;
        if (kControls[r].button)
            seen.append(f.ui.button(kControls[r].button)->isEnabled());
        if (kControls[r].entry)
            seen.append(f.ui.action(kControls[r].entry)->isEnabled());
        // Row 8 is Text1/Text2, which are locked by being read-only rather than disabled, so
        // isEnabled() would say nothing about them.
        if (r == 8) {
            for (const char* name : { "Text1", "Text2" }) {
                QLineEdit* field = f.ui.field(name);
                const bool unlocked = !field->isReadOnly();
                const QColor base = field->palette().color(QPalette::Base);
                // The colour a field should have follows from its lock: white when it can be
                // edited, the application's button colour when it is read-only.
                const QColor expected
                    = unlocked ? QColor(Qt::white) : QGuiApplication::palette().color(QPalette::Button);
                seen.append(unlocked && base == expected);
                if (base != expected)
                    seen.append(!unlocked); // forces a disagreement
            }
        }
        // Row 9 is Command2, a button in the preview window. It exists only while the preview
        // does, so the window's own command state is read first and the button is compared with it
        // when there is one.
        if (r == 9) {
            seen.append(f.window.commandState().isOn(Row::Command2));
            if (f.window.preview())
                seen.append(f.window.preview()->Command2->isEnabled());
        }
        // The row agrees when its entries equal the first one. A button that is on beside a menu
        // entry that is off gives true, false and so '?'; a row with a single entry agrees with
        // itself.
        const bool agree = std::all_of(seen.begin(), seen.end(), [&](bool b) { return b == seen.first(); });
        state += !agree ? QLatin1Char('?') : seen.first() ? QLatin1Char('+') : QLatin1Char('-');
    }
    return state;
}

// What a column leaves, given the state before it: '.' keeps the row as it was.
QString expectedAfter(const QString& before, const QString& column)
{
    // Applied to "+---------", the state after an open, the kaleidoscope column "-+.+++.++." gives
    // "-+-+++-++-": rows 2, 6 and 9 have a '.' and keep their '-'. A '?' in the state before would
    // be carried over in the same way, which is why commandState() rejects one first.
    QString after = before;
    for (int r = 0; r < kRowCount; ++r)
        if (column[r] != QLatin1Char('.'))
            after[r] = column[r];
    return after;
}

QString bmp(MainWindowFixture& f, const QString& name, int w, int h)
{
    // The picture goes into the fixture's own directory, and the path returned is what the tests
    // hand to the open command.
    return testpictures::write(f.dir.path(), name, testpictures::gradient(w, h), "bmp");
}

// Steps that bring the window to where a column's event can happen.
enum class Step { Open, Kaleidoscope, HalfScale, TypeWidth, Preview, ClosePreview };

// Works the window through its controls, so the order of steps matters: Kaleidoscope needs the
// button that Open enables, HalfScale and Preview need the buttons that Kaleidoscope enables, and
// TypeWidth needs the fields that it unlocks.
void run(MainWindowFixture& f, Step step)
{
    switch (step) {
    case Step::Open:
        f.ui.open(bmp(f, QStringLiteral("a.bmp"), 60, 40));
        break;
    case Step::Kaleidoscope:
        f.ui.click("cmdKscope");
        break;
    case Step::HalfScale:
        f.ui.click("CmdKscope2");
        break;
    case Step::TypeWidth:
        // The picture of the Open step leaves "100" in Text1, so "80" is a real change and enables
        // CmdSize.
        f.ui.type("Text1", QStringLiteral("80"));
        break;
    case Step::Preview:
        f.ui.click("cmdWP");
        break;
    case Step::ClosePreview:
        // Needs an open preview, as the pointer is used without a check. The window goes away some
        // time after close() returns, so the wait runs the event loop until preview() is null. If
        // the wait fails, the macro records the failure and returns from this function only, not
        // from the test that called it.
        f.window.preview()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!f.window.preview(), 60000);
        break;
    }
}

// Events of the columns, as the user (or the preview) makes them happen.
enum class Event {
    Open,
    Paste,
    Kaleidoscope,
    HalfScale,
    Undo,
    SizeChange,
    SizeMenu,
    TypeInField,
    Overwrite,
    Preview,
    WallpaperApplied
};

// The counterpart of run() for the one action under test. Its inputs differ from those of the
// steps, so an event that repeats a step still changes something.
void happen(MainWindowFixture& f, Event event)
{
    switch (event) {
    case Event::Open:
        // Another name and shape than the a.bmp of the Open step, so this is a second picture
        // replacing the first.
        f.ui.open(bmp(f, QStringLiteral("b.bmp"), 30, 40));
        break;
    case Event::Paste:
        f.ui.paste({ QStringLiteral("image/png") }, testpictures::gradient(20, 20));
        break;
    case Event::Kaleidoscope:
        f.ui.click("cmdKscope");
        break;
    case Event::HalfScale:
        f.ui.click("CmdKscope2");
        break;
    case Event::Undo:
        f.ui.click("CmdUndo");
        break;
    case Event::SizeChange:
        f.ui.click("CmdSize");
        break;
    case Event::SizeMenu:
        f.ui.choose("Size5050");
        break;
    case Event::TypeInField:
        // Uses the field that TypeWidth leaves alone. After the Open step Text2 holds "66", so
        // "70" is a change.
        f.ui.type("Text2", QStringLiteral("70"));
        break;
    case Event::Overwrite:
        f.ui.click("cmdOsave");
        break;
    case Event::Preview:
        f.ui.click("cmdWP");
        break;
    case Event::WallpaperApplied:
        // Emits the preview's signal directly instead of pressing Command2, so only the main
        // window's answer to the signal is tested. The preview must be open.
        emit f.window.preview()->wallpaperApplied();
        break;
    }
}

} // namespace

// Lets Step and Event travel through the test data columns and QFETCH, which store values as
// QVariant; QList<Step> then works as well. The macro specialises a Qt template and so has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Event)

class tst_frmMain : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test of its own, apart from the _data slots, which fill
    // the table for the slot of the same name. Each test builds a new MainWindowFixture, so none
    // depends on the state another has left.
    void window();
    void controls_data();
    void controls();
    void labelsAndFields();
    void menus();
    void noShortcutKeys();
    void tabOrder();
    void atStart();
    void commandState_data();
    void commandState();
    void failedCommandsApplyNoColumn();
    void typicalRun();
    void undoDisabledAfterNewOpen();
    void fieldsLockedUntilKaleidoscope();
    void fieldWritesEnableSizeBeforeTheColumn();
    void picMainShowsTheTile();
    void preview();
    void previewKeepsWallpaperStateWhileClosed();
    void help();
    void versionWindowIsOneWindow();
    void endButtonUnloadsAndEnds();
    void endMenuEndsAtOnce();
    void closingUnloadsThePreview();
    void versionWindowKeepsTheProgramRunning();
};

void tst_frmMain::window()
{
    MainWindowFixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Tessalo Ver.1.0"));
    // The client area: 5610 x 2490 twips at 840, 1215 on the screen; the menu bar lies above it.
    QWidget* client = f.window.centralWidget();
    // The form's twips at 15 to the pixel: 5610 / 15 = 374 and 2490 / 15 = 166, and for the
    // position 840 / 15 = 56 and 1215 / 15 = 81.
    QCOMPARE(client->size(), QSize(374, 166));
    QCOMPARE(client->mapToGlobal(QPoint(0, 0)), QPoint(56, 81));
    // Equal limits are what keep the user from resizing the window.
    QCOMPARE(f.window.minimumSize(), f.window.maximumSize());
    const Qt::WindowFlags flags = f.window.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Both sizes must be in the icon itself; a scaled picture would not be listed here.
    const QList<QSize> sizes = f.window.windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    QCOMPARE(f.window.font().pointSizeF(), 9.0);
    // The named face, or an installed Japanese Gothic face in its place.
    const QString family = QFontInfo(f.window.font()).family();
    QVERIFY2(family.contains(QLatin1String("Gothic")) || family.contains(QStringLiteral("ゴシック")),
        qPrintable(family));
}

void tst_frmMain::controls_data()
{
    // The row's name does double duty: it labels the result and is the object name by which
    // controls() finds the button.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    // Twips / 15.
    QTest::newRow("cmdLoad") << QStringLiteral("画像読込") << QRect(128, 10, 75, 25);
    QTest::newRow("CmdPaste") << QStringLiteral("貼り付け") << QRect(128, 40, 75, 25);
    QTest::newRow("cmdKscope") << QStringLiteral("万華鏡効果") << QRect(128, 72, 75, 25);
    QTest::newRow("CmdKscope2") << QStringLiteral("万華鏡×２") << QRect(208, 8, 75, 25);
    // 73 pixels wide, where the other buttons of this table have 75.
    QTest::newRow("CmdUndo") << QStringLiteral("取り消し") << QRect(208, 40, 73, 25);
    QTest::newRow("cmdWP") << QStringLiteral("タイル表示") << QRect(208, 72, 75, 25);
    QTest::newRow("cmdSave") << QStringLiteral("保  存") << QRect(288, 8, 75, 25);
    QTest::newRow("cmdOsave") << QStringLiteral("上書き保存") << QRect(288, 40, 75, 25);
    QTest::newRow("cmdEnd") << QStringLiteral("終  了") << QRect(288, 72, 75, 25);
    QTest::newRow("CmdSize") << QStringLiteral("サイズ変更") << QRect(288, 104, 75, 25);
}

void tst_frmMain::controls()
{
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    MainWindowFixture f;
    // The tag of the current row, such as "cmdLoad", is the button's object name.
    QPushButton* button = f.ui.button(QTest::currentDataTag());
    QVERIFY(button);
    QCOMPARE(button->text(), text);
    QCOMPARE(button->geometry(), geometry);
    // The window has no default button.
    QVERIFY(!button->isDefault());
    // Checked beside isDefault(), because an auto-default button in a dialog becomes the default
    // one as soon as it has the focus.
    QVERIFY(!button->autoDefault());
}

void tst_frmMain::labelsAndFields()
{
    MainWindowFixture f;
    const struct {
        const char* name;
        QString text;
        QPoint position;
    } labels[] = { { "Label1", QStringLiteral("Width"), { 133, 107 } },
        { "Label2", QStringLiteral("Height"), { 211, 107 } },
        { "Label3", QStringLiteral("File Name"), { 10, 140 } }, { "LblFilename", QString(), { 72, 140 } } };
    for (const auto& l : labels) {
        QLabel* label = f.ui.label(l.name);
        QVERIFY2(label, l.name);
        QCOMPARE(label->text(), l.text);
        QCOMPARE(label->pos(), l.position);
        QVERIFY(label->autoFillBackground()); // opaque
        QVERIFY(label->alignment() & Qt::AlignLeft);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }

    QLineEdit* Text1 = f.ui.field("Text1");
    QLineEdit* Text2 = f.ui.field("Text2");
    QCOMPARE(Text1->geometry(), QRect(170, 107, 30, 19));
    QCOMPARE(Text2->geometry(), QRect(252, 107, 30, 19));
    QVERIFY(Text1->alignment() & Qt::AlignRight);
    QVERIFY(Text2->alignment() & Qt::AlignLeft);
    for (QLineEdit* field : { Text1, Text2 }) {
        // Three characters limit an entry to 999, and still leave room for a leading zero such as
        // "080", which fieldWritesEnableSizeBeforeTheColumn() relies on.
        QCOMPARE(field->maxLength(), 3);
        QVERIFY(field->text().isEmpty());
        QCOMPARE(field->font().pointSizeF(), 9.75);
        QVERIFY(!field->testAttribute(Qt::WA_InputMethodEnabled));
    }

    QWidget* line = f.window.findChild<QWidget*>(QStringLiteral("Line1"));
    QVERIFY(line);
    QCOMPARE(line->geometry(), QRect(8, 155, 352, 1));
    // The line is a widget one pixel high, seen only through its background, so its Window colour
    // has to be the palette's Dark.
    QCOMPARE(line->palette().color(QPalette::Window), line->palette().color(QPalette::Dark));

    // The working tile at 150, 150 twips, 100 x 100 pixels at start; the
    // hidden surfaces beyond the right edge of the client area.
    QWidget* picMain = f.window.findChild<QWidget*>(QStringLiteral("picMain"));
    QCOMPARE(picMain->geometry(), QRect(10, 10, 100, 100));
    for (const char* hidden : { "picLoad", "picBack" }) {
        QWidget* surface = f.window.findChild<QWidget*>(QLatin1String(hidden));
        QVERIFY2(surface, hidden);
        // The client area is 374 pixels wide, so a surface that starts at 374 or beyond is cut off
        // from view without being hidden as a widget.
        QVERIFY(surface->x() >= f.window.centralWidget()->width());
    }
}

void tst_frmMain::menus()
{
    MainWindowFixture f;
    // Menu, then its entries in order: name and text; "-" is a separator.
    const QList<QPair<QString, QList<QPair<QString, QString>>>> expected {
        { QStringLiteral("ﾌｧｲﾙ(&F)"),
            { { "mcmdload", QStringLiteral("画像読込(&O)") }, { "mcmdpaste", QStringLiteral("貼り付け(&P)") },
                { "mcmdosave", QStringLiteral("上書き保存(&S)") },
                { "mcmdsave", QStringLiteral("名前をつけて保存(&A)") }, { "mFile", "-" },
                { "mcmdend", QStringLiteral("Tessaloの終了(&X)") } } },
        { QStringLiteral("編集(&E)"),
            { { "mcmdundo", QStringLiteral("取り消し(&U)") }, { "mEdit2", "-" },
                { "mcmdkscope", QStringLiteral("万華鏡効果(&K)") },
                { "mcmdkscope2", QStringLiteral("万華鏡効果×２(&M)") }, { "mEdit3", "-" },
                { "mcmdsize", QStringLiteral("ｻｲｽﾞ変更(&S)") } } },
        { QStringLiteral("ﾋﾞｭｰﾜ(&V)"), { { "mcmdWP", QStringLiteral("ﾀｲﾙ表示(&T)") } } },
        { QStringLiteral("ﾍﾙﾌﾟ(&H)"),
            { { "mkHelp", QStringLiteral("「Tessalo」ﾍﾙﾌﾟ") }, { "mhelp1", "-" },
                { "mVer", QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報") } } },
    };
    const QList<QAction*> bar = f.window.menuBar()->actions();
    // Has to come before the loop, which uses the same index for both lists. The entries of each
    // menu are counted first for the same reason.
    QCOMPARE(bar.size(), expected.size());
    for (qsizetype m = 0; m < bar.size(); ++m) {
        QCOMPARE(bar[m]->text(), expected[m].first);
        const QList<QAction*> entries = bar[m]->menu()->actions();
        QCOMPARE(entries.size(), expected[m].second.size());
        for (qsizetype e = 0; e < entries.size(); ++e) {
            // Separators have object names too, so they are compared by name like the other
            // entries, and only the text check is replaced.
            QCOMPARE(entries[e]->objectName(), expected[m].second[e].first);
            if (expected[m].second[e].second == QLatin1String("-"))
                QVERIFY(entries[e]->isSeparator());
            else
                QCOMPARE(entries[e]->text(), expected[m].second[e].second);
        }
    }
    QCOMPARE(bar[0]->objectName(), QStringLiteral("mFile1"));
    QCOMPARE(bar[1]->objectName(), QStringLiteral("mEdit"));
    QCOMPARE(bar[2]->objectName(), QStringLiteral("mView"));
    QCOMPARE(bar[3]->objectName(), QStringLiteral("mhelp"));

    // The menu entry that opens this submenu is called mcmdsize as well; asking for a QMenu picks
    // the menu and not its action.
    const QList<QAction*> sizes = f.window.findChild<QMenu*>(QStringLiteral("mcmdsize"))->actions();
    QCOMPARE(sizes.size(), 3);
    QCOMPARE(sizes[0]->objectName(), QStringLiteral("Size100100"));
    QCOMPARE(sizes[0]->text(), QStringLiteral("100×100"));
    QCOMPARE(sizes[1]->objectName(), QStringLiteral("Size5050"));
    QCOMPARE(sizes[1]->text(), QStringLiteral("50×50"));
    QCOMPARE(sizes[2]->objectName(), QStringLiteral("Size3030"));
    QCOMPARE(sizes[2]->text(), QStringLiteral("30×30"));

    // Each drop-down menu is a window of its own, in the bar's face and size.
    const QFontInfo barFont(f.window.menuBar()->font());
    QList<QMenu*> menus;
    for (QAction* entry : bar)
        menus.append(entry->menu());
    // The size menu hangs below the Edit menu and not on the bar, so the loop above does not reach
    // it.
    menus.append(f.window.findChild<QMenu*>(QStringLiteral("mcmdsize")));
    for (QMenu* menu : menus) {
        const QFontInfo menuFont(menu->font());
        QCOMPARE(menuFont.family(), barFont.family());
        QCOMPARE(menuFont.pointSizeF(), barFont.pointSizeF());
    }
}

void tst_frmMain::noShortcutKeys()
{
    MainWindowFixture f;
    const QList<QAction*> actions = f.window.findChildren<QAction*>();
    // Keeps the loop below from passing on an empty or short list. The entries that menus()
    // expects come to 23: 4 on the bar, 16 in its menus and 3 sizes.
    QVERIFY(actions.size() > 20);
    for (QAction* action : actions)
        QVERIFY2(action->shortcuts().isEmpty(), qPrintable(action->objectName()));
}

void tst_frmMain::tabOrder()
{
    MainWindowFixture f;
    QStringList order;
    QWidget* start = f.ui.button("cmdLoad");
    QWidget* w = start;
    // The focus chain is a ring, so the walk begins at cmdLoad and stops on coming back to it.
    // Testing at the end lets the start itself be listed; the limit of 50 names stops a chain that
    // never returns.
    do {
        // Disabled buttons keep their focus policy, so they are listed here although the Tab key
        // passes over them.
        if (w->focusPolicy() & Qt::TabFocus)
            order.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != start && order.size() < 50);
    QCOMPARE(order,
        QStringList({ "cmdLoad", "cmdKscope", "cmdWP", "CmdKscope2", "CmdUndo", "CmdPaste", "cmdSave",
            "cmdOsave", "cmdEnd", "Text1", "Text2", "CmdSize" }));

    // Tab skips the disabled buttons: from cmdLoad straight to CmdPaste.
    f.ui.button("cmdLoad")->setFocus();
    // Sent to whichever widget has the focus, as a real key press would be. In the chain,
    // cmdKscope, cmdWP, CmdKscope2 and CmdUndo lie between cmdLoad and CmdPaste.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CmdPaste"));
}

void tst_frmMain::atStart()
{
    MainWindowFixture f;
    // Ten times '-': buttons and entries disabled, fields read-only in the button colour, Command2
    // off.
    QCOMPARE(shownState(f), QStringLiteral("----------"));
    for (const char* on : { "cmdLoad", "CmdPaste", "cmdEnd" })
        QVERIFY2(f.ui.button(on)->isEnabled(), on);
    // The three sizes are enabled even now. What is off at the start is mcmdsize, the entry that
    // leads to them.
    for (const char* on :
        { "mcmdload", "mcmdpaste", "mcmdend", "Size100100", "Size5050", "Size3030", "mkHelp", "mVer" })
        QVERIFY2(f.ui.action(on)->isEnabled(), on);
    QVERIFY(f.ui.label("LblFilename")->text().isEmpty());
    // fields() joins the two texts with " x ", so this is what two empty fields give.
    QCOMPARE(f.ui.fields(), QStringLiteral(" x "));
    // The working tile shows only its background.
    const QImage tile = f.ui.tile();
    const QRgb face = QGuiApplication::palette().color(QPalette::Button).rgb();
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            QCOMPARE(tile.pixel(x, y) | 0xFF000000u, face | 0xFF000000u);
}

void tst_frmMain::commandState_data()
{
    // Commands that must be run before the event. They are chosen so that the rows the event
    // changes can be seen to change.
    QTest::addColumn<QList<Step>>("before");
    QTest::addColumn<Event>("event");
    // The command-state table written out again, apart from CommandState's
    // own, one column of it per row here. Rows in order: cmdKscope,
    // CmdKscope2, CmdUndo, cmdSave, cmdOsave, cmdWP, CmdSize, mcmdsize,
    // Text1/Text2 (+ unlocked), Command2. '+' on, '-' off, '.' unchanged.
    QTest::addColumn<QString>("column");

    // Leaves "-+++++++++": open gives "+---------", the kaleidoscope "-+-+++-++-", half-scale adds
    // CmdUndo, typing adds CmdSize and the preview adds Command2. An open or a paste after this
    // turns over all ten rows.
    const QList<Step> full { Step::Open, Step::Kaleidoscope, Step::HalfScale, Step::TypeWidth,
        Step::Preview };
    QTest::newRow("open") << full << Event::Open << "+---------";
    QTest::newRow("paste") << full << Event::Paste << "+---------";
    // Starts from the open alone, since cmdKscope is enabled by an open and switched off by the
    // effect itself.
    QTest::newRow("kaleidoscope") << QList<Step> { Step::Open } << Event::Kaleidoscope << "-+.+++.++.";
    QTest::newRow("half-scale") << full << Event::HalfScale << "-.++++...-";
    // Undo switches off only itself and Command2. Saving and the preview stay available, as the
    // tile is still there.
    QTest::newRow("undo") << full << Event::Undo << "..-......-";
    QTest::newRow("size change done") << full << Event::SizeChange << "-.-+++-..-";
    QTest::newRow("size change from the menu") << full << Event::SizeMenu << "-.-+++-..-";
    QTest::newRow("size field changed")
        << QList<Step> { Step::Open, Step::Kaleidoscope } << Event::TypeInField << "......+...";
    // No HalfScale or TypeWidth here: the kaleidoscope has already enabled cmdOsave, the one row
    // that this event switches off.
    QTest::newRow("overwrite save") << QList<Step> { Step::Open, Step::Kaleidoscope, Step::Preview }
                                    << Event::Overwrite << "....-.....";
    QTest::newRow("preview shown") << QList<Step> { Step::Open, Step::Kaleidoscope, Step::HalfScale }
                                   << Event::Preview << ".........+";
    // Half-scale switches Command2 off while the preview stays open, so showing it again has
    // something to switch back on. The row above covers the first showing.
    QTest::newRow("preview shown again")
        << QList<Step> { Step::Open, Step::Kaleidoscope, Step::Preview, Step::HalfScale } << Event::Preview
        << ".........+";
    QTest::newRow("wallpaper applied") << QList<Step> { Step::Open, Step::Kaleidoscope, Step::Preview }
                                       << Event::WallpaperApplied << ".........-";
    // With the preview gone, row 9 is read from the window's command state alone. It is still '+'
    // after the close, so the '-' comes from the half-scale.
    QTest::newRow("half-scale, preview closed")
        << QList<Step> { Step::Open, Step::Kaleidoscope, Step::Preview, Step::ClosePreview }
        << Event::HalfScale << "-.++++...-";
}

void tst_frmMain::commandState()
{
    QFETCH(QList<Step>, before);
    QFETCH(Event, event);
    QFETCH(QString, column);
    MainWindowFixture f;
    for (Step step : before)
        run(f, step);
    const QString was = shownState(f);
    // Without this check a disagreement in a '.' row would be expected to remain, and the
    // comparison below would accept it.
    QVERIFY2(!was.contains(QLatin1Char('?')), qPrintable(was));
    happen(f, event);
    // Compares all ten rows, so a change in a row that the column marks '.' fails just like a
    // missing change.
    QCOMPARE(shownState(f), expectedAfter(was, column));
    QVERIFY(f.fakes.messages.shown().isEmpty());
}

void tst_frmMain::failedCommandsApplyNoColumn()
{
    MainWindowFixture f;
    run(f, Step::Open);
    run(f, Step::Kaleidoscope);
    run(f, Step::HalfScale);
    // This is "-+++++-++-". CmdSize is still off, which lets the typing further down show up as a
    // change.
    const QString was = shownState(f);

    // A file that is not a picture, a cancelled open, a refused paste, a refused size.
    f.ui.open(testpictures::writeBytes(f.dir.path(), QStringLiteral("notes.bmp"), "not a picture"));
    // Must come before the click, since it sets how the fake answers the next dialog.
    f.fakes.dialogs.cancelNext();
    f.ui.click("cmdLoad");
    f.ui.paste({ QStringLiteral("text/plain") }, QImage());
    f.ui.type("Text1", QStringLiteral("5"));
    const QString typed = shownState(f); // the typing enabled CmdSize
    f.ui.click("CmdSize");
    // Compared with the state after typing, not with the first one: a refused size leaves CmdSize
    // enabled, where a successful one would switch it off.
    QCOMPARE(shownState(f), typed);
    QCOMPARE(typed, expectedAfter(was, QStringLiteral("......+...")));
    // The file that could not be read, the paste and the size say why.
    QCOMPARE(f.fakes.messages.shown().size(), 3);
}

void tst_frmMain::typicalRun()
{
    MainWindowFixture f;
    const QString photo = testpictures::write(
        f.dir.path(), QStringLiteral("photo.jpg"), testpictures::gradient(640, 480), "jpg");
    f.ui.open(photo);
    QCOMPARE(f.fakes.dialogs.requests().size(), 1);
    QCOMPARE(f.fakes.dialogs.requests()[0].mode, platform::FileDialogRequest::Mode::Open);
    // A width of 50 makes the height 480 x 50 / 640 = 37.5, of which 37 is kept; doubling gives
    // 100 x 74.
    QCOMPARE(f.ui.fields(), QStringLiteral("100 x 74")); // 50 x 37 doubled
    QCOMPARE(f.ui.label("LblFilename")->text(), QDir::toNativeSeparators(photo));
    QCOMPARE(f.ui.tile().size(), QSize(100, 74));

    f.ui.click("cmdKscope");
    QImage tile = f.ui.tile();
    for (int y = 0; y < 74; ++y)
        for (int x = 0; x < 50; ++x) {
            // The tile must mirror in both directions. The first check ties the right half to the
            // left over the full height, the second ties bottom to top in the left half; together
            // they cover the right half too. Pixel (0, 0) must equal (99, 0) and (0, 73).
            QCOMPARE(tile.pixel(99 - x, y), tile.pixel(x, y));
            QCOMPARE(tile.pixel(x, 73 - y), tile.pixel(x, y));
        }
    const QImage afterKaleidoscope = tile;

    f.ui.click("CmdKscope2");
    QCOMPARE(f.ui.fields(), QStringLiteral("100 x 74"));
    QVERIFY(f.ui.tile() != afterKaleidoscope);
    f.ui.click("CmdUndo");
    // Undo takes back the half-scale only and returns the kaleidoscope tile, not the picture as it
    // was opened.
    QCOMPARE(f.ui.tile(), afterKaleidoscope);

    f.ui.type("Text1", QStringLiteral("80"));
    f.ui.type("Text2", QStringLiteral("60"));
    f.ui.click("CmdSize");
    QCOMPARE(f.ui.tile().size(), QSize(80, 60));
    QCOMPARE(f.ui.fields(), QStringLiteral("80 x 60")); // as typed

    const QString saved = f.path(QStringLiteral("tile.bmp"));
    f.ui.saveAs(saved);
    const platform::FileDialogRequest& save = f.fakes.dialogs.requests().last();
    QCOMPARE(save.mode, platform::FileDialogRequest::Mode::Save);
    QVERIFY(save.confirmOverwrite);
    QCOMPARE(save.filterIndex, 1); // "bitmap(*.bmp)"
    QImage written(saved);
    QCOMPARE(written.size(), QSize(80, 60));
    // QImage counts images of different formats as unequal, whatever their pixels, so the file
    // read back is brought to the 32-bit format before it is compared with the tile.
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32), f.ui.tile());
    QCOMPARE(f.ui.label("LblFilename")->text(), QDir::toNativeSeparators(saved));
    QVERIFY(f.fakes.messages.shown().isEmpty());
    QCOMPARE(f.fakes.dialogs.unexpected(), 0);
}

void tst_frmMain::undoDisabledAfterNewOpen()
{
    MainWindowFixture f;
    run(f, Step::Open);
    run(f, Step::Kaleidoscope);
    run(f, Step::HalfScale);
    QVERIFY(f.ui.button("CmdUndo")->isEnabled());
    f.ui.open(bmp(f, QStringLiteral("second.bmp"), 20, 20));
    QVERIFY(!f.ui.button("CmdUndo")->isEnabled());
    QVERIFY(!f.ui.action("mcmdundo")->isEnabled());
    // 20 x 20 is doubled without first being enlarged to 50.
    QCOMPARE(f.ui.fields(), QStringLiteral("40 x 40"));
}

void tst_frmMain::fieldsLockedUntilKaleidoscope()
{
    MainWindowFixture f;
    run(f, Step::Open);
    // The 60 x 40 picture: 40 x 50 / 60 is 33.3, kept as 33 and doubled to 66, beside a width of
    // 100.
    QCOMPARE(f.ui.fields(), QStringLiteral("100 x 66"));
    // Text1 is still read-only, so the typing leaves both the text and CmdSize as they were.
    f.ui.type("Text1", QStringLiteral("55"));
    QCOMPARE(f.ui.fields(), QStringLiteral("100 x 66"));
    QVERIFY(!f.ui.button("CmdSize")->isEnabled());

    run(f, Step::Kaleidoscope);
    f.ui.type("Text1", QStringLiteral("55"));
    QCOMPARE(f.ui.fields(), QStringLiteral("55 x 66"));
    QVERIFY(f.ui.button("CmdSize")->isEnabled());
}

void tst_frmMain::fieldWritesEnableSizeBeforeTheColumn()
{
    MainWindowFixture f;
    run(f, Step::Open);
    run(f, Step::Kaleidoscope);
    // "080" is 80; the half-scale writes "80" back, a change that enables
    // CmdSize, and its column leaves it so.
    f.ui.type("Text1", QStringLiteral("080"));
    f.ui.click("CmdSize");
    // The size change leaves the text "080" in place, so the half-scale below still finds
    // something to rewrite.
    QVERIFY(!f.ui.button("CmdSize")->isEnabled());
    f.ui.click("CmdKscope2");
    QCOMPARE(f.ui.fields(), QStringLiteral("80 x 66"));
    QVERIFY(f.ui.button("CmdSize")->isEnabled());

    // An open writes the fields too, but its column disables CmdSize after.
    QList<bool> enabledWhenWritten;
    connect(f.ui.field("Text2"), &QLineEdit::textChanged, this,
        [&] { enabledWhenWritten.append(f.ui.button("CmdSize")->isEnabled()); });
    f.ui.open(bmp(f, QStringLiteral("c.bmp"), 10, 12));
    // One entry means that Text2 was written once; true means that the column of the open, which
    // disables CmdSize, had not yet been applied at that moment.
    QCOMPARE(enabledWhenWritten, QList<bool> { true });
    QVERIFY(!f.ui.button("CmdSize")->isEnabled());
}

void tst_frmMain::picMainShowsTheTile()
{
    MainWindowFixture f;
    f.ui.open(testpictures::write(
        f.dir.path(), QStringLiteral("red.bmp"), testpictures::solid(20, 10, QColor(255, 0, 0)), "bmp"));
    QWidget* picMain = f.window.findChild<QWidget*>(QStringLiteral("picMain"));
    QCOMPARE(picMain->size(), QSize(44, 24)); // the 40 x 20 tile and its 2-pixel border
    const QImage shown = picMain->grab().toImage();
    // The picture is 20 x 10 and fills one quarter of the 40 x 20 tile. Point (5, 5) of the tile
    // lies inside it, and the 2 added to each coordinate steps over the border.
    QCOMPARE(QColor(shown.pixel(2 + 5, 2 + 5)), QColor(255, 0, 0)); // top-left quarter
    // Point (30, 15) is in the bottom-right quarter, which stays background until the kaleidoscope
    // fills it.
    QCOMPARE(QColor(shown.pixel(2 + 30, 2 + 15)), QGuiApplication::palette().color(QPalette::Button));
    // The sunken border: darker at the top-left than the tile's background.
    QVERIFY(qGray(shown.pixel(0, 10)) < qGray(QGuiApplication::palette().color(QPalette::Button).rgb()));
}

void tst_frmMain::preview()
{
    MainWindowFixture f;
    run(f, Step::Open);
    run(f, Step::Kaleidoscope);
    f.ui.click("cmdWP");
    frmWP* preview = f.window.preview();
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    QVERIFY(preview->Command2->isEnabled());
    // Just below the main window.
    QCOMPARE(preview->x(), f.window.frameGeometry().left());
    QVERIFY(preview->y() > f.window.frameGeometry().bottom());

    // The menu entry opens the same window again.
    f.ui.choose("mcmdWP");
    // The same pointer shows that the window is reused and no second preview is made.
    QCOMPARE(f.window.preview(), preview);

    // A later change of the tile disables the wallpaper button; the window stays.
    f.ui.click("CmdKscope2");
    QVERIFY(preview->isVisible());
    QVERIFY(!preview->Command2->isEnabled());
}

void tst_frmMain::previewKeepsWallpaperStateWhileClosed()
{
    MainWindowFixture f;
    run(f, Step::Open);
    run(f, Step::Kaleidoscope);
    run(f, Step::Preview);
    run(f, Step::ClosePreview);
    // Closing the preview does not touch the command state, so Command2 is still on although its
    // button no longer exists.
    QVERIFY(f.window.commandState().isOn(Row::Command2));
    run(f, Step::HalfScale);
    QVERIFY(!f.window.commandState().isOn(Row::Command2));
    // A new preview starts from the state kept, then is shown: enabled.
    f.ui.click("cmdWP");
    QVERIFY(f.window.preview()->Command2->isEnabled());
}

void tst_frmMain::help()
{
    MainWindowFixture f;
    f.ui.choose("mkHelp");
    // The fake records the request, so the test can read what would have been asked of the help
    // system.
    QCOMPARE(f.fakes.help.requests().size(), 1);
    QCOMPARE(f.fakes.help.requests()[0].helpFile, QStringLiteral("Tessalo.hlp"));
    QCOMPARE(f.fakes.help.requests()[0].helpCommand, 3);
    // The values sent with the request are also left in the window's CommonDialog1.
    QCOMPARE(f.window.CommonDialog1.HelpFile, QStringLiteral("Tessalo.hlp"));
    QCOMPARE(f.window.CommonDialog1.HelpCommand, 3);
}

void tst_frmMain::versionWindowIsOneWindow()
{
    MainWindowFixture f;
    f.ui.choose("mVer");
    frmAbout* about = f.window.versionWindow();
    QVERIFY(about);
    QVERIFY(about->isVisible());
    QVERIFY(!about->isModal());
    f.ui.choose("mVer");
    // A second choice brings back the open window instead of making another.
    QCOMPARE(f.window.versionWindow(), about);
    about->close();
    // The pointer is cleared only after the event loop has run, hence the wait. Choosing the entry
    // after that must give a window again.
    QTRY_VERIFY_WITH_TIMEOUT(!f.window.versionWindow(), 60000);
    f.ui.choose("mVer");
    QVERIFY(f.window.versionWindow());
}

void tst_frmMain::endButtonUnloadsAndEnds()
{
    MainWindowFixture f;
    run(f, Step::Open);
    run(f, Step::Kaleidoscope);
    run(f, Step::Preview);
    f.ui.click("cmdEnd");
    // The window is hidden by the time the click returns, while the preview needs turns of the
    // event loop to go.
    QVERIFY(!f.window.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!f.window.preview(), 60000);
    QCOMPARE(f.fakes.endRequests, 1);
}

void tst_frmMain::endMenuEndsAtOnce()
{
    MainWindowFixture f;
    run(f, Step::Open);
    run(f, Step::Kaleidoscope);
    run(f, Step::Preview);
    f.ui.choose("mcmdend");
    // The fake only counts the request and the program goes on, so the windows can still be looked
    // at afterwards.
    QCOMPARE(f.fakes.endRequests, 1);
    // Nothing was unloaded first.
    QVERIFY(f.window.isVisible());
    QVERIFY(f.window.preview() && f.window.preview()->isVisible());
}

void tst_frmMain::closingUnloadsThePreview()
{
    MainWindowFixture f;
    run(f, Step::Open);
    run(f, Step::Kaleidoscope);
    run(f, Step::Preview);
    // close() returns true only when the window has accepted it, so nothing may hold the closing
    // back.
    QVERIFY(f.window.close());
    QTRY_VERIFY_WITH_TIMEOUT(!f.window.preview(), 60000);
    // Closing does not end the program itself: that happens when no window is left.
    QCOMPARE(f.fakes.endRequests, 0);
}

void tst_frmMain::versionWindowKeepsTheProgramRunning()
{
    MainWindowFixture f;
    f.ui.choose("mVer");
    // A QPointer turns null by itself when the window is destroyed, which a plain pointer would
    // not do.
    QPointer<frmAbout> about = f.window.versionWindow();
    QVERIFY(about);
    // The program's own event loop ends when no window is left.
    QuitWatch quit;
    bool runningWithoutMainWindow = false;
    // Runs once exec() below has started the loop. The lambdas hold references to locals of this
    // function, which remain valid because exec() does not return before the loop ends.
    QTimer::singleShot(0, &f.window, [&] {
        f.window.close();
        // A few turns later, once what the close queued has been handled.
        afterLoopTurns(about, 3, [&] {
            // Read while the version window is the only one left. If closing the main window had
            // already asked the program to quit, this stays false and the test fails.
            runningWithoutMainWindow = !quit.asked;
            about->close();
        });
    });
    // Only ends a loop that would run for ever: a loaded machine stays far below.
    QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(1); });
    // 0 is the normal end after the last window has closed; the 60 second timer would end the loop
    // with 1 and so fail here.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(runningWithoutMainWindow);
    QVERIFY(quit.asked); // the last window's close ended it, as the watch sees
    QCOMPARE(f.fakes.endRequests, 0);
}

// Supplies main(), which creates the application object the windows need and runs the slots of the
// class. The moc file is included below because a Q_OBJECT class declared in a source file needs
// its generated code in that same file.
QTEST_MAIN(tst_frmMain)
#include "tst_frmmain.moc"
