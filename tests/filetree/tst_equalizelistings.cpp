// The listings of the file tree on the real server: the database side of a
// scan (folders and files present in the space folder, in the scanner's
// order, also against a real temporary tree) and the folder content that is
// missing from the space folder.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CQVFileInfo.h"
#include "fsapi/CFSOperations.h"

#include <QDirIterator>
#include <QSqlError>
#include <QtTest>

#include <unistd.h>

using namespace DBAPITest;
using TestSupport::thrown;

namespace {

// A folder counts as present in the space folder when its CurrentVersionInFSID holds this value.
// It is kept as text because markPresent() pastes it into SQL, and
// statementFailureReachesTheCaller() recognises the folder query by the same digits.
const char *const cPresentFolder = "4294967295";

// Flattens a listing to "FSID|Path|Name" strings in list order, for example
// "20|/docs/|conflicted", so one QCOMPARE checks content and order together. Path and name go in
// through a single arg() call, which keeps a percent sign in a path from being taken for a
// placeholder.
QStringList keys(const QList<CQVFileInfo> &list)
{
    QStringList out;
    for (const CQVFileInfo &r : list)
        out << QStringLiteral("%1|%2|%3").arg(r.m_FSID).arg(r.m_Path, r.m_Name);
    return out;
}

// For listings whose file system ids do not matter. Plain concatenation works because m_Path ends
// with a slash: "/a/" and "sub" give "/a/sub".
QStringList pathNames(const QList<CQVFileInfo> &list)
{
    QStringList out;
    for (const CQVFileInfo &r : list)
        out << r.m_Path + r.m_Name;
    return out;
}

// Takes the seed by value and returns the changed copy, so it can be nested with withFsid() inside
// a seed list. The time is in milliseconds since 1970, while the listings hand back whole seconds.
SSeed timed(SSeed s, double created)
{
    s.created = created;
    return s;
}

SSeed withFsid(SSeed s, quint64 fsid)
{
    s.fsid = fsid;
    return s;
}

} // namespace

