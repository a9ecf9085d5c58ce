// The zip job queue on real files: zip and unzip round trips, adding, the
// refusals, an abort and a failure (neither leaves an archive behind),
// hostile archives, the job queue and the worker thread.
#include "IniFile/CZipper.h"
#include "IniFile/CZipperThread.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QtTest>

#include <quazip.h>

#include <memory>
#include <unistd.h>

namespace {

// Every entry name of an archive, in archive order.
QStringList entries(const QString &archivePath)
{
    QuaZip archive(archivePath);
    // QVERIFY cannot be used in a function that returns a value. The failure is returned as a
    // made-up entry name instead, so the caller's comparison fails and prints it.
    if (!archive.open(QuaZip::mdUnzip))
        return {QStringLiteral("<cannot open>")};
    QStringList names = archive.getFileNameList();
    archive.close();
    return names;
}

// Relative path -> content ("<dir>" for folders) of a whole tree, links left out.
QMap<QString, QByteArray> tree(const QString &root)
{
    // Keys are relative to the root, so that two trees in different places, such as a source and
    // its unpacked copy, can be compared directly.
    QMap<QString, QByteArray> result;
    // Hidden is needed for names that start with a dot, and System for links whose target does not
    // exist. Links to folders are not followed, so nothing behind them is listed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        // Asked first because isDir() and reading both follow a link, which would then be entered
        // as the folder or file it points to. A link gets an entry of its own, "<link>", so a test
        // can notice when one was replaced.
        if (info.isSymLink())
            result.insert(relative, QByteArray("<link>"));
        else if (info.isDir())
            result.insert(relative, QByteArray("<dir>"));
        else
            result.insert(relative, TestSupport::readFile(info.filePath()));
    }
    return result;
}

// Lists the unfinished archives in one folder, including those with hidden names. Folders below
// are not searched, so the caller passes the folder in which the archive is made.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestZipper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void refusals();
    void folderRoundTrip();
    void singleFile();
    void addToArchive();
    void emptyFolder();
    void bigFileInPieces();
    void abortLeavesNothing();
    void failureLeavesNothing();
    void hostileArchive_data();
    void hostileArchive();
    void damagedArchive();
    void jobQueue();
    void finishedJobsNotRedone();
    void workerThread();

private:
    // Puts a name under the folder of the current test; it does not create anything.
    QString path(const QString &name) const { return m_Case->filePath(name); }
    void makeSourceTree(const QString &root);

    // Holds the redirected home for the whole run, while m_Case is replaced for each test.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<TestSupport::TempDir> m_Case;
};

void TestZipper::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
}

void TestZipper::init()
{
    // Also runs before each data row, so the links and files of one hostileArchive() row are not
    // there for the next.
    m_Case.reset(new TestSupport::TempDir);
}

// Fills a folder with what the zipper has to tell apart: 4 files, one of them hidden, the folders
// c, c/g and empty, and 2 links. Without the links that makes 7 archive entries, the number
// folderRoundTrip() expects. It relies on writeFile() to make missing folders. A QVERIFY that
// fails here ends just this helper, though the test is then marked as failed.
void TestZipper::makeSourceTree(const QString &root)
{
    QVERIFY(TestSupport::writeFile(root + QStringLiteral("/c/d.txt"), QByteArray("ddd")));
    QVERIFY(TestSupport::writeFile(root + QStringLiteral("/e.txt"), QByteArray("eeee")));
    QVERIFY(TestSupport::writeFile(root + QStringLiteral("/.hidden"), QByteArray("h")));
    // The length is given because the content starts with a zero byte, at which a plain C string
    // would end. The name covers characters outside ASCII and a blank.
    QVERIFY(TestSupport::writeFile(root + QStringLiteral("/c/g/ünïcode name.bin"), QByteArray("\0\1\2", 3)));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/empty")));
    QVERIFY(QFile::link(root + QStringLiteral("/e.txt"), root + QStringLiteral("/link.txt")));
    QVERIFY(QFile::link(root + QStringLiteral("/c"), root + QStringLiteral("/linkdir")));
}

