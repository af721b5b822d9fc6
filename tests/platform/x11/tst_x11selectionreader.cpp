// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 clipboard reader against real owners on a private X server: whole
// values and values in pieces come through byte for byte; an owner that sends
// more than the bound is left as soon as it passes it, one that drips or never
// answers at the deadline (and only the one that gave no sign counts as not
// answering); and a reader that left a transfer reads the next.
#include "platform/linux/X11SelectionReader.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using platform::X11SelectionReader;

class tst_X11SelectionReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void formatsAsOffered();
    void silentOwnerHasNoFormats();
    void transfer_data();
    void transfer();
    void readsAgainAfterLeavingATransfer();

private:
    // Starts an owner and waits until it owns the clipboard.
    void own(const QString& program, const QStringList& arguments);
    QString write(const QString& name, qsizetype size);

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_owners;
};

void tst_X11SelectionReader::initTestCase()
{
    QVERIFY2(!qEnvironmentVariable("DISPLAY").isEmpty(), "run in session.sh --x11");
    QVERIFY(m_dir.isValid());
}

void tst_X11SelectionReader::cleanup()
{
    for (const auto& owner : m_owners) {
        owner->kill();
        owner->waitForFinished();
    }
    m_owners.clear();
}

void tst_X11SelectionReader::own(const QString& program, const QStringList& arguments)
{
    auto owner = std::make_unique<QProcess>();
    owner->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner->start(program, arguments);
    QVERIFY2(owner->waitForStarted(), qPrintable(program));
    const QDeadlineTimer limit(60000); // ends only an owner that never takes the clipboard
    while (!owner->canReadLine() && owner->state() == QProcess::Running && !limit.hasExpired())
        owner->waitForReadyRead(1000);
    QCOMPARE(owner->readLine().trimmed(), QByteArray("ready"));
    m_owners.push_back(std::move(owner));
}

QString tst_X11SelectionReader::write(const QString& name, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(size));
    for (char& c : bytes)
        c = static_cast<char>(generator.bounded(256));
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
        return {};
    return path;
}

void tst_X11SelectionReader::formatsAsOffered()
{
    own(PLAIN_OWNER, { "UTF8_STRING", write("text", 5), "image/png", write("png", 10) });
    X11SelectionReader reader;
    const QStringList formats = reader.formats(QDeadlineTimer(30000));
    for (const char* name : { "TARGETS", "TIMESTAMP", "UTF8_STRING", "image/png" })
        QVERIFY2(formats.contains(QLatin1String(name)), name);
    QCOMPARE(formats.size(), 4);
}

void tst_X11SelectionReader::silentOwnerHasNoFormats()
{
    own(SILENT_OWNER, {});
    X11SelectionReader reader;
    const QDeadlineTimer deadline(300);
    QVERIFY(reader.formats(deadline).isEmpty());
    QVERIFY(deadline.hasExpired());
}

void tst_X11SelectionReader::transfer_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("mode"); // incr owners only
    QTest::addColumn<qsizetype>("size"); // of the owner's file
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QString>("expected"); // "bytes", "bound" (left before the deadline) or "deadline"
    QTest::addColumn<bool>("answered");
    const qsizetype mib = 1 << 20;
    QTest::newRow("whole value") << "plain"
                                 << "" << qsizetype(150000) << qint64(150000) << 30000 << "bytes" << true;
    QTest::newRow("whole value over the bound")
        << "plain"
        << "" << qsizetype(150000) << qint64(149999) << 30000 << "bound" << true;
    QTest::newRow("in pieces") << "incr"
                               << "normal" << 3 * mib + 5 << 4 * mib << 30000 << "bytes" << true;
    QTest::newRow("in pieces, said to be over the bound")
        << "incr"
        << "normal" << 3 * mib + 5 << 3 * mib << 30000 << "bound" << true;
    QTest::newRow("endless") << "incr"
                             << "endless" << mib << 8 * mib << 30000 << "bound" << true;
    QTest::newRow("drip") << "incr"
                          << "drip" << qsizetype(1000) << 8 * mib << 500 << "deadline" << true;
    QTest::newRow("no answer") << "incr"
                               << "mute" << qsizetype(1000) << 8 * mib << 500 << "deadline" << false;
}

void tst_X11SelectionReader::transfer()
{
    QFETCH(QString, owner);
    QFETCH(QString, mode);
    QFETCH(qsizetype, size);
    QFETCH(qint64, maxBytes);
    QFETCH(int, deadlineMs);
    QFETCH(QString, expected);
    QFETCH(bool, answered);
    const QString path = write("picture", size);
    if (owner == "plain")
        own(PLAIN_OWNER, { "image/png", path });
    else
        own(INCR_OWNER, { mode, "image/png", path });
    X11SelectionReader reader;
    QVERIFY(reader.formats(QDeadlineTimer(30000)).contains("image/png"));
    const QDeadlineTimer deadline(deadlineMs);
    const std::optional<QByteArray> bytes = reader.data("image/png", maxBytes, deadline);
    if (expected == "bytes") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(bytes);
        QVERIFY(*bytes == file.readAll());
    } else {
        QVERIFY(!bytes);
        QCOMPARE(deadline.hasExpired(), expected == "deadline");
    }
    QCOMPARE(reader.ownerAnswered(), answered);
}

void tst_X11SelectionReader::readsAgainAfterLeavingATransfer()
{
    // Left mid-stream: the owner's pieces must not be taken for the next
    // transfer's.
    X11SelectionReader reader;
    own(INCR_OWNER, { "endless", "image/png", write("endless", 1 << 20) });
    QVERIFY(!reader.data("image/png", 4 << 20, QDeadlineTimer(30000)));
    const QString path = write("picture", 200000);
    own(INCR_OWNER, { "normal", "image/png", path });
    const std::optional<QByteArray> bytes = reader.data("image/png", 4 << 20, QDeadlineTimer(30000));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(bytes);
    QVERIFY(*bytes == file.readAll());
}

QTEST_GUILESS_MAIN(tst_X11SelectionReader)
#include "tst_x11selectionreader.moc"