// One fixture database and one access object serve the whole class. init() clears the fixture
// before each test, so a test may use only ids from the SSeeded it got itself, and global ids such
// as "D1" can be used again in the next test.
class TestEqualizeListings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBFileSystemAPI> m_Api;

    // Valid only between initTestCase() and cleanupTestCase(), because it dereferences m_Api
    // without a check.
    CDBFileSystemAPI &api() { return *m_Api; }
    // Marks seeded folders as present by direct SQL; dir() alone leaves a folder absent, as
    // "absent" in foldersPresentInTheSpaceFolder() shows. A failed QVERIFY here marks the test as
    // failed but returns from this helper only, not from the calling test.
    void markPresent(const SSeeded &tree, const QList<QByteArray> &folders)
    {
        for (const QByteArray &folder : folders)
            QVERIFY(
                m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE ID = %2")
                                    .arg(QLatin1String(cPresentFolder))
                                    .arg(tree.fileId(folder))));
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("ftequalize");
        QVERIFY(m_Fixture->isValid());
        // Needs the fixture first, since the database name comes from it.
        m_Api = std::make_unique<CDBFileSystemAPI>(
            CDBFileSystemAPI::threadConnectionName(), m_Fixture->dataBaseName());
        m_Api->initialize();
    }
    void init() { QVERIFY(m_Fixture->clear()); }
    void cleanupTestCase()
    {
        // The access object goes before the fixture whose database it works on.
        m_Api.reset();
        m_Fixture.reset();
    }

    void rootOnlyGivesNoFolders()
    {
        const SSeeded tree = m_Fixture->seed({});
        // There is no WHERE clause, so whatever rows an empty seed leaves in tbl_file are marked
        // present as well. The listings must still come back empty and report that with false,
        // which here means "no rows" and not an error.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 4294967295")));
        QList<CQVFileInfo> dirs;
        QVERIFY(!api().getAllDirsForEqualize(tree.spaceId, dirs, false));
        QVERIFY(dirs.isEmpty());
        QList<CQVFileInfo> files;
        QVERIFY(!api().getAllFilesForEqualize(tree.spaceId, files, true));
        QVERIFY(files.isEmpty());
    }

    void foldersPresentInTheSpaceFolder()
    {
        // Two conditions are told apart here. "conflicted" (flag 4) and "trashed" (flag 2) are
        // both marked present below, yet just the first is listed; "absent" has no flag but is not
        // marked, so it stays out too.
        const SSeeded tree = m_Fixture->seed({
            withFsid(timed(dir("/", "docs", "D1"), 1600000000999.0), 30),
            withFsid(dir("/docs/", "conflicted", "D2", 4), 20),
            withFsid(dir("/", "absent", "D3"), 10),
            withFsid(dir("/", "trashed", "D4", 2), 5),
        });
        markPresent(tree, {"D1", "D2", "D4"});
        // Another space's folder never shows.
        const SSeeded other = m_Fixture->seed({withFsid(dir("/", "elsewhere", "X1"), 1)});
        markPresent(other, {"X1"});

        QList<CQVFileInfo> dirs;
        QVERIFY(api().getAllDirsForEqualize(tree.spaceId, dirs, false));
        // The order follows the file system id, 20 before 30, so the child /docs/conflicted comes
        // before its parent /docs. Code that reads this list cannot count on parents coming first.
        QCOMPARE(keys(dirs), (QStringList {"20|/docs/|conflicted", "30|/|docs"}));
        const CQVFileInfo &docs = dirs.at(1);
        QCOMPARE(docs.m_Source, 1);
        QVERIFY(docs.m_IsDirectory);
        QVERIFY(!docs.m_Compressed && !docs.m_Archived);
        QCOMPARE(docs.m_FileID, tree.fileId("D1"));
        // A folder has no version row, so version, size and fingerprint keep their empty values,
        // and the modification time repeats the creation time.
        QCOMPARE(docs.m_VersionID, 0u);
        QCOMPARE(docs.m_Size, qint64(0));
        // Seeded as 1600000000999 ms: the fraction is cut off, not rounded up to 1600000001.
        QCOMPARE(docs.m_Created, QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC));
        QCOMPARE(docs.m_Modified, docs.m_Created);
        QVERIFY(docs.m_FingerPrint.isEmpty());
    }

    void filesWithTheirVersionInTheSpaceFolder()
    {
        // Each file below the first probes one condition. File flag 4 is listed, 2 is not, and 6
        // (2 and 4 together) is not, so 2 wins. Version flag 2 drops F5. F6 has 24, which is 8 and
        // 16: V1 has 8 without 16 and V2 has 16 without 8, and both are listed, so it is the pair
        // that excludes. F7 has a version but no current() entry.
        const SSeeded tree = m_Fixture->seed({
            withFsid(timed(file("/", "plain", "F1"), 1500000000000.0), 9),
            timed(version("F1", "V1", -1, 4 | 8, 1234, QByteArray::fromHex("0badcafe")), 1600000005500.0),
            current("F1", "V1"),
            file("/", "conflicted", "F2", 4, 8),
            version("F2", "V2", 1, 16),
            current("F2", "V2"),
            file("/", "trashed", "F3", 2, 7),
            version("F3", "V3", 1),
            current("F3", "V3"),
            file("/", "trashedConflicted", "F4", 6, 6),
            version("F4", "V4", 1),
            current("F4", "V4"),
            file("/", "deletedVersion", "F5", 0, 5),
            version("F5", "V5", 1, 2),
            current("F5", "V5"),
            file("/", "corruptArchived", "F6", 0, 4),
            version("F6", "V6", 1, 24),
            current("F6", "V6"),
            file("/", "notInFolder", "F7", 0, 3),
            version("F7", "V7", 1),
        });
        QList<CQVFileInfo> files;
        QVERIFY(api().getAllFilesForEqualize(tree.spaceId, files, false));
        QCOMPARE(keys(files), (QStringList {"8|/|conflicted", "9|/|plain"}));
        const CQVFileInfo &plain = files.at(1);
        QCOMPARE(plain.m_Source, 1);
        QVERIFY(!plain.m_IsDirectory);
        QVERIFY(plain.m_Compressed);
        // V1 has the flags 4 | 8, which getNonCurrentDirContentInFS() reports as archived in
        // missingContentBelowAFolder(). This listing gives false for the same flags.
        QVERIFY(!plain.m_Archived);
        QCOMPARE(plain.m_Created, QDateTime::fromSecsSinceEpoch(1500000000, Qt::UTC));
        // The two times come from different rows: creation from the file (1500000000000 ms),
        // modification from its version (1600000005500 ms, cut to 1600000005 s).
        QCOMPARE(plain.m_Modified, QDateTime::fromSecsSinceEpoch(1600000005, Qt::UTC));
        QCOMPARE(plain.m_Size, qint64(1234));
        QCOMPARE(plain.m_FileID, tree.fileId("F1"));
        QCOMPARE(plain.m_VersionID, tree.versionId("V1"));
        QCOMPARE(plain.m_FingerPrint, QByteArray::fromHex("0badcafe"));
        QVERIFY(!files.at(0).m_Compressed);
    }

    // A byte-wise sort would put upper-case letters first, and the FSID column
    // may hold ids beyond 2^63; the listing comes in the scanner's order.
    void scannerOrder()
    {
        // This is 2^63 + 1. Read as a signed 64-bit number it would be negative and sort before 2;
        // as an unsigned id it has to come last.
        const quint64 big = Q_UINT64_C(0x8000000000000001);
        const SSeeded tree = m_Fixture->seed({
            file("/x/", "REPORT", "F1", 0, 50),
            version("F1", "V1", 1),
            current("F1", "V1"),
            file("/docs/", "report", "F2", 0, 50),
            version("F2", "V2", 1),
            current("F2", "V2"),
            file("/docs/", "Report", "F3", 0, 50),
            version("F3", "V3", 1),
            current("F3", "V3"),
            file("/", "b", "F4", 0, big),
            version("F4", "V4", 1),
            current("F4", "V4"),
            file("/", "a", "F5", 0, 2),
            version("F5", "V5", 1),
            current("F5", "V5"),
        });
        // What a byte-wise sort gives: upper-case letters first.
        QCOMPARE(m_Fixture
                     ->rows(QStringLiteral("SELECT Path, Name FROM tbl_file WHERE FSID = 50 AND SpaceID = %1 "
                                           "ORDER BY FSID ASC, Name ASC, Path ASC")
                                .arg(tree.spaceId))
                     .first(),
            QStringLiteral("/x/|REPORT"));
        QList<CQVFileInfo> files;
        QVERIFY(api().getAllFilesForEqualize(tree.spaceId, files, false));
        // The three rows with id 50 have names that are equal apart from case. The path decides
        // between them first, /docs/ before /x/, and within /docs/ the case breaks the tie,
        // "Report" before "report".
        QCOMPARE(keys(files),
            (QStringList {"2|/|a", "50|/docs/|Report", "50|/docs/|report", "50|/x/|REPORT",
                QStringLiteral("%1|/|b").arg(big)}));
    }

    // The file rows read in shares and merged are the whole listing in its order, whatever the
    // number of shares; ids shared by several rows and names that differ only in case among them.
    void sharesMergeIntoTheWholeListing_data()
    {
        QTest::addColumn<unsigned int>("parts");
        QTest::newRow("one") << 1u;
        QTest::newRow("two") << 2u;
        QTest::newRow("three") << 3u;
        // With 40 shares for 30 rows at least ten shares are empty, which covers the false return
        // value and merging an empty list.
        QTest::newRow("more shares than rows") << 40u;
    }
    // A row belongs to the share given by its file id modulo the number of shares. The shares
    // therefore do not overlap, and reading parts 0 to parts - 1 covers the space once.
    void sharesMergeIntoTheWholeListing()
    {
        QFETCH(unsigned int, parts);
        QList<SSeed> rows;
        // The ids repeat after ten rows, so three rows share each one. Rows 1, 11 and 21 all get
        // id 8, with the names Name1, Name3 and Name1 in /d1/, /d2/ and /d0/, so name and path
        // have to settle their order.
        for (int i = 0; i < 30; ++i) {
            const QByteArray id = QByteArray::number(i);
            const QString name = (i % 2 ? QStringLiteral("Name%1") : QStringLiteral("name%1")).arg(i % 4);
            rows << file(QStringLiteral("/d%1/").arg(i % 3), name, "F" + id, 0, quint64((i * 7) % 10 + 1))
                 << version("F" + id, "V" + id, 1) << current("F" + id, "V" + id);
        }
        const SSeeded tree = m_Fixture->seed(rows);
        // Another space's rows never show in a share.
        m_Fixture->seed({file("/", "elsewhere", "X1", 0, 1), version("X1", "XV1", 1), current("X1", "XV1")});
        // The reference: the same rows read in one go.
        QList<CQVFileInfo> whole;
        QVERIFY(api().getAllFilesForEqualize(tree.spaceId, whole, false));
        QCOMPARE(whole.size(), 30);
        QList<CQVFileInfo> merged;
        int read = 0;
        for (unsigned int part = 0; part < parts; ++part) {
            QList<CQVFileInfo> share;
            const bool any = api().getFilesForEqualizeInPart(tree.spaceId, part, parts, share);
            // False stands for an empty share, not for a failure, so a caller has to go on with
            // the next part.
            QCOMPARE(any, !share.isEmpty());
            read += share.size();
            for (const CQVFileInfo &r : qAsConst(share))
                QCOMPARE(r.m_FileID % parts, part);
            // The merge moves the rows into merged and leaves share empty. The key has to be the
            // one the listing is sorted by, otherwise the result would not match the whole
            // listing.
            CQVFileInfo::mergeSortedLists(merged, share, CQVFileInfo::FSIDNamePath);
            QVERIFY(share.isEmpty());
        }
        // Together with the equal keys below, the count of 30 shows that no row was lost or read
        // twice.
        QCOMPARE(read, 30);
        QCOMPARE(keys(merged), keys(whole));
        QList<CQVFileInfo> none;
        // Part numbers run from 0 to parts - 1. A number equal to parts raises an exception
        // instead of giving an empty share, and it leaves no transaction open.
        QVERIFY(thrown([&] { api().getFilesForEqualizeInPart(tree.spaceId, parts, parts, none); }));
        QVERIFY(!api().dbConnection().isInTransaction());
    }

    // The two full listings fill a list and do not append to it. A list that already holds rows is
    // refused with an exception and handed back as it was.
    void nonEmptyListIsRefused()
    {
        const SSeeded tree = m_Fixture->seed({withFsid(dir("/", "d", "D1"), 1)});
        markPresent(tree, {"D1"});
        CQVFileInfo kept;
        kept.m_Name = QStringLiteral("kept");
        for (bool folders : {true, false}) {
            QList<CQVFileInfo> list {kept};
            auto e = thrown([&] {
                if (folders)
                    api().getAllDirsForEqualize(tree.spaceId, list, false);
                else
                    api().getAllFilesForEqualize(tree.spaceId, list, false);
            });
            QVERIFY(e);
            // The check looks for the text of the violated condition, parameter name included, so
            // the message also tells which of the two calls refused.
            QVERIFY(
                QString::fromLatin1(e->getExceptionMessage())
                    .contains(folders ? QLatin1String("dirs.isEmpty()") : QLatin1String("files.isEmpty()")));
            QCOMPARE(list.size(), 1);
            QCOMPARE(list.at(0).m_Name, QStringLiteral("kept"));
        }
    }

    void statementFailureReachesTheCaller()
    {
        const SSeeded tree = m_Fixture->seed({withFsid(dir("/", "d", "D1"), 1)});
        markPresent(tree, {"D1"});
        int asked = 0;
        // The hook is asked about a statement before its result counts: a default QSqlError lets
        // it run, a filled one makes it fail. Statements without the folder marker pass through
        // and are not counted.
        api().dbConnection().setFaultHook([&](const QString &statement, int) {
            if (!statement.contains(QLatin1String("4294967295")))
                return QSqlError();
            ++asked;
            return QSqlError(QStringLiteral("injected"), QStringLiteral("deadlock"),
                QSqlError::StatementError, QStringLiteral("1213"));
        });
        QList<CQVFileInfo> dirs;
        auto e = thrown([&] { api().getAllDirsForEqualize(tree.spaceId, dirs, false); });
        // The hook holds a reference to the local variable asked. It has to be removed before the
        // checks, because a failing QVERIFY returns at once and would leave the connection with a
        // dangling reference.
        api().dbConnection().setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        // One request means the failed statement was not tried again, although the injected error
        // is a deadlock; the decision to repeat is left to the caller.
        QCOMPARE(asked, 1);
        QVERIFY(dirs.isEmpty());
        QVERIFY(!api().dbConnection().isInTransaction());
        // The same connection and the same list work again once the fault is gone. That requires
        // the list to be still empty, since a filled one would be refused.
        QVERIFY(api().getAllDirsForEqualize(tree.spaceId, dirs, false));
    }

    // A read told to stop part-way raises as a failed one does: the rows read so far are
    // not the space. It is asked before every row.
    void brokenOffReadIsNoListing()
    {
        const SSeeded tree = m_Fixture->seed({
            withFsid(dir("/", "d1", "D1"), 1),
            withFsid(dir("/", "d2", "D2"), 2),
            withFsid(dir("/", "d3", "D3"), 3),
        });
        markPresent(tree, {"D1", "D2", "D3"});
        int asked = 0;
        // Answers true to the first two calls and false to the third. With three folders seeded
        // the third row is refused, so asked ends at 3 while the message speaks of 2 rows.
        const std::function<bool()> twoRows = [&asked]() { return ++asked <= 2; };
        QList<CQVFileInfo> dirs;
        auto e = thrown([&] { api().getAllDirsForEqualize(tree.spaceId, dirs, false, twoRows); });
        QVERIFY(e);
        QVERIFY(
            QString::fromLatin1(e->getExceptionMessage()).contains(QLatin1String("broken off after 2 rows")));
        QCOMPARE(asked, 3);
        // The two rows already read are not handed over, so a caller cannot mistake them for the
        // full listing.
        QVERIFY(dirs.isEmpty());
        // The connection reads on afterwards.
        const std::function<bool()> always = []() { return true; };
        QVERIFY(api().getAllDirsForEqualize(tree.spaceId, dirs, false, always));
        QCOMPARE(dirs.size(), 3);
    }

    // A real tree walked the way the scanner walks it, against the rows that
    // describe it, with one entry removed from the disk, a dangling symbolic
    // link, names that differ only in case and hard links sharing one id.
    void realTreePairsWithTheDatabase()
    {
        TestSupport::TempDir space;
        QVERIFY(space.isValid());
        // Needs a file system that tells upper and lower case apart; otherwise docs and Docs would
        // be one folder and a.txt and A.txt one file.
        const QStringList filePaths {"docs/a.txt", "docs/A.txt", "Docs/a.txt", "top", "gone.txt"};
        for (const QString &p : filePaths)
            QVERIFY(TestSupport::writeFile(space.filePath(p), p.toUtf8()));
        // Hard links: one inode under three names, two of them differing only in case.
        QVERIFY(::link(QFile::encodeName(space.filePath("top")).constData(),
                    QFile::encodeName(space.filePath("docs/Top")).constData())
            == 0);
        QVERIFY(::link(QFile::encodeName(space.filePath("top")).constData(),
                    QFile::encodeName(space.filePath("TOP")).constData())
            == 0);
        QVERIFY(
            ::symlink("missing-target", QFile::encodeName(space.filePath("docs/dangling")).constData()) == 0);

        // The rows of the tree as it was recorded, ids from the platform helper.
        CFSOperations fs;
        // Reads the id from the disk at the moment of the call, so it has to run while the entry
        // still exists. For gone.txt that means before the QFile::remove() below.
        auto fsidOf = [&](const QString &relative) {
            unsigned long long id = 0;
            fs.getFSID(space.filePath(relative), id);
            return quint64(id);
        };
        QList<SSeed> rows;
        int n = 0;
        for (const QString &folder : {QStringLiteral("docs"), QStringLiteral("Docs")})
            rows << withFsid(dir("/", folder, "D" + folder.toUtf8()), fsidOf(folder));
        for (const QString &p : filePaths + QStringList {"docs/Top", "TOP"}) {
            // Splits the relative path into the database form. "docs/a.txt" has its slash at 4 and
            // gives the path "/docs/" and the name "a.txt"; "top" has none, so slash is -1, the
            // path is "/" and mid(0) keeps the whole name.
            const int slash = p.lastIndexOf(QLatin1Char('/'));
            const QString path = slash < 0 ? QStringLiteral("/") : QLatin1Char('/') + p.left(slash + 1);
            const QByteArray gid = "F" + QByteArray::number(++n);
            rows << file(path, p.mid(slash + 1), gid, 0, fsidOf(p)) << version(gid, "V" + gid, 1)
                 << current(gid, "V" + gid);
        }
        const SSeeded tree = m_Fixture->seed(rows);
        markPresent(tree, {"Ddocs", "DDocs"});
        // Removed after its row was seeded, so the database alone still knows it.
        QVERIFY(QFile::remove(space.filePath("gone.txt")));

        // The scanner's walk: no symbolic links, hidden and system entries included.
        QList<QFileInfo> dirInfos;
        QList<QFileInfo> fileInfos;
        // QDirIterator promises no order, so the order compared below comes from the sort key
        // passed to fromQFileInfoList().
        QDirIterator it(space.path(),
            QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            (it.fileInfo().isDir() ? dirInfos : fileInfos) << it.fileInfo();
        }
        // A listing that did let the link through is converted all the same.
        fileInfos << QFileInfo(space.filePath("docs/dangling"));
        bool ok = true;
        const QList<CQVFileInfo> fsDirs = CQVFileInfo::fromQFileInfoList(
            dirInfos, space.path(), ok, true, CQVFileInfo::FSIDNamePath, false);
        const QList<CQVFileInfo> fsFiles = CQVFileInfo::fromQFileInfoList(
            fileInfos, space.path(), ok, true, CQVFileInfo::FSIDNamePath, false);
        // Still true although the dangling link was in the file list: leaving an entry out is not
        // reported as an error.
        QVERIFY(ok);

        QList<CQVFileInfo> dbDirs;
        QList<CQVFileInfo> dbFiles;
        QVERIFY(api().getAllDirsForEqualize(tree.spaceId, dbDirs, false));
        QVERIFY(api().getAllFilesForEqualize(tree.spaceId, dbFiles, false));

        QCOMPARE(keys(dbDirs), keys(fsDirs));
        // Both sides in one order: the database side holds the removed entry
        // in addition, at its place.
        QStringList expected = keys(fsFiles);
        QStringList actual = keys(dbFiles);
        // Seven file rows were seeded and six files are left on the disk, the link not counted.
        QCOMPARE(actual.size(), expected.size() + 1);
        QStringList withoutGone;
        for (const CQVFileInfo &r : dbFiles)
            if (r.m_Name != QLatin1String("gone.txt"))
                withoutGone << QStringLiteral("%1|%2|%3").arg(r.m_FSID).arg(r.m_Path, r.m_Name);
        // With gone.txt taken out, the rest must agree position by position, which a comparison of
        // sorted or unordered sets would not show.
        QCOMPARE(withoutGone, expected);
        // The hard links come as a group, in the same order on both sides.
        const quint64 link = fsidOf("top");
        QStringList linkGroup;
        for (const CQVFileInfo &r : fsFiles)
            if (r.m_FSID == link)
                linkGroup << r.m_Path + r.m_Name;
        // The three names share one id and are equal apart from case, so "/" comes before
        // "/docs/", and in the root "TOP" comes before "top".
        QCOMPARE(linkGroup, (QStringList {"/TOP", "/top", "/docs/Top"}));
        QVERIFY(!pathNames(fsFiles).contains(QStringLiteral("/docs/dangling")));
        // Strictly ascending by the comparison function the file system side can use too: two
        // neighbours that compare equal would fail here.
        for (int i = 1; i < dbFiles.size(); ++i)
            QVERIFY(CQVFileInfo::fsIDNamePathSortLessThan(dbFiles.at(i - 1), dbFiles.at(i)));
    }

    // ---- folder content missing from the space folder ----

    void missingContentBelowAFolder()
    {
        // Asked for /a/, the call should find sub, deeper and f. The others each fail one
        // condition: present and present.txt are in the space folder, trashed and trashed.txt have
        // flag 2, and outside lies in the root. The folder a is absent as well, but it is the
        // starting point and is not listed itself.
        const SSeeded tree = m_Fixture->seed({
            dir("/", "a", "D1"),
            dir("/a/", "sub", "D2"),
            dir("/a/sub/", "deeper", "D3", 4),
            dir("/a/", "present", "D4"),
            dir("/a/", "trashed", "D5", 2),
            timed(file("/a/sub/", "f", "F1", 4), 1500000000000.0),
            timed(version("F1", "V1", 1, 4 | 8, 77), 1600000001999.0),
            file("/a/", "present.txt", "F2"),
            version("F2", "V2", 1),
            current("F2", "V2"),
            file("/a/", "trashed.txt", "F3", 2),
            version("F3", "V3", 1),
            file("/", "outside", "F4"),
            version("F4", "V4", 1),
        });
        markPresent(tree, {"D4"});
        // Sets CurrentVersionID by hand because current() would also make the file present in the
        // space folder. F3 and F4 get the same treatment, so they are left out for their flag and
        // their place and not for want of a current version.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                                    .arg(tree.versionId("V1"))
                                    .arg(tree.fileId("F1"))));
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                                    .arg(tree.versionId("V3"))
                                    .arg(tree.fileId("F3"))));
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                                    .arg(tree.versionId("V4"))
                                    .arg(tree.fileId("F4"))));

        // Unlike the two full listings, this call accepts lists with content and appends to them,
        // so the entry "earlier" has to stay in front.
        CQVFileInfo earlier;
        earlier.m_Name = QStringLiteral("earlier");
        QList<CQVFileInfo> dirs {earlier};
        QList<CQVFileInfo> files {earlier};
        QVERIFY(api().getNonCurrentDirContentInFS(tree.spaceId, QStringLiteral("/a/"), dirs, files));
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(pathNames(dirs), (QStringList {"earlier", "/a/sub", "/a/sub/deeper"}));
        QCOMPARE(pathNames(files), (QStringList {"earlier", "/a/sub/f"}));
        const CQVFileInfo &sub = dirs.at(1);
        QCOMPARE(sub.m_Source, 1);
        QVERIFY(sub.m_IsDirectory);
        QCOMPARE(sub.m_FileID, tree.fileId("D2"));
        QCOMPARE(sub.m_Size, qint64(0));
        // An entry that is missing from the space folder has no id there and is reported with 0.
        QCOMPARE(sub.m_FSID, quint64(0));
        QCOMPARE(sub.m_Created, QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC));
        const CQVFileInfo &f = files.at(1);
        QVERIFY(!f.m_IsDirectory);
        QVERIFY(f.m_Compressed);
        QVERIFY(f.m_Archived);
        QCOMPARE(f.m_Size, qint64(77));
        QCOMPARE(f.m_FileID, tree.fileId("F1"));
        QCOMPARE(f.m_VersionID, tree.versionId("V1"));
        QCOMPARE(f.m_Created, QDateTime::fromSecsSinceEpoch(1500000000, Qt::UTC));
        QCOMPARE(f.m_Modified, QDateTime::fromSecsSinceEpoch(1600000001, Qt::UTC));
        QCOMPARE(f.m_FSID, quint64(0));

        // Everything below a folder present: nothing added, true.
        dirs.clear();
        files.clear();
        // True with nothing found, whereas getAllDirsForEqualize() returns false for an empty
        // result. The return value can therefore not be used to ask whether content is missing.
        QVERIFY(api().getNonCurrentDirContentInFS(tree.spaceId, QStringLiteral("/a/present/"), dirs, files));
        QVERIFY(dirs.isEmpty() && files.isEmpty());
    }

    // Underscore and percent are wildcards in an SQL LIKE pattern. Taken as such, "/a_b/" would
    // also match /axb/, and "/a%b/" would match both /a_b/ and /axb/. The folder /A_B/ shows in
    // addition that the path is compared with regard to case.
    void wildcardsInThePathMatchOnlyThemselves()
    {
        const SSeeded tree = m_Fixture->seed({
            dir("/", "a_b", "D1"),
            dir("/", "axb", "D2"),
            dir("/", "a%b", "D3"),
            dir("/a_b/", "in", "D4"),
            dir("/axb/", "out", "D5"),
            dir("/a%b/", "pct", "D6"),
            dir("/", "A_B", "D7"),
            dir("/A_B/", "case", "D8"),
        });
        QList<CQVFileInfo> dirs;
        QList<CQVFileInfo> files;
        QVERIFY(api().getNonCurrentDirContentInFS(tree.spaceId, QStringLiteral("/a_b/"), dirs, files));
        QCOMPARE(pathNames(dirs), QStringList {"/a_b/in"});
        // The call appends, so the result of the first path has to be cleared before the second
        // one.
        dirs.clear();
        QVERIFY(api().getNonCurrentDirContentInFS(tree.spaceId, QStringLiteral("/a%b/"), dirs, files));
        QCOMPARE(pathNames(dirs), QStringList {"/a%b/pct"});
        QVERIFY(files.isEmpty());
    }

    void joinsTheCallersTransaction()
    {
        const SSeeded tree = m_Fixture->seed({dir("/", "a", "D1"), dir("/a/", "b", "D2")});
        api().dbConnection().startTransaction();
        QList<CQVFileInfo> dirs;
        QList<CQVFileInfo> files;
        QVERIFY(api().getNonCurrentDirContentInFS(tree.spaceId, QStringLiteral("/a/"), dirs, files));
        QVERIFY(api().dbConnection().isInTransaction());
        api().dbConnection().setFaultHook([](const QString &statement, int) {
            // The text "v.Flags" occurs in the file query but not in the folder query, so the
            // folders are read successfully and the failure hits the second step.
            return statement.contains(QLatin1String("v.Flags")) ? QSqlError(QStringLiteral("injected"),
                       QStringLiteral("lock wait"), QSqlError::StatementError, QStringLiteral("1205"))
                                                                : QSqlError();
        });
        dirs.clear();
        auto e = thrown(
            [&] { api().getNonCurrentDirContentInFS(tree.spaceId, QStringLiteral("/a/"), dirs, files); });
        api().dbConnection().setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        // The folders read before the failure stay, and the caller's
        // transaction is the caller's to end.
        QCOMPARE(pathNames(dirs), QStringList {"/a/b"});
        QVERIFY(api().dbConnection().isInTransaction());
        // Ends the transaction opened at the top, as the connection is shared with the other tests
        // of the class.
        api().dbConnection().rollbackTransaction();
    }
};

QTEST_GUILESS_MAIN(TestEqualizeListings)
#include "tst_equalizelistings.moc"
