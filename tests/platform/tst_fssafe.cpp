// The safe forms: park, work, roll back. Every safe form is swept with an
// injected failure at each of its steps (and at each step plus the next, to
// reach the roll-back): the tree afterwards is the finished one, the one from
// before, or, only for a reported roll-back failure, the one from before with
// the item parked at the safe path.

#include "FsTestHelpers.h"
#include "FsTreeSnapshot.h"
#include "TestSupport.h"

#include "fsapi/linux/CLinuxFSOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace FsTest;
using TestSupport::FsTree;

namespace {

// A null stamp leaves that time alone: safeSetTimeStamps() passes it in the last place and finds
// the access time still at 1300000000 s and 5 ns.
const QDateTime cNull;
const IFSOperations::EFileSystemAttribute cNone = IFSOperations::eFSAttributeNone;
// Whole seconds in UTC, so a test can compare st_mtime with 1234567890 directly. It differs from
// the 1000000000 that buildTree() gives its files, so a stamp that was set shows up in a snapshot
// with times.
const QDateTime cStamp = QDateTime::fromSecsSinceEpoch(1234567890, Qt::UTC);

// A new value needs a case in runOperation() and in itemOf(), and a row in faultSweep_data() to be
// swept.
enum ESafeOperation
{
    eMoveFile,
    eMoveFileOverwrite,
    eMoveDirectory,
    eRenameFile,
    eRenameDirectory,
    eDeleteFile,
    eDeleteDirectory,
    eCopyFile,
    eCreateDirectory,
    eSetTimeStamps
};

// The fixture every swept operation starts from.
void buildTree(const QString &root)
{
    // A failing QVERIFY here returns from this helper only, and the calling test runs on.
    // faultSweep() therefore compares each new fixture with the first one before it uses it.
    QVERIFY(write(root + "/a/x", "item"));
    QVERIFY(write(root + "/a/.hidden", "h"));
    QVERIFY(write(root + "/a/d/inner", "in"));
    QVERIFY(write(root + "/b/old", "old content"));
    // A name outside ASCII, so that it takes part in the snapshots as well. The loop below builds
    // its paths with QLatin1String, which cannot hold it, hence the separate call at the end.
    QVERIFY(write(root + QString::fromUtf8("/b/Grüße"), "g"));
    QVERIFY(mkdir(root + "/b/empty"));
    // Made beforehand, because a form may create the safe path's folder and leave it behind. A
    // folder first made by the operation would make a rolled back tree differ from the one before.
    QVERIFY(mkdir(root + "/xchg"));
    // Fixed file times, so two fixtures compare equal with times.
    for (const char *file : {"/a/x", "/a/.hidden", "/a/d/inner", "/b/old"}) {
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(
            ::utimensat(AT_FDCWD, QFile::encodeName(root + QLatin1String(file)).constData(), times, 0), 0);
    }
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(
        ::utimensat(AT_FDCWD, QFile::encodeName(root + QString::fromUtf8("/b/Grüße")).constData(), times, 0),
        0);
}

// Takes the interface, so the plain and the fault injecting class run with exactly the same
// arguments. Exceptions pass through to the caller. Each operation gets the same safe path, which
// is why the checks can look for xchg/safe-1 by name.
bool runOperation(IFSOperations &ops, ESafeOperation operation, const QString &root)
{
    const QString safe = root + "/xchg/safe-1";
    switch (operation) {
    case eMoveFile:
        return ops.safeMoveFile(root + "/a/x", root + "/b/new", safe, false, false);
    // b/old exists in the fixture, so this needs the last argument to be true; with false an
    // existing destination is refused with FileExists.
    case eMoveFileOverwrite:
        return ops.safeMoveFile(root + "/a/x", root + "/b/old", safe, false, true);
    case eMoveDirectory:
        return ops.safeMoveDirectory(root + "/a/d", root + "/b/d", safe, false);
    case eRenameFile:
        return ops.safeRenameFile(root + "/a/x", root + "/a/y", safe, false);
    case eRenameDirectory:
        return ops.safeRenameDirectory(root + "/a/d", root + "/a/e", safe);
    case eDeleteFile:
        return ops.safeDeleteFile(root + "/a/x", safe, false);
    case eDeleteDirectory:
        // The folder must be an empty one: with false as the last argument a folder with content
        // is not deleted and the call returns false.
        return ops.safeDeleteDirectory(root + "/b/empty", safe, false);
    case eCopyFile:
        // The copy replaces b/old, so the finished tree differs from the first one in the content
        // of that file while a/x stays where it is.
        return ops.safeCopyFile(root + "/a/x", root + "/b/old", safe, false, false, true);
    case eCreateDirectory:
        return ops.safeCreateDirectory(root + "/b/made", safe, cNull, cStamp, cStamp, cNone, false);
    case eSetTimeStamps:
        return ops.safeSetTimeStamps(root + "/a/x", safe, cNull, cStamp, cNull, false);
    }
    // Reached only with a value outside the enum; the false then fails the fault-free run in
    // faultSweep().
    return false;
}

// The item's own path, which a roll-back failure leaves empty (null: none).
QString itemOf(ESafeOperation operation)
{
    // The paths are relative to the root and have no leading slash, like the keys of a snapshot,
    // since they are compared with those keys.
    switch (operation) {
    case eMoveFile:
    case eMoveFileOverwrite:
    case eRenameFile:
    case eDeleteFile:
    case eSetTimeStamps:
        return QStringLiteral("a/x");
    case eMoveDirectory:
    case eRenameDirectory:
        return QStringLiteral("a/d");
    case eDeleteDirectory:
        return QStringLiteral("b/empty");
    // The source of a copy stays in place and a new folder has no earlier place, so no path is
    // expected to be empty after a failed roll-back.
    case eCopyFile:
    case eCreateDirectory:
        return QString();
    }
    return QString();
}

// Returns a copy of the tree without the given entries and what lies below them. The slash is part
// of the comparison: "a/d" drops "a/d" and "a/d/inner" but would keep "a/dx". An empty prefix is
// passed over, so the null from itemOf() drops nothing.
FsTree without(const FsTree &tree, const QStringList &prefixes)
{
    FsTree result;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        bool keep = true;
        for (const QString &prefix : prefixes) {
            if (!prefix.isEmpty() && (it.key() == prefix || it.key().startsWith(prefix + QLatin1Char('/'))))
                keep = false;
        }
        if (keep)
            result.insert(it.key(), it.value());
    }
    return result;
}

} // namespace