void TestZipper::refusals()
{
    CZipper zipper;
    QSignalSpy errors(&zipper, &CZipper::error);
    QSignalSpy started(&zipper, &CZipper::zipStarted);
    const QString archive = path(QStringLiteral("a.zip"));
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("src/f.txt")), QByteArray("f")));

    // The root folder is refused as a source.
    QVERIFY(!zipper.zip(QStringLiteral("/"), archive, false));
    QVERIFY(!zipper.zip(path(QStringLiteral("missing")), archive, false));
    // Adding needs an archive; creating needs nothing there.
    QVERIFY(!zipper.zip(path(QStringLiteral("src")), archive, true));
    // The target exists here but is a folder, so there is no archive to add to.
    QVERIFY(!zipper.zip(path(QStringLiteral("src")), path(QStringLiteral("src")), true));
    QVERIFY(TestSupport::writeFile(archive, QByteArray("not touched")));
    QVERIFY(!zipper.zip(path(QStringLiteral("src")), archive, false));
    QCOMPARE(TestSupport::readFile(archive), QByteArray("not touched"));
    QVERIFY(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling.zip"))));
    // exists() follows links and says no for this one, although the name is taken. Creating an
    // archive there has to be refused all the same.
    QVERIFY(!zipper.zip(path(QStringLiteral("src")), path(QStringLiteral("dangling.zip")), false));
    // One error signal for each of the six refused calls, and no start signal, so they were
    // refused before any work began.
    QCOMPARE(errors.count(), 6);
    QCOMPARE(started.count(), 0);

    QVERIFY(!zipper.unzip(path(QStringLiteral("missing.zip")), path(QStringLiteral("out"))));
    QVERIFY(!zipper.unzip(path(QStringLiteral("src")), path(QStringLiteral("out"))));
    // The spy counts on from the six above, so the two refused unzip calls add one error each.
    QCOMPARE(errors.count(), 8);
    QVERIFY(leftovers(m_Case->path()).isEmpty());
}

void TestZipper::folderRoundTrip()
{
    const QString source = path(QStringLiteral("src"));
    makeSourceTree(source);
    const QString archive = path(QStringLiteral("out/tree.zip"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));

    CZipper zipper;
    QSignalSpy progress(&zipper, &CZipper::zipProgress);
    QSignalSpy started(&zipper, &CZipper::zipStarted);
    QSignalSpy finished(&zipper, &CZipper::zipFinished);
    // A trailing slash makes no difference.
    QVERIFY(zipper.zip(source + QLatin1Char('/'), archive, false));
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(TestSupport::fileMode(archive), 0600);
    QVERIFY(leftovers(path(QStringLiteral("out"))).isEmpty());

    // Folders first (with "/"), then files; links are not packed, hidden files are.
    const QStringList names = entries(archive);
    // Compared as a set because the order of names within a folder is up to the file system. The
    // part of the order that does matter, folders before files, is checked below on the first
    // three names.
    QCOMPARE(QSet<QString>(names.begin(), names.end()),
        QSet<QString>({QStringLiteral("c/"), QStringLiteral("c/g/"), QStringLiteral("empty/"),
            QStringLiteral("c/d.txt"), QStringLiteral("e.txt"), QStringLiteral(".hidden"),
            QStringLiteral("c/g/ünïcode name.bin")}));
    for (int i = 0; i < 3; ++i)
        QVERIFY2(names.at(i).endsWith(QLatin1Char('/')), qPrintable(names.join(QLatin1Char(','))));
    // One signal per entry, 3 folders and 4 files. Argument 0 is the total and stays at 7,
    // argument 1 counts from 1 to 7.
    QCOMPARE(progress.count(), 7);
    for (int i = 0; i < progress.count(); ++i) {
        QCOMPARE(progress.at(i).at(0).toUInt(), 7u);
        QCOMPARE(progress.at(i).at(1).toUInt(), quint32(i + 1));
    }

    // Neither of the two folder levels exists yet; unzip() has to make them.
    const QString target = path(QStringLiteral("unpacked/deeper"));
    QSignalSpy unzipProgress(&zipper, &CZipper::unzipProgress);
    QSignalSpy unzipFinished(&zipper, &CZipper::unzipFinished);
    QVERIFY(zipper.unzip(archive, target));
    QCOMPARE(unzipProgress.count(), 7);
    QCOMPARE(unzipFinished.count(), 1);
    QMap<QString, QByteArray> expected = tree(source);
    // tree() lists the links, but the archive does not hold them, so they are taken out before the
    // comparison.
    expected.remove(QStringLiteral("link.txt"));
    expected.remove(QStringLiteral("linkdir"));
    QCOMPARE(tree(target), expected);

    // Unpacking again replaces the content of existing files.
    QVERIFY(TestSupport::writeFile(target + QStringLiteral("/e.txt"), QByteArray("changed and longer")));
    // The text now in the file is longer than the packed "eeee". If it were overwritten without
    // being cut first, its tail would remain and the check below would fail.
    QVERIFY(zipper.unzip(archive, target));
    QCOMPARE(TestSupport::readFile(target + QStringLiteral("/e.txt")), QByteArray("eeee"));
}

