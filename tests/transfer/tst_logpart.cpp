// The log part (log bytes gathered in memory, message files written out of
// it) and the log message (a WebDAV message file: header split off and
// checked, the package written alone).
#include "ReaderWriter/HostServerCom/CLogMessage.h"
#include "ReaderWriter/HostServerCom/CLogPart.h"
#include "ReaderWriter/HostServerCom/CTransferObjectFiles.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class tst_LogPart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logPartGathers();
    void logPartIsCapped();
    void logPartWritesMessageFiles();
    void logPartCompleteness_data();
    void logPartCompleteness();
    void messageInit();
    void messageHeader_data();
    void messageHeader();
    void messageWrittenWithoutHeader();
    void messageIsCapped();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void tst_LogPart::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
}

void tst_LogPart::logPartGathers()
{
    CLogPart part;
    QVERIFY(part.init(40, m_Dir->path(), 0));
    QByteArray first(100, 'a');
    QByteArray second(50, 'b');
    QVERIFY(part.addToBuffer(first));
    QVERIFY(part.addToBuffer(second));
    QCOMPARE(part.getSize(), quint64(150));
    QCOMPARE(part.getSeekPos(), quint64(190));
    const quint64 blockSizes[] = {0, 1, 150, 1000000};
    for (quint64 blockSize : blockSizes) {
        QByteArray block("left over");
        part.getBuffer(blockSize, block);
        QCOMPARE(block, first + second);
    }
    QVERIFY(part.getHash().isEmpty());
    part.rollBack();
    QCOMPARE(part.getSeekPos(), quint64(190));
    part.reset();
    QByteArray block;
    part.getBuffer(10, block);
    QVERIFY(block.isEmpty());
    QCOMPARE(part.getSeekPos(), quint64(190));
    QCOMPARE(part.getSize(), quint64(150));
}

// A page above the limit is refused, never buffered.
void tst_LogPart::logPartIsCapped()
{
    CLogPart part;
    QSignalSpy refused(&part, &ATransferObject::doErrorWritingDestination);
    QVERIFY(part.init(0, m_Dir->path(), 0));
    QByteArray most(int(CTransferObjectFiles::cMaxBufferedBytes - 10), 'p');
    QVERIFY(part.addToBuffer(most));
    QByteArray fits(10, 'q');
    QVERIFY(part.addToBuffer(fits));
    TestSupport::LogCapture log;
    QByteArray oneMore(1, 'r');
    QVERIFY(!part.addToBuffer(oneMore));
    QCOMPARE(refused.count(), 1);
    QVERIFY(log.contains(QStringLiteral("Refused data")));
    QCOMPARE(part.getSize(), quint64(CTransferObjectFiles::cMaxBufferedBytes));
    QCOMPARE(part.getSeekPos(), quint64(CTransferObjectFiles::cMaxBufferedBytes));
}

// A message file is written afresh by the first flush after init (nothing of an
// older, broken file stays in it); later flushes append its next blocks.
void tst_LogPart::logPartWritesMessageFiles()
{
    const QString path = m_Dir->filePath(QStringLiteral("transferIn/7/ABCM"));
    QVERIFY(TestSupport::writeFile(path, "half a message from an interrupted run"));
    CLogPart part;
    QSignalSpy failed(&part, &ATransferObject::doErrorWritingDestination);
    QVERIFY(part.init(0, path, 0));
    QByteArray first("first block|");
    QVERIFY(part.addToBuffer(first));
    QVERIFY(part.flush());
    QCOMPARE(TestSupport::readFile(path), QByteArray("first block|"));
    QByteArray second("second block");
    QVERIFY(part.addToBuffer(second));
    QVERIFY(part.flush());
    QCOMPARE(TestSupport::readFile(path), QByteArray("first block|second block"));
    bool damaged = true;
    QVERIFY(part.isComplete(damaged));
    QVERIFY(!damaged);

    // The next message of the same object goes into its own new file.
    const QString next = m_Dir->filePath(QStringLiteral("transferIn/7/DEFM"));
    QVERIFY(part.init(0, next, 0));
    QByteArray message("next");
    QVERIFY(part.addToBuffer(message));
    QVERIFY(part.flush());
    QCOMPARE(TestSupport::readFile(next), QByteArray("next"));
    QCOMPARE(TestSupport::readFile(path), QByteArray("first block|second block"));

    // A folder that cannot be made.
    const QString blocker = m_Dir->filePath(QStringLiteral("blocker"));
    QVERIFY(TestSupport::writeFile(blocker, "x"));
    QVERIFY(part.init(0, blocker + QStringLiteral("/ABCM"), 0));
    QByteArray kept("kept");
    QVERIFY(part.addToBuffer(kept));
    TestSupport::LogCapture log;
    QVERIFY(!part.flush());
    QCOMPARE(failed.count(), 1);
    QVERIFY(log.contains(QStringLiteral("Could not create")));
    QByteArray block;
    part.getBuffer(0, block);
    QCOMPARE(block, QByteArray("kept"));
}