// Needed to use the enum as a column type in addColumn() and QFETCH. The macro has to stand at
// global scope, so it comes after the namespace is closed.
Q_DECLARE_METATYPE(ESafeOperation)

class TestFSSafe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Qt Test pairs the slots by name: the one ending in _data fills the table, and the other runs
    // once for each row.
    void faultSweep_data();
    void faultSweep();

    void safeMoveFile();
    void safeMoveFileRefusals();
    void safeFormsNeverOverwriteTheSafePath_data();
    void safeFormsNeverOverwriteTheSafePath();
    void safeDeleteDirectory();
    void safeDeleteDirectoryRollBackFails();
    void safeCopyFileMoveThrows();
    void safeCreateDirectory();
    void safeSetTimeStamps();
    void safeSetTimeStampsFallsBackInPlace();
    void safeCleanDirectory();
    void safeCleanDirectoryFailsOnAnyFailedEntry();
    void safeRenameChecks();
    void safeExchangeOfImplementation();

private:
    QString path(const QString &relative) const { return m_Dir->filePath(relative); }

    // Replaced in init(), which Qt Test calls before each test function and each data row, so
    // every run starts in a directory of its own.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    // Shared by the tests and free of injected faults. Tests that need faults or hooks create a
    // local CFaultInjectingFSOperations, so nothing armed carries over to the next test.
    CLinuxFSOperations m_Ops;
};

// The umask belongs to the process. With a fixed one, the modes of new files and folders don't
// depend on the environment that starts the test.
void TestFSSafe::initTestCase()
{
    ::umask(022);
}