void TestZipper::singleFile()
{
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("dir/f.txt")), QByteArray("single")));
    CZipper zipper;
    QSignalSpy progress(&zipper, &CZipper::zipProgress);
    QVERIFY(zipper.zip(path(QStringLiteral("dir/f.txt")), path(QStringLiteral("f.zip")), false));
    // The entry has the bare file name, without the folder it was taken from.
    QCOMPARE(entries(path(QStringLiteral("f.zip"))), QStringList({QStringLiteral("f.txt")}));
    QCOMPARE(progress.count(), 1);
    // Argument 2 is the size of the file, 6 bytes for "single", and argument 3 is the entry name.
    QCOMPARE(progress.at(0).at(2).toLongLong(), 6);
    QCOMPARE(progress.at(0).at(3).toString(), QStringLiteral("f.txt"));
}

// The second call has its last argument set to true and so adds to the archive of the first. The
// names of the folders one and two do not become part of the entry names, and the new entry comes
// after the old one.
void TestZipper::addToArchive()
{
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("one/a.txt")), QByteArray("a")));
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("two/b.txt")), QByteArray("b")));
    const QString archive = path(QStringLiteral("both.zip"));
    CZipper zipper;
    QVERIFY(zipper.zip(path(QStringLiteral("one")), archive, false));
    QVERIFY(zipper.zip(path(QStringLiteral("two")), archive, true));
    QCOMPARE(entries(archive), QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QVERIFY(zipper.unzip(archive, path(QStringLiteral("out"))));
    QCOMPARE(TestSupport::readFile(path(QStringLiteral("out/b.txt"))), QByteArray("b"));
    QVERIFY(leftovers(m_Case->path()).isEmpty());
}

void TestZipper::emptyFolder()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("nothing"))));
    CZipper zipper;
    QSignalSpy started(&zipper, &CZipper::zipStarted);
    QSignalSpy finished(&zipper, &CZipper::zipFinished);
    QVERIFY(zipper.zip(path(QStringLiteral("nothing")), path(QStringLiteral("empty.zip")), false));
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 1);
    // Only the end-of-directory record: the library itself cannot open it.
    QCOMPARE(QFileInfo(path(QStringLiteral("empty.zip"))).size(), 22);
    QVERIFY(TestSupport::readFile(path(QStringLiteral("empty.zip"))).startsWith(QByteArray("PK\x05\x06", 4)));
    // Although the library refuses such an archive, unzip() accepts it and still makes the target
    // folder.
    QVERIFY(zipper.unzip(path(QStringLiteral("empty.zip")), path(QStringLiteral("out"))));
    QVERIFY(QFileInfo(path(QStringLiteral("out"))).isDir());
}

