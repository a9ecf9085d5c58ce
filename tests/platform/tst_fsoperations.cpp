// The plain file operations on real temporary trees.

#include "FsTestHelpers.h"
#include "FsTreeSnapshot.h"
#include "TestSupport.h"

#include "fsapi/linux/CLinuxFSOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QRegularExpression>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

using namespace FsTest;

namespace {
// A null QDateTime means "leave this stamp alone", as setTimeStamps() below checks to the
// nanosecond.
const QDateTime cNull;
const IFSOperations::EFileSystemAttribute cNone = IFSOperations::eFSAttributeNone;
const IFSOperations::EFileSystemAttribute cReadOnly = IFSOperations::eFSAttributeReadOnly;
} // namespace

// Runs the Linux file operations on real files in a temporary folder and checks both the answer
// and what is left on disk. The tests pin down which failures come back as false and which are
// thrown, down to the class and text of the exception. Most call the shared m_Ops; the roll-back
// test uses a fault-injecting variant instead. State on disk is read with lstat or compared as
// whole tree snapshots, so links are judged as themselves and a failed call can be shown to have
// changed nothing.
class TestFSOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void existenceTests_data();
    void existenceTests();
    void emptyPaths();
    void createFile_data();
    void createFile();
    void createDirectory();
    void createDirectoryErrors();
    void createDirectoryRollsBackWithoutTimeStamps();
    void renames();
    void moveFile_data();
    void moveFile();
    void moveFileCaseOnly();
    void moveDirectory();
    void deleteFile();
    void deleteFilePermissionDenied();
    void deleteDirectory();
    void setTimeStamps_data();
    void setTimeStamps();
    void attributes();
    void removeAttributes_data();
    void removeAttributes();
    void getFSID();
    void isSymbolicLink();
    void fileAndDirFromFilename_data();
    void fileAndDirFromFilename();

private:
    QString path(const QString &relative) const { return m_Dir->filePath(relative); }

    // Replaced by init() before each test function and each data row, so names such as "f" can be
    // reused without clashes.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    // One instance serves the whole run, unlike the folder, so a test must not count on finding it
    // new.
    CLinuxFSOperations m_Ops;
};

void TestFSOperations::initTestCase()
{
    QVLogGate::setLevel(3);
    ::umask(022);
}

void TestFSOperations::init()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
}

void TestFSOperations::existenceTests_data()
{
    // Doubles as the name of the item under the temporary folder, apart from "file" and "folder",
    // which existenceTests() maps to f and d.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file"); // "true", "false" or the end of the thrown message
    QTest::addColumn<QString>("directory"); // likewise
    QTest::newRow("missing") << "missing"
                             << "false"
                             << "false";
    QTest::newRow("file") << "file"
                          << "true"
                          << " is not a directory";
    QTest::newRow("folder") << "folder"
                            << " is a directory"
                            << "true";
    // Links are not followed: even one that leads to a folder counts as a file, and
    // directoryExists() throws for it.
    QTest::newRow("link to folder") << "linkToFolder"
                                    << "true"
                                    << " is not a directory";
    QTest::newRow("link to file") << "linkToFile"
                                  << "true"
                                  << " is not a directory";
    QTest::newRow("dangling link") << "dangling"
                                   << "true"
                                   << " is not a directory";
    QTest::newRow("pipe") << "pipe"
                          << "true"
                          << " is not a directory";
}

void TestFSOperations::existenceTests()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, directory);
    QVERIFY(write(path("f"), "x"));
    QVERIFY(mkdir(path("d")));
    QVERIFY(symlink(path("d"), path("linkToFolder")));
    QVERIFY(symlink(path("f"), path("linkToFile")));
    // The name "nowhere" is never created, so this link has no target.
    QVERIFY(symlink(path("nowhere"), path("dangling")));
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    const QString item = kind == QLatin1String("file") ? path("f")
        : kind == QLatin1String("folder")              ? path("d")
                                                       : path(kind);

    // Runs one existence test and judges it by the expected text: "true" and "false" are return
    // values, anything else is the tail of a message that begins with the item's path. For the
    // folder d, fileExists() must throw the path of d followed by " is a directory".
    auto check = [&](const QString &expected, std::function<bool()> test, const char *sub) {
        bool result = false;
        auto e = catchException([&] { result = test(); });
        if (expected == QLatin1String("true") || expected == QLatin1String("false")) {
            QVERIFY2(!e, qPrintable(message(e)));
            QCOMPARE(result, expected == QLatin1String("true"));
        } else {
            QCOMPARE(className(e), QStringLiteral("FileSystemException"));
            QCOMPARE(message(e), item + expected);
            QCOMPARE(QString::fromLatin1(e->getSubException()), QString::fromLatin1(sub));
            // Both codes stay at -1: the refusal comes from the kind of the item, not from a
            // failed system call with an errno.
            QCOMPARE(e->getPrimaryErrorCode(), -1);
            QCOMPARE(e->getSecondaryErrorCode(), -1);
        }
    };
    check(
        file, [&] { return m_Ops.fileExists(item); }, "Specified path is not a file");
    check(
        directory, [&] { return m_Ops.directoryExists(item); }, "Specified path is not a directory");
}

