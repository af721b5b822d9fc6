// SPDX-License-Identifier: GPL-3.0-or-later
// The help viewer: it opens the help document at its contents, says so when
// the document is missing, reads nothing outside the document's folder, and
// the document itself holds together.
#include "about/HelpBrowser.h"
#include "about/HelpWindow.h"
#include "support/ScriptedMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTimer>

namespace {

// The macro comes from the build and is joined to "/help" at compile time, so the tests read the
// document in the source tree itself.
QString helpFolder()
{
    return QStringLiteral(TESSALO_SOURCE_DIR "/help");
}

// A file that cannot be opened gives an empty string. Callers fail on that by themselves: one
// checks for empty text, the other searches it for a message.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// True only if the file opened and took all the bytes. It is closed on return, so the content is
// complete before the viewer reads it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every anchor name in the document as Qt reads it.
QStringList anchorNames(const QTextDocument& document)
{
    QStringList names;
    // Anchor names sit on the character formats, so the walk goes through each text block and then
    // through the fragments inside it.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            names += it.fragment().charFormat().anchorNames();
    }
    return names;
}

} // namespace

// Most tests give a HelpWindow a recording message box and a list of folders, call showHelp, and
// look at the browser inside it or at the messages. The last two leave the window out and examine
// the document itself: its links, its pictures and the messages it explains. Temporary folders
// stand in for the help folder where a test needs a document missing, doubled or surrounded by
// other files.
class tst_HelpWindow : public QObject {
    Q_OBJECT
private slots:
    void opensTheDocumentAtItsContents();
    void showingAgainReturnsToTheContents();
    void missingDocumentIsReported_data();
    void missingDocumentIsReported();
    void looksInTheFoldersInOrder();
    void quitCommandClosesTheWindow();
    void doesNotKeepTheProgramRunning();
    void readsOnlyFilesBesideTheDocument_data();
    void readsOnlyFilesBesideTheDocument();
    void linksLeavingTheFolderAreNotFollowed();
    void everyLinkAndPictureOfTheDocumentResolves();
    void documentExplainsEveryMessage_data();
    void documentExplainsEveryMessage();
};

void tst_HelpWindow::opensTheDocumentAtItsContents()
{
    ScriptedMessageBox messages;
    HelpWindow help(messages, { helpFolder() });
    QVERIFY(help.showHelp(QStringLiteral("Tessalo.hlp"), HelpWindow::kHelpContents));
    QVERIFY(messages.shown().isEmpty());
    QVERIFY(help.isVisible());
    QCOMPARE(help.windowTitle(), QStringLiteral("「Tessalo」ﾍﾙﾌﾟ"));
    const QUrl source = help.browser()->source();
    // Both sides are made canonical, so a link or ".." in the source path does not make the same
    // file look like two.
    QCOMPARE(QFileInfo(source.toLocalFile()).canonicalFilePath(),
        QFileInfo(helpFolder() + QStringLiteral("/Tessalo.hlp")).canonicalFilePath());
    QCOMPARE(source.fragment(), QStringLiteral("contents"));
    // The page shown is the HTML document, decoded as UTF-8.
    QCOMPARE(help.browser()->documentTitle(), QStringLiteral("「Tessalo」ヘルプ"));
    QVERIFY(help.browser()->toPlainText().contains(QStringLiteral("目次")));
    QCOMPARE(help.browser()->verticalScrollBar()->value(), 0);
}

void tst_HelpWindow::showingAgainReturnsToTheContents()
{
    ScriptedMessageBox messages;
    HelpWindow help(messages, { helpFolder() });
    help.resize(help.size());
    QVERIFY(help.showHelp(QStringLiteral("Tessalo.hlp"), HelpWindow::kHelpContents));
    // The scroll bar has a range only once the page is laid out in a window on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&help, 60000));
    help.browser()->scrollToAnchor(QStringLiteral("seamless"));
    // The page must really have moved. Otherwise the final check for 0 would pass even if the
    // second showHelp did nothing.
    QTRY_VERIFY_WITH_TIMEOUT(help.browser()->verticalScrollBar()->value() > 0, 60000);
    QVERIFY(help.showHelp(QStringLiteral("Tessalo.hlp"), HelpWindow::kHelpContents));
    QCOMPARE(help.browser()->source().fragment(), QStringLiteral("contents"));
    QTRY_COMPARE_WITH_TIMEOUT(help.browser()->verticalScrollBar()->value(), 0, 60000);
}

