// The space model's reads for the file views: one file, the versions of a
// file merged with their parents and clones, version metadata, folder and
// trash listings, one listing row, the names in a folder.
#include "DBAPIMemberTestSupport.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using namespace DBAPITest;
using namespace DBAPIMemberTest;

namespace {

// Milliseconds since 1970 UTC, here 2020-09-13T12:26:40Z. A double holds this whole number
// exactly, so the tests can compare it with QCOMPARE.
const double cCreated = 1600000000000.0;

// A listing row in one line: name|size|path|creator|ms|conflicted|id|isFile|versionNr|archived|cvid|infsvid
QString describe(const CPathEntry &e)
{
    // An invalid date shows as "-", so a missing time cannot be mistaken for time 0.
    return QStringList(
        {e.getName(), QString::number(e.getSize()), e.getPath(), e.getCreatorName(),
            e.getModificationDate().isValid() ? QString::number(e.getModificationDate().toMSecsSinceEpoch())
                                              : QStringLiteral("-"),
            QString::number(e.getConflicted()), QString::number(e.getLocID()), QString::number(e.isFile()),
            QString::number(e.getVersionNr()), QString::number(e.isArchived()),
            QString::number(e.getCurrentVID()), QString::number(e.getCurrentInFSVID())})
        .join(QLatin1Char('|'));
}

QStringList describe(const QList<CPathEntry *> &list)
{
    QStringList out;
    // The order of the list is kept, so comparing the result also checks the sorting of a listing.
    for (const CPathEntry *e : list)
        out << describe(*e);
    return out;
}

// id|number|parents|clone|creator name|current|in folder
QString describe(const CVersionEntry &v)
{
    // Parents keep the order the entry gives them and are joined by commas: "2,1" for two, an
    // empty field for none.
    QStringList parents;
    for (int n : v.getParentVersionNos())
        parents << QString::number(n);
    return QStringList(
        {QString::number(v.getID()), QString::number(v.getVersionNumber()), parents.join(QLatin1Char(',')),
            QString::number(v.getClonedVersionNumber()), v.getUserName(),
            QString::number(v.getCurrentVersionID()), QString::number(v.getCurrentVersionInFSID())})
        .join(QLatin1Char('|'));
}

} // namespace

