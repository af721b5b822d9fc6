// SPDX-License-Identifier: GPL-3.0-or-later
// The size fields, their check and the size submenu.
#include "support/MainWindowFixture.h"
#include "support/TestPictures.h"
#include "ui/SizeText.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

namespace {

const QString kTitle = QStringLiteral("サイズ指定エラー");
// Expected for an empty field or a number below 10, such as 9.9 or -20.
const QString kM1 = QStringLiteral("10から100までの数字を指定してください");
// Expected for text that is no number and for a number above 100, such as 101.
const QString kM2 = QStringLiteral("指定できるのは10から100までの数字です");

// A window with a kaleidoscope tile of 100 x 80 (a 50 x 40 source).
void prepare(MainWindowFixture& f)
{
    // The picture is written to the fixture's own directory and opened from there, so the
    // kaleidoscope has a source before its button is clicked.
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(50, 40), "bmp"));
    f.ui.click("cmdKscope");
}

} // namespace

// Qt Test runs each slot that has a _data partner once per row of that partner's table. The
// parsing tests call SizeText directly; the others drive a fresh MainWindowFixture per run, so no
// tile, field text or undo state passes from one row to the next.
class tst_SizeFields : public QObject {
    Q_OBJECT
private slots:
    void parseNumber_data();
    void parseNumber();
    void numbersIgnoreTheLocale();
    void refused_data();
    void refused();
    void accepted_data();
    void accepted();
    void sizeMenu_data();
    void sizeMenu();
    void sizeMenuNeedsTheKaleidoscope();
    void oddWidthRendersFromTheTileSource();
    void sizeAfterUndoUsesTheHalfScaleSource();
    void fieldsTakeThreeCharacters();
};

void tst_SizeFields::parseNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    // Compared only where the number column is true; the 0.0 in the refused rows is a filler.
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "50" << true << 50.0;
    QTest::newRow("fraction") << "36.5" << true << 36.5;
    QTest::newRow("trailing point") << "50." << true << 50.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("plus") << "+50" << true << 50.0;
    QTest::newRow("minus") << "-5" << true << -5.0;
    QTest::newRow("spaces around") << " 50 " << true << 50.0;
    // Read as decimal: the leading zero doesn't make it octal, where 8 is no digit.
    QTest::newRow("leading zero") << "080" << true << 80.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("digits and letters") << "5a" << false << 0.0;
    QTest::newRow("comma") << "5,5" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("point only") << "." << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    // As a floating-point literal this is 100, which would pass the range check, so the notation
    // itself has to be refused.
    QTest::newRow("exponent") << "1e2" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x5" << false << 0.0;
    QTest::newRow("spaces only") << "   " << false << 0.0;
    QTest::newRow("inner space") << "5 0" << false << 0.0;
    // These are decimal digits to Unicode, yet only the ASCII ones count as a number here.
    QTest::newRow("full-width digits") << QStringLiteral("５０") << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
}

void tst_SizeFields::parseNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    const std::optional<double> parsed = SizeText::parseNumber(text);
    // A mismatch leaves the function at this point, so the dereference below never meets an empty
    // optional.
    QCOMPARE(parsed.has_value(), number);
    if (number)
        QCOMPARE(*parsed, value);
}

void tst_SizeFields::numbersIgnoreTheLocale()
{
    // A default-constructed QLocale is the current default, kept here to be put back.
    const QLocale previous;
    // German writes the decimal comma, so a parser that followed the locale would take "36,5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::optional<double> point = SizeText::parseNumber(QStringLiteral("36.5"));
    const std::optional<double> comma = SizeText::parseNumber(QStringLiteral("36,5"));
    // Restored before the checks, since a failing QCOMPARE returns at once and would leave the
    // German default to the tests that follow.
    QLocale::setDefault(previous);
    QCOMPARE(point, std::optional<double>(36.5));
    QVERIFY(!comma);
}