void tst_HelpWindow::missingDocumentIsReported_data()
{
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<bool>("asFolder");
    QTest::newRow("no such file") << QStringLiteral("Tessalo.hlp") << false;
    // Here the name exists but is a folder, so a bare test for existence would accept it.
    QTest::newRow("a folder of that name") << QStringLiteral("Tessalo.hlp") << true;
    QTest::newRow("no such absolute path") << QStringLiteral("/nonexistent/Tessalo.hlp") << false;
    // An empty name joined to a search folder leads to the folder itself, which must not count as
    // a document.
    QTest::newRow("empty name") << QString() << false;
}

void tst_HelpWindow::missingDocumentIsReported()
{
    QFETCH(QString, helpFile);
    QFETCH(bool, asFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Makes a folder with the document's name inside the one that is searched.
    if (asFolder)
        QVERIFY(QDir(dir.path()).mkdir(helpFile));

    ScriptedMessageBox messages;
    HelpWindow help(messages, { dir.path() });
    QVERIFY(!help.showHelp(helpFile, HelpWindow::kHelpContents));
    QVERIFY(!help.isVisible());
    QCOMPARE(messages.shown().size(), 1);
    // The message gives the file name without its path: "/nonexistent/Tessalo.hlp" appears as
    // "Tessalo.hlp", and an empty name leaves the brackets empty.
    QCOMPARE(messages.last().text,
        QStringLiteral("ヘルプ ファイル「%1」が見つかりません").arg(QFileInfo(helpFile).fileName()));
    QCOMPARE(messages.last().title, QStringLiteral("「Tessalo」ﾍﾙﾌﾟ"));
}

// The first folder is empty and the other two both hold the document. The title "second" shows
// that the search goes on past a miss and stops at the first hit.
void tst_HelpWindow::looksInTheFoldersInOrder()
{
    QTemporaryDir first, second, third;
    QVERIFY(first.isValid() && second.isValid() && third.isValid());
    QVERIFY(writeFile(second.filePath(QStringLiteral("Tessalo.hlp")), "<html><title>second</title></html>"));
    QVERIFY(writeFile(third.filePath(QStringLiteral("Tessalo.hlp")), "<html><title>third</title></html>"));
    ScriptedMessageBox messages;
    HelpWindow help(messages, { first.path(), second.path(), third.path() });
    QVERIFY(help.showHelp(QStringLiteral("Tessalo.hlp"), HelpWindow::kHelpContents));
    QCOMPARE(help.browser()->documentTitle(), QStringLiteral("second"));
}

void tst_HelpWindow::quitCommandClosesTheWindow()
{
    ScriptedMessageBox messages;
    HelpWindow help(messages, { helpFolder() });
    QVERIFY(help.showHelp(QStringLiteral("Tessalo.hlp"), HelpWindow::kHelpContents));
    // The quit command goes through the same call. It has to return true and hide a window that
    // was open before.
    QVERIFY(help.showHelp(QStringLiteral("Tessalo.hlp"), HelpWindow::kHelpQuit));
    QVERIFY(!help.isVisible());
}

void tst_HelpWindow::doesNotKeepTheProgramRunning()
{
    // A main window and the help window; closing the main window is closing
    // the last window that counts.
    QWidget mainWindow;
    mainWindow.show();
    ScriptedMessageBox messages;
    HelpWindow help(messages, { helpFolder() });
    QVERIFY(help.showHelp(QStringLiteral("Tessalo.hlp"), HelpWindow::kHelpContents));
    QVERIFY(QTest::qWaitForWindowExposed(&help, 60000));
    // The program's event loop ends by itself once the main window closes;
    // the watchdog ends it with 1 if the help window kept it running.
    QTimer::singleShot(0, &mainWindow, &QWidget::close);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(60000);
    // Closing the last window that counts makes Qt leave the loop with 0, so the result tells a
    // normal end from the watchdog's 1.
    QCOMPARE(QCoreApplication::exec(), 0);
}

void tst_HelpWindow::readsOnlyFilesBesideTheDocument_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    // "@" is the document's folder, "^" the folder that holds it.
    QTest::newRow("a picture beside the document") << "images/p.png" << true;
    QTest::newRow("the same by its full path") << "file://@/images/p.png" << true;
    QTest::newRow("the page itself") << "Tessalo.hlp" << true;
    QTest::newRow("a file beside the folder") << "../secret.txt" << false;
    QTest::newRow("the same by its full path") << "file://^/secret.txt" << false;
    // Guards the comparison of folders: "help-other" begins with "help", so matching the path's
    // start without a separator would let it through.
    QTest::newRow("a folder whose name starts the same") << "file://@-other/x.png" << false;
    // The path lies inside the folder but the link leads to secret.txt outside, so the check has
    // to follow the link before it judges.
    QTest::newRow("a link inside pointing outside") << "images/link.png" << false;
    QTest::newRow("a missing file") << "images/missing.png" << false;
    QTest::newRow("the network") << "http://example.invalid/p.png" << false;
    // Without a scheme the address takes on that of the page, and so could pass for a file if the
    // host were ignored.
    QTest::newRow("the network, no scheme") << "//example.invalid/p.png" << false;
    QTest::newRow("built-in resources") << "qrc:/qt-project.org/styles/commonstyle/images/up-16.png" << false;
}

