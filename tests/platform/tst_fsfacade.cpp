// The facade: forwarding, the null facade, and the exchange of a prepared file.

#include "FsTestHelpers.h"
#include "FsTreeSnapshot.h"
#include "TestSupport.h"

#include "fsapi/CFSOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QRegularExpression>
#include <QtTest>

#include <stdexcept>

using namespace FsTest;
using TestSupport::FsTree;

namespace {

// A default-constructed QDateTime is null. The tests pass it wherever no time stamp is to be set.
const QDateTime cNull;
const IFSOperations::EFileSystemAttribute cNone = IFSOperations::eFSAttributeNone;

// Records what reaches the implementation.
class CRecordingFSOperations : public CLinuxFSOperations
{
public:
    // One entry per call, in order of arrival. forwards() compares the whole list, so an extra,
    // missing or reordered call fails there.
    QStringList calls;
    bool isSymbolicLink(const QString &path) override
    {
        calls << QStringLiteral("isSymbolicLink ") + path;
        return true;
    }
    bool safeCopyFile(const QString &s, const QString &d, const QString &safe, bool force, bool flag,
        bool overwrite) override
    {
        // The three-argument arg() fills %1 to %3 in one pass, then each int takes the lowest
        // marker left. The flags follow each other without a gap, so true, false, true ends the
        // entry in "101".
        calls << QStringLiteral("safeCopyFile %1 %2 %3 %4%5%6")
                     .arg(s, d, safe)
                     .arg(int(force))
                     .arg(int(flag))
                     .arg(int(overwrite));
        return true;
    }
    bool getFSID(QString path, unsigned long long &id) override
    {
        calls << QStringLiteral("getFSID ") + path;
        // The caller starts its id at 0, so reading 99 afterwards shows that the reference was
        // passed through the facade and not a copy of it.
        id = 99;
        return true;
    }
};

} // namespace

// Drives CFSOperations with three kinds of implementation behind it: none, a recorder or fault
// injector handed over by the test, and the default one on real files. The exchange tests share
// one layout, built afresh by init(): the new content waits in in/gid, the live file is
// space/file.txt, and the old content is parked in out/gid while the two change places. They then
// compare the tree or the file contents to show what a success, a failed move or a failed
// roll-back leaves behind.
class TestFSFacade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void nullFacadeAnswersFalse();
    void forwards();
    void realImplementation();
    // Qt Test pairs the two slots by name: exchange_data() fills the table and exchange() runs
    // once per row, with init() before each row.
    void exchange_data();
    void exchange();
    void exchangeEmptyPaths();
    void exchangeSecondMoveFails();
    void exchangeFirstMoveFailsLeavesStaleParkedFile();
    void exchangeRollBackFails();
    void exchangeExceptionIsLoggedAndPassed();

private:
    QString path(const QString &relative) const { return m_Dir->filePath(relative); }
    // Exchanges in/gid with space/file.txt by way of out/gid. The caller lays the files first; the
    // three folders already exist from init().
    bool runExchange(CFSOperations &ops)
    {
        return ops.safeExchangeFile(path("in"), path("out"), path("space"), QStringLiteral("gid"),
            QStringLiteral("file.txt"), cNull, cNull);
    }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

// The umask applies to the whole process. With 022, a folder asked for with 0777 gets the 0755
// that exchange() expects, whatever the calling shell had set.
void TestFSFacade::initTestCase()
{
    ::umask(022);
}

void TestFSFacade::init()
{
    QVLogGate::setLevel(3);
    m_Dir.reset(new TestSupport::TempDir);
    // A failure in init() makes Qt Test skip the test function, so no test runs on a half-built
    // tree.
    QVERIFY(m_Dir->isValid());
    QVERIFY(mkdir(path("in")));
    QVERIFY(mkdir(path("out")));
    QVERIFY(mkdir(path("space")));
}

