/*
 * Checks the text that CTrace buffers in memory and writes to its file, and the registrations that
 * CDogTag keeps for live objects. CTrace's state is static and shared by the tests, which QTest
 * runs in the order of their declaration. A test that traces therefore ends with an empty buffer,
 * mode 1 and no trace file, and the next one relies on that. The usual path is tracef() or
 * traceBinary(), then flush(), then takeTraceFile() to compare the file and remove it.
 */
#include "CryptoTestMain.h"
#include "TestSupport.h"

#include "cryptography/keystore/CDogTag.h"
#include "cryptography/keystore/CTrace.h"

namespace {

// The path is built anew at each call because the home folder changes when initTestCase() sets
// HOME.
QString traceFile()
{
    return QDir::homePath() + QStringLiteral("/tmp/qv-trace.log");
}

// Removing the file after reading means the next comparison sees only what was written since.
QByteArray takeTraceFile()
{
    const QByteArray content = TestSupport::readFile(traceFile());
    QFile::remove(traceFile());
    return content;
}

} // namespace

class TestTrace : public QObject
{
    Q_OBJECT

private:
    // As a member it keeps the private home folder in place until all tests have run.
    TestSupport::TempDir m_Home;

private slots:
    void initTestCase()
    {
        // The trace file lives under the home folder: use a private one.
        qputenv("HOME", QFile::encodeName(m_Home.path()));
        QVERIFY(QDir(m_Home.path()).mkpath(QStringLiteral("tmp")));
        // The program's start reserved the ring buffer.
        QVERIFY(CTrace::trace_log_buffer != nullptr);
        QCOMPARE(CTrace::trace_log_size, 49315840);
        QCOMPARE(CTrace::trace_mode, 1);
    }

    // Has to come before anything is traced: a flush of an empty buffer must not even create the
    // file.
    void nothingTracedWritesNothing()
    {
        CTrace::flush();
        QVERIFY(!QFile::exists(traceFile()));
    }

    void linesAndPrefixes()
    {
        CTrace::tracef("plain %d\n", 42);
        // The prefix is the file's last path component and the line number in brackets. The
        // Windows path below shows that a backslash separates components too.
        CTrace::tracef("/src/some/dir/KVLM.cpp", 17, "with prefix %s\n", "x");
        CTrace::setTraceMode(1 | CTrace::cThreadName);
        CTrace::tracef("C:\\dir\\file.cpp", 3, "named\n");
        CTrace::flush();
        QCOMPARE(takeTraceFile(),
            QByteArray("plain 42\nKVLM.cpp (17) with prefix x\nMainThread: file.cpp (3) named\n"));

        // There is no flush() before the file is read: in this mode the line must be there as soon
        // as tracef() returns.
        CTrace::setTraceMode(1 | CTrace::cFlushEachLine);
        CTrace::tracef("f.cpp", 1, "flushed at once\n");
        QCOMPARE(takeTraceFile(), QByteArray("f.cpp (1) flushed at once\n"));

        CTrace::setTraceMode(2); // kept open between flushes
        CTrace::tracef("one\n");
        CTrace::flush();
        CTrace::tracef("two\n");
        CTrace::flush();
        QVERIFY(CTrace::trace_file != nullptr);
        // Going back to mode 1 must close the file that mode 2 left open.
        CTrace::setTraceMode(1);
        QVERIFY(CTrace::trace_file == nullptr);
        QCOMPARE(takeTraceFile(), QByteArray("one\ntwo\n"));
    }

    void droppingModes()
    {
        CTrace::setTraceMode(7);
        CTrace::tracef("dropped\n");
        CTrace::flush();
        QCOMPARE(CTrace::trace_log_offset, 0);
        // The second flush, now in a writing mode, proves that the dropped line was not merely
        // held back.
        CTrace::setTraceMode(1);
        CTrace::flush();
        QVERIFY(!QFile::exists(traceFile()));
    }