void tst_SizeFields::refused_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("failing"); // the field emptied and focused
    QTest::newRow("empty width") << ""
                                 << "50" << kM1 << "Text1";
    QTest::newRow("letters") << "abc"
                             << "50" << kM2 << "Text1";
    QTest::newRow("too small") << "5"
                               << "50" << kM1 << "Text1";
    // 9.9 must not be rounded up to the lower limit of 10.
    QTest::newRow("just under") << "9.9"
                                << "50" << kM1 << "Text1";
    QTest::newRow("negative") << "-20"
                              << "50" << kM1 << "Text1";
    QTest::newRow("too large") << "150"
                               << "50" << kM2 << "Text1";
    QTest::newRow("just over") << "101"
                               << "50" << kM2 << "Text1";
    // Both fields are wrong, and the expected message is the one for letters, not the one for an
    // empty height: the width is judged first and the check stops there.
    QTest::newRow("width first") << "abc"
                                 << "" << kM2 << "Text1";
    // The width sits exactly on the lower limit and passes, so the failure is the height's.
    QTest::newRow("height too small") << "10"
                                      << "9" << kM1 << "Text2";
    QTest::newRow("empty height") << "100"
                                  << "" << kM1 << "Text2";
    QTest::newRow("height not a number") << "50"
                                         << "x" << kM2 << "Text2";
    QTest::newRow("height too large") << "50"
                                      << "999" << kM2 << "Text2";
}

void tst_SizeFields::refused()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, message);
    QFETCH(QString, failing);
    MainWindowFixture f;
    prepare(f);
    const QImage tile = f.ui.tile();
    f.ui.type("Text1", width);
    f.ui.type("Text2", height);
    // Focus starts on a button, so finding it in the failing field afterwards shows that the
    // refusal moved it there.
    f.ui.button("cmdKscope")->setFocus();
    f.ui.click("CmdSize");

    QCOMPARE(f.fakes.messages.shown().size(), 1);
    QCOMPARE(f.fakes.messages.last().text, message);
    QCOMPARE(f.fakes.messages.last().title, kTitle);
    // The temporary from toLatin1() lives until the end of this statement, long enough for the
    // lookup by name.
    QLineEdit* failed = f.ui.field(failing.toLatin1().constData());
    QLineEdit* other = f.ui.field(failing == QLatin1String("Text1") ? "Text2" : "Text1");
    QVERIFY(failed->text().isEmpty());
    QCOMPARE(other->text(), failing == QLatin1String("Text1") ? height : width);
    // Polled instead of compared once, as focus may arrive only after further events are
    // processed.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), failed, 60000);
    QCOMPARE(f.ui.tile(), tile);
    // Emptying the field was a change: CmdSize stays enabled.
    QVERIFY(f.ui.button("CmdSize")->isEnabled());
    // A refused size leaves no step to undo.
    QVERIFY(!f.ui.button("CmdUndo")->isEnabled());
}

void tst_SizeFields::accepted_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QSize>("tile");
    QTest::newRow("smallest") << "10"
                              << "10" << QSize(10, 10);
    QTest::newRow("largest") << "100"
                             << "100" << QSize(100, 100);
    // Odd sizes have a middle column and row that belong to neither half.
    QTest::newRow("odd") << "31"
                         << "47" << QSize(31, 47);
    // The sign and the space count towards the three characters a field takes, so two digits are
    // the most that fit beside them.
    QTest::newRow("with spaces and sign") << " 60"
                                          << "+40" << QSize(60, 40);
    QTest::newRow("trailing point") << "50."
                                    << "20" << QSize(50, 20);
}

void tst_SizeFields::accepted()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QSize, tile);
    MainWindowFixture f;
    prepare(f);
    f.ui.type("Text1", width);
    f.ui.type("Text2", height);
    f.ui.click("CmdSize");
    QVERIFY(f.fakes.messages.shown().isEmpty());
    QCOMPARE(f.ui.tile().size(), tile);
    // The fields keep what was typed.
    QCOMPARE(f.ui.fields(), width + " x " + height);
    QVERIFY(!f.ui.button("CmdSize")->isEnabled());
    QVERIFY(f.ui.button("cmdOsave")->isEnabled());
    // The tile is mirrored about both centre lines.
    const QImage t = f.ui.tile();
    // Each pixel is compared with the one opposite it through the centre: at 31 x 47, (0, 0) with
    // (30, 46), while the middle pixel (15, 23) meets itself.
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x)
            QCOMPARE(t.pixel(t.width() - 1 - x, t.height() - 1 - y), t.pixel(x, y));
}