void TestFSSafe::init()
{
    // Set again before each run, because faultSweep() lowers the level to 1 and
    // safeSetTimeStampsFallsBackInPlace() raises it to 3.
    QVLogGate::setLevel(2);
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
}

void TestFSSafe::faultSweep_data()
{
    QTest::addColumn<ESafeOperation>("operation");
    // Tells the sweep how to judge a plain false without an exception: with false in this column
    // the tree must be as before, with true it must be the finished one.
    QTest::addColumn<bool>("falseMeansDone");
    QTest::newRow("safeMoveFile") << eMoveFile << false;
    QTest::newRow("safeMoveFile, overwrite") << eMoveFileOverwrite << false;
    QTest::newRow("safeMoveDirectory") << eMoveDirectory << false;
    QTest::newRow("safeRenameFile") << eRenameFile << false;
    QTest::newRow("safeRenameDirectory") << eRenameDirectory << false;
    QTest::newRow("safeDeleteFile") << eDeleteFile << false;
    QTest::newRow("safeDeleteDirectory") << eDeleteDirectory << false;
    QTest::newRow("safeCopyFile") << eCopyFile << false;
    // Its one soft false: made and in place, but the final time stamps failed.
    QTest::newRow("safeCreateDirectory") << eCreateDirectory << true;
    QTest::newRow("safeSetTimeStamps") << eSetTimeStamps << false;
}

// First runs the operation without faults to get the expected trees, then repeats it for each
// fault mode and width with the fault one call later each time. Calls count from 0: an operation
// of three calls is run with its fault at 0, 1 and 2, and the run with n = 3 meets no fault and
// ends that loop.
void TestFSSafe::faultSweep()
{
    QFETCH(ESafeOperation, operation);
    QFETCH(bool, falseMeansDone);
    // The sweep provokes many expected critical lines.
    QVLogGate::setLevel(1);
    // A new copy carries the time of its making: times are compared only where they are the point.
    const bool withTimes = operation == eSetTimeStamps;

    // The finished tree, from a run without faults.
    FsTree before;
    FsTree after;
    {
        TestSupport::TempDir golden;
        buildTree(golden.path());
        before = TestSupport::snapshotTree(golden.path(), withTimes);
        CLinuxFSOperations ops;
        QVERIFY(runOperation(ops, operation, golden.path()));
        after = TestSupport::snapshotTree(golden.path(), withTimes);
        // If both trees were equal, the checks below could not tell a finished operation from one
        // that was rolled back.
        QVERIFY(after != before);
    }

    const QString item = itemOf(operation);
    int rollBackFailures = 0;
    for (auto mode : {CFaultInjectingFSOperations::eReturnFalse, CFaultInjectingFSOperations::eThrow}) {
        for (int width : {1, 2}) {
            // Has no end condition because the number of calls isn't known beforehand and a fault
            // can change it. The break below ends it once a run makes no more than n calls.
            for (int n = 0;; ++n) {
                // Turns an endless sweep into a failure, for an operation that would keep making
                // more calls as n grows.
                QVERIFY2(n < 40, "the sweep never finished");
                TestSupport::TempDir dir;
                buildTree(dir.path());
                // Each step needs a fresh fixture, as the run before may have left the item
                // parked. This also stops the test if buildTree() gave up halfway.
                QCOMPARE(TestSupport::snapshotTree(dir.path(), withTimes), before);
                CFaultInjectingFSOperations ops;
                // With width 2 and n = 1 the calls 1 and 2 fail: the work breaks at one step and
                // the call that follows, which may be the way back, breaks too.
                QSet<int> failing {n};
                if (width == 2)
                    failing.insert(n + 1);
                ops.arm(failing, mode, EIO);

                // Stays false when the operation throws, so the branches below look at the
                // exception first.
                bool result = false;
                auto e = catchException([&] { result = runOperation(ops, operation, dir.path()); });
                const FsTree now = TestSupport::snapshotTree(dir.path(), withTimes);
                // Gives a failed check what is needed to repeat it: mode, width, step, the outcome
                // and the list of calls made.
                const QString where = QStringLiteral("mode %1, faults %2, step %3: %4, calls %5")
                                          .arg(int(mode))
                                          .arg(width)
                                          .arg(n)
                                          .arg(e ? message(e) : QString::number(result))
                                          .arg(ops.log().join(QLatin1Char(',')));
                // With calls counted from 0, n calls or fewer mean that call n never took place.
                // The run must then end like the one without faults.
                if (ops.calls() <= n) {
                    // Past the last step: nothing was injected.
                    QVERIFY2(!e && result, qPrintable(where));
                    QVERIFY2(now == after, qPrintable(where));
                    break;
                }
                // The message prefix alone separates a failed roll-back from other exceptions,
                // after which the tree must be unchanged.
                if (e && message(e).startsWith(QLatin1String("ERROR at ROLLBACK: "))) {
                    ++rollBackFailures;
                    // Reported roll-back failure: the item waits at the safe path,
                    // nothing else changed.
                    QVERIFY2(now.contains(QStringLiteral("xchg/safe-1")), qPrintable(where));
                    // The item's old place and the safe path are taken out of both trees, as these
                    // are the two places that may differ. What is left must be equal.
                    const QStringList moved {item, QStringLiteral("xchg/safe-1")};
                    QVERIFY2(without(now, moved) == without(before, moved), qPrintable(where));
                    if (!item.isEmpty())
                        QVERIFY2(!now.contains(item), qPrintable(where));
                } else if (!e && result) {
                    // Success in spite of a fault is allowed if the work is really done, as when
                    // safeSetTimeStamps() can't park the item and sets the stamps in place.
                    QVERIFY2(now == after, qPrintable(where));
                } else if (!e && falseMeansDone) {
                    QVERIFY2(now == after, qPrintable(where));
                } else {
                    // A plain false, or an exception that doesn't report a roll-back failure,
                    // promises that nothing has changed.
                    QVERIFY2(now == before, qPrintable(where));
                }
            }
        }
    }
    // The roll-back itself was reached and its failure reported.
    QVERIFY(rollBackFailures > 0 || operation == eCreateDirectory);
}

