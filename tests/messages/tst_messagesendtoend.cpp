// Two program databases: the outgoing events device A recorded travel in a package written
// by the package writer and are unpacked by device B's listener; B's incoming events are A's.

#include "ListenerSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CMessageFactory.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessagePackageWriter.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBSchema.h"

#include <QSqlQuery>
#include <QtTest>

using namespace ListenerTest;

namespace {

// An event's binary form as a member sees it: in the receiving space, without a local row id.
QByteArray comparableForm(const QByteArray &bytes, unsigned int spaceID)
{
    // The object read here belongs to this function and is discarded on both paths. Bytes that
    // hold no AEvent give an empty array. aToB() has already verified that each sent row reads as
    // an event, so a received row that can't be read shows up as a difference in the final
    // comparison.
    ISerializable *object = ASerializeFactory().readFromByteArray(bytes);
    auto *event = dynamic_cast<AEvent *>(object);
    if (!event) {
        ASerializeFactory::discard(object);
        return QByteArray();
    }
    // The same event sits under spaceA and A's row id in one database and under spaceB and B's row
    // id in the other. Both sides go through these steps, so what remains to differ is the content
    // that travelled. The changes touch the fresh copy, not the stored rows.
    event->setSpaceID(spaceID);
    event->setEventID(0);
    event->resetLocalData();
    QByteArray out;
    ASerializeFactory().writeToByteArray(event, out);
    ASerializeFactory::discard(object);
    return out;
}

} // namespace

