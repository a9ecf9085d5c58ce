// Invitations, notification e-mails, log positions and socket-API
// configurations on the real server.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include <QtTest>

#include <memory>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

const QDateTime cT1(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
const QDateTime cT2(QDate(2024, 5, 7), QTime(7, 8, 9), Qt::UTC);
const QDateTime cT3(QDate(2024, 5, 8), QTime(7, 8, 9), Qt::UTC);

void expectNoOrMultiple(CException *e)
{
    QVERIFY(e);
    QCOMPARE(e->getPrimaryErrorCode(), 20);
    QCOMPARE(e->getSecondaryErrorCode(), 203);
    QCOMPARE(QByteArray(e->getSubException()), QByteArray("No or multiple entries found."));
}

CDBNotificationMessageEntry message(
    unsigned int spaceID, unsigned int fileID, unsigned int versionID, const QString &subject)
{
    CDBNotificationMessageEntry m;
    m.setID(987654);
    m.setSpaceID(spaceID);
    m.setFileID(fileID);
    m.setVersionID(versionID);
    m.setType(1);
    m.setStatus(0);
    m.setCreated(cT1);
    m.setSubject(subject);
    m.setMessageText(QStringLiteral("text of ") + subject);
    m.setReceivers(QStringLiteral("a@example.org"));
    return m;
}

} // namespace

