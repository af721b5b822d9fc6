// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialog component over its dialog seam, and the real Qt dialog.
#include "platform/CommonDialog.h"
#include "platform/QtFileDialog.h"
#include "support/FakeHelpViewer.h"
#include "support/ScriptedFileDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using platform::CommonDialog;
using Mode = platform::FileDialogRequest::Mode;

// Makes Mode known to Qt's metatype system, which carries the values of test tables; the
// typed-path table has a column of this type.
Q_DECLARE_METATYPE(Mode)

namespace {

// Two description|patterns pairs, so four fields. Counted from 0 as a request does, "pictures" is
// entry 0 and "bitmap" entry 1; counted from 1 as FilterIndex does, they are 1 and 2.
const QString kFilter = QStringLiteral("pictures(*.bmp;*.gif;*.jpg)|*.bmp;*.gif;*.jpg|bitmap(*.bmp)|*.bmp");

// The main window's filter: every picture format the program reads, then BMP
// files only (the window's file commands check that it asks with this one).
const QString kWindowFilter
    = QStringLiteral("pictures(*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.webp;*.tif;*.tiff)|"
                     "*.bmp;*.gif;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.webp;*.tif;*.tiff|bitmap(*.bmp)|*.bmp");

// Runs `act` on the application's modal file dialog once it is up, then
// makes sure it closes, so the test never waits on it.
void whenDialogIsUp(const std::function<void(QFileDialog*)>& act)
{
    // Call this before the dialog's exec(), which blocks: the timer then fires from the event loop
    // that exec() runs.
    auto* timer = new QTimer(qApp);
    // Only a guard against a dialog that never comes up: generous, so that a
    // loaded machine is never taken for a fault.
    const QDeadlineTimer deadline(60000);
    // The captures are copies because this function has returned before the first tick. What `act`
    // itself holds by reference must outlive the dialog, which holds for callers that run exec()
    // further down in the same function.
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, deadline, act] {
        // The cast gives null both when no modal widget is up and when the one that is up is no
        // file dialog; either way the next tick looks again.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog) {
            // The timer is still emitting the signal that runs this lambda, so it may not be
            // deleted outright here.
            timer->deleteLater();
            act(dialog);
            // `act` may already have accepted or rejected the dialog. If it left it open, or a
            // failed check returned from it early, rejecting here lets exec() return.
            if (dialog->isVisible())
                dialog->reject();
        } else if (deadline.hasExpired()) {
            // Time is up and `act` never ran. Closing whatever modal widget there is releases a
            // blocked exec(), and the caller's own checks then fail on values that were never
            // filled in.
            timer->deleteLater();
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    timer->start(20);
}

} // namespace

// Two groups of tests. The first ones give CommonDialog a scripted dialog and a fake help viewer,
// then check the recorded requests and the members afterwards. The qtDialog ones run QtFileDialog
// for real and work its widgets through whenDialogIsUp(). QTest runs each _data slot first and
// then the slot of the same name once per row.
class tst_CommonDialog : public QObject {
    Q_OBJECT
private slots:
    void nameFilters_data();
    void nameFilters();
    void openAsksWithTheMembers();
    void filterIndexFromOne_data();
    void filterIndexFromOne();
    void overwritePromptOnlyWhenSaving();
    void choiceUpdatesFileNameAndFilter();
    void cancelChangesNothing();
    void pathMustFitMaxFileSize();
    void help();
    void qtDialogShowsTheRequest();
    void qtDialogCancelled();
    void qtDialogListsPicturesWhateverTheCase_data();
    void qtDialogListsPicturesWhateverTheCase();
    void qtDialogTakesTheTypedPath_data();
    void qtDialogTakesTheTypedPath();
};