void tst_LogPart::logPartCompleteness_data()
{
    QTest::addColumn<qint64>("onDisk"); // -1: no file
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("zeroLogged");
    QTest::newRow("missing, size 0") << qint64(-1) << qint64(0) << false << false << true;
    QTest::newRow("empty file, size 0") << qint64(0) << qint64(0) << false << false << true;
    QTest::newRow("file, size 0") << qint64(5) << qint64(0) << false << true << true;
    QTest::newRow("150 of 150") << qint64(150) << qint64(150) << true << false << false;
    QTest::newRow("100 of 150") << qint64(100) << qint64(150) << false << false << false;
    QTest::newRow("160 of 150") << qint64(160) << qint64(150) << false << true << false;
}

void tst_LogPart::logPartCompleteness()
{
    QFETCH(qint64, onDisk);
    QFETCH(qint64, size);
    QFETCH(bool, complete);
    QFETCH(bool, damaged);
    QFETCH(bool, zeroLogged);
    const QString path
        = m_Dir->filePath(QStringLiteral("complete/%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    if (onDisk >= 0)
        QVERIFY(TestSupport::writeFile(path, QByteArray(int(onDisk), 'm')));
    CLogPart part;
    QVERIFY(part.init(33, path, quint64(size)));
    TestSupport::LogCapture log;
    bool isDamaged = !damaged;
    QCOMPARE(part.isComplete(isDamaged), complete);
    QCOMPARE(isDamaged, damaged);
    QCOMPARE(log.contains(QStringLiteral("0-Message!")), zeroLogged);
    QCOMPARE(part.getSeekPos(), damaged ? quint64(0) : quint64(33));
}

void tst_LogPart::messageInit()
{
    CLogMessage message;
    QVERIFY(!message.init(0, m_Dir->path(), 10));
    TestSupport::LogCapture log;
    QVERIFY(message.init(5, QString(), 10));
    QVERIFY(log.contains(QStringLiteral("SeekPos != 0")));
    QVERIFY(log.contains(QStringLiteral("Empty Pathname!")));
    QCOMPARE(message.getSeekPos(), quint64(5));
    QCOMPARE(message.getSize(), quint64(10));
    log.clear();
    QVERIFY(message.init(0, m_Dir->filePath(QStringLiteral("m")), 10));
    QVERIFY(log.lines().isEmpty());
}

void tst_LogPart::messageHeader_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("signal"); // the one signal emitted, empty for none
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("content");

    const QByteArray id("0123456789ABCDEF0123456789ABCDEM");
    const QByteArray package(1000, '\x5A');
    QTest::newRow("header and package") << QByteArray("1.0,XX," + id + ";" + package) << true << QString()
                                        << QString() << QByteArray("1.0,XX," + id) << package;
    QTest::newRow("header alone: the next block is read as a header again")
        << QByteArray("1.0,XX," + id + ";") << true << QString() << QString() << QByteArray("1.0,XX," + id)
        << QByteArray();
    QTest::newRow("three fields, no separator: all content")
        << QByteArray("1.0,XX,body") << true << QString() << QString() << QByteArray()
        << QByteArray("1.0,XX,body");
    QTest::newRow("waiting for a slot") << QByteArray("1.0,FS," + id + ";" + package) << false
                                        << "doWaitForSlot" << QString() << QByteArray() << QByteArray();
    QTest::newRow("two fields: damaged") << QByteArray("1.0,XX;" + package) << false << "doDamaged"
                                         << "Damaged Message!" << QByteArray() << QByteArray();
    QTest::newRow("four fields: damaged") << QByteArray("2.5,XX,a,b;" + package) << false << "doDamaged"
                                          << "Damaged Message!" << QByteArray() << QByteArray();
    QTest::newRow("a word: not a header") << QByteArray("garbage;" + package) << false << "doParseError"
                                          << "Could not parse Header!" << QByteArray() << QByteArray();
    QTest::newRow("too short for a version") << QByteArray("1.0;") << false << "doParseError"
                                             << "Could not parse Header!" << QByteArray() << QByteArray();
}

void tst_LogPart::messageHeader()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, taken);
    QFETCH(QString, signal);
    QFETCH(QString, logged);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, content);

    CLogMessage message;
    QSignalSpy waitForSlot(&message, &ATransferObject::doWaitForSlot);
    QSignalSpy damaged(&message, &ATransferObject::doDamaged);
    QSignalSpy parseError(&message, &ATransferObject::doParseError);
    QVERIFY(message.init(0, m_Dir->filePath(QStringLiteral("header")), 0));
    TestSupport::LogCapture log;
    QCOMPARE(message.addToBuffer(first), taken);
    QCOMPARE(waitForSlot.count(), signal == QLatin1String("doWaitForSlot") ? 1 : 0);
    QCOMPARE(damaged.count(), signal == QLatin1String("doDamaged") ? 1 : 0);
    QCOMPARE(parseError.count(), signal == QLatin1String("doParseError") ? 1 : 0);
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log.text()));
    QByteArray gotHeader;
    message.getBuffer(0, gotHeader);
    QCOMPARE(gotHeader, header);
    QCOMPARE(message.getSize(), quint64(content.size()));
    QCOMPARE(message.getSeekPos(), taken ? quint64(first.size()) : quint64(0));
    if (!taken)
        return;

    // The next block: appended to the content while content exists, otherwise a header again.
    QByteArray next(500, '\x33');
    if (!content.isEmpty()) {
        QVERIFY(message.addToBuffer(next));
        QCOMPARE(message.getSize(), quint64(content.size() + 500));
        QCOMPARE(message.getSeekPos(), quint64(first.size() + 500));
    } else {
        QVERIFY(!message.addToBuffer(next));
        QCOMPARE(parseError.count(), 1);
    }
}