// Uses a file of 10 MiB to check that content handled in pieces comes back whole, and that it
// counts as one entry with one progress signal carrying the full size.
void TestZipper::bigFileInPieces()
{
    QByteArray data(10 * 1024 * 1024, '\0');
    // Marks the start of each 4096-byte block with the low 8 bits of its number, so that lost or
    // swapped blocks show. There are 2560 blocks and the marks repeat after 256 of them, which is
    // 1 MiB.
    for (int i = 0; i < data.size(); i += 4096)
        data[i] = char(i / 4096);
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("big/data.bin")), data));
    CZipper zipper;
    QSignalSpy progress(&zipper, &CZipper::zipProgress);
    QVERIFY(zipper.zip(path(QStringLiteral("big")), path(QStringLiteral("big.zip")), false));
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0).at(2).toLongLong(), qint64(10485760));

    QSignalSpy unzipProgress(&zipper, &CZipper::unzipProgress);
    QVERIFY(zipper.unzip(path(QStringLiteral("big.zip")), path(QStringLiteral("out"))));
    QCOMPARE(unzipProgress.at(0).at(2).toLongLong(), qint64(10485760));
    QCOMPARE(TestSupport::readFile(path(QStringLiteral("out/data.bin"))), data);
}

void TestZipper::abortLeavesNothing()
{
    const QString source = path(QStringLiteral("src"));
    makeSourceTree(source);
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("other/x.txt")), QByteArray("x")));
    const QString archive = path(QStringLiteral("aborted.zip"));

    CZipper zipper;
    QSignalSpy finished(&zipper, &CZipper::zipFinished);
    // Sender and receiver are the same object in the same thread, so the lambda runs inside zip()
    // itself, at the first progress signal. The abort therefore arrives while the archive is being
    // written.
    const auto connection = connect(&zipper, &CZipper::zipProgress, &zipper, [&zipper] { zipper.abort(); });
    QVERIFY(connection);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("aborting ...")));
    QVERIFY(!zipper.zip(source, archive, false));
    // The finished signal comes after an abort too. It marks the end of the work, and only the
    // return value tells whether it succeeded.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!QFileInfo::exists(archive));
    QVERIFY(leftovers(m_Case->path()).isEmpty());
    // zip() clears the request when it gives up, so the same object can be used again.
    QVERIFY(!zipper.isAborted());

    // Adding, aborted: the archive stays as it was.
    disconnect(connection);
    // This call has to run to its end, which is why the aborting connection was removed first. It
    // can create the archive because the aborted run left nothing under that name.
    QVERIFY(zipper.zip(path(QStringLiteral("other")), archive, false));
    const QByteArray before = TestSupport::readFile(archive);
    connect(&zipper, &CZipper::zipProgress, &zipper, [&zipper] { zipper.abort(); });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("aborting ...")));
    QVERIFY(!zipper.zip(source, archive, true));
    QCOMPARE(TestSupport::readFile(archive), before);
    QVERIFY(leftovers(m_Case->path()).isEmpty());

    // An abort requested before the start is consumed there.
    CZipper early;
    // Sets the request while nothing is running. The first zip() uses it up and fails, and the
    // second, with the same arguments, succeeds.
    early.abort();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("aborting ...")));
    QVERIFY(!early.zip(source, path(QStringLiteral("early.zip")), false));
    QVERIFY(!early.isAborted());
    // The archive made here is also the input for the aborted unzip() below.
    QVERIFY(early.zip(source, path(QStringLiteral("early.zip")), false));

    // An aborted unzip reports failure, not success, and forgets the request.
    CZipper unzipper;
    QSignalSpy unzipFinished(&unzipper, &CZipper::unzipFinished);
    QSignalSpy unzipProgress(&unzipper, &CZipper::unzipProgress);
    connect(&unzipper, &CZipper::unzipProgress, &unzipper, [&unzipper] { unzipper.abort(); });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("aborting ...")));
    QVERIFY(!unzipper.unzip(path(QStringLiteral("early.zip")), path(QStringLiteral("unpacked"))));
    // The archive has seven entries, but the work stops after the first one.
    QCOMPARE(unzipProgress.count(), 1);
    QCOMPARE(unzipFinished.count(), 1);
    QVERIFY(!unzipper.isAborted());
}