void TestFSSafe::safeMoveFile()
{
    QVERIFY(write(path("a/x"), "x"));
    QVERIFY(mkdir(path("b")));
    QVERIFY(mkdir(path("s")));
    QVERIFY(m_Ops.safeMoveFile(path("a/x"), path("b/y"), path("s/t"), false, false));
    QCOMPARE(TestSupport::readFile(path("b/y")), QByteArray("x"));
    QVERIFY(!exists(path("s/t")));
    QVERIFY(!exists(path("a/x")));

    // A real failure in the middle: the destination's parent is a file.
    QVERIFY(write(path("a/x"), "x2"));
    QVERIFY(write(path("c"), "a file"));
    // Taken while s is empty and a/x is in its place, so the later comparisons show both that the
    // item went back and that nothing stayed at s/t.
    const FsTree before = TestSupport::snapshotTree(m_Dir->path());
    QVERIFY(!m_Ops.safeMoveFile(path("a/x"), path("c/y"), path("s/t"), false, false));
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);

    // With force the parent cannot be made either: the exception comes after
    // the item went back.
    auto e = catchException([&] { m_Ops.safeMoveFile(path("a/x"), path("c/y"), path("s/t"), true, false); });
    QVERIFY(e);
    // The caller must be able to rely on the prefix: it may appear only when the item is still at
    // the safe path, and here it is back at a/x.
    QVERIFY(!message(e).startsWith(QLatin1String("ERROR at ROLLBACK")));
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);
}

