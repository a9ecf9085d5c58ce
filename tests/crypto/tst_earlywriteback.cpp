// The disk's writing of a long file started behind its writer: always a whole window behind the
// newest bytes, once per window, from the start again for a file begun afresh, and nothing for a
// descriptor that is not open. The file's content is what was written either way.
#include "CryptoTestMain.h"

#include "cryptography/CEarlyWriteback.h"

#include <QFile>
#include <QTemporaryDir>

class TestEarlyWriteback : public QObject
{
    Q_OBJECT

private slots:
    void startsBehindTheWriter_data();
    void startsBehindTheWriter();
};

namespace {

const qint64 cWindow = 64 * 1024;

} // namespace

void TestEarlyWriteback::startsBehindTheWriter_data()
{
    QTest::addColumn<QList<qint64>>("ends");
    QTest::addColumn<bool>("open");
    QTest::addColumn<qint64>("startedUpTo");
    QTest::newRow("one window") << QList<qint64> {cWindow} << true << qint64(0);
    QTest::newRow("just under two windows") << QList<qint64> {cWindow, 2 * cWindow - 1} << true << qint64(0);
    QTest::newRow("two windows") << QList<qint64> {2 * cWindow} << true << cWindow;
    QTest::newRow("in steps, once per window")
        << QList<qint64> {cWindow, 2 * cWindow, 3 * cWindow, 3 * cWindow + 10} << true << 2 * cWindow;
    QTest::newRow("one long write") << QList<qint64> {10 * cWindow} << true << 9 * cWindow;
    QTest::newRow("begun afresh") << QList<qint64> {10 * cWindow, cWindow} << true << qint64(0);
    QTest::newRow("begun afresh, then long again")
        << QList<qint64> {10 * cWindow, cWindow, 4 * cWindow} << true << 3 * cWindow;
    QTest::newRow("no descriptor") << QList<qint64> {10 * cWindow} << false << qint64(0);
}

void TestEarlyWriteback::startsBehindTheWriter()
{
    QFETCH(QList<qint64>, ends);
    QFETCH(bool, open);
    QFETCH(qint64, startedUpTo);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("long")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    CEarlyWriteback writeback(cWindow);
    QByteArray content;
    for (qint64 end : ends) {
        if (end < content.size()) {
            // Begun afresh: the file holds the new bytes only.
            QVERIFY(file.resize(0));
            QVERIFY(file.seek(0));
            content.clear();
        }
        const QByteArray more(int(end - content.size()), char('a' + content.size() % 26));
        QCOMPARE(file.write(more), qint64(more.size()));
        content += more;
        writeback.written(open ? file.handle() : -1, end);
    }
    QCOMPARE(writeback.startedUpTo(), startedUpTo);
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

QV_CRYPTO_TEST_MAIN(TestEarlyWriteback)
#include "tst_earlywriteback.moc"