void TestZipper::failureLeavesNothing()
{
    const QString source = path(QStringLiteral("src"));
    makeSourceTree(source);
    const QString archive = path(QStringLiteral("failed.zip"));
    CZipper zipper;
    QSignalSpy errors(&zipper, &CZipper::error);

    // Something appears at the target while the archive is written: it is
    // neither replaced nor joined by a half archive.
    auto connection = connect(&zipper, &CZipper::zipProgress, &zipper,
        [archive] { TestSupport::writeFile(archive, QByteArray("somebody else's")); });
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("failed to create zip target: \".*failed.zip\"")));
    QVERIFY(!zipper.zip(source, archive, false));
    disconnect(connection);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(TestSupport::readFile(archive), QByteArray("somebody else's"));
    QVERIFY(leftovers(m_Case->path()).isEmpty());

    // The target folder does not exist: nothing is made anywhere.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to create zip target:")));
    // Unlike unzip(), which makes its target folder, zip() does not make the folder for the
    // archive.
    QVERIFY(!zipper.zip(source, path(QStringLiteral("no/such/folder/x.zip")), false));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("no"))));

    // A source that cannot be opened half way through: an unreadable file
    // (not for root), or a write-only kernel attribute.
    QString unreadable;
    // Root can read a file whatever its permissions say, so taking away the read right helps just
    // for other users.
    if (geteuid() != 0) {
        unreadable = source + QStringLiteral("/e.txt");
        QVERIFY(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
    } else if (QFileInfo(QStringLiteral("/sys/bus/pci/rescan")).isFile()) {
        unreadable = QStringLiteral("/sys/bus/pci/rescan");
    } else {
        QSKIP("no unreadable file to be had");
    }
    const QString added = path(QStringLiteral("added.zip"));
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("first/one.txt")), QByteArray("1")));
    QVERIFY(zipper.zip(path(QStringLiteral("first")), added, false));
    const QByteArray before = TestSupport::readFile(added);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to open sourceFile:")));
    // For a normal user the source is the whole folder with the unreadable file in it. For root it
    // is the attribute file itself.
    QVERIFY(!zipper.zip(geteuid() != 0 ? source : unreadable, added, true));
    // The archive existed before and must be the same byte for byte, so a failed addition leaves
    // no partly written entry in it.
    QCOMPARE(TestSupport::readFile(added), before);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to open sourceFile:")));
    // The same failure when creating: no archive and no temporary file may be left.
    QVERIFY(!zipper.zip(geteuid() != 0 ? source : unreadable, path(QStringLiteral("fresh.zip")), false));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("fresh.zip"))));
    QVERIFY(leftovers(m_Case->path()).isEmpty());
}

// Entry names that lead out of the target folder. "a/../../evil.txt" begins inside it, but the
// second ".." goes one level above. Those that begin with "link/" look harmless as text and leave
// the folder through a link already there. "filelink" is itself a link, and writing to it would
// change the file it points to. A slash at the end makes a folder entry.
void TestZipper::hostileArchive_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../evil.txt";
    QTest::newRow("parent inside") << "a/../../evil.txt";
    QTest::newRow("parent folder") << "../evil/";
    QTest::newRow("absolute") << "/evil.txt";
    QTest::newRow("through a link") << "link/evil.txt";
    QTest::newRow("link folder") << "link/sub/";
    QTest::newRow("onto a link") << "filelink";
}