void TestFSSafe::safeMoveFileRefusals()
{
    QVERIFY(write(path("a/x"), "x"));
    QVERIFY(write(path("b/y"), "y"));
    // Differs from a/x only in case. On a file system that respects case these are two files, and
    // moving one onto the other must be refused like any existing destination.
    QVERIFY(write(path("a/X"), "X"));
    const FsTree before = TestSupport::snapshotTree(m_Dir->path());
    auto e = catchException([&] { m_Ops.safeMoveFile(path("a/x"), path("b/y"), path("s"), false, false); });
    QCOMPARE(className(e), QStringLiteral("FileExists"));
    QCOMPARE(message(e), QStringLiteral("Destination already exists: ") + path("b/y"));
    e = catchException([&] { m_Ops.safeMoveFile(path("a/x"), path("a/X"), path("s"), false, false); });
    QCOMPARE(className(e), QStringLiteral("FileExists"));
    e = catchException([&] { m_Ops.safeMoveFile(path("none"), path("b/z"), path("s"), false, false); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("Source doesn't exists: ") + path("none"));
    // No refusal may leave a trace: the sources are still in place and nothing was parked at s.
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);

    // Must come before the call that logs. Qt Test also fails the test if the announced message
    // doesn't arrive. An empty destination gives this line and a plain false, not an exception.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Empty dest path")));
    QVERIFY(!m_Ops.safeMoveFile(path("a/x"), QString(), path("s"), false, false));
}

void TestFSSafe::safeFormsNeverOverwriteTheSafePath_data()
{
    QTest::addColumn<ESafeOperation>("operation");
    QTest::addColumn<bool>("parkedIsFolder");
    // Both kinds matter because a rename on Linux silently replaces an existing file with a file
    // and an empty folder with a folder. An occupied safe path therefore has to be noticed
    // beforehand. safeSetTimeStamps has no row, since it goes on in place instead of throwing and
    // has its own test.
    for (bool folder : {false, true}) {
        const char *kind = folder ? ", empty folder parked" : ", file parked";
        QTest::newRow(qPrintable(QStringLiteral("safeMoveFile") + kind)) << eMoveFile << folder;
        QTest::newRow(qPrintable(QStringLiteral("safeMoveDirectory") + kind)) << eMoveDirectory << folder;
        QTest::newRow(qPrintable(QStringLiteral("safeDeleteFile") + kind)) << eDeleteFile << folder;
        QTest::newRow(qPrintable(QStringLiteral("safeDeleteDirectory") + kind)) << eDeleteDirectory << folder;
        QTest::newRow(qPrintable(QStringLiteral("safeCopyFile") + kind)) << eCopyFile << folder;
        QTest::newRow(qPrintable(QStringLiteral("safeCreateDirectory") + kind)) << eCreateDirectory << folder;
    }
}

void TestFSSafe::safeFormsNeverOverwriteTheSafePath()
{
    QFETCH(ESafeOperation, operation);
    QFETCH(bool, parkedIsFolder);
    const QString root = m_Dir->path();
    buildTree(root);
    // Left from an earlier failure: maybe the only copy of something.
    if (parkedIsFolder)
        QVERIFY(mkdir(root + "/xchg/safe-1"));
    else
        QVERIFY(write(root + "/xchg/safe-1", "parked earlier"));
    // Compared with times, so a parked item that was replaced or rewritten with the same content
    // would show as well.
    const FsTree before = TestSupport::snapshotTree(root, true);
    auto e = catchException([&] { runOperation(m_Ops, operation, root); });
    QCOMPARE(className(e), QStringLiteral("FileExists"));
    // The path in the message is the safe path, not the destination of the operation, so the
    // caller learns which item is in the way.
    QCOMPARE(message(e), QStringLiteral("Destination already exists: ") + root + "/xchg/safe-1");
    QCOMPARE(TestSupport::snapshotTree(root, true), before);
}

void TestFSSafe::safeDeleteDirectory()
{
    QVERIFY(write(path("d/f"), "f"));
    QVERIFY(mkdir(path("s")));
    const FsTree before = TestSupport::snapshotTree(m_Dir->path());
    // The last argument decides whether content is deleted too. With false the folder d, which
    // holds f, is parked, can't be removed and goes back with its content.
    QVERIFY(!m_Ops.safeDeleteDirectory(path("d"), path("s/t"), false));
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);
    QVERIFY(m_Ops.safeDeleteDirectory(path("d"), path("s/t"), true));
    QVERIFY(!exists(path("d")));
    QVERIFY(!exists(path("s/t")));

    // The folder is gone after the call above, so this one ends with an exception about the source
    // and not with a plain false.
    auto e = catchException([&] { m_Ops.safeDeleteDirectory(path("d"), path("s/t"), true); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("File not found: ") + path("d"));
}