void tst_CommonDialog::nameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // Each pair becomes one Qt name filter: the description as it stands, then the patterns in
    // brackets with spaces in place of semicolons. "bitmap(*.bmp)|*.bmp" gives "bitmap(*.bmp)
    // (*.bmp)".
    QTest::newRow("the window's filter")
        << kFilter
        << QStringList { "pictures(*.bmp;*.gif;*.jpg) (*.bmp *.gif *.jpg)", "bitmap(*.bmp) (*.bmp)" };
    QTest::newRow("one entry") << "All|*.*" << QStringList { "All (*.*)" };
    // Three fields make one pair and a description without patterns, which gets no entry.
    QTest::newRow("unpaired description left out") << "Text|*.txt|Orphan" << QStringList { "Text (*.txt)" };
    // The patterns split into " *.png ", " " and "*.gif". They are trimmed, and the one left empty
    // is dropped.
    QTest::newRow("spaces and empty patterns")
        << "Pics| *.png ; ;*.gif" << QStringList { "Pics (*.png *.gif)" };
    // An empty filter gives an empty list, not a list holding one empty entry.
    QTest::newRow("empty") << "" << QStringList();
}

void tst_CommonDialog::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(CommonDialog::nameFilters(filter), expected);
}

void tst_CommonDialog::openAsksWithTheMembers()
{
    ScriptedFileDialog dialogs;
    FakeHelpViewer help;
    CommonDialog dialog(dialogs, help);
    dialog.Filter = kFilter;
    dialog.DialogTitle = QStringLiteral("開く");
    dialog.InitDir = QStringLiteral("/pictures");
    dialog.FileName = QStringLiteral("/pictures/old.bmp");
    dialog.DefaultExt = QStringLiteral("bmp");
    // No answer is scripted, so ShowOpen() returns false, yet the request it made is recorded and
    // can be checked.
    QVERIFY(!dialog.ShowOpen());
    QCOMPARE(dialogs.requests().size(), 1);
    const platform::FileDialogRequest& r = dialogs.requests().first();
    QCOMPARE(r.mode, Mode::Open);
    QCOMPARE(r.title, QStringLiteral("開く"));
    QCOMPARE(r.directory, QStringLiteral("/pictures"));
    QCOMPARE(r.fileName, QStringLiteral("/pictures/old.bmp"));
    QCOMPARE(r.defaultSuffix, QStringLiteral("bmp"));
    QCOMPARE(r.nameFilters.size(), 2);
    // Never set in this test, so this is the default; pathMustFitMaxFileSize() builds its path
    // lengths on it.
    QCOMPARE(dialog.MaxFileSize, 260);
}

void tst_CommonDialog::filterIndexFromOne_data()
{
    QTest::addColumn<int>("FilterIndex");
    QTest::addColumn<int>("entry");
    // FilterIndex counts from 1 and the request's filterIndex from 0, so 2 becomes 1. With two
    // entries, 0, 3 and -4 name none of them and become 0.
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 1;
    QTest::newRow("0 selects the first") << 0 << 0;
    QTest::newRow("past the end selects the first") << 3 << 0;
    QTest::newRow("negative selects the first") << -4 << 0;
}

void tst_CommonDialog::filterIndexFromOne()
{
    QFETCH(int, FilterIndex);
    QFETCH(int, entry);
    ScriptedFileDialog dialogs;
    FakeHelpViewer help;
    CommonDialog dialog(dialogs, help);
    dialog.Filter = kFilter;
    dialog.FilterIndex = FilterIndex;
    QVERIFY(!dialog.ShowSave());
    QCOMPARE(dialogs.requests().first().filterIndex, entry);
}

void tst_CommonDialog::overwritePromptOnlyWhenSaving()
{
    ScriptedFileDialog dialogs;
    FakeHelpViewer help;
    CommonDialog dialog(dialogs, help);
    // 6 is 4 + 2, and the later 4 lacks the 2. The bit worth 2 is thus what turns the overwrite
    // question on, and only for saving.
    dialog.Flags = 6;
    QVERIFY(!dialog.ShowSave());
    QVERIFY(!dialog.ShowOpen());
    dialog.Flags = 4;
    QVERIFY(!dialog.ShowSave());
    // Requests are kept in call order: [0] is the save with 6, [1] the open with 6, [2] the save
    // with 4.
    QCOMPARE(dialogs.requests()[0].mode, Mode::Save);
    QVERIFY(dialogs.requests()[0].confirmOverwrite);
    QVERIFY(!dialogs.requests()[1].confirmOverwrite);
    QVERIFY(!dialogs.requests()[2].confirmOverwrite);
}

