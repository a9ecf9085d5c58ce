// Applying a received final deletion: some versions of a file, or the whole
// file with everything that hangs on it, removed for good.
#include "ReceivedTreeSupport.h"

#include "EventsAndMessages/CEventFileDeleted.h"

#include <QtTest>

using namespace DBAPITest;
using namespace ReceivedTreeTest;
using TestSupport::thrown;

class TestReceivedFinalDelete : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBFileSystemAPI> m_Api;
    SSeeded m_S;

    QString conn() { return m_Api->connectionName(); }
    unsigned int fileF() const { return m_S.fileId("F"); }
    QString joined(const QString &query) { return m_Fixture->rows(query).join(QLatin1Char(',')); }

    // What the removal leaves of file F and of what hangs on it.
    QStringList state()
    {
        const unsigned int s = m_S.spaceId;
        const unsigned int f = fileF();
        return {
            "file:" + joined(QStringLiteral("SELECT Flags FROM tbl_file WHERE ID = %1").arg(f)),
            "versions:"
                + joined(QStringLiteral("SELECT CONCAT(GlobalID, '=', VersionNo) FROM tbl_version WHERE "
                                        "FileID = %1 ORDER BY GlobalID")
                             .arg(f)),
            "parents:"
                + joined(QStringLiteral("SELECT COUNT(*) FROM tbl_parentversion WHERE FileID = %1").arg(f)),
            "load:" + joined(QStringLiteral("SELECT GlobalID FROM tbl_transferload ORDER BY GlobalID")),
            "out:" + joined(QStringLiteral("SELECT File FROM tbl_transferout ORDER BY File")),
            "delete:"
                + joined(
                    QStringLiteral("SELECT GlobalID FROM tbl_transferdelete WHERE SpaceID = %1 ORDER BY ID")
                        .arg(s)),
            "notes:"
                + joined(
                    QStringLiteral("SELECT COUNT(*) FROM tbl_notificationmessage WHERE FileID = %1").arg(f)),
            "history:" + joined(QStringLiteral("SELECT COUNT(*) FROM tbl_history WHERE FileID = %1").arg(f)),
            "vmeta:"
                + joined(QStringLiteral("SELECT COUNT(*) FROM tbl_versionmeta WHERE FileID = %1").arg(f)),
            "fmeta:" + joined(QStringLiteral("SELECT COUNT(*) FROM tbl_filemeta WHERE FileID = %1").arg(f)),
            "G:"
                + joined(QStringLiteral("SELECT CONCAT(GlobalID, '=', VersionNo) FROM tbl_version WHERE "
                                        "FileID = %1")
                             .arg(m_S.fileId("G"))),
        };
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("receivedfinaldelete");
        QVERIFY(m_Fixture->isValid());
        // After the fixture: the global data must see the test server home.
        setUpDevice();
        m_Api = makeApi(*m_Fixture);
    }

    void init()
    {
        QVERIFY(m_Fixture->clear());
        // F is conflicted: V1 is the parent of V2 and of V3 over open edges.
        m_S = m_Fixture->seed({file("/", "f", "F", 4), version("F", "V1", 1), version("F", "V2", 2),
            version("F", "V3", 3), DBAPITest::parent("V1", ""), DBAPITest::parent("V2", "V1"),
            DBAPITest::parent("V3", "V1"), dir("/", "d", "D"), file("/", "g", "G"), version("G", "GV1", 1)});
        QVERIFY(m_S.spaceId);
        const unsigned int s = m_S.spaceId;
        const unsigned int f = fileF();
        for (const char *v : {"V1", "V2", "V3", "GV1"})
            QVERIFY(m_Fixture->exec(
                QStringLiteral("INSERT INTO tbl_transferload (SpaceID, GlobalID, Priority, FileName, Size) "
                               "VALUES (%1, '%2', 1, 'n', 1)")
                    .arg(s)
                    .arg(QLatin1String(v))));
        for (const char *v : {"V1", "GV1"})
            QVERIFY(m_Fixture->exec(
                QStringLiteral("INSERT INTO tbl_transferout (SpaceID, File) VALUES (%1, '%2')")
                    .arg(s)
                    .arg(QLatin1String(v))));
        QVERIFY(m_Fixture->exec(QStringLiteral(
            "INSERT INTO tbl_notificationmessage (SpaceID, FileID, VersionID) VALUES (%1, %2, %3)")
                                    .arg(s)
                                    .arg(f)
                                    .arg(m_S.versionId("V1"))));
        QVERIFY(
            m_Fixture->exec(QStringLiteral("INSERT INTO tbl_history (SpaceID, CreationTime, Type, FileID, "
                                           "VersionID) VALUES (%1, 1, 1, %2, %3), (%1, 2, 1, %2, %4)")
                                .arg(s)
                                .arg(f)
                                .arg(m_S.versionId("V1"))
                                .arg(m_S.versionId("V3"))));
        QVERIFY(
            m_Fixture->exec(QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, VersionID, FileID, Type, "
                                           "Name) VALUES (%1, %2, %3, 't', 'n')")
                                .arg(s)
                                .arg(m_S.versionId("V2"))
                                .arg(f)));
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_filemeta (SpaceID, FileID, Type, Name) VALUES (%1, %2, 't', 'n')")
                .arg(s)
                .arg(f)));
    }

    void deleteFileFinally_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("creatorType");
        QTest::addColumn<QString>("inTrash");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("returned");
        QTest::addColumn<QStringList>("after");
        const QString gOnly = QStringLiteral("G:GV1=1");
        const QStringList gone {"file:", "versions:", "parents:0", "load:GV1", "out:GV1",
            "delete:", "notes:1", "history:0", "vmeta:0", "fmeta:0", gOnly};
        QTest::newRow("all, in global-id order") << QStringList {"V1", "V2", "V3"} << 0 << ""
                                                 << "true" << QStringList() << gone;
        QStringList guiGone = gone;
        guiGone[5] = "delete:V1,V3";
        guiGone[6] = "notes:0";
        QTest::newRow("all from the user interface, one in the trash")
            << QStringList {"V1", "V2", "V3"} << 6 << "V2"
            << "true" << QStringList {"V1", "V3"} << guiGone;
        // Another order takes the version-by-version road; nothing is left,
        // so the file goes too.
        QStringList oneByOne = gone;
        oneByOne[4] = "out:GV1,V1";
        oneByOne[5] = "delete:V3,V1,V2";
        oneByOne[6] = "notes:0";
        QTest::newRow("all, in another order") << QStringList {"V3", "V1", "V2"} << 0 << ""
                                               << "true" << QStringList {"V3", "V1", "V2"} << oneByOne;
        // V3 was one side of the conflict: the mark goes, V1 and V2 keep
        // their numbers.
        QTest::newRow("one of three")
            << QStringList {"V3"} << 0 << ""
            << "true" << QStringList {"V3"}
            << QStringList {"file:0", "versions:V1=1,V2=2", "parents:2", "load:GV1,V1,V2", "out:GV1,V1",
                   "delete:V3", "notes:0", "history:2", "vmeta:1", "fmeta:0", gOnly};
        QTest::newRow("unknown and foreign versions are skipped")
            << QStringList {"NOPE", "GV1", "V3"} << 0 << ""
            << "true" << QStringList {"V3"}
            << QStringList {"file:0", "versions:V1=1,V2=2", "parents:2", "load:GV1,V1,V2", "out:GV1,V1",
                   "delete:V3", "notes:0", "history:2", "vmeta:1", "fmeta:0", gOnly};
    }
    void deleteFileFinally()
    {
        QFETCH(QStringList, listed);
        QFETCH(int, creatorType);
        QFETCH(QString, inTrash);
        QFETCH(QString, expected);
        QFETCH(QStringList, returned);
        QFETCH(QStringList, after);
        if (!inTrash.isEmpty())
            QVERIFY(m_Fixture->exec(
                QStringLiteral("UPDATE tbl_version SET Flags = 2 WHERE GlobalID = '%1'").arg(inTrash)));
        auto event = makeEvent<CEventFileDeletedFinally>();
        setUpEvent(event.get(), m_S.spaceId, "F", "", "/", "f");
        event->setCreatorType(uchar(creatorType));
        for (const QString &id : listed)
            event->addGlobalID(id);
        QList<QString> ids;
        bool result = false;
        auto e = thrown([&] { result = m_Api->deleteFileFinally(event.get(), ids); });
        QCOMPARE(e ? describe(e.get(), conn()) : QString::fromLatin1(result ? "true" : "false"), expected);
        QCOMPARE(QStringList(ids), returned);
        QCOMPARE(state(), after);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("globalID");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder row")
            << "D"
            << "fs|Error: File /d is a directory. [{conn}]|The specified File is a Directory in Database";
        QTest::newRow("unknown file")
            << "NOPE"
            << "fs|Error: File /f does not exists. [{conn}]|File does not exist in Database";
    }
    void refusals()
    {
        QFETCH(QString, globalID);
        QFETCH(QString, expected);
        const QStringList before = snapshot(*m_Fixture);
        auto event = makeEvent<CEventFileDeletedFinally>();
        setUpEvent(event.get(), m_S.spaceId, globalID, "", "/", "f");
        event->addGlobalID("V1");
        QList<QString> ids;
        QCOMPARE(
            describe(thrown([&] { m_Api->deleteFileFinally(event.get(), ids); }).get(), conn()), expected);
        QVERIFY(ids.isEmpty());
        QCOMPARE(snapshot(*m_Fixture), before);
    }

    void faultSweep_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("whole file") << QStringList {"V1", "V2", "V3"};
        QTest::newRow("one version") << QStringList {"V3"};
    }
    void faultSweep()
    {
        QFETCH(QStringList, listed);
        auto event = makeEvent<CEventFileDeletedFinally>();
        setUpEvent(event.get(), m_S.spaceId, "F", "", "/", "f");
        event->setCreatorType(6);
        for (const QString &id : listed)
            event->addGlobalID(id);
        bool result = false;
        int faults = 0;
        ReceivedTreeTest::faultSweep(
            *m_Fixture, m_Api->dbConnection(),
            [&] {
                QList<QString> ids;
                return m_Api->deleteFileFinally(event.get(), ids);
            },
            result, faults);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        QVERIFY(faults >= 10);
    }
};

QTEST_GUILESS_MAIN(TestReceivedFinalDelete)
#include "tst_receivedfinaldelete.moc"