void TestFSSafe::safeDeleteDirectoryRollBackFails()
{
    // The folder it came from vanishes while the work runs: the item cannot go
    // back and stays at the safe path, and the caller is told.
    QVERIFY(write(path("p/d/f"), "f"));
    QVERIFY(mkdir(path("s")));
    CFaultInjectingFSOperations ops;
    // The hook runs before the operation it is told about. When deleteDirectory is called, d is
    // already at s/t, so removing p takes away only the place it would return to.
    ops.setHook([&](const QString &operation, const QString &) {
        if (operation == QLatin1String("deleteDirectory"))
            QDir(path("p")).removeRecursively();
    });
    // No fault is armed. The deletion fails by itself because d holds a file and the last argument
    // is false, and the move back then fails because p is gone.
    auto e = catchException([&] { ops.safeDeleteDirectory(path("p/d"), path("s/t"), false); });
    QCOMPARE(message(e), QStringLiteral("ERROR at ROLLBACK: ") + path("p/d"));
    // A failed roll-back must not cost any data: the parked folder still has its content.
    QCOMPARE(TestSupport::readFile(path("s/t/f")), QByteArray("f"));
}

void TestFSSafe::safeCopyFileMoveThrows()
{
    QVERIFY(write(path("src"), "new"));
    QVERIFY(mkdir(path("s")));
    CFaultInjectingFSOperations ops;
    // The destination turns up between the check and the move into place.
    ops.setHook([&](const QString &operation, const QString &) {
        if (operation == QLatin1String("moveFile"))
            write(path("dst"), "someone else's");
    });
    // The last argument forbids overwriting, so the move into place fails on the new dst. That
    // ends in a plain false, with the other content untouched.
    QVERIFY(!ops.safeCopyFile(path("src"), path("dst"), path("s/t"), false, false, false));
    QCOMPARE(TestSupport::readFile(path("dst")), QByteArray("someone else's"));
    QVERIFY(!exists(path("s/t")));
    // The exact order counts: the copy is made at the safe path, moved into place, and deleted
    // there once the move has failed. The source isn't touched by any of these calls.
    QCOMPARE(ops.log(), (QStringList {"copyFile", "moveFile", "deleteFile"}));
}

void TestFSSafe::safeCreateDirectory()
{
    QVERIFY(mkdir(path("xchg")));
    QVERIFY(m_Ops.safeCreateDirectory(
        path("made"), path("xchg/s"), cNull, cStamp, cStamp, IFSOperations::eFSAttributeReadOnly, false));
    // The mask drops the file type bits and keeps the permissions. Read-only leaves the owner read
    // and search, 0500, and the stamps checked next must be right on the folder in its final
    // place.
    QCOMPARE(int(lstatOf(path("made")).st_mode & 07777), 0500);
    QCOMPARE(qint64(lstatOf(path("made")).st_mtime), qint64(1234567890));
    QVERIFY(!exists(path("xchg/s")));

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Empty safePath \\.\\.\\.")));
    QVERIFY(!m_Ops.safeCreateDirectory(path("other"), QString(), cNull, cNull, cNull, cNone, false));
    auto e = catchException(
        [&] { m_Ops.safeCreateDirectory(path("made"), path("xchg/s"), cNull, cNull, cNull, cNone, false); });
    QCOMPARE(className(e), QStringLiteral("DirectoryExists"));
    QVERIFY(!exists(path("xchg/s")));

    // Nothing was parked when the first step failed softly: a plain failure,
    // not a roll-back failure.
    CFaultInjectingFSOperations ops;
    // Fails the first call, numbered 0, with a false and EIO. The errno has to reach the message
    // checked below.
    ops.arm({0}, CFaultInjectingFSOperations::eReturnFalse, EIO);
    e = catchException(
        [&] { ops.safeCreateDirectory(path("again"), path("xchg/s"), cNull, cNull, cNull, cNone, false); });
    QCOMPARE(message(e), QStringLiteral("createDirectory failed. Errno: %1").arg(EIO));
    QVERIFY(!exists(path("again")));
}