void TestFSOperations::emptyPaths()
{
    // Never created, so the checks after the loop can show that no call with an empty partner path
    // made it.
    const QString x = path("x");
    const QRegularExpression emptyPath(QStringLiteral("Empty path \\.\\.\\.$"));
    const QRegularExpression emptySource(QStringLiteral("Empty src path \\.\\.\\.$"));
    const QRegularExpression emptyDestination(QStringLiteral("Empty dest path \\.\\.\\.$"));
    // Has to be 7 again after the loop: a refused getFSID does not write its output.
    unsigned long long id = 7;

    // The calls are wrapped in lambdas so that each can run after its message has been announced.
    // The first moveFile case passes two empty paths and expects the source message, which fixes
    // the order of the checks: source first, then destination.
    const QList<std::pair<QRegularExpression, std::function<bool()>>> cases {
        {emptyPath, [&] { return m_Ops.directoryExists(QString()); }},
        {emptyPath, [&] { return m_Ops.createFile(QString(), cNull, cNull, cNull, cNone); }},
        {emptyPath, [&] { return m_Ops.createDirectory(QString(), cNull, cNull, cNull, cNone, true); }},
        {emptyPath, [&] { return m_Ops.deleteDirectory(QString(), true); }},
        {emptyPath, [&] { return m_Ops.setTimeStamps(QString(), cNull, cNull, cNull, false); }},
        {emptyPath, [&] { return m_Ops.setAttributes(QString(), cReadOnly); }},
        {emptyPath, [&] { return m_Ops.removeAttributes(QString(), cReadOnly); }},
        {emptyPath, [&] { return m_Ops.getFSID(QString(), id); }},
        {emptyPath, [&] { return m_Ops.isSymbolicLink(QString()); }},
        {emptySource, [&] { return m_Ops.moveFile(QString(), QString(), false, false); }},
        {emptyDestination, [&] { return m_Ops.moveFile(x, QString(), false, false); }},
        {emptySource, [&] { return m_Ops.moveDirectory(QString(), x, false); }},
        {emptySource, [&] { return m_Ops.renameFile(QString(), x, false); }},
        {emptyDestination, [&] { return m_Ops.renameDirectory(x, QString()); }},
        {emptySource, [&] { return m_Ops.copyFile(QString(), x, true, false, true); }},
        {emptyDestination, [&] { return m_Ops.copyDirectory(x, QString()); }},
        {emptyPath, [&] { return m_Ops.cleanDirectory(QString(), true); }},
    };
    for (const auto &c : cases) {
        QTest::ignoreMessage(QtCriticalMsg, c.first);
        QVERIFY(!c.second());
    }
    QCOMPARE(id, 7ULL);
    // An empty result alone would also fit an empty file, so the next line checks that x does not
    // exist either.
    QCOMPARE(TestSupport::readFile(x), QByteArray());
    QVERIFY(!exists(x));

    // These two differ from the table above: on an empty path they throw instead of logging and
    // returning false.
    for (const auto &thrower : {std::function<void()>([&] { m_Ops.fileExists(QString()); }),
             std::function<void()>([&] { m_Ops.deleteFile(QString(), false); })}) {
        auto e = catchException(thrower);
        QCOMPARE(message(e), QStringLiteral("Empty path"));
        QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Invalid parameter"));
    }
}

void TestFSOperations::createFile_data()
{
    QTest::addColumn<int>("attributes");
    QTest::addColumn<int>("mode");
    // Files are created for the owner alone. The read-only flag, 2, takes the owner's write bit
    // away: 0600 becomes 0400.
    QTest::newRow("writable") << 0 << 0600;
    QTest::newRow("read-only") << 2 << 0400;
    // The value is 13, with bit 2 clear, so the mode stays 0600. Flag 8 has no effect at creation,
    // although setAttributes() does act on it.
    QTest::newRow("other bits ignored") << (1 | 4 | 8) << 0600;
}