void tst_CommonDialog::choiceUpdatesFileNameAndFilter()
{
    ScriptedFileDialog dialogs;
    FakeHelpViewer help;
    CommonDialog dialog(dialogs, help);
    dialog.Filter = kFilter;
    dialog.FilterIndex = 1;
    // The answer's filter counts from 0, so entry 1 has to come back as FilterIndex 2.
    dialogs.answer(QStringLiteral("/home/u/a.bmp"), 1);
    QVERIFY(dialog.ShowOpen());
    QCOMPARE(dialog.FileName, QDir::toNativeSeparators(QStringLiteral("/home/u/a.bmp")));
    QCOMPARE(dialog.FilterIndex, 2);
    // Both stay until the next dialog changes them.
    dialogs.answer(QStringLiteral("/home/u/b.bmp"));
    QVERIFY(dialog.ShowSave());
    QCOMPARE(dialog.FileName, QDir::toNativeSeparators(QStringLiteral("/home/u/b.bmp")));
    // The second answer names no filter, and the 2 from the first one is kept.
    QCOMPARE(dialog.FilterIndex, 2);
    // The name chosen in the first dialog is what the second one starts from, since FileName
    // carries over between calls.
    QCOMPARE(dialogs.requests()[1].fileName, QDir::toNativeSeparators(QStringLiteral("/home/u/a.bmp")));
}

void tst_CommonDialog::cancelChangesNothing()
{
    ScriptedFileDialog dialogs;
    FakeHelpViewer help;
    CommonDialog dialog(dialogs, help);
    dialog.Filter = kFilter;
    dialog.FileName = QStringLiteral("/a.bmp");
    dialog.FilterIndex = 2;
    dialogs.cancelNext();
    QVERIFY(!dialog.ShowOpen());
    dialogs.cancelNext();
    QVERIFY(!dialog.ShowSave());
    // Both members were set before the dialogs, so a cancelled one must write to neither, whether
    // opening or saving.
    QCOMPARE(dialog.FileName, QStringLiteral("/a.bmp"));
    QCOMPARE(dialog.FilterIndex, 2);
    QCOMPARE(dialogs.unexpected(), 0);
}

void tst_CommonDialog::pathMustFitMaxFileSize()
{
    ScriptedFileDialog dialogs;
    FakeHelpViewer help;
    CommonDialog dialog(dialogs, help);
    // One slash and 258 letters make 259 characters; with the terminating NUL that is exactly the
    // default MaxFileSize of 260.
    const QString fits = QLatin1Char('/') + QString(258, QLatin1Char('a')); // 259 characters and the NUL
    const QString tooLong = fits + QLatin1Char('b');
    dialogs.answer(tooLong);
    // At 260 characters the path needs 261 places. It is refused as a whole, as if cancelled:
    // FileName stays empty and gets no shortened path.
    QVERIFY(!dialog.ShowOpen());
    QVERIFY(dialog.FileName.isEmpty());
    dialogs.answer(fits);
    QVERIFY(dialog.ShowOpen());
    QCOMPARE(dialog.FileName, QDir::toNativeSeparators(fits));
}

void tst_CommonDialog::help()
{
    ScriptedFileDialog dialogs;
    FakeHelpViewer help;
    CommonDialog dialog(dialogs, help);
    dialog.HelpFile = QStringLiteral("Tessalo.hlp");
    dialog.HelpCommand = CommonDialog::cdlHelpContents;
    QVERIFY(dialog.ShowHelp());
    // ShowHelp() hands on the viewer's own result, so the same members now give false.
    help.result = false;
    QVERIFY(!dialog.ShowHelp());
    QCOMPARE(help.requests().size(), 2);
    // The extra brackets keep the comma inside the braces from splitting the macro's arguments.
    // The 3 is the value of cdlHelpContents as it reaches the viewer.
    QCOMPARE(help.requests()[0], (FakeHelpViewer::Request { QStringLiteral("Tessalo.hlp"), 3 }));
    QVERIFY(dialogs.requests().isEmpty());
}