void TestFSFacade::nullFacadeAnswersFalse()
{
    QVERIFY(write(path("f"), "x"));
    CFSOperations ops(nullptr);
    QVERIFY(ops.isNull());
    const QString f = path("f");
    const QString g = path("g");
    // A value the facade has no reason to produce; finding 3 again after the calls shows that
    // getFSID left its output alone.
    unsigned long long id = 3;
    // Nothing is logged, nothing is touched.
    QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
              // QFAIL records the failure and returns from this handler alone. The calls under
              // test go on, and the previous handler is still put back. The lambda captures
              // nothing because it has to convert to a plain function pointer.
              QFAIL(qPrintable(QStringLiteral("unexpected log line: ") + m));
          });
    // f exists and g does not, so a call that did reach the disk would show: f would lose its
    // content or g would appear. Even fileExists(f) has to answer false here.
    const QList<bool> results {ops.tryExclusiveLock(f), ops.tryWriteLock(f), ops.fileExists(f),
        ops.directoryExists(f), ops.safeExchangeFile(f, f, f, f, f, cNull, cNull),
        ops.copyFile(f, g, true, true, true), ops.safeCopyFile(f, g, g, true, true, true),
        ops.copyDirectory(f, g), ops.createFile(g, cNull, cNull, cNull, cNone),
        ops.createDirectory(g, cNull, cNull, cNull, cNone, true),
        ops.safeCreateDirectory(g, f, cNull, cNull, cNull, cNone, true), ops.renameFile(f, g, true),
        ops.safeRenameFile(f, g, g, true), ops.renameDirectory(f, g), ops.safeRenameDirectory(f, g, g),
        ops.moveFile(f, g, true, true), ops.safeMoveFile(f, g, g, true, true), ops.moveDirectory(f, g, true),
        ops.safeMoveDirectory(f, g, g, true), ops.deleteFile(f, true), ops.safeDeleteFile(f, g, true),
        ops.deleteDirectory(f, true), ops.safeDeleteDirectory(f, g, true), ops.cleanDirectory(f, true),
        ops.safeCleanDirectory(f, g, true), ops.setTimeStamps(f, cNull, cNull, cNull, false),
        ops.safeSetTimeStamps(f, g, cNull, cNull, cNull, false), ops.setAttributes(f, cNone),
        ops.removeAttributes(f, cNone), ops.getFSID(f, id), ops.isSymbolicLink(f),
        ops.internalSafeExchangeFile(f, f, f, f, f, cNull, cNull), ops.exchangeNormal(f, f, f, cNull, cNull),
        ops.exchangeBoth(f, f, f, f, cNull, cNull), ops.exchangeTemplateFile(f, f, f, cNull, cNull),
        ops.exchangeNewFile(f, f, cNull, cNull)};
    // Put back before the checks, because a failing QVERIFY leaves the function at once and the
    // handler would stay installed for the tests that follow.
    qInstallMessageHandler(previous);
    QVERIFY(!results.contains(true));
    // Ties the count to the list above, so a call added or dropped there needs this number changed
    // with it.
    QCOMPARE(results.size(), 36);
    QCOMPARE(id, 3ULL);
    QCOMPARE(TestSupport::readFile(f), QByteArray("x"));
    QVERIFY(!exists(g));
}

void TestFSFacade::forwards()
{
    // The raw pointer serves to read the recorded calls and is not deleted here. It is used only
    // while ops is alive.
    auto *recorder = new CRecordingFSOperations;
    CFSOperations ops(recorder);
    QVERIFY(!ops.isNull());
    unsigned long long id = 0;
    QVERIFY(ops.safeCopyFile("/a/s", "/b/d", "/x/t", true, false, true));
    QVERIFY(ops.getFSID("/a/s", id));
    QCOMPARE(id, 99ULL);
    QVERIFY(ops.isSymbolicLink("a/l"));
    // On Linux toNativeSeparators() returns the path unchanged. The expected entries for
    // safeCopyFile and getFSID go through it, while the relative path given to isSymbolicLink is
    // expected exactly as passed.
    const auto native = [](const char *p) { return QDir::toNativeSeparators(QString::fromLatin1(p)); };
    QCOMPARE(recorder->calls,
        (QStringList {
            QStringLiteral("safeCopyFile %1 %2 %3 101").arg(native("/a/s"), native("/b/d"), native("/x/t")),
            QStringLiteral("getFSID ") + native("/a/s"), QStringLiteral("isSymbolicLink a/l")}));
}