void TestFSOperations::createFile()
{
    QFETCH(int, attributes);
    QFETCH(int, mode);
    // The umlaut checks that a name outside ASCII survives the conversion to the file system's
    // encoding.
    const QString file = path(QString::fromUtf8("neu-Übung.txt"));
    // The two stamps lie 100 seconds apart, so swapping modification and access time would show.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1500000000, Qt::UTC);
    const QDateTime accessed = QDateTime::fromSecsSinceEpoch(1500000100, Qt::UTC);
    QVERIFY(m_Ops.createFile(file, QDateTime::currentDateTimeUtc(), modified, accessed,
        IFSOperations::EFileSystemAttribute(attributes)));
    const struct stat st = lstatOf(file);
    // The mask 07777 drops the file type and keeps the permission bits. The umask of 022 has no
    // part in the result, as 0600 carries none of its bits.
    QCOMPARE(int(st.st_mode & 07777), mode);
    QCOMPARE(qint64(st.st_size), qint64(0));
    QCOMPARE(qint64(st.st_mtime), qint64(1500000000));
    QCOMPARE(qint64(st.st_atime), qint64(1500000100));

    auto e = catchException([&] { m_Ops.createFile(file, cNull, cNull, cNull, cNone); });
    QCOMPARE(className(e), QStringLiteral("FileExists"));
    QCOMPARE(message(e), QStringLiteral("Destination already exists: ") + file);

    // createFile() has no force flag and must not make the missing parent on its own.
    e = catchException([&] { m_Ops.createFile(path("missing/f"), cNull, cNull, cNull, cNone); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("Specified path doesn't exist: ") + path("missing/f"));
    QVERIFY(!exists(path("missing")));

    QVERIFY(mkdir(path("folder")));
    e = catchException([&] { m_Ops.createFile(path("folder"), cNull, cNull, cNull, cNone); });
    QCOMPARE(message(e), path("folder") + QStringLiteral(" is a directory"));
}

void TestFSOperations::createDirectory()
{
    // Only a exists: b and c are made, the stamps go to c only.
    QVERIFY(mkdir(path("a")));
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1400000000, Qt::UTC);
    // With force the missing parents are made as well, each with 0700. The modification time of
    // a/b is then checked to differ from the stamp given for c.
    QVERIFY(m_Ops.createDirectory(path("a/b/c"), cNull, modified, modified, cNone, true));
    QCOMPARE(int(lstatOf(path("a/b/c")).st_mode & 07777), 0700);
    QCOMPARE(int(lstatOf(path("a/b")).st_mode & 07777), 0700);
    QCOMPARE(qint64(lstatOf(path("a/b/c")).st_mtime), qint64(1400000000));
    QVERIFY(qint64(lstatOf(path("a/b")).st_mtime) != 1400000000);

    QVERIFY(m_Ops.createDirectory(path("ro"), cNull, cNull, cNull, cReadOnly, false));
    // Read-only takes the write bit from the folder's usual mode: 0700 becomes 0500.
    QCOMPARE(int(lstatOf(path("ro")).st_mode & 07777), 0500);

    // Three missing levels take more than the one retry of the first call:
    // the nested calls make the ancestors, each level retrying once.
    QVERIFY(m_Ops.createDirectory(path("x/y/z/w"), cNull, cNull, cNull, cNone, true));
    QVERIFY(m_Ops.directoryExists(path("x/y/z/w")));
}