    void binaryDumps()
    {
        // A printable byte is dumped as itself and a space, any other byte of this test as two hex
        // digits, with 60 bytes to a row. Exactly 60 bytes must not start an empty second row,
        // while byte 61 opens a new one.
        CTrace::traceBinary(60, reinterpret_cast<const unsigned char *>(QByteArray(60, 'a').constData()));
        CTrace::flush();
        QCOMPARE(takeTraceFile(), QByteArray("a ").repeated(60) + "\n");
        CTrace::traceBinary(61, reinterpret_cast<const unsigned char *>(QByteArray(61, 'b').constData()));
        CTrace::flush();
        QCOMPARE(takeTraceFile(), QByteArray("b ").repeated(60) + "\nb \n");
        const unsigned char mixed[] = {'A', 0x00, 0x1f, 0xff};
        CTrace::traceBinary(4, mixed);
        CTrace::flush();
        QCOMPARE(takeTraceFile(), QByteArray("A 001FFF\n"));
    }

    void wrapKeepsOrder()
    {
        const QByteArray older(1500, 'o');
        const QByteArray newer(1500, 'n');
        int lines = 0;
        // A line takes 1501 bytes with its newline. The loop stops when fewer than 2000 bytes are
        // left, which is where the next line must go to the start of the buffer.
        while (CTrace::trace_log_offset + 2000 <= CTrace::trace_log_size) {
            CTrace::tracef("%s\n", older.constData());
            ++lines;
        }
        CTrace::tracef("%s\n", newer.constData()); // wraps to the start
        QCOMPARE(CTrace::trace_log_offset, 1501);
        CTrace::flush();
        const QByteArray content = takeTraceFile();
        // The older text that survived comes first, then the newer line.
        QVERIFY(content.endsWith(newer + "\n"));
        QVERIFY(content.startsWith("o"));
        // The newer line replaces the first older one, and one byte after it is lost as well. With
        // 32854 older lines that leaves 49313854 - 1501 - 1 older bytes plus 1501 new ones,
        // 49313853 in all. The sum holds only if the buffer was empty at the start.
        QCOMPARE(content.size(), lines * 1501 - 1501 - 1 + 1501);
        QCOMPARE(content.count('n'), 1500);
    }

    void helpers()
    {
        // The count is in microseconds, so the limit below stands for one minute.
        QCOMPARE(CTrace::clockToString(1500000), QStringLiteral("1.500000"));
        QCOMPARE(QByteArray(CTrace::lastName("file.cpp")), QByteArray("file.cpp"));
        QCOMPARE(QByteArray(CTrace::lastName("a/b/c.cpp")), QByteArray("c.cpp"));
        QCOMPARE(QByteArray(CTrace::currentThread()), QByteArray("MainThread"));
        const quint64 start = CTrace::clock(0);
        QVERIFY(CTrace::clock(start) < 60u * 1000000u);
        QCOMPARE(CTrace::cStr(QString::fromUtf8("\xc3\xa9")), QByteArray("\xc3\xa9"));
    }

    void allocationTracker()
    {
        {
            CDogTag never; // never initialised: reports nothing
        }
        int x = 0, y = 0;
        {
            // The capture encloses the scope of both tags, so it would also catch a message from
            // their destructors, which take the registrations from 2 back to 0.
            CryptoTest::LogCapture capture;
            {
                CDogTag a;
                CDogTag b;
                a.init(&x, 10, "a.cpp");
                b.init(&y, 20, nullptr);
                QCOMPARE(CDogTag::registrations(), 2);
            }
            QCOMPARE(CDogTag::registrations(), 0);
            QVERIFY(capture.lines().isEmpty());
        }
        CryptoTest::LogCapture capture;
        CDogTag kept;
        kept.init(&x, 30, "kept.cpp");
        CDogTag::shutdown(); // reports the registration still present and clears the table
        QVERIFY(capture.contains(QStringLiteral("kept.cpp:30 Not free")));
        QVERIFY(capture.contains(QStringLiteral("Callstack for ")));
        QCOMPARE(CDogTag::registrations(), 0);
    }

    void releaseWithoutRegistration()
    {
        CryptoTest::LogCapture capture;
        {
            int z = 0;
            CDogTag tag;
            tag.init(&z, 1, "z.cpp");
            // Clearing the table while the tag still lives leaves its destructor without an entry
            // to release; the message is logged when the inner scope ends.
            CDogTag::shutdown();
        }
        QVERIFY(capture.contains(QStringLiteral("Pointer not allocated")));
    }
};

QV_CRYPTO_TEST_MAIN(TestTrace)
#include "tst_trace.moc"
