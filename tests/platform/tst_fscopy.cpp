// Copying files and folder trees, and emptying folders.

#include "FsTestHelpers.h"
#include "FsTreeSnapshot.h"
#include "TestSupport.h"

#include "fsapi/linux/CLinuxFSOperations.h"
#include "fsapi/linux/LinuxFSSupport.h"
#include "threading/LogMessageTemplate.h"

#include <QRegularExpression>
#include <QtTest>

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

using namespace FsTest;
using TestSupport::FsTree;

// Runs copies, clean-ups and renames against real files in a temporary folder and checks what is
// left on disk as well as the result or exception. QtTest calls init before each test function and
// each data row, so every case starts in an empty folder that path() points into. A function
// ending in _data supplies the rows that its namesake fetches by column name. Most cases use the
// shared m_Ops; those that need a failing step build their own CFaultInjectingFSOperations, so an
// armed fault cannot reach another test.
class TestFSCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void copyFile_data();
    void copyFile();
    void copyFileErrors();
    void copyFileCreatesMissingFolders();
    void copyFileOfPseudoFile();
    void copyOverwriteIsAtomic_data();
    void copyOverwriteIsAtomic();
    void copyDirectory();
    void copyDirectoryErrors();
    void copyDirectoryFailsOnAnyFailedEntry();
    void copyDirectoryFailedSubfolder();
    void cleanDirectory();
    void cleanDirectoryErrors();
    void cleanDirectoryFailsOnAnyFailedEntry_data();
    void cleanDirectoryFailsOnAnyFailedEntry();
    void unknownEntryTypesAreLooked();
    void renameWithoutTheNoReplaceFlag_data();
    void renameWithoutTheNoReplaceFlag();

private:
    QString path(const QString &relative) const { return m_Dir->filePath(relative); }

    // Replaced by init before each case, so path() may only be used once init has run.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    CLinuxFSOperations m_Ops;
};

// The umask is fixed because the expected permissions depend on it: a folder made with 0777 comes
// out as 0755, the mode cleanDirectory expects for "sub".
void TestFSCopy::initTestCase()
{
    QVLogGate::setLevel(3);
    ::umask(022);
}

void TestFSCopy::init()
{
    // The new folder is made before reset destroys the old one, so the two briefly exist side by
    // side.
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
}

void TestFSCopy::copyFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("existing"); // null: no destination yet
    // 3,158,073 bytes, which is 57 more than a multiple of 4096, so a copy in blocks has to handle
    // a short last one.
    QByteArray big(3 * 1024 * 1024 + 12345, Qt::Uninitialized);
    // The buffer starts uninitialized, so each byte must be set. The product passes 32 bits for
    // large i, which is well defined for unsigned and just wraps. Byte 1 is 7919 >> 3 = 989, cut
    // to 221; byte 2 is 1979, cut to 187.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((unsigned(i) * 7919u) >> 3);
    QTest::newRow("empty file keeps mode") << QByteArray("") << 0640 << QByteArray();
    QTest::newRow("small") << QByteArray("hello") << 0644 << QByteArray();
    QTest::newRow("big, odd size") << big << 0600 << QByteArray();
    // Five bytes over 100,000: a copy that wrote into the old file without cutting it would leave
    // a tail of L.
    QTest::newRow("over a longer file") << QByteArray("short") << 0644 << QByteArray(100000, 'L');
    QTest::newRow("over a shorter file") << big << 0755 << QByteArray("s");
}