void TestFSOperations::createDirectoryErrors()
{
    QVERIFY(mkdir(path("exists")));
    // Force concerns missing parents, not an existing target: both values must give the same
    // exception.
    for (bool force : {false, true}) {
        auto e = catchException(
            [&] { m_Ops.createDirectory(path("exists"), cNull, cNull, cNull, cNone, force); });
        QCOMPARE(className(e), QStringLiteral("DirectoryExists"));
        QCOMPARE(message(e), QStringLiteral("Destination already exists: ") + path("exists"));
    }
    QVERIFY(write(path("file"), "x"));
    auto e = catchException([&] { m_Ops.createDirectory(path("file"), cNull, cNull, cNull, cNone, false); });
    QCOMPARE(message(e), path("file") + QStringLiteral(" is not a directory"));

    // A file in the way of the parent: mkdir answers "not a folder".
    e = catchException([&] { m_Ops.createDirectory(path("file/sub"), cNull, cNull, cNull, cNone, false); });
    // This errno has no wording of its own, so the message carries the bare number.
    QCOMPARE(message(e), QStringLiteral("createDirectory failed. Errno: %1").arg(ENOTDIR));

    // Without force a missing parent is an error, and the message names the requested path, not
    // the missing parent.
    e = catchException([&] { m_Ops.createDirectory(path("no/parent"), cNull, cNull, cNull, cNone, false); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("Specified path doesn't exist: ") + path("no/parent"));

    // A name that already is a dangling link: mkdir reports EEXIST.
    QVERIFY(symlink(path("nowhere"), path("link")));
    // The link leads nowhere, yet its name is taken. The error therefore speaks of the wrong kind
    // of item and not of a missing path.
    e = catchException([&] { m_Ops.createDirectory(path("link"), cNull, cNull, cNull, cNone, false); });
    QCOMPARE(message(e), path("link") + QStringLiteral(" is not a directory"));
}

void TestFSOperations::createDirectoryRollsBackWithoutTimeStamps()
{
    CFaultInjectingFSOperations ops;
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1400000000, Qt::UTC);
    // Call 0 is the createDirectory itself, 1 the time stamps of the new folder.
    for (auto mode : {CFaultInjectingFSOperations::eReturnFalse, CFaultInjectingFSOperations::eThrow}) {
        // Fault 1 hits setTimeStamps after the folder was made. In the second round the log again
        // holds just three entries, so arm() starts both the count and the log anew.
        ops.arm({1}, mode);
        // Even the thrown fault comes back as false: once the new folder has been removed again,
        // the failure counts as handled.
        QVERIFY(!ops.createDirectory(path("n"), cNull, stamp, cNull, cNone, false));
        QVERIFY(!exists(path("n")));
        // The third call is the roll-back, and it goes through the same overridable
        // deleteDirectory, which is what lets a test make it fail.
        QCOMPARE(ops.log(), (QStringList {"createDirectory", "setTimeStamps", "deleteDirectory"}));
    }
    // The roll-back fails too: reported as such.
    ops.arm({1, 2}, CFaultInjectingFSOperations::eReturnFalse);
    auto e = catchException([&] { ops.createDirectory(path("n"), cNull, stamp, cNull, cNone, false); });
    QCOMPARE(message(e), QStringLiteral("ERROR at ROLLBACK: ") + path("n"));
    // The folder could not be removed and stays behind, so the test clears it with QDir before the
    // next case creates the same name.
    QVERIFY(exists(path("n")));
    QVERIFY(QDir(path("n")).removeRecursively());
    ops.arm({1, 2}, CFaultInjectingFSOperations::eThrow);
    e = catchException([&] { ops.createDirectory(path("n"), cNull, stamp, cNull, cNone, false); });
    QCOMPARE(message(e), QStringLiteral("ERROR at ROLLBACK: ") + path("n"));
    // The thrown roll-back fault is kept as the cause of the new exception. In the round before
    // there was no exception to attach.
    QCOMPARE(causeMessage(e), QStringLiteral("injected fault"));
    QVERIFY(QDir(path("n")).removeRecursively());

    // A failed parent creation under force is a soft failure.
    ops.arm({1}, CFaultInjectingFSOperations::eReturnFalse);
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("force = true, createDirectory returned false - ")));
    QVERIFY(!ops.createDirectory(path("p/q"), cNull, cNull, cNull, cNone, true));
    QVERIFY(!exists(path("p")));
}

void TestFSOperations::renames()
{
    QVERIFY(write(path("a/x"), "x"));
    QVERIFY(write(path("a/X"), "upper"));
    QVERIFY(mkdir(path("b")));

    // A rename has to stay within one folder: a/x to b/y is refused before anything is touched.
    // Changing the folder is the business of moveFile().
    auto e = catchException([&] { m_Ops.renameFile(path("a/x"), path("b/y"), false); });
    QCOMPARE(message(e), QStringLiteral("Paths not equal"));
    QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Invalid parameter"));

    // On a case-sensitive volume x and X are two files: no overwrite without the flag.
    e = catchException([&] { m_Ops.renameFile(path("a/x"), path("a/X"), false); });
    QCOMPARE(className(e), QStringLiteral("FileExists"));
    QCOMPARE(TestSupport::readFile(path("a/X")), QByteArray("upper"));
    QCOMPARE(TestSupport::readFile(path("a/x")), QByteArray("x"));

    QVERIFY(m_Ops.renameFile(path("a/x"), path("a/y"), false));
    QCOMPARE(TestSupport::readFile(path("a/y")), QByteArray("x"));
    // With the overwrite flag the target's content is replaced: a/X held "upper" and holds "x"
    // afterwards.
    QVERIFY(m_Ops.renameFile(path("a/y"), path("a/X"), true));
    QCOMPARE(TestSupport::readFile(path("a/X")), QByteArray("x"));

    QVERIFY(m_Ops.renameDirectory(path("b"), path("c")));
    QVERIFY(m_Ops.directoryExists(path("c")));
    // The last name is the same and the folder differs, which shows that the parents are what gets
    // compared.
    e = catchException([&] { m_Ops.renameDirectory(path("c"), path("a/c")); });
    QCOMPARE(message(e), QStringLiteral("Paths not equal"));
}

