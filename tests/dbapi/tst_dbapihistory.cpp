// The history's duplicate tests, detaching entries from deleted files and
// versions, and the history lists with a limit per call.
#include "DBAPITestSupport.h"

#include <QtTest>

#include <memory>

using DBAPITest::CFixture;

class TestDBAPIHistory : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    CDBAPI *m_Api = nullptr;

    // An entry with its meta pairs; returns its id.
    unsigned int entry(unsigned int space, unsigned int type, unsigned int flags, double time,
        QVariant fileID, QVariant versionID, const QList<QPair<QString, QString>> &metas)
    {
        QSqlQuery q(m_Fixture->admin());
        q.prepare(
            QStringLiteral("INSERT INTO tbl_history (SpaceID, CreatorID, Type, CreationTime, Flags, FileID, "
                           "VersionID) VALUES (?, 'DEV', ?, ?, ?, ?, ?)"));
        q.addBindValue(space);
        q.addBindValue(type);
        q.addBindValue(time);
        q.addBindValue(flags);
        q.addBindValue(fileID);
        q.addBindValue(versionID);
        if (!q.exec())
            return 0;
        const unsigned int id = q.lastInsertId().toUInt();
        for (const auto &meta : metas) {
            QSqlQuery m(m_Fixture->admin());
            m.prepare(QStringLiteral(
                "INSERT INTO tbl_historymeta (HistoryID, SpaceID, Name, Value) VALUES (?, ?, ?, ?)"));
            m.addBindValue(id);
            m.addBindValue(space);
            m.addBindValue(meta.first);
            m.addBindValue(meta.second);
            if (!m.exec())
                return 0;
        }
        return id;
    }

    QList<unsigned int> listed(QSqlQuery &q)
    {
        m_Api->executeQuery(q);
        QList<unsigned int> ids;
        while (q.next())
            ids << q.value(0).toUInt();
        return ids;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("history");
        QVERIFY(m_Fixture->isValid());
        m_Api = &m_Fixture->api();
    }
    void init() { QVERIFY(m_Fixture->clear()); }
    void cleanupTestCase() { m_Fixture.reset(); }

    void duplicateTests_data()
    {
        QTest::addColumn<uint>("space");
        QTest::addColumn<uint>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("value1");
        QTest::addColumn<bool>("metaExists");
        QTest::addColumn<bool>("bothExist");
        QTest::newRow("both pairs on one entry") << 1u << 30u << "disk full"
                                                 << "/a" << true << true;
        QTest::newRow("pairs on two entries") << 1u << 30u << "disk full"
                                              << "/b" << true << false;
        QTest::newRow("other type") << 1u << 31u << "disk full"
                                    << "/a" << false << false;
        QTest::newRow("other space") << 2u << 30u << "disk full"
                                     << "/a" << false << false;
        QTest::newRow("other value") << 1u << 30u << "disk gone"
                                     << "/a" << false << false;
        // Message texts are free text: compared ignoring case.
        QTest::newRow("letter case") << 1u << 30u << "Disk Full"
                                     << "/a" << true << true;
    }
    void duplicateTests()
    {
        QFETCH(uint, space);
        QFETCH(uint, type);
        QFETCH(QString, value);
        QFETCH(QString, value1);
        QFETCH(bool, metaExists);
        QFETCH(bool, bothExist);
        QVERIFY(entry(1, 30, 8, 1000, QVariant(), QVariant(), {{"MsgTxt", "disk full"}, {"Path", "/a"}}));
        QVERIFY(entry(1, 30, 8, 2000, QVariant(), QVariant(), {{"MsgTxt", "other"}, {"Path", "/b"}}));
        QCOMPARE(m_Api->historyMetaExists(space, type, QStringLiteral("MsgTxt"), value), metaExists);
        QCOMPARE(m_Api->fsErrorMsgTextExistsInHistory(
                     space, type, QStringLiteral("MsgTxt"), value, QStringLiteral("Path"), value1),
            bothExist);
    }

    void resets()
    {
        const unsigned int a = entry(1, 1, 8, 1000, 5u, 6u, {{"MsgTxt", "a"}});
        const unsigned int b = entry(1, 1, 8, 2000, 5u, 7u, {{"MsgTxt", "b"}});
        const unsigned int other = entry(2, 1, 8, 3000, 5u, 6u, {{"MsgTxt", "c"}});
        auto state = [&] {
            return m_Fixture->rows(
                QStringLiteral("SELECT ID, IFNULL(FileID, 'null'), IFNULL(VersionID, 'null') "
                               "FROM tbl_history ORDER BY ID"));
        };
        QVERIFY(m_Api->resetHistoryEntriesByVersionID(1, 5, 6));
        QVERIFY(!m_Api->resetHistoryEntriesByVersionID(1, 5, 6));
        QCOMPARE(state(),
            (QStringList {QStringLiteral("%1|5|null").arg(a), QStringLiteral("%1|5|7").arg(b),
                QStringLiteral("%1|5|6").arg(other)}));
        QVERIFY(m_Api->resetHistoryEntriesByFileID(1, 5));
        QVERIFY(!m_Api->resetHistoryEntriesByFileID(1, 5));
        QCOMPARE(state(),
            (QStringList {QStringLiteral("%1|null|null").arg(a), QStringLiteral("%1|null|null").arg(b),
                QStringLiteral("%1|5|6").arg(other)}));
    }

    void historyLists()
    {
        const unsigned int read = entry(1, 1, 10, 1000, QVariant(), QVariant(), {{"MsgTxt", "read"}});
        const unsigned int fresh = entry(1, 1, 8, 2000, QVariant(), QVariant(), {{"MsgTxt", "new"}});
        const unsigned int newest = entry(1, 1, 9, 3000, QVariant(), QVariant(), {{"MsgTxt", "newest"}});
        entry(1, 1, 8, 4000, QVariant(), QVariant(), {}); // no message text: never listed
        entry(1, 1, 4, 5000, QVariant(), QVariant(), {{"MsgTxt", "not for the list"}});

        QCOMPARE(listed(m_Api->getPreparedSelectHistory(200)), (QList<unsigned int> {newest, fresh, read}));
        // A later, smaller limit holds for that call.
        // The limit is taken before entries without a message text drop out.
        QCOMPARE(listed(m_Api->getPreparedSelectHistory(3)), (QList<unsigned int> {newest, fresh}));
        QCOMPARE(listed(m_Api->getPreparedSelectHistory(50)), (QList<unsigned int> {newest, fresh, read}));
        QCOMPARE(listed(m_Api->getPreparedSelectHistoryNewEntrys()), (QList<unsigned int> {fresh}));
    }
};

QTEST_GUILESS_MAIN(TestDBAPIHistory)
#include "tst_dbapihistory.moc"