void tst_CommonDialog::qtDialogShowsTheRequest()
{
    QTemporaryDir dir;
    platform::FileDialogRequest request;
    request.mode = Mode::Save;
    request.directory = dir.path();
    request.nameFilters = CommonDialog::nameFilters(kFilter);
    // Counted from 0, this picks the second entry, "bitmap".
    request.filterIndex = 1;
    request.confirmOverwrite = false;

    QStringList shownFilters;
    QString shownFilter;
    // This flag and the next start at the opposite of what is expected, so the checks fail if the
    // lambda never runs.
    bool saving = false;
    bool asksBeforeReplacing = true;
    QString title;
    // The lambda runs inside qtDialog.exec() below, while these locals are still alive, so it may
    // fill them by reference.
    whenDialogIsUp([&](QFileDialog* d) {
        shownFilters = d->nameFilters();
        shownFilter = d->selectedNameFilter();
        saving = d->acceptMode() == QFileDialog::AcceptSave;
        asksBeforeReplacing = !d->testOption(QFileDialog::DontConfirmOverwrite);
        title = d->windowTitle();
        // As a user does: the name typed into the dialog's file-name field,
        // then Enter. (selectFile() leaves a field that has the focus alone.)
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            // Selecting everything first makes the typed name replace whatever the field holds.
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("tile.bmp"));
            QTest::keyClick(edit, Qt::Key_Return);
        }
    });
    platform::QtFileDialog qtDialog;
    const std::optional<platform::FileDialogResult> result = qtDialog.exec(request);
    // exec() has returned by now, so everything the lambda noted down is final.
    QCOMPARE(shownFilters, request.nameFilters);
    // The descriptions name their patterns: the dialog shows them alone.
    QCOMPARE(shownFilter, QStringLiteral("bitmap(*.bmp)"));
    QVERIFY(saving);
    QVERIFY(!asksBeforeReplacing);
    QVERIFY(!title.isEmpty()); // the dialog's own title
    QVERIFY(result);
    // The folder comes from the request and the name from the typing; the result joins them, with
    // the platform's separators.
    QCOMPARE(result->path, QDir::toNativeSeparators(dir.filePath(QStringLiteral("tile.bmp"))));
    QCOMPARE(result->filterIndex, 1);
}

void tst_CommonDialog::qtDialogCancelled()
{
    platform::FileDialogRequest request;
    request.nameFilters = CommonDialog::nameFilters(kFilter);
    // Rejecting the dialog must come back as an empty optional, not as a result with an empty
    // path.
    whenDialogIsUp([](QFileDialog* d) { d->reject(); });
    platform::QtFileDialog qtDialog;
    QVERIFY(!qtDialog.exec(request));
}

void tst_CommonDialog::qtDialogListsPicturesWhateverTheCase_data()
{
    QTest::addColumn<int>("entry"); // of the main window's filter, from 0
    QTest::addColumn<QStringList>("listed");
    // The filter's patterns are all lower case while many of these names are not, so the listing
    // must ignore case even where the file system does not.
    QTest::newRow("pictures") << 0
                              << QStringList { "a.JPG", "b.Jpeg", "c.jpe", "d.JFIF", "e.png", "f.WebP",
                                     "g.tif", "h.TIFF", "i.BMP", "j.gif" };
    QTest::newRow("bitmap") << 1 << QStringList { "i.BMP" };
}