void TestFSOperations::moveFile_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("outcome"); // "true", "false" or the thrown class
    QTest::newRow("plain") << "d/new" << false << false << "true";
    // Without the overwrite flag a taken name is an exception, whereas a missing parent or a
    // folder in the way is a plain false.
    QTest::newRow("onto existing without overwrite") << "d/old" << false << false << "FileExists";
    QTest::newRow("onto existing with overwrite") << "d/old" << false << true << "true";
    QTest::newRow("missing parent without force") << "m/n/f" << false << false << "false";
    QTest::newRow("missing parent with force") << "m/n/f" << true << false << "true";
    // Overwrite covers files only: a folder at the destination is not replaced.
    QTest::newRow("onto a folder") << "d/sub" << false << true << "false";
    // The destination's parent, d/old, is a file. Force tries to provide that parent as a folder,
    // and this throws instead of returning false.
    QTest::newRow("parent is a file, force") << "d/old/f" << true << false << "FileSystemException";
    // Moving a file onto itself succeeds without the overwrite flag, and the file must still be
    // there.
    QTest::newRow("same path") << "src" << false << false << "true";
}

void TestFSOperations::moveFile()
{
    QFETCH(QString, destination);
    QFETCH(bool, force);
    QFETCH(bool, overwrite);
    QFETCH(QString, outcome);
    QVERIFY(write(path("src"), "moved"));
    QVERIFY(write(path("d/old"), "old"));
    QVERIFY(mkdir(path("d/sub")));
    const auto before = TestSupport::snapshotTree(m_Dir->path());

    // Stays false when the call throws, so the thrown outcomes share the checks for a failed move
    // below.
    bool result = false;
    auto e
        = catchException([&] { result = m_Ops.moveFile(path("src"), path(destination), force, overwrite); });
    if (outcome == QLatin1String("true") || outcome == QLatin1String("false")) {
        QVERIFY2(!e, qPrintable(message(e)));
        QCOMPARE(result, outcome == QLatin1String("true"));
    } else {
        QCOMPARE(className(e), outcome);
    }
    if (result) {
        QCOMPARE(TestSupport::readFile(path(destination)), QByteArray("moved"));
        // The source must be gone after a move, except in the row where source and destination are
        // the same path.
        QCOMPARE(exists(path("src")), destination == QLatin1String("src"));
    } else if (!force) {
        // A failed move without force must leave the tree exactly as it was. Forced failures are
        // left out of this comparison.
        QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);
    }

    // Repeated in each row, whatever the first move did: the name "none" is never created.
    auto missing = catchException([&] { m_Ops.moveFile(path("none"), path("x"), false, false); });
    QCOMPARE(className(missing), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(missing), QStringLiteral("Source doesn't exists: ") + path("none"));
    QCOMPARE(QString::fromLatin1(missing->getSubException()), QStringLiteral("Specified file doesn't exist"));
}

void TestFSOperations::moveFileCaseOnly()
{
    // Two names differing in case are two files here: neither is lost.
    QVERIFY(write(path("report.txt"), "lower"));
    QVERIFY(write(path("REPORT.txt"), "upper"));
    auto e = catchException([&] { m_Ops.moveFile(path("report.txt"), path("REPORT.txt"), false, false); });
    QCOMPARE(className(e), QStringLiteral("FileExists"));
    QCOMPARE(TestSupport::readFile(path("report.txt")), QByteArray("lower"));
    QCOMPARE(TestSupport::readFile(path("REPORT.txt")), QByteArray("upper"));

    // A case-only rename onto a free name needs no overwrite.
    QVERIFY(m_Ops.deleteFile(path("REPORT.txt"), false));
    QVERIFY(m_Ops.moveFile(path("report.txt"), path("REPORT.txt"), false, false));
    QCOMPARE(TestSupport::readFile(path("REPORT.txt")), QByteArray("lower"));
    QVERIFY(!exists(path("report.txt")));
}