void tst_SizeFields::sizeMenu_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("size");
    QTest::newRow("Size100100") << "Size100100" << 100;
    QTest::newRow("Size5050") << "Size5050" << 50;
    QTest::newRow("Size3030") << "Size3030" << 30;
}

void tst_SizeFields::sizeMenu()
{
    QFETCH(QString, entry);
    QFETCH(int, size);
    MainWindowFixture f;
    prepare(f);
    f.ui.choose(entry.toLatin1().constData());
    QVERIFY(f.fakes.messages.shown().isEmpty());
    // The entry fills both fields with its one number, so Size5050 gives "50 x 50".
    QCOMPARE(f.ui.fields(), QString::number(size) + " x " + QString::number(size));
    QCOMPARE(f.ui.tile().size(), QSize(size, size));
    // Disabled without a click on CmdSize: choosing the entry has already applied the size.
    QVERIFY(!f.ui.button("CmdSize")->isEnabled());
    QVERIFY(f.ui.button("cmdSave")->isEnabled());
}

void tst_SizeFields::sizeMenuNeedsTheKaleidoscope()
{
    MainWindowFixture f;
    QVERIFY(!f.ui.action("mcmdsize")->isEnabled());
    f.ui.open(testpictures::write(f.dir.path(), "a.bmp", testpictures::gradient(50, 40), "bmp"));
    // An open picture is not enough; the submenu opens up only once a kaleidoscope tile exists.
    QVERIFY(!f.ui.action("mcmdsize")->isEnabled());
    f.ui.click("cmdKscope");
    QVERIFY(f.ui.action("mcmdsize")->isEnabled());
    // The entries themselves stay enabled; the submenu's entry gates them.
    for (const char* entry : { "Size100100", "Size5050", "Size3030" })
        QVERIFY(f.ui.action(entry)->isEnabled());
}

void tst_SizeFields::oddWidthRendersFromTheTileSource()
{
    MainWindowFixture f;
    // With a source of one colour, a pixel that was left unfilled or taken from elsewhere shows up
    // as not red.
    f.ui.open(testpictures::write(f.dir.path(), "red.bmp", testpictures::solid(50, 40, Qt::red), "bmp"));
    f.ui.click("cmdKscope");
    f.ui.choose("Size3030");
    // 30 x 30 from the tile source (red), quarters of 15 x 15.
    const QImage t = f.ui.tile();
    // Checked first, so the loops below stay inside the image.
    QCOMPARE(t.size(), QSize(30, 30));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            QCOMPARE(QColor(t.pixel(x, y)), QColor(Qt::red));
}

void tst_SizeFields::sizeAfterUndoUsesTheHalfScaleSource()
{
    MainWindowFixture f;
    prepare(f);
    f.ui.click("CmdKscope2");
    // Kept as the expected result for the end of the test.
    const QImage halfScaled = f.ui.tile();
    f.ui.click("CmdUndo");
    // Undo must really change the tile shown; otherwise the last comparison would hold even if the
    // size change rendered nothing.
    QVERIFY(f.ui.tile() != halfScaled);
    // The fields still show 100 x 80; the size change renders the half-scale
    // tile source again, which is the half-scale tile itself.
    f.ui.click("CmdSize");
    QVERIFY(!f.ui.button("CmdSize")->isEnabled()); // disabled: the click did nothing
    // Typing the 100 that is already there still counts as a change and enables CmdSize, so the
    // same 100 x 80 is rendered again, this time from the half-scale source.
    f.ui.type("Text1", "100");
    f.ui.click("CmdSize");
    QCOMPARE(f.ui.tile(), halfScaled);
}

void tst_SizeFields::fieldsTakeThreeCharacters()
{
    MainWindowFixture f;
    prepare(f);
    f.ui.type("Text1", "12345");
    // Three characters are enough for the upper limit, 100. What is typed beyond them is dropped
    // and the first three stay.
    QCOMPARE(f.ui.field("Text1")->text(), QStringLiteral("123"));
}

// Creates the application object before the slots run, which widgets need. The moc include below
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_SizeFields)
#include "tst_sizefields.moc"