void TestFSSafe::safeSetTimeStamps()
{
    QVERIFY(write(path("f"), "x"));
    // Access time first, then modification time. The odd nanoseconds show that an access time not
    // asked for is kept exactly and not rounded to seconds.
    struct timespec initial[2] = {{1300000000, 5}, {1310000000, 7}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path("f")).constData(), initial, 0), 0);
    unsigned long long before = 0, after = 0;
    // The id must be the same at the end: the file itself goes to the safe path and back and isn't
    // replaced by a copy.
    QVERIFY(m_Ops.getFSID(path("f"), before));
    // The safe path's folder does not exist yet: it is made on the way.
    QVERIFY(m_Ops.safeSetTimeStamps(path("f"), path("xchg/in/s"), cNull, cStamp, cNull, false));
    const struct stat st = lstatOf(path("f"));
    QCOMPARE(qint64(st.st_mtime), qint64(1234567890));
    QCOMPARE(qint64(st.st_atim.tv_sec), qint64(1300000000));
    QCOMPARE(qint64(st.st_atim.tv_nsec), qint64(5));
    QVERIFY(m_Ops.getFSID(path("f"), after));
    QCOMPARE(after, before);
    QVERIFY(!exists(path("xchg/in/s")));
    // Only the item leaves the safe path; the folder made for it stays.
    QVERIFY(exists(path("xchg/in")));

    // Folders go the same way.
    QVERIFY(mkdir(path("d")));
    QVERIFY(m_Ops.safeSetTimeStamps(path("d"), path("xchg/in/s"), cNull, cStamp, cStamp, true));
    QCOMPARE(qint64(lstatOf(path("d")).st_mtime), qint64(1234567890));

    // The move back fails: never a plain false, the caller learns where the item is.
    CFaultInjectingFSOperations ops;
    // Call 2 is the third one, the move back, as the log below shows. The stamps are already set
    // by then, but the file isn't at its own path.
    ops.arm({2}, CFaultInjectingFSOperations::eReturnFalse);
    auto e = catchException(
        [&] { ops.safeSetTimeStamps(path("f"), path("xchg/in/s"), cNull, cStamp, cNull, false); });
    QCOMPARE(ops.log(), (QStringList {"moveFile", "setTimeStamps", "moveFile"}));
    QCOMPARE(message(e), QStringLiteral("ERROR at ROLLBACK: ") + path("f"));
    QCOMPARE(TestSupport::readFile(path("xchg/in/s")), QByteArray("x"));
}

void TestFSSafe::safeSetTimeStampsFallsBackInPlace()
{
    QVERIFY(write(path("f"), "x"));
    QVERIFY(write(path("xchg/s"), "occupied"));
    // An occupied safe name is the file system's answer: a Warning, which this case looks for.
    QVLogGate::setLevel(3);
    // The pattern uses [\s\S]* between the two texts because a dot would not match the line breaks
    // in the message.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(
            QStringLiteral("could not rename file/dir to safename before setting timestamps -> now set "
                           "timestamps to original file/dir\n[\\s\\S]*Destination already exists")));
    // Unlike the forms that throw FileExists on an occupied safe path, this one goes on and sets
    // the stamps on the file where it is. The occupying file must stay as it was.
    QVERIFY(m_Ops.safeSetTimeStamps(path("f"), path("xchg/s"), cNull, cStamp, cNull, false));
    QCOMPARE(qint64(lstatOf(path("f")).st_mtime), qint64(1234567890));
    QCOMPARE(TestSupport::readFile(path("xchg/s")), QByteArray("occupied"));
    QCOMPARE(TestSupport::readFile(path("f")), QByteArray("x"));

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Empty path \\.\\.\\.")));
    QVERIFY(!m_Ops.safeSetTimeStamps(QString(), path("xchg/t"), cNull, cStamp, cNull, false));
}