class TestDBAPIMessages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    CDBAPI *m_Api = nullptr;

    QStringList invitationRows()
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT ServerMessageID, Type, GlobalID, SpaceName, Inviter, "
                           "RegServerName, MessageText, Created, PutOnHold FROM tbl_invitation "
                           "ORDER BY ID"));
    }
    unsigned int invite(unsigned int serverID, unsigned int type, const char *space, const QDateTime &at)
    {
        unsigned int id = 0;
        m_Api->insertInvitation(serverID, QStringLiteral("reg.example"), QStringLiteral("join us"), type,
            QStringLiteral("Space ") + QLatin1String(space), QStringLiteral("Dave"), QLatin1String(space), at,
            id);
        return id;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("messages");
        QVERIFY(m_Fixture->isValid());
        m_Api = &m_Fixture->api();
    }
    void init() { QVERIFY(m_Fixture->clear()); }
    void cleanupTestCase() { m_Fixture.reset(); }

    // -- invitations

    void invitationReplacesEarlierOnesButDeclines_data()
    {
        QTest::addColumn<QList<uint>>("earlierTypes");
        QTest::addColumn<uint>("newType");
        QTest::addColumn<QList<uint>>("remainingTypes");
        QTest::newRow("invite replaces invite") << QList<uint> {1} << 1u << QList<uint> {1};
        QTest::newRow("decline is kept") << QList<uint> {2} << 1u << QList<uint> {2, 1};
        QTest::newRow("a decline still replaces others") << QList<uint> {1, 15} << 2u << QList<uint> {2};
        QTest::newRow("first one") << QList<uint> {} << 15u << QList<uint> {15};
    }
    void invitationReplacesEarlierOnesButDeclines()
    {
        QFETCH(QList<uint>, earlierTypes);
        QFETCH(uint, newType);
        QFETCH(QList<uint>, remainingTypes);
        unsigned int n = 1;
        for (uint type : earlierTypes)
            QVERIFY(invite(n++, type, "G1", cT1) != 0);
        // Another space's invitation is never touched.
        const unsigned int other = invite(100, 1, "G2", cT1);
        const unsigned int id = invite(n, newType, "G1", cT2);
        QVERIFY(id > other);
        QStringList types = m_Fixture->rows(
            QStringLiteral("SELECT Type FROM tbl_invitation WHERE GlobalID = 'G1' ORDER BY ID"));
        QStringList expected;
        for (uint t : remainingTypes)
            expected << QString::number(t);
        QCOMPARE(types, expected);
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_invitation WHERE GlobalID = 'G2'")), 1);
        // The new row holds every value given, both times the same.
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT ServerMessageID, Inviter, RegServerName, Created, PutOnHold "
                                    "FROM tbl_invitation WHERE ID = %1")
                         .arg(id)),
            QStringList {QStringLiteral("%1|Dave|reg.example|2024-05-07T07:08:09.000|2024-05-07T07:08:09.000")
                             .arg(n)});
    }

    void invitationReplacementIsAllOrNothing()
    {
        QVERIFY(invite(1, 1, "G1", cT1) != 0);
        const QStringList before = invitationRows();
        m_Api->dbConnection().setFaultHook([](const QString &statement, int) {
            if (statement.startsWith(QLatin1String("INSERT")))
                return QSqlError(QStringLiteral("injected"), QStringLiteral("insert refused"),
                    QSqlError::StatementError, QStringLiteral("1036"));
            return QSqlError();
        });
        auto e = thrown([&] { invite(2, 1, "G1", cT2); });
        m_Api->dbConnection().setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        QCOMPARE(invitationRows(), before);
    }

    void invitationDeleteAndPutOnHold()
    {
        const unsigned int id = invite(1, 1, "G1", cT1);
        QVERIFY(m_Api->updateInvitationSetPutOnHold(id, cT3));
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT PutOnHold FROM tbl_invitation")),
            QStringList {QStringLiteral("2024-05-08T07:08:09.000")});
        // Setting the same time again still finds the row.
        QVERIFY(m_Api->updateInvitationSetPutOnHold(id, cT3));
        QVERIFY(m_Api->deleteInvitation(id));
        expectNoOrMultiple(thrown([&] { m_Api->deleteInvitation(id); }).get());
        expectNoOrMultiple(thrown([&] { m_Api->updateInvitationSetPutOnHold(id, cT1); }).get());
    }

    void listingInvitations_data()
    {
        QTest::addColumn<QList<EInvitationType>>("types");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all, newest first") << QList<EInvitationType>() << QStringList {"G3", "G2", "G1"};
        QTest::newRow("types 1 and 15") << QList<EInvitationType> {INV_TYPE_INVITE, INV_TYPE_INVITE_ENCRYPTED}
                                        << QStringList {"G3", "G1"};
        QTest::newRow("no row of that type") << QList<EInvitationType> {INV_TYPE_KICK} << QStringList();
    }
    void listingInvitations()
    {
        QFETCH(QList<EInvitationType>, types);
        QFETCH(QStringList, expected);
        invite(1, 1, "G1", cT1);
        invite(2, 2, "G2", cT2);
        invite(3, 15, "G3", cT3);
        QList<CInvitationEntry *> list;
        QVERIFY(m_Api->getAllInvitations(list, types));
        QStringList got;
        for (CInvitationEntry *entry : list) {
            got << entry->getGlobalID();
            QCOMPARE(entry->getInviter(), QStringLiteral("Dave"));
            QCOMPARE(entry->getRegServerName(), QStringLiteral("reg.example"));
            QVERIFY(entry->getCreated().isValid());
            QCOMPARE(entry->getCreated().timeSpec(), Qt::UTC);
            QVERIFY(!entry->getPutOnHold().isValid());
        }
        qDeleteAll(list);
        QCOMPARE(got, expected);
    }

    void listingNoInvitationsKeepsTheList()
    {
        CInvitationEntry kept;
        QList<CInvitationEntry *> list {&kept};
        QVERIFY(!m_Api->getAllInvitations(list, {}));
        QCOMPARE(list.size(), 1);
    }

    // -- notification messages

    void notificationRoundTrip()
    {
        const unsigned int space = m_Fixture->addSpace(QStringLiteral("s"), "S1");
        unsigned int first = 0, second = 0;
        QVERIFY(m_Api->insertNotificationMessageEntry(message(space, 5, 6, QStringLiteral("one")), first));
        QVERIFY(m_Api->insertNotificationMessageEntry(message(space, 5, 6, QStringLiteral("two")), second));
        // The entry's own id is ignored: the server assigns the keys.
        QVERIFY(first != 987654 && second != 987654 && first != second);

        CDBNotificationMessageEntry read;
        QVERIFY(m_Api->getNotificationMessageByID(space, first, read));
        CDBNotificationMessageEntry expected = message(space, 5, 6, QStringLiteral("one"));
        expected.setID(first);
        QCOMPARE(read.values(), expected.values());
        QCOMPARE(read.getCreated().timeSpec(), Qt::UTC);

        // Of another space: not found, the out entry holds what was asked.
        CDBNotificationMessageEntry missing = message(space, 5, 6, QStringLiteral("before"));
        QVERIFY(!m_Api->getNotificationMessageByID(space + 1, first, missing));
        QCOMPARE(missing.getSpaceID(), space + 1);
        QCOMPARE(missing.getID(), first);
        QCOMPARE(missing.getSubject(), QStringLiteral("before"));
    }

    void notificationUpdatesFindOnlyChanges()
    {
        const unsigned int space = m_Fixture->addSpace(QStringLiteral("s"), "S1");
        unsigned int id = 0;
        m_Api->insertNotificationMessageEntry(message(space, 5, 6, QStringLiteral("one")), id);
        QVERIFY(m_Api->updateNotificationMessageEntryStatus(space, id, 3));
        expectNoOrMultiple(thrown([&] { m_Api->updateNotificationMessageEntryStatus(space, id, 3); }).get());
        QVERIFY(m_Api->updateNotificationMessageEntryReceivers(space, id, QStringLiteral("b@example.org")));
        expectNoOrMultiple(thrown([&] {
            m_Api->updateNotificationMessageEntryReceivers(space, id, QStringLiteral("b@example.org"));
        }).get());
        expectNoOrMultiple(
            thrown([&] { m_Api->updateNotificationMessageEntryStatus(space + 1, id, 4); }).get());
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT Status, Receivers FROM tbl_notificationmessage")),
            QStringList {QStringLiteral("3|b@example.org")});
    }

    void notificationDeletions_data()
    {
        QTest::addColumn<int>("by");
        QTest::addColumn<int>("remaining");
        QTest::newRow("by version") << 0 << 2;
        QTest::newRow("by file") << 1 << 1;
        QTest::newRow("by space") << 2 << 0;
    }
    void notificationDeletions()
    {
        QFETCH(int, by);
        QFETCH(int, remaining);
        const unsigned int space = m_Fixture->addSpace(QStringLiteral("s"), "S1");
        const unsigned int other = m_Fixture->addSpace(QStringLiteral("t"), "S2");
        unsigned int id = 0;
        m_Api->insertNotificationMessageEntry(message(space, 5, 6, QStringLiteral("a")), id);
        m_Api->insertNotificationMessageEntry(message(space, 5, 7, QStringLiteral("b")), id);
        m_Api->insertNotificationMessageEntry(message(space, 8, 9, QStringLiteral("c")), id);
        // Rows of another space with the same ids are never touched.
        m_Api->insertNotificationMessageEntry(message(other, 5, 6, QStringLiteral("x")), id);
        auto remove = [&](unsigned int s) {
            switch (by) {
            case 0:
                return m_Api->deleteNotificationMessageByVersionID(s, 6);
            case 1:
                return m_Api->deleteNotificationMessageByFileID(s, 5);
            default:
                return m_Api->deleteNotificationMessageBySpaceID(s);
            }
        };
        QVERIFY(remove(space));
        QVERIFY(!remove(space));
        QCOMPARE(
            m_Fixture->count(
                QStringLiteral("SELECT COUNT(*) FROM tbl_notificationmessage WHERE SpaceID = %1").arg(space)),
            remaining);
        QCOMPARE(
            m_Fixture->count(
                QStringLiteral("SELECT COUNT(*) FROM tbl_notificationmessage WHERE SpaceID = %1").arg(other)),
            1);
    }

    void notificationDeleteByID()
    {
        const unsigned int space = m_Fixture->addSpace(QStringLiteral("s"), "S1");
        unsigned int id = 0;
        m_Api->insertNotificationMessageEntry(message(space, 5, 6, QStringLiteral("a")), id);
        expectNoOrMultiple(thrown([&] { m_Api->deleteNotificationMessageByID(space + 1, id); }).get());
        QVERIFY(m_Api->deleteNotificationMessageByID(space, id));
        expectNoOrMultiple(thrown([&] { m_Api->deleteNotificationMessageByID(space, id); }).get());
    }

    // -- log positions

    void logPositions_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("page and offset") << QByteArray("12:3456") << QByteArray("12_3456");
        QTest::newRow("no colon") << QByteArray("last") << QByteArray("last");
        QTest::newRow("several colons") << QByteArray("1:2:3") << QByteArray("1_2_3");
    }
    void logPositions()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, stored);
        const QByteArray caller = given;
        QVERIFY(m_Api->insertLogPosition(7, given, "MSG1", 18000000000000000000ull));
        QCOMPARE(given, caller);
        QByteArray position = "old";
        unsigned long long size = 0;
        QVERIFY(m_Api->getLogPositionForGlobalID(7, "MSG1", position, size));
        QCOMPARE(position, stored);
        QCOMPARE(size, 18000000000000000000ull);

        QVERIFY(m_Api->updateLogPosition(7, "99:1", "MSG1", 5));
        QVERIFY(m_Api->getLogPositionForGlobalID(7, "MSG1", position, size));
        QCOMPARE(position, QByteArray("99_1"));
        QCOMPARE(size, 5ull);
        // As the log writes it: the stored spelling stays inside the database's side.
        QVERIFY(m_Api->getWrittenLogPositionForGlobalID(7, "MSG1", position, size));
        QCOMPARE(position, QByteArray("99:1"));
        QVERIFY(!m_Api->getWrittenLogPositionForGlobalID(7, "MSG2", position, size));
        QVERIFY(position.isEmpty());
    }

    void logPositionsMissing()
    {
        QVERIFY(m_Api->insertLogPosition(7, "1:1", "MSG1", 1));
        // Another space, another message: nothing found, nothing changed.
        QVERIFY(!m_Api->updateLogPosition(8, "2:2", "MSG1", 2));
        QVERIFY(!m_Api->updateLogPosition(7, "2:2", "msg1", 2));
        QByteArray position = "old";
        unsigned long long size = 77;
        QVERIFY(!m_Api->getLogPositionForGlobalID(8, "MSG1", position, size));
        QVERIFY(position.isEmpty());
        QCOMPARE(size, 77ull);
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT SpaceID, LogPosition, GlobalID, MsgSize FROM tbl_logposition")),
            QStringList {QStringLiteral("7|1_1|MSG1|1")});
        // The same message twice is refused by the table's key.
        auto e = thrown([&] { m_Api->insertLogPosition(7, "3:3", "MSG1", 3); });
        QVERIFY(dynamic_cast<Exceptions::CDBDuplicateEntryFound *>(e.get()));
    }

    // -- socket-API configurations

    void apiConfigs()
    {
        QList<CDBApiConfigEntry> list;
        CDBApiConfigEntry untouched;
        untouched.setConfigFile(QStringLiteral("keep"));
        list << untouched;
        QVERIFY(m_Api->getAllApiConfigs(list));
        QCOMPARE(list.size(), 1);

        unsigned int a = 0, b = 0;
        CDBApiConfigEntry entry;
        entry.setConfigFile(QStringLiteral("/home/u/.qv2/api/a.conf"));
        QVERIFY(m_Api->insertApiConfigEntry(entry, a));
        entry.setConfigFile(QStringLiteral("/home/u/.qv2/api/b.conf"));
        QVERIFY(m_Api->insertApiConfigEntry(entry, b));
        QVERIFY(a != 0 && b > a);

        QVERIFY(m_Api->getAllApiConfigs(list));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).getID(), a);
        QCOMPARE(list.at(1).getConfigFile(), QStringLiteral("/home/u/.qv2/api/b.conf"));

        CDBApiConfigEntry one = untouched;
        QVERIFY(m_Api->getApiConfigByID(b, one));
        QCOMPARE(one.getID(), b);
        QCOMPARE(one.getConfigFile(), QStringLiteral("/home/u/.qv2/api/b.conf"));
        CDBApiConfigEntry none = untouched;
        QVERIFY(!m_Api->getApiConfigByID(b + 100, none));
        QCOMPARE(none.getConfigFile(), QStringLiteral("keep"));

        QVERIFY(m_Api->deleteApiConfigEntryByID(a));
        QVERIFY(m_Api->deleteApiConfigEntryByID(a));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_apiconfig")), 1);
    }
};

QTEST_GUILESS_MAIN(TestDBAPIMessages)
#include "tst_dbapimessages.moc"