void TestFSFacade::realImplementation()
{
    // The default facade owns a working implementation; exceptions pass unchanged.
    CFSOperations ops;
    QVERIFY(!ops.isNull());
    QVERIFY(ops.createFile(path("space/new"), cNull, cNull, cNull, cNone));
    QVERIFY(ops.fileExists(path("space/new")));
    // The second creation of the same file has to fail, which gives a real exception to follow
    // through the facade.
    auto e = catchException([&] { ops.createFile(path("space/new"), cNull, cNull, cNull, cNone); });
    QCOMPARE(className(e), QStringLiteral("FileExists"));
}

void TestFSFacade::exchange_data()
{
    // The placeholder's bytes: null for none; empty is the one we leave, anything else the user's.
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QByteArray>("placeholder");
    QTest::newRow("new file") << false << QByteArray();
    QTest::newRow("normal") << true << QByteArray();
    QTest::newRow("both") << true << QByteArray("");
    QTest::newRow("placeholder only") << false << QByteArray("");
    QTest::newRow("both, the user's file at the placeholder's name") << true << QByteArray("the user's");
    QTest::newRow("the user's file at the placeholder's name only") << false << QByteArray("the user's");
}

void TestFSFacade::exchange()
{
    QFETCH(bool, targetExists);
    QFETCH(QByteArray, placeholder);
    QVERIFY(write(path("in/gid"), "incoming"));
    if (targetExists)
        QVERIFY(write(path("space/file.txt"), "current"));
    // isNull() tells "no placeholder" from "empty placeholder"; isEmpty() is true for both and
    // would skip the file in the second case.
    if (!placeholder.isNull())
        QVERIFY(write(path("space/file.txt.quorvex"), placeholder));
    QVERIFY(write(path("space/other"), "untouched"));
    // True only for content: QByteArray() and QByteArray("") both give false, "the user's" gives
    // true. It decides both the expected warning and whether the placeholder survives.
    const bool usersFile = !placeholder.isEmpty();
    // ignoreMessage() also demands the message: the test fails if the warning never comes.
    if (usersFile)
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(
                QStringLiteral("the entry at the placeholder's name is the user's, left in place")));

    CFSOperations ops;
    QVERIFY(runExchange(ops));
    // The expected tree is complete, so leftovers fail the comparison as well: in and out must end
    // up empty, without the incoming file or the parked old one, and an empty placeholder must be
    // gone.
    FsTree expected;
    expected.insert(QStringLiteral("in"), TestSupport::describeFolder(0755));
    expected.insert(QStringLiteral("out"), TestSupport::describeFolder(0755));
    expected.insert(QStringLiteral("space"), TestSupport::describeFolder(0755));
    expected.insert(QStringLiteral("space/file.txt"), TestSupport::describeFile("incoming"));
    expected.insert(QStringLiteral("space/other"), TestSupport::describeFile("untouched"));
    if (usersFile)
        expected.insert(QStringLiteral("space/file.txt.quorvex"), TestSupport::describeFile(placeholder));
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), expected);
}

void TestFSFacade::exchangeEmptyPaths()
{
    QVERIFY(write(path("in/gid"), "incoming"));
    const FsTree before = TestSupport::snapshotTree(m_Dir->path());
    CFSOperations ops;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Empty path \\.\\.\\.$")));
    // The empty pair of quotes after XChgSrcName shows that the log names the argument that was
    // missing, here the null QString passed as the fourth one.
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("XChgIn: .* XChgOut: .* XChgSrcName: \"\"")));
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("OriginalPath: .* OriginalName: ")));
    QVERIFY(!ops.safeExchangeFile(
        path("in"), path("out"), path("space"), QString(), QStringLiteral("file.txt"), cNull, cNull));
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);
}