// Puts the target and a folder outside it next to each other below jail, with links from the
// target into the outside folder, and unpacks an archive whose second entry tries to leave the
// target.
void TestZipper::hostileArchive()
{
    QFETCH(QString, name);
    const QString target = path(QStringLiteral("jail/target"));
    const QString outside = path(QStringLiteral("jail/outside"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QFile::link(outside, target + QStringLiteral("/link")));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("/victim"), QByteArray("victim")));
    QVERIFY(QFile::link(outside + QStringLiteral("/victim"), target + QStringLiteral("/filelink")));
    // Taken over the whole of jail, so a change is noticed in the outside folder, beside the
    // target or in the links themselves.
    const QMap<QString, QByteArray> outsideBefore = tree(path(QStringLiteral("jail")));

    const QString archive = path(QStringLiteral("hostile.zip"));
    // The first entry is harmless, so the refusal happens with the unpacking already under way. A
    // name ending in a slash gets no content because it stands for a folder.
    QVERIFY(TestSupport::buildArchive(archive,
        {{QStringLiteral("fine.txt"), QByteArray("fine")},
            {name, name.endsWith(QLatin1Char('/')) ? QByteArray() : QByteArray("evil")}}));
    // Makes sure that the archive really holds the name as given. If it had been tidied up while
    // packing, the rest of the test would prove nothing.
    QCOMPARE(entries(archive).last(), name);

    CZipper zipper;
    QSignalSpy errors(&zipper, &CZipper::error);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to create target:")));
    QVERIFY(!zipper.unzip(archive, target));
    QCOMPARE(errors.count(), 1);

    QMap<QString, QByteArray> after = tree(path(QStringLiteral("jail")));
    // take() returns the content and also removes the entry. The harmless file stays unpacked, and
    // without it the tree must equal the one from before.
    QCOMPARE(after.take(QStringLiteral("target/fine.txt")), QByteArray("fine"));
    QCOMPARE(after, outsideBefore);
    // "../evil.txt" would land in jail, which the comparison above covers. This looks one level
    // further up.
    QVERIFY(!QFileInfo::exists(m_Case->filePath(QStringLiteral("evil.txt"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/evil.txt")));
    QCOMPARE(TestSupport::readFile(outside + QStringLiteral("/victim")), QByteArray("victim"));
}

void TestZipper::damagedArchive()
{
    const QString source = path(QStringLiteral("src"));
    makeSourceTree(source);
    const QString archive = path(QStringLiteral("d.zip"));
    CZipper zipper;
    QVERIFY(zipper.zip(source, archive, false));
    QByteArray bytes = TestSupport::readFile(archive);
    // A zip file has its directory at the end, so the first half of it has lost the list of
    // entries and cannot be opened.
    QVERIFY(TestSupport::writeFile(archive, bytes.left(bytes.size() / 2)));
    QSignalSpy errors(&zipper, &CZipper::error);
    QVERIFY(!zipper.unzip(archive, path(QStringLiteral("out"))));
    QCOMPARE(errors.count(), 1);

    // Starts with the letters of a zip signature but is no archive, so looking at the first two
    // bytes would not be enough.
    QVERIFY(TestSupport::writeFile(archive, QByteArray("PK not really a zip file")));
    QVERIFY(!zipper.unzip(archive, path(QStringLiteral("out"))));
    QCOMPARE(errors.count(), 2);
}

// The queue holds one target for each source. The paths used here do not exist, which shows that
// adding a job does not look at the disk.
void TestZipper::jobQueue()
{
    CZipper zipper;
    QVERIFY(zipper.addZipJob(QStringLiteral("/s1"), QStringLiteral("/a1.zip")));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("job already exists: \"/s1\" \"/a1.zip\"")));
    QVERIFY(!zipper.addZipJob(QStringLiteral("/s1"), QStringLiteral("/a1.zip")));
    QVERIFY(zipper.addZipJob(QStringLiteral("/s1"), QStringLiteral("/a2.zip")));
    // Adding the same source with another target is not a duplicate: it replaces the earlier
    // target.
    QCOMPARE(zipper.zipJobs().value(QStringLiteral("/s1")), QStringLiteral("/a2.zip"));
    // A job is removed only when both source and target match, and the target is now /a2.zip.
    QVERIFY(!zipper.removeZipJob(QStringLiteral("/s1"), QStringLiteral("/a1.zip")));
    QVERIFY(zipper.removeZipJob(QStringLiteral("/s1"), QStringLiteral("/a2.zip")));
    QVERIFY(zipper.zipJobs().isEmpty());
    QVERIFY(zipper.addZipJob(QStringLiteral("/s2"), QStringLiteral("/a.zip")));
    zipper.resetZipJobs();
    QVERIFY(zipper.zipJobs().isEmpty());

    QSignalSpy started(&zipper, &CZipper::jobsStarted);
    QSignalSpy finished(&zipper, &CZipper::jobsFinished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("nothing to do ..")));
    // Even an empty queue sends the started and the finished signal once each, so whoever waits
    // for them is not left waiting.
    zipper.processZipJobs();
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 1);
}

