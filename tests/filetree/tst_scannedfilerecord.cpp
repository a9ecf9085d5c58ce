// The scanned-file record: records from a real listing of a temporary folder
// (paths, times, file-system ids from the platform helper, failures), the
// sort orders and the text form.
#include "TestSupport.h"
#include "dbapi/CQVFileInfo.h"
#include "fsapi/linux/CLinuxFSOperations.h"

#include <QDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Lists of records are test data columns: declared before the first use.
Q_DECLARE_METATYPE(CQVFileInfo)

namespace {

CQVFileInfo record(quint64 fsID, const QString &path, const QString &name, qint64 createdSecs = 0)
{
    CQVFileInfo r;
    r.m_FSID = fsID;
    r.m_Path = path;
    r.m_Name = name;
    r.m_Created = QDateTime::fromSecsSinceEpoch(createdSecs, Qt::UTC);
    return r;
}

QStringList keys(const QList<CQVFileInfo> &list)
{
    QStringList out;
    for (const CQVFileInfo &r : list)
        out << QStringLiteral("%1|%2|%3").arg(r.m_FSID).arg(r.m_Path, r.m_Name);
    return out;
}

quint64 inodeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return CLinuxFSOperations::makeFSID(st);
}

bool setModified(const QString &path, qint64 seconds, long nanoseconds)
{
    struct timespec times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

class TestScannedFileRecord : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        CQVFileInfo r;
        QCOMPARE(r.m_Source, 0);
        QVERIFY(!r.m_Compressed && !r.m_IsDirectory && !r.m_Archived);
        QVERIFY(r.m_Path.isNull() && r.m_Name.isNull());
        QVERIFY(!r.m_Created.isValid() && !r.m_Modified.isValid());
        QCOMPARE(r.m_Size, qint64(-1));
        QCOMPARE(r.m_FileID, 0u);
        QCOMPARE(r.m_VersionID, 0u);
        QCOMPARE(r.m_FSID, quint64(0));
        QVERIFY(r.m_FingerPrint.isEmpty());
    }

    void listingOfARealTree()
    {
        TestSupport::TempDir space;
        QVERIFY(space.isValid());
        QVERIFY(TestSupport::writeFile(space.filePath(QStringLiteral("top.txt")), "12345"));
        QVERIFY(TestSupport::writeFile(space.filePath(QStringLiteral("a/b/deep.txt")), "x"));
        // Modified at 12:00:00.999 UTC: the record keeps 12:00:00.000.
        const QDateTime noon(QDate(2021, 3, 4), QTime(12, 0), Qt::UTC);
        QVERIFY(setModified(space.filePath(QStringLiteral("top.txt")), noon.toSecsSinceEpoch(), 999000000));

        bool ok = true;
        const QList<CQVFileInfo> files
            = CQVFileInfo::fromQFileInfoList({QFileInfo(space.filePath(QStringLiteral("top.txt"))),
                                                 QFileInfo(space.filePath(QStringLiteral("a/b/deep.txt")))},
                space.path(), ok, false, CQVFileInfo::FSIDNamePath, false);
        QVERIFY(ok);
        QCOMPARE(files.size(), 2);
        const CQVFileInfo &top = files.at(0);
        QCOMPARE(top.m_Path, QStringLiteral("/"));
        QCOMPARE(top.m_Name, QStringLiteral("top.txt"));
        QCOMPARE(top.m_Created, noon);
        QCOMPARE(top.m_Modified, noon);
        QCOMPARE(top.m_Created.timeSpec(), Qt::UTC);
        QCOMPARE(top.m_Size, qint64(5));
        QCOMPARE(top.m_Source, 0);
        QVERIFY(!top.m_IsDirectory);
        QCOMPARE(top.m_FSID, inodeOf(space.filePath(QStringLiteral("top.txt"))));
        QCOMPARE(files.at(1).m_Path, QStringLiteral("/a/b/"));

        const QList<CQVFileInfo> dirs
            = CQVFileInfo::fromQFileInfoList({QFileInfo(space.filePath(QStringLiteral("a/b")))}, space.path(),
                ok, true, CQVFileInfo::FSIDNamePath, false);
        QVERIFY(ok);
        QCOMPARE(dirs.size(), 1);
        QVERIFY(dirs.at(0).m_IsDirectory);
        QCOMPARE(dirs.at(0).m_Path, QStringLiteral("/a/"));
        QCOMPARE(dirs.at(0).m_Name, QStringLiteral("b"));
        QCOMPARE(dirs.at(0).m_FSID, inodeOf(space.filePath(QStringLiteral("a/b"))));
    }

    void emptyListingLeavesOkAlone()
    {
        for (bool before : {true, false}) {
            bool ok = before;
            QVERIFY(CQVFileInfo::fromQFileInfoList(
                {}, QStringLiteral("/tmp"), ok, true, CQVFileInfo::FSIDNamePath, false)
                        .isEmpty());
            QCOMPARE(ok, before);
        }
    }

    void vanishedEntryFailsTheWholeListing()
    {
        TestSupport::TempDir space;
        QList<QFileInfo> infos;
        for (const char *name : {"one", "two", "three", "four"}) {
            const QString path = space.filePath(QLatin1String(name));
            QVERIFY(TestSupport::writeFile(path, "x"));
            infos << QFileInfo(path);
        }
        QVERIFY(QFile::remove(space.filePath(QStringLiteral("three"))));
        TestSupport::LogCapture log;
        bool ok = true;
        QVERIFY(
            CQVFileInfo::fromQFileInfoList(infos, space.path(), ok, true, CQVFileInfo::FSIDNamePath, false)
                .isEmpty());
        QVERIFY(!ok);
        QVERIFY(log.contains(QStringLiteral("file or dir no longer exists")));

        // The single form reads afresh and hands back a default record.
        ok = true;
        const CQVFileInfo single = CQVFileInfo::fromQFileInfo(infos.at(2), space.path(), ok, false);
        QVERIFY(!ok);
        QCOMPARE(single.m_Size, qint64(-1));
        QVERIFY(single.m_Name.isNull());
        ok = true;
        QCOMPARE(
            CQVFileInfo::fromQFileInfo(infos.at(0), space.path(), ok, false).m_Name, QStringLiteral("one"));
        QVERIFY(ok);
    }

    void symbolicLinksAreLeftOut()
    {
        TestSupport::TempDir space;
        QVERIFY(TestSupport::writeFile(space.filePath(QStringLiteral("real")), "x"));
        QVERIFY(
            ::symlink("nowhere", QFile::encodeName(space.filePath(QStringLiteral("dangling"))).constData())
            == 0);
        QVERIFY(
            ::symlink("real", QFile::encodeName(space.filePath(QStringLiteral("alive"))).constData()) == 0);
        bool ok = true;
        const QList<CQVFileInfo> files
            = CQVFileInfo::fromQFileInfoList({QFileInfo(space.filePath(QStringLiteral("dangling"))),
                                                 QFileInfo(space.filePath(QStringLiteral("real"))),
                                                 QFileInfo(space.filePath(QStringLiteral("alive")))},
                space.path(), ok, true, CQVFileInfo::FSIDNamePath, false);
        QVERIFY(ok);
        QCOMPARE(keys(files),
            QStringList {QStringLiteral("%1|/|real").arg(inodeOf(space.filePath(QStringLiteral("real"))))});
        QVERIFY(!CQVFileInfo::fromQFileInfo(
            QFileInfo(space.filePath(QStringLiteral("dangling"))), space.path(), ok, false)
                     .m_Name.size());
        QVERIFY(!ok);
    }

    void timesBeforeTheEpochDoNotWrapAround()
    {
        const QDateTime before(QDate(1969, 7, 20), QTime(20, 17, 40, 500), Qt::UTC);
        QCOMPARE(CQVFileInfo::normalizedTime(before), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        QVERIFY(!CQVFileInfo::normalizedTime(QDateTime()).isValid());
        const QDateTime local = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 678), Qt::UTC).toLocalTime();
        const QDateTime normal = CQVFileInfo::normalizedTime(local);
        QCOMPARE(normal.timeSpec(), Qt::UTC);
        QCOMPARE(normal, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));

        TestSupport::TempDir space;
        const QString path = space.filePath(QStringLiteral("old"));
        QVERIFY(TestSupport::writeFile(path, "x"));
        QVERIFY(setModified(path, before.toSecsSinceEpoch(), 0));
        bool ok = true;
        const CQVFileInfo r = CQVFileInfo::fromQFileInfo(QFileInfo(path), space.path(), ok, false);
        QVERIFY(ok);
        QCOMPARE(r.m_Modified.date().year(), 1970);
    }

    void sortOrders_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<CQVFileInfo>>("input");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("fsid decides first")
            << int(CQVFileInfo::FSIDNamePath) << QList<CQVFileInfo> {record(5, "/", "a"), record(3, "/", "z")}
            << QStringList {"3|/|z", "5|/|a"};
        QTest::newRow("same fsid: upper-cased name")
            << int(CQVFileInfo::FSIDNamePath)
            << QList<CQVFileInfo> {record(7, "/", "C.txt"), record(7, "/", "b.txt")}
            << QStringList {"7|/|b.txt", "7|/|C.txt"};
        QTest::newRow("same fsid and name: upper-cased path")
            << int(CQVFileInfo::FSIDNamePath)
            << QList<CQVFileInfo> {record(7, "/b/", "Readme"), record(7, "/A/", "README")}
            << QStringList {"7|/A/|README", "7|/b/|Readme"};
        QTest::newRow("equal when upper-cased: exact text")
            << int(CQVFileInfo::FSIDNamePath)
            << QList<CQVFileInfo> {record(7, "/d/", "report"), record(7, "/d/", "Report"),
                   record(7, "/D/", "report")}
            << QStringList {"7|/d/|Report", "7|/D/|report", "7|/d/|report"};
        QTest::newRow("unsigned fsid")
            << int(CQVFileInfo::FSIDNamePath)
            << QList<CQVFileInfo> {record(Q_UINT64_C(1) << 63, "/", "a"), record(1, "/", "b")}
            << QStringList {"1|/|b", "9223372036854775808|/|a"};
        QTest::newRow("several cycles of places")
            << int(CQVFileInfo::FSIDNamePath)
            << QList<CQVFileInfo> {record(4, "/", "d"), record(7, "/", "g"), record(1, "/", "a"),
                   record(3, "/", "c"), record(8, "/", "h"), record(2, "/", "b"), record(6, "/", "f"),
                   record(5, "/", "e")}
            << QStringList {"1|/|a", "2|/|b", "3|/|c", "4|/|d", "5|/|e", "6|/|f", "7|/|g", "8|/|h"};
        QTest::newRow("path then name")
            << int(CQVFileInfo::PathName)
            << QList<CQVFileInfo> {record(1, "/b/", "a", 9), record(2, "/A/", "z", 1)}
            << QStringList {"2|/A/|z", "1|/b/|a"};
        QTest::newRow("created, path, name") << int(CQVFileInfo::CreatedPathName)
                                             << QList<CQVFileInfo> {record(1, "/b/", "a", 5),
                                                    record(2, "/c/", "a", 5), record(3, "/z/", "z", 4)}
                                             << QStringList {"3|/z/|z", "1|/b/|a", "2|/c/|a"};
        QTest::newRow("created, name, path") << int(CQVFileInfo::CreatedNamePath)
                                             << QList<CQVFileInfo> {record(1, "/a/", "b", 5),
                                                    record(2, "/b/", "a", 5), record(3, "/z/", "z", 4)}
                                             << QStringList {"3|/z/|z", "2|/b/|a", "1|/a/|b"};
        QTest::newRow("unknown type sorts as created, name, path")
            << 7
            << QList<CQVFileInfo> {record(1, "/a/", "b", 5), record(2, "/b/", "a", 5),
                   record(3, "/z/", "z", 4)}
            << QStringList {"3|/z/|z", "2|/b/|a", "1|/a/|b"};
    }
    void sortOrders()
    {
        QFETCH(int, type);
        QFETCH(QList<CQVFileInfo>, input);
        QFETCH(QStringList, expected);
        const CQVFileInfo::_SortType_ sortType = CQVFileInfo::_SortType_(type);
        for (int round = 0; round < 2; ++round) {
            QList<CQVFileInfo> list = input;
            if (round == 1)
                std::reverse(list.begin(), list.end());
            const QList<CQVFileInfo> shared = list;
            const QStringList before = keys(shared);
            CQVFileInfo::sortQVFileInfoList(list, sortType);
            QCOMPARE(keys(list), expected);
            // A copy sharing the records keeps its order.
            QCOMPARE(keys(shared), before);
        }
        // The predicates agree with the sort.
        bool (*predicate)(const CQVFileInfo &, const CQVFileInfo &)
            = &CQVFileInfo::createdNamePathSortLessThan;
        if (type == CQVFileInfo::CreatedPathName)
            predicate = &CQVFileInfo::createdPathNameSortLessThan;
        else if (type == CQVFileInfo::PathName)
            predicate = &CQVFileInfo::pathNameSortLessThan;
        else if (type == CQVFileInfo::FSIDNamePath)
            predicate = &CQVFileInfo::fsIDNamePathSortLessThan;
        QList<CQVFileInfo> list = input;
        CQVFileInfo::sortQVFileInfoList(list, sortType);
        for (int i = 1; i < list.size(); ++i) {
            QVERIFY(predicate(list.at(i - 1), list.at(i)));
            QVERIFY(!predicate(list.at(i), list.at(i - 1)));
        }
        QVERIFY(!predicate(list.at(0), list.at(0)));
    }

    void textForm()
    {
        CQVFileInfo r = record(42, QStringLiteral("/docs/"), QStringLiteral("a.txt"));
        r.m_Created = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
        r.m_Modified = QDateTime(QDate(2021, 3, 5), QTime(8, 9, 10), Qt::UTC);
        r.m_Size = 17;
        r.m_FingerPrint = QByteArray::fromHex("01ab");
        QCOMPARE(r.toString(),
            QStringLiteral(
                "[ 42, 04.03.2021 05:06:07:000 , 05.03.2021 08:09:10:000 , 17 , 01ab , /docs/ , a.txt ]"));
    }
};

QTEST_GUILESS_MAIN(TestScannedFileRecord)
#include "tst_scannedfilerecord.moc"