void TestFSFacade::exchangeSecondMoveFails()
{
    QVERIFY(write(path("in/gid"), "incoming"));
    QVERIFY(write(path("space/file.txt"), "current"));
    // Taken once for both rounds. The second round can start from the same files because the first
    // has to restore them completely.
    const FsTree before = TestSupport::snapshotTree(m_Dir->path());
    for (auto mode : {CFaultInjectingFSOperations::eReturnFalse, CFaultInjectingFSOperations::eThrow}) {
        auto *faulty = new CFaultInjectingFSOperations;
        CFSOperations ops(faulty);
        // Calls count from 0: move 0 parks the current file in out/gid, move 1 should bring in/gid
        // into place and fails, and move 2 brings the parked file back. That is why the log below
        // holds three moves.
        faulty->arm({1}, mode);
        // Starts as true, so that a false can only come from the call itself.
        bool result = true;
        auto e = catchException([&] { result = runExchange(ops); });
        // The roll-back happens in both modes. Afterwards a thrown fault still reaches the caller,
        // while a returned false stays a plain false.
        if (mode == CFaultInjectingFSOperations::eThrow)
            QCOMPARE(message(e), QStringLiteral("injected fault"));
        else
            QVERIFY(!e && !result);
        QCOMPARE(faulty->log(), (QStringList {"moveFile", "moveFile", "moveFile"}));
        QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);
    }
}

void TestFSFacade::exchangeFirstMoveFailsLeavesStaleParkedFile()
{
    // A parked file left from an earlier exchange must never replace the live target.
    QVERIFY(write(path("in/gid"), "incoming"));
    QVERIFY(write(path("space/file.txt"), "live"));
    QVERIFY(write(path("out/gid"), "stale"));
    const FsTree before = TestSupport::snapshotTree(m_Dir->path());
    auto *faulty = new CFaultInjectingFSOperations;
    CFSOperations ops(faulty);
    // With move 0 failing, "live" never left its place, and out/gid still holds "stale". Rolling
    // back from there would put the stale content over the live file, so the tree must stay as it
    // was.
    faulty->arm({0}, CFaultInjectingFSOperations::eReturnFalse);
    QVERIFY(!runExchange(ops));
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);
}

void TestFSFacade::exchangeRollBackFails()
{
    QVERIFY(write(path("in/gid"), "incoming"));
    QVERIFY(write(path("space/file.txt"), "current"));
    auto *faulty = new CFaultInjectingFSOperations;
    CFSOperations ops(faulty);
    // Move 1 fails and so does move 2, its roll-back. Although both faults merely return false,
    // the exchange then throws, because the target is left without a file.
    faulty->arm({1, 2}, CFaultInjectingFSOperations::eReturnFalse);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("internalSafeExchangeFile failed")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ERROR at ROLLBACK")));
    auto e = catchException([&] { runExchange(ops); });
    QCOMPARE(message(e), QStringLiteral("ERROR at ROLLBACK: ") + path("space/file.txt"));
    // Neither content is lost: the old one remains parked and the incoming one was never moved, so
    // both can still be recovered by hand.
    QCOMPARE(TestSupport::readFile(path("out/gid")), QByteArray("current"));
    QCOMPARE(TestSupport::readFile(path("in/gid")), QByteArray("incoming"));
}

void TestFSFacade::exchangeExceptionIsLoggedAndPassed()
{
    // The target's place holds a folder: the existence test throws.
    QVERIFY(write(path("in/gid"), "incoming"));
    QVERIFY(mkdir(path("space/file.txt")));
    CFSOperations ops;
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("Failed to  internalSafeExchangeFile failed")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is a directory")));
    // The message thrown by the existence test arrives unchanged after both warnings were logged,
    // and the incoming file has not been moved.
    auto e = catchException([&] { runExchange(ops); });
    QCOMPARE(message(e), path("space/file.txt") + QStringLiteral(" is a directory"));
    QCOMPARE(TestSupport::readFile(path("in/gid")), QByteArray("incoming"));
}

// Builds a main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFSFacade)
#include "tst_fsfacade.moc"