// The package alone reaches the file, written afresh over an older one, and
// only once all of it is there.
void tst_LogPart::messageWrittenWithoutHeader()
{
    const QString path = m_Dir->filePath(QStringLiteral("dav/transferIn/ABCM"));
    QVERIFY(TestSupport::writeFile(path, QByteArray(5000, 'o')));
    const QByteArray package(1000, '\x5A');
    const QByteArray more(500, '\x33');

    CLogMessage message;
    QVERIFY(message.init(0, path, 0));
    QByteArray first("1.0,XX,ABCM;" + package);
    QVERIFY(message.addToBuffer(first));
    QVERIFY(message.flush());
    QByteArray second = more;
    QVERIFY(message.addToBuffer(second));

    // The server's total said less than arrived: damaged, nothing written.
    message.setSize(1200);
    bool damaged = false;
    QVERIFY(!message.isComplete(damaged));
    QVERIFY(damaged);
    QCOMPARE(message.getSeekPos(), quint64(0));
    QCOMPARE(TestSupport::readFile(path), QByteArray(5000, 'o'));

    // Again, whole: shorter than announced first, then complete.
    CLogMessage again;
    QVERIFY(again.init(0, path, 0));
    QByteArray firstAgain("1.0,XX,ABCM;" + package);
    QVERIFY(again.addToBuffer(firstAgain));
    again.setSize(1500);
    QVERIFY(!again.isComplete(damaged));
    QVERIFY(!damaged);
    QCOMPARE(TestSupport::readFile(path), QByteArray(5000, 'o'));
    QByteArray secondAgain = more;
    QVERIFY(again.addToBuffer(secondAgain));
    again.setSize(1500);
    QVERIFY(again.isComplete(damaged));
    QVERIFY(!damaged);
    QCOMPARE(TestSupport::readFile(path), package + more);
    QVERIFY(again.getHash().isEmpty());
}

void tst_LogPart::messageIsCapped()
{
    CLogMessage message;
    QSignalSpy refused(&message, &ATransferObject::doErrorWritingDestination);
    QVERIFY(message.init(0, m_Dir->filePath(QStringLiteral("big")), 0));
    const QByteArray header("1.0,XX,ABCM;");
    QByteArray first = header + QByteArray(int(CTransferObjectFiles::cMaxBufferedBytes - header.size()), 'c');
    QVERIFY(message.addToBuffer(first));
    QByteArray more(header.size() + 1, 'd');
    QVERIFY(!message.addToBuffer(more));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(message.getSize(), quint64(CTransferObjectFiles::cMaxBufferedBytes - header.size()));
}

QTEST_GUILESS_MAIN(tst_LogPart)
#include "tst_logpart.moc"