void tst_HelpWindow::readsOnlyFilesBesideTheDocument()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The document's folder is one level down, which leaves room in the temporary folder for files
    // that lie outside it.
    const QString folder = dir.filePath(QStringLiteral("help"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/images")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("-other")));
    QVERIFY(writeFile(folder + QStringLiteral("/Tessalo.hlp"), "<html><body>x</body></html>"));
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(folder + QStringLiteral("/images/p.png")));
    QVERIFY(picture.save(folder + QStringLiteral("-other/x.png")));
    // The content is not empty, so reading it by mistake would show up as loaded data below.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("secret.txt")), "secret"));
    QVERIFY(
        QFile::link(dir.filePath(QStringLiteral("secret.txt")), folder + QStringLiteral("/images/link.png")));

    ScriptedMessageBox messages;
    HelpWindow help(messages, { folder });
    // The document has to be open first: the allowed folder and the base for relative addresses
    // both come from it.
    QVERIFY(help.showHelp(QStringLiteral("Tessalo.hlp"), HelpWindow::kHelpContents));
#ifdef Q_OS_WIN
    if (QByteArray(QTest::currentDataTag()) == "a link inside pointing outside")
        QSKIP("Windows makes a shortcut file, not a link: what is read is the shortcut itself");
#endif
    // A file URL's form on each system: file:///tmp/... and file:///C:/...
    url.replace(QStringLiteral("file://@"), QUrl::fromLocalFile(folder).toString())
        .replace(QStringLiteral("file://^"), QUrl::fromLocalFile(dir.path()).toString());
    url.replace(QLatin1Char('@'), folder).replace(QLatin1Char('^'), dir.path());
    HelpBrowser* browser = help.browser();
    QCOMPARE(browser->isAllowed(QUrl(url)), allowed);
    // Loads directly as well, because the refusal has to hold at the point where data is read and
    // not just in the answer of isAllowed.
    const QVariant loaded = browser->loadResource(QTextDocument::ImageResource, QUrl(url));
    // An invalid variant and empty data both count as nothing loaded, so a refusal may take either
    // form.
    QCOMPARE(loaded.isValid() && !loaded.toByteArray().isEmpty(), allowed);
}

void tst_HelpWindow::linksLeavingTheFolderAreNotFollowed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("help"));
    QVERIFY(QDir().mkpath(folder));
    // "contents" is where the viewer opens the page, and "far" gives the test an inner link that
    // must still work.
    QVERIFY(writeFile(folder + QStringLiteral("/Tessalo.hlp"),
        "<html><title>page</title><body><a name=\"contents\"></a>x<a name=\"far\"></a></body></html>"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("outside.html")), "<html><title>outside</title></html>"));
    ScriptedMessageBox messages;
    HelpWindow help(messages, { folder });
    QVERIFY(help.showHelp(QStringLiteral("Tessalo.hlp"), HelpWindow::kHelpContents));
    HelpBrowser* browser = help.browser();

    // Emitting the signal does what a click on a link would do, without having to find the link on
    // the screen.
    emit browser->anchorClicked(QUrl(QStringLiteral("../outside.html")));
    QCOMPARE(browser->documentTitle(), QStringLiteral("page"));
    emit browser->anchorClicked(QUrl(QStringLiteral("https://example.invalid/")));
    QCOMPARE(browser->documentTitle(), QStringLiteral("page"));
    // The counterpart to the two refusals: a link within the page is followed, so the handler does
    // not simply ignore every click.
    emit browser->anchorClicked(QUrl(QStringLiteral("#far")));
    QCOMPARE(browser->source().fragment(), QStringLiteral("far"));
    QCOMPARE(browser->documentTitle(), QStringLiteral("page"));
}