// The database is seeded once for the whole class and the tests only read from it, so they do not
// depend on each other's order.
class TestSpaceFileReads : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBSpaceModelAPI> m_Api;
    SSeeded m_S;
    unsigned int m_Other = 0;
    unsigned int m_OtherFile = 0;

    CDBSpaceModelAPI &api() { return *m_Api; }
    QString ids(QString text) const
    {
        // Replaces markers such as {GC} or {VC1} with the row ids the database gave out, so
        // expected texts need no fixed numbers. Files and versions share one set of markers, so a
        // key must not be used for both.
        for (auto it = m_S.files.constBegin(); it != m_S.files.constEnd(); ++it)
            text.replace(QLatin1Char('{') + QString::fromLatin1(it.key()) + QLatin1Char('}'),
                QString::number(it.value()));
        for (auto it = m_S.versions.constBegin(); it != m_S.versions.constEnd(); ++it)
            text.replace(QLatin1Char('{') + QString::fromLatin1(it.key()) + QLatin1Char('}'),
                QString::number(it.value()));
        return text;
    }
    QStringList ids(const QStringList &rows) const
    {
        QStringList out;
        for (const QString &row : rows)
            out << ids(row);
        return out;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("spacefilereads");
        QVERIFY(m_Fixture->isValid());
        m_Api = std::make_unique<CDBSpaceModelAPI>(QStringLiteral("SpaceModel"), m_Fixture->dataBaseName());
        m_Api->initialize();

        // Space S: / holds the folder sub, a.txt (three versions), the
        // conflicted c.txt (archived content) and the trashed t.txt; sub holds b.txt.
        m_S = m_Fixture->seed({
            dir(QStringLiteral("/"), QStringLiteral("sub"), "GSUB"),
            file(QStringLiteral("/"), QStringLiteral("a.txt"), "GA"),
            file(QStringLiteral("/"), QStringLiteral("c.txt"), "GC", 4),
            file(QStringLiteral("/"), QStringLiteral("t.txt"), "GT", 2),
            file(QStringLiteral("/sub/"), QStringLiteral("b.txt"), "GB"),
            version("GA", "VA1", 1, 0, 10),
            version("GA", "VA2", -2, 0, 20),
            version("GA", "VA3", 3, 0, 30),
            version("GC", "VC1", 1, 8, 40),
            version("GT", "VT1", 1, 0, 50),
            version("GB", "VB1", 1, 0, 60),
            DBAPITest::parent("VA1", ""),
            DBAPITest::parent("VA2", "VA1", 0, "VA1"),
            DBAPITest::parent("VA3", "VA2", 0, "VA2"),
            DBAPITest::parent("VA3", "VA1", 0, "VA1"),
            current("GA", "VA3"),
            current("GC", "VC1"),
            current("GT", "VT1"),
            current("GB", "VB1"),
        });
        QVERIFY(m_S.spaceId && m_S.fileId("GB") && m_S.versionId("VB1"));
        // The seeded rows name their creator by the device id "DEVICE". The reads get from that
        // device to its user, which is why "ann" appears as the creator name; this needs both the
        // member and the device in space S.
        const unsigned int ann = addMember(*m_Fixture, m_S.spaceId, QStringLiteral("ann"),
            QStringLiteral("reg"), QStringLiteral("1"), "GU", 1, 0);
        QVERIFY(ann && addDevice(*m_Fixture, m_S.spaceId, ann, "DEVICE", QStringLiteral("laptop"), 0));
        // VA3 was cloned from VA1.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_parentversion SET ClonedVersionID = %1 WHERE "
                                               "VersionID = %2")
                                    .arg(m_S.versionId("VA1"))
                                    .arg(m_S.versionId("VA3"))));
        // Two comments on VA3, the newer one second.
        for (const auto &row : {qMakePair(1, cCreated), qMakePair(2, cCreated + 5000)}) {
            // %4 fills both the text and the global id, giving "comment 1" with VM1 and "comment
            // 2" with VM2. The format 'f' with no decimals writes the time as 1600000005000 and
            // not in exponent form.
            QVERIFY(m_Fixture->exec(
                QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, VersionID, FileID, Type, "
                               "Name, Value, Created, CreatorID, GlobalID) VALUES (%1, %2, %3, "
                               "'COMMENT', 'text', 'comment %4', %5, 'DEVICE', 'VM%4')")
                    .arg(m_S.spaceId)
                    .arg(m_S.versionId("VA3"))
                    .arg(m_S.fileId("GA"))
                    .arg(row.first)
                    .arg(row.second, 0, 'f', 0)));
        }
        // Space O: one file whose creator has no device there.
        const SSeeded other = m_Fixture->seed({file(QStringLiteral("/"), QStringLiteral("o.txt"), "GO"),
            version("GO", "VO1", 1), current("GO", "VO1")});
        // The ids are kept so that later tests can ask for a file in the wrong space and for one
        // whose creator cannot be resolved.
        m_Other = other.spaceId;
        m_OtherFile = other.fileId("GO");
        QVERIFY(m_Other && m_OtherFile);
    }

    void cleanupTestCase()
    {
        // The API goes before the fixture whose database it uses.
        m_Api.reset();
        m_Fixture.reset();
    }

    void fileByID()
    {
        // The caller owns the returned record, so it is held in a unique_ptr.
        std::unique_ptr<CFileEntry> file(api().getFileByID(m_S.spaceId, m_S.fileId("GC")));
        QVERIFY(file);
        QCOMPARE(file->toString(),
            ids(QStringLiteral(
                    "\n\t ID:\t{GC}\n\t SpaceID:\t%1\n\t CreatorID:\tDEVICE\n\t CurrentVersionID:\t{VC1}"
                    "\n\t Name:\tc.txt\n\t Path:\t/\n\t GlobalID:\tGC\n\t Created:\t1.6e+12\n\t "
                    "TrashTime:\t0\n\t Flags:\t4"))
                .arg(m_S.spaceId));
        // The text above shows the time rounded to 1.6e+12, so the exact value needs its own
        // check.
        QCOMPARE(file->getCreated(), cCreated);
        // The id in another space is no file there.
        QVERIFY(!api().getFileByID(m_Other, m_S.fileId("GC")));
    }

    void versionsWithParentsAndClones()
    {
        QList<CVersionEntry *> list;
        CVersionEntry earlier;
        // The list starts with an entry on the stack. This shows that the read appends, and that
        // it returns the number of entries added, 3, and not the list's size of 4.
        list.append(&earlier);
        QCOMPARE(api().getVersionsByFileID(m_S.spaceId, m_S.fileId("GA"), list), 3);
        QCOMPARE(list.size(), 4);
        QCOMPARE(list.first(), &earlier);
        QStringList got;
        // Starts at 1 to pass over the entry that was there before the read.
        for (int i = 1; i < list.size(); ++i)
            got << describe(*list.at(i));
        // The absolute number; the higher display parent first.
        QCOMPARE(got,
            ids({QStringLiteral("{VA3}|3|2,1|1|ann|{VA3}|{VA3}"),
                QStringLiteral("{VA2}|2|1|0|ann|{VA3}|{VA3}"),
                QStringLiteral("{VA1}|1||0|ann|{VA3}|{VA3}")}));
        const CVersionEntry &top = *list.at(1);
        QCOMPARE(top.getSpaceID(), m_S.spaceId);
        QCOMPARE(top.getFileID(), m_S.fileId("GA"));
        QCOMPARE(top.getGlobalID(), QStringLiteral("VA3"));
        QCOMPARE(top.getCreatorID(), QStringLiteral("DEVICE"));
        QCOMPARE(top.getSize(), 30ull);
        QCOMPARE(top.getCreated(), cCreated);
        QCOMPARE(top.getAddedToSpace(), cCreated);
        // Only the entries the read added are on the heap. The first one lives on the stack and
        // must not be deleted.
        qDeleteAll(list.mid(1));

        // Without parent and clone rows: empty lists and clone 0.
        QList<CVersionEntry *> single;
        QCOMPARE(api().getVersionsByFileID(m_S.spaceId, m_S.fileId("GB"), single), 1);
        // VB1 has no parent row at all, while VA1 has one that names no parent. Both must read the
        // same: no parents and clone 0.
        QCOMPARE(describe(*single.first()), ids(QStringLiteral("{VB1}|1||0|ann|{VB1}|{VB1}")));
        qDeleteAll(single);
    }

    void versionMeta()
    {
        QList<CVersionMetaEntry *> list;
        // The version id alone selects the items; no space is passed, so the space is checked on
        // each entry below.
        QCOMPARE(api().getVersionsMetaByID(m_S.versionId("VA3"), list), 2);
        QStringList got;
        for (const CVersionMetaEntry *m : list) {
            got << QStringList(
                {m->getValue(), m->getType(), m->getName(), m->getCreatorID(), m->getCreatorName(),
                    m->getGlobalID(), m->getCreated().toString(Qt::ISODateWithMs)})
                       .join(QLatin1Char('|'));
            QCOMPARE(m->getSpaceID(), m_S.spaceId);
            QCOMPARE(m->getVersionID(), m_S.versionId("VA3"));
            // With another time spec the text would lose its trailing Z or show another hour,
            // depending on where the test runs.
            QCOMPARE(m->getCreated().timeSpec(), Qt::UTC);
        }
        // Newest first; the stored time value is milliseconds since 1970 UTC.
        QCOMPARE(got,
            QStringList({QStringLiteral("comment 2|COMMENT|text|DEVICE|ann|VM2|2020-09-13T12:26:45.000Z"),
                QStringLiteral("comment 1|COMMENT|text|DEVICE|ann|VM1|2020-09-13T12:26:40.000Z")}));
        qDeleteAll(list);
    }

    void listings_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("trash");
        QTest::addColumn<QStringList>("expected");

        // Converted to an integer first, because QString::number() on the double would give
        // "1.6e+12".
        const QString ms = QString::number(qint64(cCreated));
        // Conflicted files first, then folders, then files, each by name; a
        // folder has no version data and no current version.
        QTest::newRow("root")
            << QStringLiteral("/") << false
            << QStringList({QStringLiteral("c.txt|40|/|ann|%1|1|{GC}|1|1|1|{VC1}|{VC1}").arg(ms),
                   QStringLiteral("sub|0|/|ann|%1|0|{GSUB}|0|0|0|0|0").arg(ms),
                   QStringLiteral("a.txt|30|/|ann|%1|0|{GA}|1|3|0|{VA3}|{VA3}").arg(ms)});
        QTest::newRow("sub")
            << QStringLiteral("/sub/") << false
            << QStringList({QStringLiteral("b.txt|60|/sub/|ann|%1|0|{GB}|1|1|0|{VB1}|{VB1}").arg(ms)});
        // A path that no seeded row uses gives an empty list and a count of 0, not an error.
        QTest::newRow("empty folder") << QStringLiteral("/none/") << false << QStringList();
        // The trash is listed for the whole space, so the path stays unused. t.txt still has its
        // size and version number, but both current version ids read as 0 although VT1 was set as
        // current.
        QTest::newRow("trash") << QString() << true
                               << QStringList({QStringLiteral("t.txt|50|/|ann|%1|0|{GT}|1|1|0|0|0").arg(ms)});
    }
    void listings()
    {
        QFETCH(QString, path);
        QFETCH(bool, trash);
        QFETCH(QStringList, expected);
        QList<CPathEntry *> list;
        // Both reads return the number of entries and hand over heap records, which are deleted
        // below.
        const int count = trash ? api().getTrashEntries(m_S.spaceId, list)
                                : api().getPathEntries(path, m_S.spaceId, list);
        QCOMPARE(count, expected.size());
        QCOMPARE(describe(list), ids(expected));
        qDeleteAll(list);
    }

    void pathEntryByID()
    {
        CPathEntry entry;
        QVERIFY(api().getPathEntryByID(m_S.spaceId, m_S.fileId("GC"), &entry));
        // This is the same row as c.txt in the root listing, so the single read and the listing
        // must agree in each field.
        QCOMPARE(describe(entry),
            ids(QStringLiteral("c.txt|40|/|ann|%1|1|{GC}|1|1|1|{VC1}|{VC1}").arg(qint64(cCreated))));

        // The creator's device is in another space: no row, the record stays.
        CPathEntry untouched;
        untouched.setName(QStringLiteral("keep"));
        const QString before = describe(untouched);
        QVERIFY(!api().getPathEntryByID(m_Other, m_OtherFile, &untouched));
        QCOMPARE(describe(untouched), before);
        // A null target is answered with false, even for a file that exists.
        QVERIFY(!api().getPathEntryByID(m_S.spaceId, m_S.fileId("GC"), nullptr));
    }

    void pathEntryNames()
    {
        QList<QString> names {QStringLiteral("earlier")};
        // The answer is 0 although three names are added, so it must not be taken as a count. The
        // names are appended after the one already there; the trashed t.txt is left out and the
        // folder sub is included.
        QCOMPARE(api().getPathEntryNames(12345, m_S.spaceId, QStringLiteral("/"), names), 0);
        // Sorted here so that the test does not depend on the order in which the names arrive.
        std::sort(names.begin(), names.end());
        QCOMPARE(names,
            QList<QString>({QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("earlier"),
                QStringLiteral("sub")}));
    }
};

QTEST_GUILESS_MAIN(TestSpaceFileReads)
#include "tst_spacefilereads.moc"