void tst_CommonDialog::qtDialogListsPicturesWhateverTheCase()
{
    QFETCH(int, entry);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    // The last three must not be listed under either entry. "l.jpg.txt" contains ".jpg", but its
    // name does not end there, so "*.jpg" does not match it.
    for (const char* name : { "a.JPG", "b.Jpeg", "c.jpe", "d.JFIF", "e.png", "f.WebP", "g.tif", "h.TIFF",
             "i.BMP", "j.gif", "notes.txt", "k.svg", "l.jpg.txt" }) {
        // Opening for writing is enough to create the file; only names matter here, so the files
        // stay empty.
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    platform::FileDialogRequest request;
    request.directory = dir.path();
    request.nameFilters = CommonDialog::nameFilters(kWindowFilter);
    request.filterIndex = entry;

    QStringList shown;
    whenDialogIsUp([&](QFileDialog* d) {
        // "listView" is the object name inside Qt's own widget dialog. A native dialog has no such
        // child, so finding it also shows that Qt's dialog is in use.
        auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
        // A failed check returns only from this lambda. whenDialogIsUp() then rejects the dialog,
        // and the comparison after exec() fails as well.
        QVERIFY(view);
        // The folder is read in the background: wait for what it lists.
        const auto listedNow = [view] {
            QStringList names;
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                names.append(view->model()->index(row, 0, view->rootIndex()).data().toString());
            // Sorted without regard to case, to match the expected lists whatever order the view
            // uses.
            names.sort(Qt::CaseInsensitive);
            return names;
        };
        // The macro keeps the event loop running between tries, which lets the folder's entries
        // arrive in the model. If it gives up, `shown` stays empty.
        QTRY_COMPARE_WITH_TIMEOUT(listedNow(), listed, 60000);
        shown = listedNow();
    });
    platform::QtFileDialog qtDialog;
    QVERIFY(!qtDialog.exec(request)); // closed by the test
    QCOMPARE(shown, listed);
}

void tst_CommonDialog::qtDialogTakesTheTypedPath_data()
{
    // Folders and names below the test's folder: the dialog starts at
    // `start` (a file chosen before, or a folder when it ends in "/"), and
    // `typed` is typed into its name field, then Enter.
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    // "%1" stands for the test's temporary folder and is filled in just before typing. `chosen` is
    // relative to that folder.
    QTest::newRow("full path, same one-letter folder as the file chosen before") << Mode::Open << "x/a.bmp"
                                                                                 << "%1/x/b.bmp"
                                                                                 << "x/b.bmp";
    QTest::newRow("full path, the one-letter folder shown") << Mode::Open << "x/"
                                                            << "%1/x/b.bmp"
                                                            << "x/b.bmp";
    QTest::newRow("full path, nested one-letter folders") << Mode::Open << "x/y/z/a.bmp"
                                                          << "%1/x/y/z/b.bmp"
                                                          << "x/y/z/b.bmp";
    QTest::newRow("full path, another folder") << Mode::Open << "x/a.bmp"
                                               << "%1/pictures/c.bmp"
                                               << "pictures/c.bmp";
    // A bare name is taken from the folder of the file chosen before: "b.bmp" with start "x/a.bmp"
    // means "x/b.bmp".
    QTest::newRow("a bare name") << Mode::Open << "x/a.bmp"
                                 << "b.bmp"
                                 << "x/b.bmp";
    // "x/new.bmp" is the one chosen path that the test does not create beforehand; saving must
    // accept it all the same.
    QTest::newRow("save: a new name's full path, same one-letter folder") << Mode::Save << "x/a.bmp"
                                                                          << "%1/x/new.bmp"
                                                                          << "x/new.bmp";
}

void tst_CommonDialog::qtDialogTakesTheTypedPath()
{
    QFETCH(Mode, mode);
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    for (const char* name : { "x/a.bmp", "x/b.bmp", "x/y/z/a.bmp", "x/y/z/b.bmp", "pictures/c.bmp" }) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The parent folders have to exist first, because opening a QFile for writing does not
        // create them.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    platform::FileDialogRequest request;
    request.mode = mode;
    request.nameFilters = CommonDialog::nameFilters(kWindowFilter);
    // "x/" goes in as the folder to show and leaves fileName unset; "x/a.bmp" goes in as the file
    // chosen before and leaves the directory unset.
    if (start.endsWith(QLatin1Char('/')))
        request.directory = dir.filePath(start);
    else
        request.fileName = dir.filePath(start);

    whenDialogIsUp([&](QFileDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // The keys are sent only once the field has the focus, the state in which a user would
        // type.
        QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 60000);
        // As a user types: the name chosen before selected, replaced key by key.
        edit->selectAll();
        // The replacement works on a copy, so `typed` keeps its "%1". For "%1/x/b.bmp" the keys
        // spell the temporary folder's path followed by "/x/b.bmp".
        QTest::keyClicks(edit, QString(typed).replace(QStringLiteral("%1"), dir.path()));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    platform::QtFileDialog qtDialog;
    const std::optional<platform::FileDialogResult> result = qtDialog.exec(request);
    // This must come before the next check, which reads through the optional and needs it to hold
    // a value.
    QVERIFY2(result, "the dialog did not accept the typed path");
    QCOMPARE(result->path, QDir::toNativeSeparators(dir.filePath(chosen)));
}

// Widgets need a QApplication, which this macro sets up before it runs the tests.
QTEST_MAIN(tst_CommonDialog)
#include "tst_commondialog.moc"