void TestFSSafe::safeCleanDirectory()
{
    QVERIFY(write(path("d/1"), "1"));
    QVERIFY(write(path("d/2"), "2"));
    QVERIFY(write(path("d/.3"), "3"));
    QVERIFY(write(path("d/sub/4"), "4"));
    QVERIFY(mkdir(path("s")));
    // With false only the files directly in d go, hidden ones included; sub stays. The entries use
    // the same safe path one after another, so each must have left it before the next is parked.
    QVERIFY(m_Ops.safeCleanDirectory(path("d"), path("s/t"), false));
    // QDir::Hidden is needed here, or a .3 left behind would go unnoticed.
    QCOMPARE(QDir(path("d")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {"sub"});
    QVERIFY(m_Ops.safeCleanDirectory(path("d"), path("s/t"), true));
    QCOMPARE(TestSupport::snapshotTree(path("d")), FsTree());
    QVERIFY(!exists(path("s/t")));

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("directory doesn't exists")));
    // A missing folder gives a logged line and a plain false here, whereas safeDeleteDirectory()
    // throws DoesNotExist.
    QVERIFY(!m_Ops.safeCleanDirectory(path("none"), path("s/t"), true));
}

void TestFSSafe::safeCleanDirectoryFailsOnAnyFailedEntry()
{
    QVERIFY(mkdir(path("d/a")));
    QVERIFY(write(path("d/a/f"), "f"));
    QVERIFY(mkdir(path("d/b")));
    QVERIFY(mkdir(path("d/c")));
    QVERIFY(mkdir(path("s")));
    CFaultInjectingFSOperations ops;
    // The first sub-folder's removal answers false: it goes back in place, the
    // others are removed after it, and the clean reports the failure.
    int removals = 0;
    // The fault is tied to the kind of call and its path, not to a call number, so the test
    // doesn't depend on how many calls come before the first removal.
    ops.armWhen(
        [&](const QString &operation, const QString &p) {
            // The counter comes last so that it rises only for removals at the safe path. The
            // first one sees 0 and fails, the later ones see 1 and 2 and go through.
            return operation == QLatin1String("deleteDirectory") && p == path("s/t") && removals++ == 0;
        },
        CFaultInjectingFSOperations::eReturnFalse, ENOTEMPTY);
    auto e = catchException([&] { ops.safeCleanDirectory(path("d"), path("s/t"), true); });
    // The text says deleteFile although the removal of a folder failed; the errno is the injected
    // one.
    QCOMPARE(message(e), QStringLiteral("deleteFile failed. Errno: %1").arg(ENOTEMPTY));
    // One of three folders is left. The test counts and doesn't ask for a name, since which one
    // comes first depends on the order of the listing.
    QCOMPARE(QDir(path("d")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    QVERIFY(!exists(path("s/t")));
}

void TestFSSafe::safeRenameChecks()
{
    QVERIFY(write(path("a/x"), "x"));
    QVERIFY(mkdir(path("a/d")));
    QVERIFY(mkdir(path("s")));
    // A rename must stay in the same folder: a/x to b/x has the parents a and b and is refused.
    // The renames further down start from the same sources, so the refusals must leave them in
    // place.
    auto e = catchException([&] { m_Ops.safeRenameFile(path("a/x"), path("b/x"), path("s/t"), false); });
    QCOMPARE(message(e), QStringLiteral("Paths not equal"));
    e = catchException([&] { m_Ops.safeRenameDirectory(path("a/d"), path("b/d"), path("s/t")); });
    QCOMPARE(message(e), QStringLiteral("Paths not equal"));
    QVERIFY(m_Ops.safeRenameFile(path("a/x"), path("a/y"), path("s/t"), false));
    QVERIFY(m_Ops.safeRenameDirectory(path("a/d"), path("a/e"), path("s/t")));
    QCOMPARE(TestSupport::readFile(path("a/y")), QByteArray("x"));
    QVERIFY(m_Ops.directoryExists(path("a/e")));
}

void TestFSSafe::safeExchangeOfImplementation()
{
    // The Linux class answers this call with a plain false and no exception. None of the files
    // named here has been created.
    QVERIFY(!m_Ops.safeExchangeFile(
        path("in"), path("out"), path("t"), QStringLiteral("n"), QStringLiteral("m"), cNull, cNull));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFSSafe)
#include "tst_fssafe.moc"