// Puts three jobs into one run, one for each outcome: one succeeds, one fails because its target
// folder is missing, and one has a source that does not exist.
void TestZipper::finishedJobsNotRedone()
{
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("s1/a.txt")), QByteArray("a")));
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("s2/b.txt")), QByteArray("b")));
    CZipper zipper;
    QVERIFY(zipper.addZipJob(path(QStringLiteral("s1")), path(QStringLiteral("one.zip"))));
    QVERIFY(zipper.addZipJob(path(QStringLiteral("s2")), path(QStringLiteral("missing/two.zip"))));
    QVERIFY(zipper.addZipJob(path(QStringLiteral("vanished")), path(QStringLiteral("three.zip"))));

    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("failed to zip: \".*s2\" \".*two.zip\"")));
    zipper.processZipJobs();
    // The finished job and the vanished source are gone; the failed job waits.
    QCOMPARE(zipper.zipJobs().keys(), QStringList({path(QStringLiteral("s2"))}));
    QCOMPARE(entries(path(QStringLiteral("one.zip"))), QStringList({QStringLiteral("a.txt")}));

    // The next run does only the job that failed, now that it can succeed.
    QVERIFY(QDir().mkpath(path(QStringLiteral("missing"))));
    zipper.processZipJobs();
    QVERIFY(zipper.zipJobs().isEmpty());
    // Checked again to show that the finished job left the archive as it was.
    QCOMPARE(entries(path(QStringLiteral("one.zip"))), QStringList({QStringLiteral("a.txt")}));
    QCOMPARE(entries(path(QStringLiteral("missing/two.zip"))), QStringList({QStringLiteral("b.txt")}));

    // An abort stops the queue before the next job and is forgotten there.
    QVERIFY(zipper.addZipJob(path(QStringLiteral("s1")), path(QStringLiteral("four.zip"))));
    // Created after the two earlier runs, so it counts just the aborted one.
    QSignalSpy finished(&zipper, &CZipper::jobsFinished);
    zipper.abort();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("aborting ...")));
    zipper.processZipJobs();
    // An aborted queue does not send its finished signal, unlike a single aborted zip(). The job
    // stays in the queue for a later run.
    QCOMPARE(finished.count(), 0);
    QVERIFY(!zipper.isAborted());
    QCOMPARE(zipper.zipJobs().size(), 1);
}

void TestZipper::workerThread()
{
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("s/a.txt")), QByteArray("a")));
    CZipper *zipper = new CZipper;
    QVERIFY(zipper->addZipJob(path(QStringLiteral("s")), path(QStringLiteral("threaded.zip"))));
    CZipWorkerThread thread;
    QCOMPARE(thread.getName(), QByteArray("CZipWorkerThread"));
    QVERIFY(thread.startThread(zipper));
    // Waits up to 20 seconds for the thread to end. The zipper may be used from this thread again
    // only after that.
    QVERIFY(thread.wait(20000));
    QCOMPARE(entries(path(QStringLiteral("threaded.zip"))), QStringList({QStringLiteral("a.txt")}));
    QVERIFY(zipper->zipJobs().isEmpty());
    // The thread does not take over the zipper. It is deleted here, after the wait, when the
    // worker can no longer use it.
    delete zipper;

    // This thread is not started; just its name is checked.
    CZipperThread loopThread;
    QCOMPARE(loopThread.getName(), QByteArray("CZipperThread"));
}

QTEST_GUILESS_MAIN(TestZipper)
#include "tst_zipper.moc"