void TestFSCopy::copyFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(QByteArray, existing);
    QVERIFY(write(path("src"), content, mode));
    // The old destination gets 0600, a mode that neither overwrite row asks for, so the mode check
    // below shows that the source's mode replaced it.
    if (!existing.isNull())
        QVERIFY(write(path("dst"), existing, 0600));
    // As the cases here and below show, a true third argument has missing destination folders
    // made, while false makes them an error. A true last argument lets an existing file be
    // replaced, while false gives FileExists.
    QVERIFY(m_Ops.copyFile(path("src"), path("dst"), false, false, true));
    QVERIFY(TestSupport::readFile(path("dst")) == content);
    // st_mode also holds the file type; the mask keeps the permission bits with setuid, setgid and
    // sticky.
    QCOMPARE(int(lstatOf(path("dst")).st_mode & 07777), mode);
    // Nothing else is left in the folder (no temporary copy).
    QCOMPARE(QDir(m_Dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList {"dst", "src"}));
}

void TestFSCopy::copyFileErrors()
{
    QVERIFY(write(path("src"), "new"));
    QVERIFY(write(path("dst"), "old"));
    QVERIFY(mkdir(path("folder")));

    auto e = catchException([&] { m_Ops.copyFile(path("src"), path("dst"), true, false, false); });
    QCOMPARE(className(e), QStringLiteral("FileExists"));
    QCOMPARE(message(e), QStringLiteral("Destination already exists: ") + path("dst"));
    QCOMPARE(TestSupport::readFile(path("dst")), QByteArray("old"));

    e = catchException([&] { m_Ops.copyFile(path("none"), path("x"), true, false, false); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("File not found: ") + path("none"));
    QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Specified file doesn't exist"));

    e = catchException([&] { m_Ops.copyFile(path("folder"), path("x"), true, false, false); });
    QCOMPARE(message(e), path("folder") + QStringLiteral(" is a directory"));

    // Same missing parent as in copyFileCreatesMissingFolders, but with the third argument false:
    // the call must fail and must not leave "missing" behind.
    e = catchException([&] { m_Ops.copyFile(path("src"), path("missing/x"), false, false, false); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("Specified path doesn't exist: ") + path("missing/x"));
    QVERIFY(!exists(path("missing")));

    // A folder in the destination's place cannot be overwritten.
    e = catchException([&] { m_Ops.copyFile(path("src"), path("folder"), false, false, true); });
    // The errno tells the causes apart under one message text: EISDIR here, EIO for the unreadable
    // source in copyOverwriteIsAtomic.
    QCOMPARE(message(e), QStringLiteral("createDirectory failed. Errno: %1").arg(EISDIR));
    QCOMPARE(QDir(path("folder")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

void TestFSCopy::copyFileCreatesMissingFolders()
{
    QVERIFY(write(path("src"), "data"));
    QVERIFY(m_Ops.copyFile(path("src"), path(QString::fromUtf8("a/b/ä/dst")), true, false, false));
    QCOMPARE(TestSupport::readFile(path(QString::fromUtf8("a/b/ä/dst"))), QByteArray("data"));
    // 0700 is narrower than the 0755 that the umask alone would give, so the copy has to ask for
    // private folders itself.
    QCOMPARE(int(lstatOf(path("a/b")).st_mode & 07777), 0700);
}

void TestFSCopy::copyFileOfPseudoFile()
{
    // /proc files report no length: the copy still takes their whole content.
    QVERIFY(m_Ops.copyFile(QStringLiteral("/proc/self/status"), path("status"), false, false, false));
    QVERIFY(TestSupport::readFile(path("status")).contains("Pid:"));
}

void TestFSCopy::copyOverwriteIsAtomic_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("existing target keeps its content") << true;
    QTest::newRow("new target is not left half-written") << false;
}

void TestFSCopy::copyOverwriteIsAtomic()
{
    QFETCH(bool, targetExists);
    // Reading this file fails at its first byte (nothing is mapped at address 0).
    const QString failing = QStringLiteral("/proc/self/mem");
    if (targetExists)
        QVERIFY(write(path("target"), "the old content", 0640));
    const FsTree before = TestSupport::snapshotTree(m_Dir->path());
    // Only used when the target exists; in the other row there is no file to take a number from.
    const ino_t inode = lstatOf(path("target")).st_ino;

    auto e = catchException([&] { m_Ops.copyFile(failing, path("target"), false, false, true); });
    QCOMPARE(message(e), QStringLiteral("createDirectory failed. Errno: %1").arg(EIO));
    // One comparison covers both rows: an old target keeps its content and mode, a new one does
    // not appear, and no temporary file stays behind.
    QCOMPARE(TestSupport::snapshotTree(m_Dir->path()), before);

    // A successful overwrite replaces the target whole (a new file moved in).
    if (targetExists) {
        QVERIFY(write(path("src"), "new"));
        QVERIFY(m_Ops.copyFile(path("src"), path("target"), false, false, true));
        QCOMPARE(TestSupport::readFile(path("target")), QByteArray("new"));
        // Writing into the old file would keep its inode. A file built beside it and then moved
        // over must have another number, because both exist at the same time.
        QVERIFY(lstatOf(path("target")).st_ino != inode);
    }
}

void TestFSCopy::copyDirectory()
{
    const QString src = path("src");
    // No folder is made first: write is relied on to create the missing parents, here "src"
    // itself.
    QVERIFY(write(src + "/a.txt", "alpha", 0640));
    QVERIFY(write(src + "/.hidden", "h"));
    QVERIFY(write(src + QString::fromUtf8("/Grüße/ünïcödé.txt"), "u"));
    QVERIFY(write(src + "/nested/deep/f", "deep", 0755));
    QVERIFY(mkdir(src + "/empty"));
    QVERIFY(write(path("outside/secret"), "do not copy"));
    QVERIFY(symlink(QStringLiteral("a.txt"), src + "/inlink"));
    QVERIFY(symlink(path("outside/secret"), src + "/outlink"));
    // Two steps up from src/nested is the temporary folder, so this link leaves the tree although
    // its text is relative, and it must stay a link.
    QVERIFY(symlink(QStringLiteral("../../outside/secret"), src + "/nested/relative-out"));
    QVERIFY(symlink(QStringLiteral("nested"), src + "/dirlink"));
    QVERIFY(symlink(QStringLiteral("nowhere"), src + "/dangling"));
    const FsTree source = TestSupport::snapshotTree(src);

    QVERIFY(m_Ops.copyDirectory(src, path("dst")));

    // Folders are made anew (rwx------), files keep content and mode, a link to
    // a file of the tree arrives as that file, every other link as the link.
    FsTree expected;
    // The expectation is derived from the source snapshot: folder descriptions start with "dir"
    // and get the new mode, the rest is taken over unchanged, links included.
    for (auto it = source.begin(); it != source.end(); ++it) {
        if (it.value().startsWith(QLatin1String("dir")))
            expected.insert(it.key(), TestSupport::describeFolder(0700));
        else
            expected.insert(it.key(), it.value());
    }
    // Overwrites the link entry taken from the source: "inlink" must arrive as a regular file with
    // the content and the 0640 of a.txt.
    expected.insert(QStringLiteral("inlink"), TestSupport::describeFile("alpha", 0640));
    QCOMPARE(TestSupport::snapshotTree(path("dst")), expected);
    QCOMPARE(TestSupport::snapshotTree(src), source);

    // An empty folder gives an empty folder.
    QVERIFY(mkdir(path("e")));
    QVERIFY(m_Ops.copyDirectory(path("e"), path("e2")));
    QCOMPARE(TestSupport::snapshotTree(path("e2")), FsTree());
}

void TestFSCopy::copyDirectoryErrors()
{
    QVERIFY(write(path("src/f"), "x"));
    QVERIFY(mkdir(path("dst")));
    // An existing destination is refused, not merged into, and the next case shows that a missing
    // parent is not created.
    auto e = catchException([&] { m_Ops.copyDirectory(path("src"), path("dst")); });
    QCOMPARE(className(e), QStringLiteral("DirectoryExists"));
    e = catchException([&] { m_Ops.copyDirectory(path("src"), path("no/parent")); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    e = catchException([&] { m_Ops.copyDirectory(path("none"), path("x")); });
    QCOMPARE(className(e), QStringLiteral("DoesNotExist"));
    QCOMPARE(message(e), QStringLiteral("File not found: ") + path("none"));
    e = catchException([&] { m_Ops.copyDirectory(path("src/f"), path("x")); });
    QCOMPARE(message(e), path("src/f") + QStringLiteral(" is not a directory"));
}

void TestFSCopy::copyDirectoryFailsOnAnyFailedEntry()
{
    // One file of a folder cannot be written at the destination (its path grows
    // past the system's limit there); its siblings copy well. Whatever the
    // listing order, the copy as a whole fails with that entry's error.
    const QString src = path("s");
    const QString longName(250, QLatin1Char('n'));
    QString deep = src;
    // Each round adds 251 characters, and the loop ends with deep between 3734 and 3984 long. That
    // leaves a last name of 255 down to 5 characters, within the 255 a file name may have. With
    // deep at 3800 the name gets 189, and 3800 + 1 + 189 is 3990.
    while (deep.size() + 251 + 5 < 3990)
        deep += QLatin1Char('/') + longName;
    const QString failingName(3990 - deep.size() - 1, QLatin1Char('f'));
    QVERIFY(failingName.size() >= 5);
    QVERIFY(failingName.size() < 256);
    QVERIFY(write(deep + "/a", "a"));
    QVERIFY(write(deep + QLatin1Char('/') + failingName, "too long there"));
    QVERIFY(write(deep + "/z", "z"));
    const QString sourceFile = deep + QLatin1Char('/') + failingName;
    QVERIFY(sourceFile.size() < 4096);

    // 107 more characters: the failing file's path passes 4095 there, its
    // folder's and siblings' paths stay below.
    const QString destination = path(QString(1 + 107, QLatin1Char('D')));
    const QString destinationDeep = destination + deep.mid(src.size());
    QVERIFY(destinationDeep.size() + 1 + failingName.size() > 4095);
    QVERIFY(destinationDeep.size() + 2 <= 4095);
    auto e = catchException([&] { m_Ops.copyDirectory(src, destination); });
    QVERIFY2(message(e).startsWith(QStringLiteral("copyFile failed. Errno: %1: ").arg(ENAMETOOLONG)),
        qPrintable(message(e)));
    // Both siblings must be there, which shows that the walk went on past the failing entry before
    // the error was thrown.
    QCOMPARE(TestSupport::readFile(destinationDeep + "/a"), QByteArray("a"));
    QCOMPARE(TestSupport::readFile(destinationDeep + "/z"), QByteArray("z"));
}

void TestFSCopy::copyDirectoryFailedSubfolder()
{
    QVERIFY(write(path("src/x/1"), "1"));
    QVERIFY(write(path("src/y/2"), "2"));
    QVERIFY(write(path("src/z/3"), "3"));
    QVERIFY(write(path("src/f"), "f"));
    CFaultInjectingFSOperations ops;
    // The first sub-folder listed cannot be made at the destination.
    int made = 0;
    const QString destination = path("dst");
    // The test on p lets the destination folder itself be made. Because && stops early, made only
    // counts sub-folders: the first sees 0 and fails, later ones see 1 or more and go through.
    ops.armWhen(
        [&](const QString &operation, const QString &p) {
            return operation == QLatin1String("createDirectory") && p != destination && made++ == 0;
        },
        CFaultInjectingFSOperations::eReturnFalse);
    // Has to be registered before the copy, and the test also fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not create directory ")));
    QVERIFY(!ops.copyDirectory(path("src"), path("dst")));
    // Which of x, y and z is missing depends on the listing order, so only the number of copied
    // folders is checked.
    const QStringList copied = QDir(path("dst")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(copied.size(), 2);
    QCOMPARE(TestSupport::readFile(path("dst/f")), QByteArray("f"));
}

void TestFSCopy::cleanDirectory()
{
    const auto fill = [this] {
        QVERIFY(write(path("d/f1"), "1"));
        QVERIFY(write(path("d/.hidden"), "h"));
        QVERIFY(write(path(QString::fromUtf8("d/Grüße")), "g"));
        QVERIFY(write(path("d/sub/inner"), "i"));
        QVERIFY(write(path("keep/k"), "k"));
        QVERIFY(symlink(path("keep"), path("d/link-to-folder")));
    };
    fill();
    // With false, sub-folders keep their content while files, hidden ones included, and links are
    // removed. The link to a folder counts as a link, not as a folder to keep.
    QVERIFY(m_Ops.cleanDirectory(path("d"), false));
    FsTree expected;
    expected.insert(QStringLiteral("sub"), TestSupport::describeFolder(0755));
    expected.insert(QStringLiteral("sub/inner"), TestSupport::describeFile("i"));
    QCOMPARE(TestSupport::snapshotTree(path("d")), expected);

    fill();
    QVERIFY(m_Ops.cleanDirectory(path("d"), true));
    QCOMPARE(TestSupport::snapshotTree(path("d")), FsTree());
    QVERIFY(m_Ops.directoryExists(path("d")));
    // The link in "d" pointed at "keep"; its file survives only if the link itself was removed and
    // not walked into.
    QCOMPARE(TestSupport::readFile(path("keep/k")), QByteArray("k"));
}

void TestFSCopy::cleanDirectoryErrors()
{
    QVERIFY(write(path("f"), "x"));
    auto e = catchException([&] { m_Ops.cleanDirectory(path("f"), true); });
    QCOMPARE(message(e), path("f") + QStringLiteral(" is not a directory"));
    // A missing folder is reported by a log message and a false result, unlike a file in its
    // place, which throws.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("directory doesn't exists")));
    QVERIFY(!m_Ops.cleanDirectory(path("none"), true));
}

void TestFSCopy::cleanDirectoryFailsOnAnyFailedEntry_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("with a system error") << int(ENOTEMPTY);
    QTest::newRow("without one") << 0;
}

void TestFSCopy::cleanDirectoryFailsOnAnyFailedEntry()
{
    QFETCH(int, error);
    QVERIFY(mkdir(path("d/a")));
    QVERIFY(mkdir(path("d/b")));
    QVERIFY(mkdir(path("d/c")));
    CFaultInjectingFSOperations ops;
    // The first sub-folder listed cannot be removed; the others can, after it.
    ops.arm({0}, CFaultInjectingFSOperations::eReturnFalse, error);
    bool result = true;
    auto e = catchException([&] { result = ops.cleanDirectory(path("d"), true); });
    if (error) {
        QCOMPARE(message(e), QStringLiteral("deleteFile failed. Errno: %1").arg(error));
    } else {
        QVERIFY(!e);
        QVERIFY(!result);
    }
    // One call for each of a, b and c: the refused removal does not stop the other two, so exactly
    // one folder is left.
    QCOMPARE(ops.calls(), 3);
    QCOMPARE(QDir(path("d")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

void TestFSCopy::unknownEntryTypesAreLooked()
{
    // Listings that do not report the kind of an entry: lstat tells.
    QVERIFY(write(path("d/file"), "x"));
    QVERIFY(mkdir(path("d/folder")));
    // The link points to a folder on purpose: a lookup that followed it would answer directory,
    // not link.
    QVERIFY(symlink(QStringLiteral("folder"), path("d/link")));
    DIR *dir = ::opendir(QFile::encodeName(path("d")).constData());
    QVERIFY(dir);
    struct dirent entry;
    // Zeroed once, then only d_name changes from case to case; d_type stays DT_UNKNOWN, so each
    // answer has to come from looking the name up in the open folder.
    std::memset(&entry, 0, sizeof(entry));
    entry.d_type = DT_UNKNOWN;
    // "gone" is never created and stands for an entry removed between listing and lookup.
    const QList<std::pair<const char *, LinuxFSSupport::EEntryKind>> cases {
        {"file", LinuxFSSupport::eEntryFile}, {"folder", LinuxFSSupport::eEntryDirectory},
        {"link", LinuxFSSupport::eEntryLink}, {"gone", LinuxFSSupport::eEntryVanished}};
    for (const auto &c : cases) {
        std::strcpy(entry.d_name, c.first);
        QCOMPARE(int(LinuxFSSupport::entryKind(dir, &entry)), int(c.second));
    }
    ::closedir(dir);
}

void TestFSCopy::renameWithoutTheNoReplaceFlag_data()
{
    // What stands at the source and the destination ("" none, "f" a file, "d" an empty folder,
    // "l" a link), and whether the rename may go through.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("moved");
    QTest::newRow("file to a free name") << "f"
                                         << "" << true;
    QTest::newRow("file onto a file") << "f"
                                      << "f" << false;
    QTest::newRow("file onto a folder") << "f"
                                        << "d" << false;
    QTest::newRow("file onto a link") << "f"
                                      << "l" << false;
    QTest::newRow("link to a free name") << "l"
                                         << "" << true;
    QTest::newRow("link onto a file") << "l"
                                      << "f" << false;
    QTest::newRow("folder to a free name") << "d"
                                           << "" << true;
    // A plain rename replaces an empty folder without complaint, so this row fails if nothing
    // checks the destination first.
    QTest::newRow("folder onto an empty folder") << "d"
                                                 << "d" << false;
    QTest::newRow("folder onto a file") << "d"
                                        << "f" << false;
    QTest::newRow("folder onto a link") << "d"
                                        << "l" << false;
}

void TestFSCopy::renameWithoutTheNoReplaceFlag()
{
    // The fallback for file systems that refuse the no-replace flag must never replace either.
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, moved);
    // An empty kind creates nothing and counts as success. For a link, content is the target's
    // name; neither "source" nor "destination" exists, so the link dangles and a check that
    // follows links would wrongly take the name as free.
    const auto make = [this](const QString &kind, const QString &name, const QByteArray &content) {
        if (kind == QLatin1String("f"))
            return write(path(name), content);
        if (kind == QLatin1String("d"))
            return mkdir(path(name));
        if (kind == QLatin1String("l"))
            return symlink(QString::fromLatin1(content), path(name));
        return true;
    };
    QVERIFY(make(source, QStringLiteral("from"), "source"));
    QVERIFY(make(destination, QStringLiteral("to"), "destination"));
    // Remembers the inode that must be found at "to" afterwards: the source's own if the name is
    // free, which proves a move and not a copy, otherwise that of the entry already there, which
    // must stay.
    const struct stat before
        = lstatOf(path(destination.isEmpty() ? QStringLiteral("from") : QStringLiteral("to")));
    const bool result = LinuxFSSupport::renameNoReplaceWithoutFlag(
        QFile::encodeName(path(QStringLiteral("from"))), QFile::encodeName(path(QStringLiteral("to"))));
    QCOMPARE(result, moved);
    if (moved) {
        QVERIFY(!exists(path(QStringLiteral("from"))));
        QCOMPARE(lstatOf(path(QStringLiteral("to"))).st_ino, before.st_ino);
        if (source == QLatin1String("f")) {
            QFile file(path(QStringLiteral("to")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("source"));
        }
    } else {
        // Every refusal must give the same errno, whatever kinds meet: for a folder onto a file, a
        // plain rename would report ENOTDIR.
        QCOMPARE(errno, EEXIST);
        QVERIFY(exists(path(QStringLiteral("from"))));
        QCOMPARE(lstatOf(path(QStringLiteral("to"))).st_ino, before.st_ino);
    }
}

// Supplies main with a QCoreApplication, so no display is needed. The moc output is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFSCopy)
#include "tst_fscopy.moc"
