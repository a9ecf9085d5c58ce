// The socket API's reads by global ids: one file or directory, the
// directories and files of a folder, every directory or file of a space, and
// versions folded with their display parents. Only live entries with their
// global ids and creator are found; a false result leaves the out-parameters
// as they were.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBApiFileEntry.h"
#include "dbapi/CDBApiVersionEntry.h"

#include <QtTest>

#include <algorithm>

using DBAPITest::CFixture;

// The data functions give each expected entry as one line of text joined with "|", and the
// format() helpers turn what was read into the same shape. One string comparison thus covers all
// listed fields, including those a read must leave unset.
class TestDBAPISocketReads : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    // Both seeds are replaced by each init(). The helpers below translate ids through them, so
    // results must be formatted before the next seeding.
    DBAPITest::SSeeded m_A;
    DBAPITest::SSeeded m_B;

    CDBAPI &api() { return m_Fixture->api(); }

    // "A" and "B" as the spaces' global ids; anything else as it is.
    QByteArray spaceGlobalID(const QString &key) const
    {
        // Data rows are built before the spaces exist, so they name a space by key and the global
        // id is looked up when the test runs. A key such as "S9" gives id 0 and is passed on
        // unchanged, which is how the unknown space is made.
        const unsigned int id = key == QLatin1String("A") ? m_A.spaceId
            : key == QLatin1String("B")                   ? m_B.spaceId
                                                          : 0;
        if (id == 0)
            return key.toLatin1();
        return m_Fixture->rows(QStringLiteral("SELECT GlobalID FROM tbl_space WHERE ID = %1").arg(id))
            .value(0)
            .toLatin1();
    }

    // A value as text: "-" for null, local ids as the global id they were
    // seeded with ("B:" for space B), space ids as "A" or "B".
    QString text(const QVariant &value) const
    {
        if (value.isNull())
            return QStringLiteral("-");
        // Without a fixed format a large double such as 1600000000000 may be printed with an
        // exponent and no longer match the expected text.
        if (value.type() == QVariant::Double)
            return QString::number(value.toDouble(), 'f', 0);
        if (value.type() == QVariant::ByteArray)
            return QString::fromLatin1(value.toByteArray());
        return value.toString();
    }
    QString fileKey(const QVariant &id) const
    {
        if (id.isNull())
            return QStringLiteral("-");
        // The seed maps global ids to local ids, so this is a search by value; a miss gives an
        // empty key. F1 exists in both spaces, and the "B:" prefix keeps a hit in the wrong space
        // from looking right.
        const QByteArray inA = m_A.files.key(id.toUInt());
        if (!inA.isEmpty())
            return QString::fromLatin1(inA);
        const QByteArray inB = m_B.files.key(id.toUInt());
        // An id from neither seed is shown as its number, so an unexpected row stands out in the
        // comparison.
        return inB.isEmpty() ? id.toString() : QStringLiteral("B:") + QString::fromLatin1(inB);
    }
    QString spaceKey(const QVariant &id) const
    {
        if (id.isNull())
            return QStringLiteral("-");
        return id.toUInt() == m_A.spaceId ? QStringLiteral("A")
            : id.toUInt() == m_B.spaceId  ? QStringLiteral("B")
                                          : id.toString();
    }

    // ID|SpaceID|GlobalID|GlobalSpaceID|CurrentVersionGlobalID|CurrentVersionInFSGlobalID|Path|Name|CreatorID|Created|TrashTime|Flags|FSID|CurrentVersionID
    QString format(const CDBApiFileEntry &e) const
    {
        // The variants are read instead of plain values so that a field that was never set, shown
        // as "-", stays distinct from 0 or an empty string. The order here must match the expected
        // strings in the data functions.
        return QStringList {fileKey(*e.getVariantID()), spaceKey(*e.getVariantSpaceID()),
            text(*e.getVariantGlobalID()), text(*e.getVariantGlobalSpaceID()),
            text(*e.getVariantCurrentVersionGlobalID()), text(*e.getVariantCurrentVersionInFSGlobalID()),
            text(*e.getVariantPath()), text(*e.getVariantName()), text(*e.getVariantCreatorID()),
            text(*e.getVariantCreated()), text(*e.getVariantTrashTime()), text(*e.getVariantFlags()),
            text(*e.getVariantFSID()), text(*e.getVariantCurrentVersionID())}
            .join(QLatin1Char('|'));
    }
    // The order of the entries is kept, so comparing two lists also checks the sorting of the
    // read.
    QStringList format(const QList<CDBApiFileEntry> &entries) const
    {
        QStringList out;
        for (const CDBApiFileEntry &e : entries)
            out << format(e);
        return out;
    }
    // GlobalID|space|file|VersionNo|Flags|Size|Created|parents (global id:number, sorted)|DeleterID
    QString format(const CDBApiVersionEntry &v) const
    {
        // Parent ids and numbers are two lists that belong together by index. A version without a
        // display parent still carries one pair of nulls, which prints as "-:-".
        QStringList parents;
        for (int i = 0; i < v.getDisplayParentGlobalIDs().size(); ++i)
            parents << text(v.getDisplayParentGlobalIDs().at(i)) + QLatin1Char(':')
                    + text(v.getDisplayParentNumbers().at(i));
        // The order of parents within a version is not part of what is tested, so sorting makes
        // the text stable: V3 gives "V1:1,V2:2" whichever parent comes first.
        parents.sort();
        return QStringList {text(*v.getVariantGlobalID()), text(*v.getVariantGlobalSpaceID()),
            text(*v.getVariantGlobalFileID()), text(*v.getVariantVersionNo()), text(*v.getVariantFlags()),
            text(*v.getVariantSize()), text(*v.getVariantCreated()), parents.join(QLatin1Char(',')),
            text(*v.getVariantDeleterID())}
            .join(QLatin1Char('|'));
    }
    QStringList format(const QList<CDBApiVersionEntry> &versions) const
    {
        QStringList out;
        for (const CDBApiVersionEntry &v : versions)
            out << format(v);
        return out;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbapisocketreads");
        QVERIFY(m_Fixture->isValid());
    }

    void init()
    {
        using namespace DBAPITest;
        QVERIFY(m_Fixture->clear());
        // Each entry is there for one case. D4 and F4 carry flag 2 and must not be found, while D3
        // and F2 carry 4 and must be. The two DT directories share a global id. V3 has a negative
        // number and two display parents. V1 has a parent row with an empty parent, whereas V4 has
        // no parent row at all.
        m_A = m_Fixture->seed({dir("/", "docs", "D1"), dir("/docs/", "sub", "D2"),
            dir("/docs/", "zz", "D3", 4), dir("/docs/", "trash", "D4", 2), dir("/docs/", "twin", "DT"),
            dir("/docs/", "twin2", "DT"), file("/docs/", "a.txt", "F1"), file("/docs/", "b.txt", "F2", 4),
            file("/docs/", "c.txt", "F3"), file("/docs/", "t.txt", "F4", 2), file("/docs/", "n.txt", "F5"),
            file("/docs/sub/", "deep.txt", "F6"), version("F1", "V1", 1, 0, 10),
            version("F1", "V2", 2, 8, 20), version("F1", "V3", -3, 0, 30), version("F2", "V4", 1),
            version("F3", "V5", 1), version("F4", "V6", 1), version("F5", "V7", 1), version("F6", "V8", 1),
            DBAPITest::parent("V1", ""), DBAPITest::parent("V2", "V1", 0, "V1"),
            DBAPITest::parent("V3", "V2", 0, "V2"), DBAPITest::parent("V3", "V1", 0, "V1"),
            current("F1", "V2"), current("F2", "V4"), current("F3", "V5"), current("F4", "V6"),
            current("F5", "V7"), current("F6", "V8")});
        // Space B repeats D1, F1, the path and the file name, but its F1 has version W1. A read
        // that ignored the space would therefore return the wrong entry or too many, and ONLYB
        // shows that a file is not found through space A.
        m_B = m_Fixture->seed({dir("/", "docs", "D1"), file("/docs/", "a.txt", "F1"),
            file("/", "only.txt", "ONLYB"), version("F1", "W1", 1), version("ONLYB", "W2", 1),
            current("F1", "W1"), current("ONLYB", "W2")});
        QVERIFY(m_A.spaceId != 0 && m_B.spaceId != 0);
        // a.txt has V1 in the folder, V2 as current; c.txt nothing in the
        // folder; n.txt no creator yet.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE ID = %2")
                                    .arg(m_A.versionId("V1"))
                                    .arg(m_A.fileId("F1"))));
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE ID = %1")
                                .arg(m_A.fileId("F3"))));
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET CreatorID = NULL WHERE ID = %1").arg(m_A.fileId("F5"))));
        // The expected strings contain S1 and S2 literally, so the numbering of the spaces has to
        // start afresh after each clear().
        QCOMPARE(spaceGlobalID(QStringLiteral("A")), QByteArray("S1"));
        QCOMPARE(spaceGlobalID(QStringLiteral("B")), QByteArray("S2"));
    }

    void cleanupTestCase() { m_Fixture.reset(); }

    void singleEntries_data()
    {
        QTest::addColumn<bool>("asDirectory");
        QTest::addColumn<QByteArray>("globalID");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("expected"); // "" = untouched, false
        const QString t = QStringLiteral("1600000000000");
        // The fields follow the order given above format(). V2 is the current version and V1 the
        // one in the folder. The 99 is the FSID the test puts in beforehand, which a successful
        // read leaves alone.
        QTest::newRow("file") << false << QByteArray("F1") << "A"
                              << "F1|A|F1|S1|V2|V1|/docs/|a.txt|DEVICE|" + t + "|-|0|99|-";
        QTest::newRow("conflicted file") << false << QByteArray("F2") << "A"
                                         << "F2|A|F2|S1|V4|V4|/docs/|b.txt|DEVICE|" + t + "|-|4|99|-";
        QTest::newRow("file of the other space")
            << false << QByteArray("F1") << "B"
            << "B:F1|B|F1|S2|W1|W1|/docs/|a.txt|DEVICE|" + t + "|-|0|99|-";
        QTest::newRow("directory through the file read") << false << QByteArray("D2") << "A" << QString();
        // F3 has a current version, V5, but its in-folder version was set to NULL in init(), and
        // that alone keeps it from being found.
        QTest::newRow("file without version in the folder") << false << QByteArray("F3") << "A" << QString();
        QTest::newRow("trashed file") << false << QByteArray("F4") << "A" << QString();
        QTest::newRow("file without creator") << false << QByteArray("F5") << "A" << QString();
        QTest::newRow("file in an unknown space") << false << QByteArray("F1") << "S9" << QString();
        QTest::newRow("file only in another space") << false << QByteArray("ONLYB") << "A" << QString();
        // The directory read fills neither the local id nor the space id, so both stay "-"
        // although the entry was found.
        QTest::newRow("directory") << true << QByteArray("D2") << "A"
                                   << "-|-|D2|S1|-|-|/docs/|sub|DEVICE|" + t + "|-|1|99|-";
        // The 5 is the directory bit 1 plus the seeded 4; an ordinary directory such as D2 shows
        // 1.
        QTest::newRow("conflicted directory") << true << QByteArray("D3") << "A"
                                              << "-|-|D3|S1|-|-|/docs/|zz|DEVICE|" + t + "|-|5|99|-";
        QTest::newRow("trashed directory") << true << QByteArray("D4") << "A" << QString();
        QTest::newRow("file through the directory read") << true << QByteArray("F1") << "A" << QString();
        // Two matches count as not found; the read does not pick one of them.
        QTest::newRow("two directories of one global id") << true << QByteArray("DT") << "A" << QString();
        QTest::newRow("directory in another space") << true << QByteArray("D2") << "B" << QString();
    }
    void singleEntries()
    {
        QFETCH(bool, asDirectory);
        QFETCH(QByteArray, globalID);
        QFETCH(QString, space);
        QFETCH(QString, expected);
        CDBApiFileEntry entry;
        // A value set in advance shows whether a failed read touched the entry and whether a
        // successful one keeps a field it does not load.
        entry.setFSID(99);
        const QString untouched = format(entry);
        // The two reads take their ids in opposite order: space first for a directory, file first
        // for a file. Both are byte arrays, so the compiler does not notice a swap.
        const bool found = asDirectory ? api().getDirByGlobalID(spaceGlobalID(space), globalID, entry)
                                       : api().getFileByGlobalID(globalID, spaceGlobalID(space), entry);
        QCOMPARE(found, !expected.isEmpty());
        QCOMPARE(format(entry), expected.isEmpty() ? untouched : expected);
    }

    void listings_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected"); // empty: false, list untouched
        const QString t = QStringLiteral("1600000000000");
        // The four strings go into one arg() call, which replaces %1 to %4 in a single pass, so a
        // "%" in a path or name could not be taken for a place marker. The FSID is 0 here, not 99,
        // because the listing creates its own entries.
        auto dirRow = [&](const char *gid, const char *path, const char *name, int flags) {
            return QStringLiteral("-|-|%1|S1|-|-|%2|%3|DEVICE|%4|-|%5|0|-")
                .arg(QLatin1String(gid), QLatin1String(path), QLatin1String(name), t)
                .arg(flags);
        };
        // Sorted by name, with the trashed D4 left out. Both DT directories are listed, although
        // the read of a single directory refuses that global id.
        const QStringList docsDirs {dirRow("D2", "/docs/", "sub", 1), dirRow("DT", "/docs/", "twin", 1),
            dirRow("DT", "/docs/", "twin2", 1), dirRow("D3", "/docs/", "zz", 5)};
        QTest::newRow("subdirectories") << "dirs"
                                        << "A"
                                        << "/docs/" << docsDirs;
        QTest::newRow("folder without subdirectories") << "dirs"
                                                       << "A"
                                                       << "/docs/sub/" << QStringList();
        // Paths are compared with case: "/DOCS/" does not find the content of "/docs/".
        QTest::newRow("folder path of another case") << "dirs"
                                                     << "A"
                                                     << "/DOCS/" << QStringList();
        // Of the five files in the folder two remain: c.txt has no version in the folder, t.txt is
        // trashed and n.txt has no creator.
        QTest::newRow("files of a folder")
            << "files"
            << "A"
            << "/docs/"
            << QStringList {"F1|A|F1|S1|V2|V1|/docs/|a.txt|DEVICE|" + t + "|-|0|0|-",
                   "F2|A|F2|S1|V4|V4|/docs/|b.txt|DEVICE|" + t + "|-|4|0|-"};
        QTest::newRow("files of the other space's folder")
            << "files"
            << "B"
            << "/docs/" << QStringList {"B:F1|B|F1|S2|W1|W1|/docs/|a.txt|DEVICE|" + t + "|-|0|0|-"};
        QTest::newRow("folder without files") << "files"
                                              << "A"
                                              << "/nothing/" << QStringList();
        // The root comes first, with an empty path and "/" as its name; its path prints as
        // nothing, not as "-", so it is not null. Then follow docs and the children of docs.
        QTest::newRow("all directories") << "allDirs"
                                         << "A"
                                         << ""
                                         << QStringList {QStringLiteral("-|-|S1-root|S1|-|-||/|%1|%2|-|1|0|-")
                                                             .arg(QLatin1String(QByteArray(32, '0')), t),
                                                dirRow("D1", "/", "docs", 1)}
                + docsDirs;
        QTest::newRow("all directories of an unknown space") << "allDirs"
                                                             << "S9"
                                                             << "" << QStringList();
        // Unlike the listing of one folder, this read leaves the local id and space id unset, and
        // it also reaches F6 in the subfolder.
        QTest::newRow("all files") << "allFiles"
                                   << "A"
                                   << ""
                                   << QStringList {"-|-|F1|S1|V2|V1|/docs/|a.txt|DEVICE|" + t + "|-|0|0|-",
                                          "-|-|F2|S1|V4|V4|/docs/|b.txt|DEVICE|" + t + "|-|4|0|-",
                                          "-|-|F6|S1|V8|V8|/docs/sub/|deep.txt|DEVICE|" + t + "|-|0|0|-"};
        QTest::newRow("all files of an unknown space") << "allFiles"
                                                       << "S9"
                                                       << "" << QStringList();
    }
    void listings()
    {
        QFETCH(QString, which);
        QFETCH(QString, space);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        CDBApiFileEntry old;
        // The list starts with an entry of its own, so the comparison shows that a successful read
        // replaces the content instead of adding to it.
        old.setGlobalID(QByteArray("pre"));
        QList<CDBApiFileEntry> entries {old};
        const QStringList untouched = format(entries);
        const QByteArray gid = spaceGlobalID(space);
        bool found = false;
        if (which == QLatin1String("dirs"))
            found = api().getDirContentDirByPath(gid, path, entries);
        else if (which == QLatin1String("files"))
            found = api().getDirContentFilesByPath(gid, path, entries);
        else if (which == QLatin1String("allDirs"))
            found = api().getALLDirsByGlobalSpaceID(gid, entries);
        else
            found = api().getAllFilesByGlobalSpaceID(gid, entries);
        QCOMPARE(found, !expected.isEmpty());
        QCOMPARE(format(entries), expected.isEmpty() ? untouched : expected);
    }

    void versions_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected"); // empty: false, untouched
        const QString t = QStringLiteral("1600000000000");
        // Example of the fields: version V1 in space S1 of file F1, number 1, flags 0, size 10,
        // the creation time, no display parent and no deleter.
        const QString v1 = "V1|S1|F1|1|0|10|" + t + "|-:-|-";
        const QString v2 = "V2|S1|F1|2|8|20|" + t + "|V1:1|-";
        const QString v3 = "V3|S1|F1|-3|0|30|" + t + "|V1:1,V2:2|-";
        // V4 has no parent row and V1 has one with an empty parent, yet both must come out as
        // "-:-". A read that dropped versions without a parent row would lose V4.
        const QString v4 = "V4|S1|F2|1|0|0|" + t + "|-:-|-";
        const QString v5 = "V5|S1|F3|1|0|0|" + t + "|-:-|-";
        const QString v7 = "V7|S1|F5|1|0|0|" + t + "|-:-|-";
        QTest::newRow("one version, two display parents")
            << "one" << QByteArray("V3") << QByteArray("F1") << "A"
            << "" << QStringList {v3};
        QTest::newRow("one version, first of its file")
            << "one" << QByteArray("V1") << QByteArray("F1") << "A"
            << "" << QStringList {v1};
        QTest::newRow("one version without parent row")
            << "one" << QByteArray("V4") << QByteArray("F2") << "A"
            << "" << QStringList {v4};
        // V4 exists but belongs to F2: version and file must match each other, not just exist.
        QTest::newRow("version of another file") << "one" << QByteArray("V4") << QByteArray("F1") << "A"
                                                 << "" << QStringList();
        QTest::newRow("version of a trashed file") << "one" << QByteArray("V6") << QByteArray("F4") << "A"
                                                   << "" << QStringList();
        // Space B does have a file F1, but its version is W1, so V1 must not be found there.
        QTest::newRow("version through another space") << "one" << QByteArray("V1") << QByteArray("F1") << "B"
                                                       << "" << QStringList();
        // The order goes by the size of the number without its sign: 1, 2, -3. Sorting by the
        // signed value would put V3 first.
        QTest::newRow("all versions of a file") << "byGlobalID" << QByteArray() << QByteArray("F1") << "A"
                                                << "" << QStringList {v1, v2, v3};
        QTest::newRow("file of another space") << "byGlobalID" << QByteArray() << QByteArray("ONLYB") << "A"
                                               << "" << QStringList();
        QTest::newRow("trashed file") << "byGlobalID" << QByteArray() << QByteArray("F4") << "A"
                                      << "" << QStringList();
        // V5 and V7 are included although the file reads skip F3 and F5: the version reads need
        // neither a version in the folder nor a creator. V6 is missing because its file is
        // trashed, and V8 because it lies in the subfolder.
        QTest::newRow("versions of a folder's files") << "byPath" << QByteArray() << QByteArray() << "A"
                                                      << "/docs/" << QStringList {v1, v2, v3, v4, v5, v7};
        // For a.txt this gives V2, the current version, and not V1, the one in the folder.
        QTest::newRow("current versions of a folder's files")
            << "current" << QByteArray() << QByteArray() << "A"
            << "/docs/" << QStringList {v2, v4, v5, v7};
        QTest::newRow("folder without files") << "byPath" << QByteArray() << QByteArray() << "A"
                                              << "/none/" << QStringList();
    }
    void versions()
    {
        QFETCH(QString, which);
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, file);
        QFETCH(QString, space);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        CDBApiVersionEntry old;
        old.setGlobalID(QByteArray("pre"));
        old.setDeleterID(QByteArray("keep"));
        // An old display parent is put in so that a successful read has to clear it; otherwise
        // "OLD:9" would show up among the parents.
        old.appendDisplayParent(QByteArray("OLD"), 9);
        const QByteArray gid = spaceGlobalID(space);
        if (which == QLatin1String("one")) {
            // The read works on a copy, so that old still holds the starting values for the
            // comparison after a failed read.
            CDBApiVersionEntry read(old);
            const bool found = api().getFileVersionByGlobalID(version, file, gid, read);
            QCOMPARE(found, !expected.isEmpty());
            // Fields the read does not carry (DeleterID) keep the caller's value.
            QString want = expected.value(0, format(old));
            // The pattern is anchored at the end and changes just the last field, so the "-:-" of
            // the parents is untouched. After a failed read the text comes from old and already
            // ends in "keep".
            if (found)
                want.replace(QRegularExpression(QStringLiteral("\\|-$")), QStringLiteral("|keep"));
            QCOMPARE(format(read), want);
            return;
        }
        // In the list reads the deleter of a found version is "-", not "keep", since the entries
        // are new and do not build on the one passed in.
        QList<CDBApiVersionEntry> versions {old};
        const QStringList untouched = format(versions);
        bool found = false;
        if (which == QLatin1String("byGlobalID"))
            found = api().getFileVersionsByGlobalID(file, gid, versions);
        else
            found = api().getFileVersionsByPath(gid, path, which == QLatin1String("current"), versions);
        QCOMPARE(found, !expected.isEmpty());
        QCOMPARE(format(versions), expected.isEmpty() ? untouched : expected);
    }

    // Two versions of one file whose numbers have the same magnitude (2 and
    // -2), each with two display parents: the order of their rows is not
    // fixed, but each version still gives one record with both parents.
    void versionsOfEqualMagnitude()
    {
        using namespace DBAPITest;
        // The entries are added to the existing space A, in a folder of their own, so the other
        // seeded files do not mix with them.
        const DBAPITest::SSeeded tie = m_Fixture->seed(
            {file("/tie/", "e.txt", "FE"), version("FE", "E1", 1), version("FE", "E2", 2),
                version("FE", "E2L", -2), DBAPITest::parent("E1", ""), DBAPITest::parent("E2", "E1", 0, "E1"),
                DBAPITest::parent("E2", "E2L", 0, "E2L"), DBAPITest::parent("E2L", "E1", 0, "E1"),
                DBAPITest::parent("E2L", "E2", 0, "E2"), current("FE", "E2L")},
            m_A.spaceId);
        QVERIFY(tie.spaceId);
        QList<CDBApiVersionEntry> versions;
        QVERIFY(api().getFileVersionsByGlobalID(QByteArray("FE"), QByteArray("S1"), versions));
        QStringList got = format(versions);
        // Joined with their display parents the three versions give five rows: one for E1 and two
        // each for E2 and E2L. If the rows of the last two alternate, folding by comparison with
        // just the previous row would give too many records.
        QCOMPARE(got.size(), 3);
        QVERIFY(got.first().startsWith(QLatin1String("E1|")));
        // The place of E1 is fixed, so it stays outside the sort. The text of E2L comes before
        // that of E2 because "L" has a lower code than "|".
        std::sort(got.begin() + 1, got.end());
        const QString t = QStringLiteral("1600000000000");
        QCOMPARE(got,
            (QStringList {"E1|S1|FE|1|0|0|" + t + "|-:-|-", "E2L|S1|FE|-2|0|0|" + t + "|E1:1,E2:2|-",
                "E2|S1|FE|2|0|0|" + t + "|E1:1,E2L:-2|-"}));
    }
};

// No GUI application is needed. The moc include has to stay below the class, because a Q_OBJECT
// class defined in a .cpp file gets its generated code that way.
QTEST_GUILESS_MAIN(TestDBAPISocketReads)
#include "tst_dbapisocketreads.moc"