// B is a whole listener fixture, while A is just a database reached through CDBAPI. B's connection
// creates and drops A's database, so m_B has to be set up first and let go last.
class TestMessagesEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_B = std::make_unique<CListenerFixture>("endtoendb");
        QVERIFY(m_B->isValid());
        // Device A's own program database beside B's, on the same server.
        m_NameA = CListenerFixture::uniqueID(QStringLiteral("qvt_endtoenda_"));
        QVERIFY(m_B->db().exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_NameA)));
        for (const QString &statement : CDBSchema::createStatements(m_NameA))
            QVERIFY(m_B->db().exec(statement));
        m_A = std::make_unique<CDBAPI>(QStringLiteral("DeviceA"), m_NameA);
    }
    void cleanupTestCase()
    {
        // A's connection closes before its database is dropped, and m_B goes last because its
        // connection does the dropping. The two conditions cover an initTestCase() that stopped
        // before the fixture or the name was set.
        m_A.reset();
        if (m_B && !m_NameA.isEmpty())
            m_B->db().exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_NameA));
        m_B.reset();
    }

    void aToB()
    {
        QVERIFY(m_B->clear());
        const unsigned int spaceB = m_B->addSpace(QStringLiteral("shared"));
        // A's device is bob's, a member who may invite.
        QVERIFY(m_B->addMember(spaceB, QStringLiteral("bob"), "GUBOB",
            CRightMap::ERightFlags(CRightMap::eSeeMembers | CRightMap::eInviteMembers), 0, otherDevice()));
        // A's space row takes the global id of B's space, which makes the two rows one space on
        // two devices. Their local ids come from separate tables and need not agree, so spaceA and
        // spaceB must not be swapped below.
        QVariant idA;
        QVERIFY(DBAPITest::execBound(m_B->db().admin(),
            QStringLiteral(
                "INSERT INTO %1.tbl_space (SpaceName, OriginalName, LocalName, GlobalID, SpaceRoot, Deleted, "
                "SpaceStatus) VALUES ('shared', 'shared', 'shared', :g, '/tmp/qvt-a', 0, 0)")
                .arg(m_NameA),
            {{QStringLiteral(":g"), m_B->globalSpaceID(spaceB).toLatin1()}}, &idA));
        const unsigned int spaceA = idA.toUInt();
        QVERIFY(spaceA);

        // A records its outgoing events as its modules do.
        QList<AEvent *> made {folderCreated(spaceA, QStringLiteral("GD1")),
            folderCreated(spaceA, QStringLiteral("GD2")), versionCreated(spaceA, QStringLiteral("GV1"), 4096),
            memberEvent(
                C_EVENTTYPE_USER_INVITE, otherDevice(), QStringLiteral("eve"), CRightMap::eSeeMembers)};
        for (AEvent *event : made) {
            // The event gets A's local space id before it is serialized, so the stored bytes carry
            // it. Once the bytes are in the table the event itself is deleted; the later steps
            // work from the rows alone.
            event->setSpaceID(spaceA);
            QByteArray bytes;
            ASerializeFactory().writeToByteArray(event, bytes);
            unsigned int id = 0;
            QVERIFY(m_A->insertEventOut(spaceA, bytes, id, 1));
            IGuardedEmit::deleteEvent(event);
        }

        // A packs what its outgoing table holds, in id order.
        QVERIFY(m_A->updateEventsStateOut(spaceA, 2));
        QList<CDBEventOutEntry> rows;
        QVERIFY(m_A->getEventsOutList(rows, spaceA));
        QCOMPARE(rows.size(), 4);
        const QString package = CListenerFixture::uniqueID(QStringLiteral("ENDTOEND"));
        QList<AClientMessage *> messages;
        QList<QByteArray> sent;
        int number = 0;
        // Each row becomes one message under the shared package name, numbered 1 to 4 by the
        // pre-increment. The raw bytes are kept in sent as the reference for the comparison at the
        // end.
        for (const CDBEventOutEntry &row : rows) {
            sent << row.getEvent();
            ISerializable *object = ASerializeFactory().readFromByteArray(row.getEvent());
            auto *event = dynamic_cast<AEvent *>(object);
            QVERIFY(event);
            AClientMessage *message = CMessageFactory::createMessage(event, package, ++number, nullptr);
            // event points to the same object, so neither may be used after this line.
            ASerializeFactory::discard(object);
            QVERIFY(message);
            messages << message;
        }
        qint64 size = 0;
        // The package is written straight to the place where B's listener looks for it, which
        // replaces upload and download. It carries the device id that addMember() registered for
        // bob and is written with B's key for the space.
        const QString path = CListenerFixture::transferInPath(spaceB, package);
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        QVERIFY(
            CMessagePackageWriter().write(path, otherDevice(), m_B->spaceKey(spaceB), messages, {}, size));
        releaseMessages(messages);

        // The depot carries the file; B's listener takes it in.
        auto listener = m_B->newListener();
        // The log is attached before the file is announced, so that signals sent during the call
        // are counted. The results are read right after onNewMessageFile() with no wait between,
        // so the test relies on the intake being done when that call returns.
        CSignalLog log(listener.get());
        const unsigned int row = m_B->addTransferIn(spaceB, package);
        listener->onNewMessageFile(row, spaceB, package, false);

        QList<QByteArray> received;
        QSqlQuery query(m_B->db().admin());
        QVERIFY(query.exec(
            QStringLiteral("SELECT Event FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID").arg(spaceB)));
        while (query.next())
            received << comparableForm(query.value(0).toByteArray(), spaceB);
        // Both lists are in id order, so the comparison fails on a lost, doubled or changed event
        // and also on a changed order.
        QList<QByteArray> expected;
        for (const QByteArray &bytes : sent)
            expected << comparableForm(bytes, spaceB);
        QCOMPARE(received, expected);
        QCOMPARE(log.count(QStringLiteral("event:")), 4);
        QCOMPARE(m_B->transferInStatus(row), -1);
    }

private:
    std::unique_ptr<CListenerFixture> m_B;
    QString m_NameA;
    std::unique_ptr<CDBAPI> m_A;
};

QTEST_GUILESS_MAIN(TestMessagesEndToEnd)
#include "tst_messagesendtoend.moc"