void TestFSOperations::moveDirectory()
{
    QVERIFY(write(path("s/f"), "1"));
    QVERIFY(write(path("full/g"), "2"));
    QVERIFY(mkdir(path("empty")));
    const auto before = TestSupport::snapshotTree(m_Dir->path());
    // A folder that already exists is refused with false, not with an exception, and neither side
    // may change.
    QVERIFY(!m_Ops.moveDirectory(path("s"), path("full"), false));
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);

    // Not even an empty folder is replaced.
    QVERIFY(!m_Ops.moveDirectory(path("s"), path("empty"), false));
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);
    // Force does not permit replacing the target either. It makes missing parents, as the move to
    // deep/er/t shows further down.
    QVERIFY(!m_Ops.moveDirectory(path("s"), path("empty"), true));
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);
    // With the name free, the same move that failed twice goes through.
    QVERIFY(QDir().rmdir(path("empty")));

    QVERIFY(m_Ops.moveDirectory(path("s"), path("empty"), false));
    QCOMPARE(TestSupport::readFile(path("empty/f")), QByteArray("1"));
    QVERIFY(m_Ops.moveDirectory(path("empty"), path("deep/er/t"), true));
    QCOMPARE(TestSupport::readFile(path("deep/er/t/f")), QByteArray("1"));

    auto e = catchException([&] { m_Ops.moveDirectory(path("none"), path("x"), false); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Specified directory doesn't exist"));
    // The source exists but is a file, so the error names its kind instead of reporting it
    // missing.
    e = catchException([&] { m_Ops.moveDirectory(path("full/g"), path("x"), false); });
    QCOMPARE(message(e), path("full/g") + QStringLiteral(" is not a directory"));
}

void TestFSOperations::deleteFile()
{
    QVERIFY(write(path("f"), "x"));
    QVERIFY(write(path("target"), "t"));
    QVERIFY(symlink(path("target"), path("link")));
    QVERIFY(m_Ops.deleteFile(path("f"), false));
    QVERIFY(!exists(path("f")));
    // A link is removed itself, its target stays.
    QVERIFY(m_Ops.deleteFile(path("link"), true));
    QVERIFY(!exists(path("link")));
    QCOMPARE(TestSupport::readFile(path("target")), QByteArray("t"));

    // The file was deleted above, so the second attempt finds nothing: a missing file is an
    // exception, not a false.
    auto e = catchException([&] { m_Ops.deleteFile(path("f"), false); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("File not found: ") + path("f"));
    QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Specified file doesn't exist"));
}

void TestFSOperations::deleteFilePermissionDenied()
{
    // Permission bits do not stop root, so the expected EACCES would never come.
    if (::geteuid() == 0)
        QSKIP("root may delete anywhere");
    QVERIFY(write(path("locked/f"), "x"));
    // Removing a file needs write permission on its folder, not on the file itself. Mode 0500
    // takes away just that.
    QVERIFY(::chmod(QFile::encodeName(path("locked")).constData(), 0500) == 0);
    // The exception is kept and the folder made writable again before any check. A failing check
    // returns at once, and the temporary folder could then not be cleared.
    auto e = catchException([&] { m_Ops.deleteFile(path("locked/f"), false); });
    ::chmod(QFile::encodeName(path("locked")).constData(), 0700);
    // Errno, its text and the path are all part of the message. The text comes from strerror(), so
    // the comparison does not depend on the language set.
    QCOMPARE(message(e),
        QStringLiteral("deleteFile failed. Errno: %1 '%2' '%3'")
            .arg(QString::number(EACCES), QString::fromLocal8Bit(strerror(EACCES)), path("locked/f")));
}

void TestFSOperations::deleteDirectory()
{
    QVERIFY(write(path("d/a/b/f"), "x"));
    QVERIFY(write(path("d/.hidden"), "h"));
    // The link is made before its target; the next write to outside/keep creates the folder it
    // points to.
    QVERIFY(symlink(path("outside"), path("d/link")));
    QVERIFY(write(path("outside/keep"), "k"));
    // Without force a folder that is not empty is refused with false, and its content stays.
    QVERIFY(!m_Ops.deleteDirectory(path("d"), false));
    QVERIFY(exists(path("d/a/b/f")));
    // With force the whole tree goes, including the hidden file, which a plain directory listing
    // would pass over.
    QVERIFY(m_Ops.deleteDirectory(path("d"), true));
    QVERIFY(!exists(path("d")));
    // The link to a folder was removed, not followed.
    QCOMPARE(TestSupport::readFile(path("outside/keep")), QByteArray("k"));

    auto e = catchException([&] { m_Ops.deleteDirectory(path("d"), true); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("File not found: ") + path("d"));
}

void TestFSOperations::setTimeStamps_data()
{
    QTest::addColumn<bool>("setModified");
    QTest::addColumn<bool>("setAccessed");
    QTest::newRow("both") << true << true;
    QTest::newRow("access only") << false << true;
    QTest::newRow("modification only") << true << false;
    QTest::newRow("neither") << false << false;
}

void TestFSOperations::setTimeStamps()
{
    QFETCH(bool, setModified);
    QFETCH(bool, setAccessed);
    QVERIFY(write(path("f"), "x"));
    // Odd nanoseconds show whether an untouched stamp stays exact.
    struct timespec initial[2] = {{1300000000, 123456789}, {1310000000, 987654321}};
    // utimensat() takes the access time first and the modification time second, so 1300000000 is
    // the initial access time and 1310000000 the modification time.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path("f")).constData(), initial, 0), 0);

    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    const QDateTime accessed = QDateTime::fromSecsSinceEpoch(1600000500, Qt::UTC);
    // A null QDateTime stands for the stamp that is to be left alone. In the last row both are
    // null, and the call still succeeds.
    QVERIFY(m_Ops.setTimeStamps(path("f"), QDateTime::currentDateTimeUtc(), setModified ? modified : cNull,
        setAccessed ? accessed : cNull, false));
    const struct stat st = lstatOf(path("f"));
    QCOMPARE(qint64(st.st_mtim.tv_sec), setModified ? qint64(1600000000) : qint64(1310000000));
    // The new stamps are whole seconds, so a set one has 0 nanoseconds. An untouched one must keep
    // 987654321; reading it and writing it back in milliseconds would leave 987000000.
    QCOMPARE(qint64(st.st_mtim.tv_nsec), setModified ? qint64(0) : qint64(987654321));
    QCOMPARE(qint64(st.st_atim.tv_sec), setAccessed ? qint64(1600000500) : qint64(1300000000));
    QCOMPARE(qint64(st.st_atim.tv_nsec), setAccessed ? qint64(0) : qint64(123456789));

    auto e = catchException([&] { m_Ops.setTimeStamps(path("none"), cNull, modified, cNull, false); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("Specified path doesn't exist: ") + path("none"));
}

void TestFSOperations::attributes()
{
    QVERIFY(write(path("f"), "x", 0664));
    // No flag set means no change, not a reset to some default mode.
    QVERIFY(m_Ops.setAttributes(path("f"), cNone));
    QCOMPARE(int(lstatOf(path("f")).st_mode & 07777), 0664);
    QVERIFY(m_Ops.setAttributes(path("f"), cReadOnly));
    // Read-only clears the write bits of owner, group and others: 0664 becomes 0444.
    QCOMPARE(int(lstatOf(path("f")).st_mode & 07777), 0444);
    QVERIFY(m_Ops.setAttributes(path("f"), IFSOperations::EFileSystemAttribute(8)));
    // Flag 8 adds the owner's execute bit to what is there: 0444 becomes 0544. The write bits stay
    // cleared although the read-only flag is absent from this call.
    QCOMPARE(int(lstatOf(path("f")).st_mode & 07777), 0544);
    // A clear bit never makes the item writable again.
    QVERIFY(m_Ops.setAttributes(path("f"), cNone));
    QCOMPARE(int(lstatOf(path("f")).st_mode & 07777), 0544);

    auto e = catchException([&] { m_Ops.setAttributes(path("none"), cReadOnly); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("Specified path doesn't exist: ") + path("none"));
}

void TestFSOperations::removeAttributes_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("modeBefore");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<int>("modeAfter");
    // The space deleter's 6 (read-only and flag 4) on what setAttributes made read-only.
    QTest::newRow("read-only file") << false << 0444 << 6 << 0644;
    QTest::newRow("read-only folder") << true << 0555 << 6 << 0755;
    QTest::newRow("read-only alone") << false << 0400 << 2 << 0600;
    QTest::newRow("already writable") << false << 0640 << 6 << 0640;
    // Group and others keep what they have: what they had before is not known.
    QTest::newRow("group keeps its bits") << true << 0575 << 2 << 0775;
    // No form on disk: nothing changes, and that is no failure.
    QTest::newRow("flag 4 alone") << false << 0444 << 4 << 0444;
    QTest::newRow("flag 1 alone") << false << 0444 << 1 << 0444;
    QTest::newRow("none") << false << 0444 << 0 << 0444;
    // The owner is never locked out.
    QTest::newRow("owner read and execute") << true << 0755 << 8 << 0755;
}

void TestFSOperations::removeAttributes()
{
    QFETCH(bool, folder);
    QFETCH(int, modeBefore);
    QFETCH(int, attributes);
    QFETCH(int, modeAfter);
    const QString item = path("item");
    QVERIFY(folder ? mkdir(item) : write(item, "x"));
    // Set with chmod because a mode given at creation would pass through the umask.
    QCOMPARE(::chmod(QFile::encodeName(item).constData(), mode_t(modeBefore)), 0);

    // Catches the log during the call, since attributes without an effect must not be reported as
    // a warning or an error.
    TestSupport::LogCapture log;
    QVERIFY(m_Ops.removeAttributes(item, IFSOperations::EFileSystemAttribute(attributes)));
    QCOMPARE(int(lstatOf(item).st_mode & 07777), modeAfter);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QVERIFY2(log.lines(QtWarningMsg).isEmpty(), qPrintable(log.text()));

    // The round trip with setAttributes.
    QVERIFY(m_Ops.setAttributes(item, cReadOnly));
    // The mask 0222 covers the write bits of owner, group and others. On the way back just the
    // owner's 0200 is asked for, as removeAttributes() restores no other.
    QCOMPARE(int(lstatOf(item).st_mode & 0222), 0);
    QVERIFY(m_Ops.removeAttributes(item, cReadOnly));
    QCOMPARE(int(lstatOf(item).st_mode & 0200), 0200);
    // Gives the item ordinary permissions again, so that the temporary tree can be cleared
    // whatever the row had set.
    QCOMPARE(::chmod(QFile::encodeName(item).constData(), 0755), 0);

    // A link is left alone, and so is what it leads to.
    QVERIFY(write(path("target"), "t", 0444));
    QVERIFY(symlink(path("target"), path("link")));
    // The call succeeds although nothing is changed; a link is no error here.
    QVERIFY(m_Ops.removeAttributes(path("link"), cReadOnly));
    QCOMPARE(int(lstatOf(path("target")).st_mode & 07777), 0444);

    auto e = catchException([&] { m_Ops.removeAttributes(path("none"), cReadOnly); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("Specified path doesn't exist: ") + path("none"));
}

void TestFSOperations::getFSID()
{
    QVERIFY(write(path("f"), "x"));
    QVERIFY(symlink(path("f"), path("link")));
    unsigned long long before = 0, after = 0, link = 0;
    QVERIFY(m_Ops.getFSID(path("f"), before));
    // A rename keeps the inode, so the id must follow the file to its new name.
    QVERIFY(m_Ops.renameFile(path("f"), path("g"), false));
    QVERIFY(m_Ops.getFSID(path("g"), after));
    QCOMPARE(after, before);

    // The link itself is the item, not its target; the id is its inode number.
    QVERIFY(m_Ops.getFSID(path("link"), link));
    const struct stat st = lstatOf(path("link"));
    QCOMPARE(link, quint64(st.st_ino));
    // Link and target have inodes of their own, so equal ids would mean that the link had been
    // followed.
    QVERIFY(link != after);
    QCOMPARE(after, quint64(lstatOf(path("g")).st_ino));

    // The id is the inode number alone, all 64 bits of it: the device number
    // (which changes when a disk is plugged in again or remounted) is no part of it.
    struct stat made;
    // Zeroes the structure, so that the two fields set below are the only ones that could
    // influence the id.
    std::memset(&made, 0, sizeof made);
    // Bits are set at both ends of the number. Cut to 32 bits it would come out as 0x2A, so a
    // narrowing on the way shows.
    made.st_ino = 0xF00000000000002AULL;
    made.st_dev = 2049;
    QCOMPARE(CLinuxFSOperations::makeFSID(made), 0xF00000000000002AULL);
    // The same inode number on another device must give the same id as before.
    made.st_dev = ::makedev(259, 3);
    QCOMPARE(CLinuxFSOperations::makeFSID(made), 0xF00000000000002AULL);

    // An item gone since it was named is a race with the person's files: a Warning, not a fault.
    unsigned long long untouched = 5;
    // The warning is required as well as allowed. The call then returns false and leaves the 5 in
    // the output as it was.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lstat failed")));
    QVERIFY(!m_Ops.getFSID(path("none"), untouched));
    QCOMPARE(untouched, 5ULL);
}

void TestFSOperations::isSymbolicLink()
{
    QVERIFY(write(path("f"), "x"));
    QVERIFY(symlink(path("nowhere"), path("dangling")));
    // The question concerns the link itself, so a missing target makes no difference.
    QVERIFY(m_Ops.isSymbolicLink(path("dangling")));
    QVERIFY(!m_Ops.isSymbolicLink(path("f")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lstat failed")));
    // A missing item throws here, after the same warning for which getFSID() returns false. A
    // false from this method would read as "exists, but is no link".
    auto e = catchException([&] { m_Ops.isSymbolicLink(path("none")); });
    QCOMPARE(message(e), QStringLiteral("File not found: "));
    QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Invalid parameter"));
}

void TestFSOperations::fileAndDirFromFilename_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("dir");
    // A trailing slash is dropped before the split, so the last folder counts as the file part: c
    // in /a/b/. The folder part keeps its own trailing slash.
    QTest::newRow("folder path") << "/a/b/c/"
                                 << "c"
                                 << "/a/b/";
    QTest::newRow("file path") << "/a/b.txt"
                               << "b.txt"
                               << "/a/";
    // A name without a slash has no folder part, and the result is empty rather than "./".
    QTest::newRow("bare name") << "name"
                               << "name"
                               << "";
    // Once the slash is dropped nothing is left to split, so both parts are empty.
    QTest::newRow("root") << "/"
                          << ""
                          << "";
}

void TestFSOperations::fileAndDirFromFilename()
{
    QFETCH(QString, input);
    QFETCH(QString, file);
    QFETCH(QString, dir);
    // Both helpers are static and get made-up paths, so the split works on the text alone and
    // needs no such file on disk.
    QCOMPARE(CLinuxFSOperations::fileFromFilename(input), file);
    QCOMPARE(CLinuxFSOperations::dirFromFilename(input), dir);
}

// The generated main() runs the private slots in the order of their declaration, with
// initTestCase() first and init() before each test.
QTEST_GUILESS_MAIN(TestFSOperations)
#include "tst_fsoperations.moc"
