// File locks: holders seen through /proc, from this process and from a child.

#include "FsTestHelpers.h"
#include "TestSupport.h"

#include "fsapi/CFSLock.h"
#include "fsapi/linux/CLinuxFSLock.h"
#include "threading/LogMessageTemplate.h"

#include <QFileSystemWatcher>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

using namespace FsTest;

// Asks for locks on a file in three situations: nobody has it open, this process has it open, or a
// child shell does. A request is refused while some process holds a descriptor on the file, under
// whatever name, and a granted one leaves nothing held. The holder lists and the test for writers
// are checked against known process ids.
class TestFSLock : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void freeFileGrantsEveryLock();
    void fileHeldByThisProcess();
    void fileHeldByAChild();
    void openForWriting_data();
    void openForWriting();
    void watchedFileIsFree();
    void nullLock();

private:
    // A braced list is evaluated from left to right, so the four requests follow each other with
    // no release between them. On a free file a granted lock must therefore not block the next.
    static QList<bool> allLocks(CFSLock &lock)
    {
        return {lock.lockExclusive(), lock.lockWrite(), lock.lockReadWrite(), lock.lockDelete()};
    }
    QString path(const QString &relative) const { return m_Dir->filePath(relative); }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestFSLock::init()
{
    QVLogGate::setLevel(3);
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    QVERIFY(write(path("f"), "data"));
}

void TestFSLock::freeFileGrantsEveryLock()
{
    CFSLock lock(path("f"));
    QVERIFY(!lock.isNull());
    QCOMPARE(lock.getPath(), path("f"));
    QCOMPARE(allLocks(lock), (QList<bool> {true, true, true, true}));
    // Nothing is held afterwards.
    QVERIFY(!lock.isLocked());
    QVERIFY(lock.releaseLock());
    // A missing path: nobody can hold it.
    CFSLock missing(path("none"));
    QCOMPARE(allLocks(missing), (QList<bool> {true, true, true, true}));
}

void TestFSLock::fileHeldByThisProcess()
{
    // A hard link is a second name for the same inode, so a search by path text alone would miss
    // this holder.
    QVERIFY(::link(QFile::encodeName(path("f")).constData(), QFile::encodeName(path("hardlink")).constData())
        == 0);
    {
        // The inner block closes the file at its end; the lock made after it must then find the
        // file free.
        QFile open(path("hardlink"));
        QVERIFY(open.open(QIODevice::ReadOnly));
        // Held under another name of the same file: still held.
        CFSLock lock(path("f"));
        QCOMPARE(allLocks(lock), (QList<bool> {false, false, false, false}));
        QVERIFY(CLinuxFSLock::getPidsByPath(path("f")).contains(unsigned(::getpid())));
    }
    CFSLock lock(path("f"));
    QCOMPARE(allLocks(lock), (QList<bool> {true, true, true, true}));
}

void TestFSLock::fileHeldByAChild()
{
    QProcess child;
    // The shell opens the file as descriptor 3, reports, then blocks in read. "sh" becomes $0 and
    // the path $1, which spares quoting the path inside the script.
    child.start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec 3< \"$1\"; echo ready; read x"), QStringLiteral("sh"),
            path("f")});
    QVERIFY(child.waitForStarted());
    // The report is printed after the redirection, so once the line is here the child surely has
    // the file open.
    QTRY_VERIFY(child.canReadLine() || child.waitForReadyRead(100));
    QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));

    CFSLock lock(path("f"));
    QCOMPARE(allLocks(lock), (QList<bool> {false, false, false, false}));
    const QList<unsigned int> holders = CLinuxFSLock::getPidsByPath(path("f"));
    // Exactly one holder: exec without a command opens the descriptor in the shell itself, so its
    // process id is the one QProcess knows.
    QCOMPARE(holders, QList<unsigned int> {unsigned(child.processId())});

    // End of input ends the read; the shell exits and its descriptor goes with it.
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished());
    QCOMPARE(allLocks(lock), (QList<bool> {true, true, true, true}));
}

void TestFSLock::openForWriting_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("writing");
    QTest::newRow("not open") << 0 << false;
    QTest::newRow("open for reading") << int(QIODevice::ReadOnly) << false;
    // Append keeps WriteOnly from truncating the file on open.
    QTest::newRow("open for writing") << int(QIODevice::WriteOnly | QIODevice::Append) << true;
    QTest::newRow("open for reading and writing") << int(QIODevice::ReadWrite) << true;
}

// Only a descriptor opened for writing makes a file one that is being written, also under another
// name of the same file.
void TestFSLock::openForWriting()
{
    QFETCH(int, mode);
    QFETCH(bool, writing);
    QVERIFY(
        ::link(QFile::encodeName(path("f")).constData(), QFile::encodeName(path("other")).constData()) == 0);
    QFile open(path("other"));
    // Mode 0 stands for the row in which the file is never opened.
    if (mode)
        QVERIFY(open.open(QIODevice::OpenMode(mode)));
    QCOMPARE(CFSLock::isOpenForWriting(path("f")), writing);
    QCOMPARE(CLinuxFSLock::getWritingPidsByPath(path("f")).contains(unsigned(::getpid())), writing);
    open.close();
    QVERIFY(!CFSLock::isOpenForWriting(path("f")));
    QVERIFY(!CFSLock::isOpenForWriting(path("missing")));
}

void TestFSLock::watchedFileIsFree()
{
    // Watching for change events holds no descriptor on the file.
    QFileSystemWatcher watcher({path("f")});
    // Makes sure the watcher accepted the path; otherwise the free locks below would prove
    // nothing.
    QCOMPARE(watcher.files(), QStringList {path("f")});
    CFSLock lock(path("f"));
    QCOMPARE(allLocks(lock), (QList<bool> {true, true, true, true}));
}

void TestFSLock::nullLock()
{
    QFile open(path("f"));
    QVERIFY(open.open(QIODevice::ReadOnly));
    // Without an implementation the lock refuses the four requests, yet releaseLock() still
    // succeeds since there is nothing to release.
    CFSLock lock(path("f"), nullptr);
    QVERIFY(lock.isNull());
    QCOMPARE(allLocks(lock), (QList<bool> {false, false, false, false}));
    QVERIFY(lock.releaseLock());
    QVERIFY(!lock.isLocked());
}

QTEST_GUILESS_MAIN(TestFSLock)
#include "tst_fslock.moc"