void tst_HelpWindow::everyLinkAndPictureOfTheDocumentResolves()
{
    const QString html = readText(helpFolder() + QStringLiteral("/Tessalo.hlp"));
    QVERIFY(!html.isEmpty());
    QTextDocument document;
    document.setHtml(html);
    // The links are taken from the raw text but the anchors from the parsed document, so an anchor
    // that Qt does not recognise counts as missing.
    const QStringList anchors = anchorNames(document);
    QVERIFY(anchors.contains(QStringLiteral("contents")));

    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    int links = 0;
    for (auto match = href.globalMatch(html); match.hasNext();) {
        const QString target = match.next().captured(1);
        // Only places in this document: the viewer opens nothing else.
        QVERIFY2(target.startsWith(QLatin1Char('#')), qPrintable(target));
        // mid(1) drops the "#", so "#seamless" is looked up as "seamless".
        QVERIFY2(anchors.contains(target.mid(1)), qPrintable(target));
        ++links;
    }
    // With no match the loop would check nothing and still pass, for example after a change in how
    // the links are quoted.
    QVERIFY(links > 0);

    // Matches pictures whose src comes first in the tag and is in double quotes. New ones have to
    // be written that way to be checked.
    const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\""));
    int pictures = 0;
    for (auto match = img.globalMatch(html); match.hasNext();) {
        const QString source = match.next().captured(1);
        QVERIFY2(!source.contains(QLatin1String("..")) && QDir::isRelativePath(source), qPrintable(source));
        const QImage picture(helpFolder() + QLatin1Char('/') + source);
        // The picture is decoded, so a damaged file fails here just as a missing one does.
        QVERIFY2(!picture.isNull(), qPrintable(source));
        ++pictures;
    }
    QVERIFY(pictures > 0);
}

void tst_HelpWindow::documentExplainsEveryMessage_data()
{
    QTest::addColumn<QString>("text");
    // Each text is both the name of its row and the value searched for. Messages that contain a
    // file name are listed by their fixed part, such as "に保存できませんでした。". A new message needs a row
    // here and a place in the document.
    for (const char* text : { "サイズ指定エラー", "10から100までの数字を指定してください",
             "指定できるのは10から100までの数字です", "クリップボードから貼り付けエラー",
             "クリップボード上にあるのはテキストだけです",
             "クリップボード上にあるデータはビットマップではありません",
             "クリップボード上にあるのはリッチ テキストだけです", "クリップボード上には何もありません",
             "クリップボード上の画像を読み込めませんでした。画像が大きすぎるか、壊れています",
             "画像読込エラー", "を画像として読み込めませんでした。",
             "ドロップされた画像を読み込めませんでした。画像が大きすぎるか、壊れています", "上書き保存エラー",
             "この画像はクリップボードからのものです。名前を付けて保存してください",
             "この画像の元画像はビットマップ形式ではありません。名前を付けて保存してください", "保存エラー",
             "に保存できませんでした。", "壁紙を保存するフォルダーを用意できませんでした。",
             "を書き込めませんでした。壁紙は変更されていません。",
             "デスクトップの壁紙を設定できませんでした。壁紙は変更されていません。",
             "は手動で壁紙に指定できます。", "現時点ではｼｽﾃﾑ情報を使用できません",
             "ヘルプ ファイル「Tessalo.hlp」が見つかりません" })
        QTest::newRow(text) << QString::fromUtf8(text);
}

void tst_HelpWindow::documentExplainsEveryMessage()
{
    QFETCH(QString, text);
    QTextDocument document;
    document.setHtml(readText(helpFolder() + QStringLiteral("/Tessalo.hlp")));
    // Searches the text as a reader sees it, so tags within a sentence do not hide a match and
    // markup in the file is not searched.
    QVERIFY(document.toPlainText().contains(text));
}

// A QApplication is needed here as well, for the help window and for the fonts that QTextDocument
// lays out with.
QTEST_MAIN(tst_HelpWindow)
#include "tst_helpwindow.moc"
