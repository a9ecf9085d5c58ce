// The download listener on a real database: storing received events, refusing what another
// member may not send, received blobs, the outcomes of a package for its file and row, and a
// fault sweep over a package's statements.

#include "ListenerSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileCreated.h"
#include "EventsAndMessages/CEventSpaceErrorSpace.h"
#include "EventsAndMessages/CEventSpaceRenamed.h"
#include "EventsAndMessages/CEventSpaceUpdateVersion.h"
#include "EventsAndMessages/CEventUserKicked.h"
#include "EventsAndMessages/CEventUserMetaData.h"
#include "EventsAndMessages/CEventsUser.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/EventKinds.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/DownloadTransfer/CMemberEventTrust.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "ReaderWriter/ReaderWriter/CLogPoller.h"
#include "ServerOutage.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBServerState.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "history/CHistoryFactory.h"
#include "history/CHistoryRelay.h"

#include <QCryptographicHash>
#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace ListenerTest;

namespace {

// The rights bob holds in these tests. Neither removing members nor changing rights is among them,
// which is why the rows "removal without the right" and "rights change without the right" expect a
// refusal, while his invitation and his space rename pass.
const CRightMap::ERightFlags cInviteRights(
    CRightMap::eSeeMembers | CRightMap::eInviteMembers | CRightMap::eRenameSpace);

bool fileExists(const QString &path)
{
    return QFile::exists(path);
}

} // namespace

// The fixture is made once for the whole class, the space behind m_A anew before each data row by
// init(). A test may therefore damage the space, its key or its members freely, but files it
// leaves on disk are its own to remove.
class TestDownLoadListener : public QObject
{
    Q_OBJECT

private:
    // Usable only between initTestCase() and cleanupTestCase(): outside of them m_F is empty and
    // the dereference is undefined.
    CListenerFixture &f() { return *m_F; }
    QString newPackageID()
    {
        // The counter is static, so it runs on across tests and data rows and no two calls pass
        // the same text. The closing letter keeps one text from being the start of another: PKG1R
        // and PKG11R, where PKG1 would begin PKG11.
        static int round = 0;
        return CListenerFixture::uniqueID(QStringLiteral("PKG%1R").arg(++round));
    }
    // The archived flag of each stored file event of the space, by id.
    QList<bool> archivedFlags(unsigned int spaceID)
    {
        QList<bool> flags;
        QSqlQuery query(f().db().admin());
        // Ordered by row id, so the returned list can be compared position by position with the
        // order in which the events were stored.
        query.exec(
            QStringLiteral("SELECT Event FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID").arg(spaceID));
        while (query.next()) {
            // The factory hands out a new object for each row, which has to go back through
            // discard() whatever its class. Events that are not file creations add no flag, so the
            // list can be shorter than the number of rows.
            ISerializable *object = ASerializeFactory().readFromByteArray(query.value(0).toByteArray());
            if (auto *created = dynamic_cast<CEventFileCreated *>(object))
                flags << created->getArchived();
            ASerializeFactory::discard(object);
        }
        return flags;
    }

    // The key is bound as a parameter because raw key bytes cannot be put into the statement's
    // text. Only the database row changes here, so the callers run loadSpaces() before they rely
    // on the new key.
    bool execBoundKey(unsigned int spaceID, const QByteArray &key)
    {
        return DBAPITest::execBound(f().db().admin(),
            QStringLiteral("UPDATE tbl_space SET SpaceKey = :k WHERE ID = :id"),
            {{QStringLiteral(":k"), key}, {QStringLiteral(":id"), spaceID}});
    }

private slots:
    void initTestCase()
    {
        // A failed check here keeps Qt Test from running any test function, so the tests
        // themselves need not ask whether the fixture is valid.
        m_F = std::make_unique<CListenerFixture>("downloadlistener");
        QVERIFY(m_F->isValid());
    }
    void cleanupTestCase() { m_F.reset(); }

    // Qt Test calls this before each data row, not just once per function. Each row thus starts
    // with a space of its own holding bob (active, with cInviteRights), carl (removed) and dora (a
    // member who may only see the others).
    void init()
    {
        QVERIFY(f().clear());
        m_A = f().addSpace(QStringLiteral("a"));
        QVERIFY(m_A);
        QVERIFY(f().addMember(m_A, QStringLiteral("bob"), "GUBOB", cInviteRights, 0, otherDevice()));
        // carl holds the eleven lowest right bits (2047 = 2^11 - 1). When an event of his device
        // is refused, missing rights are thus not the reason, only his state as a removed member
        // is.
        QVERIFY(f().addMember(m_A, QStringLiteral("carl"), "GUCARL", CRightMap::ERightFlags(QFlag(2047)), 5,
            QStringLiteral("KICKEDDEVICE0000000000000000004")));
        QVERIFY(f().addMember(m_A, QStringLiteral("dora"), "GUDORA", CRightMap::eSeeMembers, 2,
            QStringLiteral("UNUSEDDEVICE0000000000000000005")));
    }

    // The classes taken from other members: what the synchroniser applies, the space rename the
    // history records, and every member event the trust checks (the marker among them).
    void routableClasses_data()
    {
        QTest::addColumn<int>("id");
        // Runs through each value an unsigned char can take, so a class that becomes routable or
        // stops being so fails under its own number as the row's name.
        for (int id = 0; id < 256; ++id)
            QTest::addRow("%d", id) << id;
    }
    void routableClasses()
    {
        QFETCH(int, id);
        // The classes outside the member events, written out by hand. Member events are taken from
        // CMemberEventTrust instead, so a class added there must become routable too, while any
        // other new class has to be entered here.
        const QList<int> applied {
            2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23, 24, 25, 26, 59, 62, 69, 74};
        const bool expected = applied.contains(id) || CMemberEventTrust::isMemberEventClass(uchar(id));
        QCOMPARE(CDownLoadMessageListener::isRoutableClass(uchar(id)), expected);
    }

    void nullAndSpacelessEvents()
    {
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        QVERIFY(!listener->insertEventIntoEventInAndEmit(nullptr));
        // Counted before folderCreated() makes the event on the next line. An unchanged count
        // afterwards means that the listener released the event it refused, so the caller must not
        // delete it.
        const int live = IGuardedEmit::liveObjects();
        QVERIFY(!listener->insertEventIntoEventInAndEmit(folderCreated(0, QStringLiteral("G1"))));
        QCOMPARE(IGuardedEmit::liveObjects(), live - 0);
        QVERIFY(log.entries.isEmpty());
        QVERIFY(f().eventsIn(m_A).isEmpty());
    }

    // An expected entry ending in a colon is completed at run time with the id of the stored row.
    // The flags column is what the row must carry: 2 while the join gate is open, otherwise 0.
    void storeAndAnnounce_data()
    {
        QTest::addColumn<bool>("gate");
        QTest::addColumn<QString>("creator");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("flags");
        QTest::newRow("other device") << false << otherDevice() << QStringList {"started:8", "event:8:"} << 0;
        QTest::newRow("own device") << false << ownDevice() << QStringList {"event:8:"} << 0;
        QTest::newRow("own device, gate open")
            << true << ownDevice() << QStringList {"started:8", "event:8:"} << 2;
    }
    // Inserts one event directly, without a package around it, and checks three things together:
    // which signals come and in which order, that the emitted copy names the stored row, and that
    // no event object is left over.
    void storeAndAnnounce()
    {
        QFETCH(bool, gate);
        QFETCH(QString, creator);
        QFETCH(QStringList, expected);
        if (gate) {
            QVERIFY(f().db().exec(
                QStringLiteral("UPDATE tbl_space SET SyncStatus = 1, MarkerID = 'M1' WHERE ID = %1")
                    .arg(m_A)));
            // The UPDATE went straight to the database, so the spaces are loaded again before the
            // listener is made and the entry buffer is opened for the space.
            f().loadSpaces();
        }
        auto listener = f().newListener();
        if (gate)
            QVERIFY(listener->createSpaceEntryBuffer(m_A) && listener->hasSpaceEntryBuffer(m_A));
        CSignalLog log(listener.get());
        // Taken before the event exists. The equal count after the insert covers the event handed
        // over as well as the copies made for storing and announcing it.
        const int live = IGuardedEmit::liveObjects();
        QVERIFY(listener->insertEventIntoEventInAndEmit(folderCreated(m_A, QStringLiteral("G1"), creator)));
        QCOMPARE(IGuardedEmit::liveObjects(), live);
        // A row comes as text with its columns joined by '|'. A row "12|2" has id 12 and flags 2:
        // the id turns the expected "event:8:" into "event:8:12", and the second part is compared
        // with the flags column.
        const QStringList rows = f().db().rows(QStringLiteral("SELECT ID, Flags FROM tbl_eventin"));
        QCOMPARE(rows.size(), 1);
        // The emitted copy carries the new row's id.
        expected.last() += rows.first().section(QLatin1Char('|'), 0, 0);
        QCOMPARE(log.entries, expected);
        QTEST(rows.first().section(QLatin1Char('|'), 1, 1).toInt(), "flags");
    }

    // The columns say what becomes of the event. "stored" means a row and an announcement, "held"
    // a row with status 8 and no announcement, "history" the number of history signals. A held row
    // has "stored" false although it is in the table.
    void refusedCreatorsAndClasses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("creator");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("history");
        QTest::addColumn<bool>("held");
        QTest::newRow("folder from a member's device") << "folder" << otherDevice() << true << 0 << false;
        // Held back for the device's join: stored, not announced.
        QTest::newRow("folder from an unknown device") << "folder" << strangerDevice() << false << 0 << true;
        QTest::newRow("folder from a removed member's device")
            << "folder"
            << "KICKEDDEVICE0000000000000000004" << false << 0 << false;
        // The same event and device as in the first row, which is stored. Only the creator type
        // differs, so that alone must be enough for the refusal.
        QTest::newRow("folder claiming the GUI") << "gui" << otherDevice() << false << 0 << false;
        QTest::newRow("own device without a device row") << "folder" << ownDevice() << true << 0 << false;
        QTest::newRow("invitation with the right") << "invite" << otherDevice() << true << 1 << false;
        QTest::newRow("removal without the right") << "kick" << otherDevice() << false << 0 << false;
        QTest::newRow("rights change without the right") << "rights" << otherDevice() << false << 0 << false;
        QTest::newRow("class nobody takes") << "spaceerror" << otherDevice() << false << 0 << false;
        // A new device is taken if the member it names exists: GUDORA is a member of the space,
        // the GUEVE of the next row is not.
        QTest::newRow("a member's new device announces itself")
            << "join-dora" << strangerDevice() << true << 1 << false;
        QTest::newRow("a device joins for an unknown member")
            << "join-eve" << strangerDevice() << false << 0 << false;
        QTest::newRow("a member's device announces another device")
            << "join-other" << otherDevice() << false << 0 << false;
        QTest::newRow("space renamed with the right: history only")
            << "rename" << otherDevice() << false << 1 << false;
        QTest::newRow("space renamed without the right")
            << "rename"
            << "UNUSEDDEVICE0000000000000000005" << false << 0 << false;
        // bob lacks the right to remove members, as the "kick" row shows. Naming himself, by the
        // global user id GUBOB, is what makes the same event class acceptable here.
        QTest::newRow("a member removes itself without the right")
            << "kick-self" << otherDevice() << true << 1 << false;
        QTest::newRow("space version from no administrator")
            << "version" << otherDevice() << false << 0 << false;
        QTest::newRow("metadata of the own member") << "meta-bob" << otherDevice() << true << 1 << false;
        QTest::newRow("metadata about another member") << "meta-dora" << otherDevice() << false << 0 << false;
        // The device's join is stored, not yet applied: the core decides once it is.
        QTest::newRow("metadata of a device whose join waits")
            << "meta-eve-waiting" << strangerDevice() << true << 1 << false;
        QTest::newRow("a folder of a device whose join waits")
            << "folder-waiting" << strangerDevice() << false << 0 << true;
    }
    // Builds the event that the kind names, wraps it in a message with an embedded blob and passes
    // it to handleMessage(). Then the rows, the signals and the fate of the blob are compared with
    // the data row.
    void refusedCreatorsAndClasses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, creator);
        QFETCH(bool, stored);
        const QString package = newPackageID();
        AEvent *event = nullptr;
        AClientMessage *message = nullptr;
        if (kind.endsWith(QLatin1String("-waiting"))) {
            // Stands for a join that is stored but not applied: a row of the same creator with
            // status 1. Its event is just the word 'join', which also marks the row for the DELETE
            // before the rows are counted.
            QVERIFY(f().db().exec(
                QStringLiteral("INSERT INTO tbl_eventin (SpaceID, EventStatus, Flags, CreatorID, Event) "
                               "VALUES (%1, 1, 0, '%2', 'join')")
                    .arg(m_A)
                    .arg(creator)));
            // Cuts off "-waiting", eight characters, so that the branches below need no case of
            // their own: "meta-eve-waiting" becomes "meta-eve" and "folder-waiting" becomes
            // "folder".
            kind.chop(8);
        }
        if (kind == QLatin1String("folder") || kind == QLatin1String("gui")) {
            event = folderCreated(m_A, QStringLiteral("G1"), creator);
            if (kind == QLatin1String("gui"))
                event->setCreatorType(CDownLoadMessageListener::cCreatorTypeGui);
        } else if (kind == QLatin1String("invite")) {
            event = memberEvent(
                C_EVENTTYPE_USER_INVITE, creator, QStringLiteral("eve"), CRightMap::eSeeMembers);
        } else if (kind == QLatin1String("kick")) {
            event = memberEvent(C_EVENTTYPE_USER_KICKED, creator, QStringLiteral("dora"));
        } else if (kind == QLatin1String("rights")) {
            event = memberEvent(
                C_EVENTTYPE_USER_RIGHTS_CHANGED, creator, QStringLiteral("dora"), cInviteRights);
        } else if (kind == QLatin1String("kick-self")) {
            // The cast is valid only because memberEvent() was asked for C_EVENTTYPE_USER_KICKED.
            // The global user id is set as well, since the member is to be recognised as the
            // sender and not merely by the name.
            auto *kicked = static_cast<CEventUserKicked *>(
                memberEvent(C_EVENTTYPE_USER_KICKED, creator, QStringLiteral("bob")));
            kicked->setToKickGlobalUserID(QStringLiteral("GUBOB"));
            event = kicked;
        } else if (kind == QLatin1String("version")) {
            auto *version = new CEventSpaceUpdateVersion();
            version->setNewSpaceVersion(3);
            version->setGlobalCreatorID(creator);
            event = version;
        } else if (kind.startsWith(QLatin1String("meta-"))) {
            // The user comes out of the kind after its five-character prefix: "meta-dora" gives
            // the name "dora" and the global id "GUDORA", written like the ids that init() gives
            // the members.
            auto *meta = new CEventUserMetaData();
            meta->setUserName(kind.mid(5));
            meta->setGlobalUserID(QStringLiteral("GU") + kind.mid(5).toUpper());
            meta->type = QStringLiteral("QV_USERPROFILE");
            meta->name = QStringLiteral("Phone");
            meta->value = QStringLiteral("1");
            meta->setGlobalCreatorID(creator);
            event = meta;
        } else if (kind.startsWith(QLatin1String("join-"))) {
            auto *joined
                = static_cast<CEventsUser *>(memberEvent(C_EVENTTYPE_USER_JOINED, creator, kind.mid(5)));
            // Built the same way from the kind, so "join-dora" names an existing member and
            // "join-eve" gives GUEVE, which nobody in the space has.
            joined->setGlobalUserID(QStringLiteral("GU") + kind.mid(5).toUpper());
            if (kind == QLatin1String("join-other"))
                joined->setGlobalDeviceID(strangerDevice());
            event = joined;
        }
        // These two classes are put into a finished folder message by replacing its event. The new
        // event knows neither creator nor space, so both are set again; the ids of the message
        // stay as they were.
        if (kind == QLatin1String("spaceerror") || kind == QLatin1String("rename")) {
            message = messageOf(folderCreated(m_A, QStringLiteral("G1"), creator), package, 1);
            // Both branches are cast to the base class because the conditional operator needs one
            // common type, and neither of the two event classes derives from the other.
            AEvent *other = kind == QLatin1String("rename")
                ? static_cast<AEvent *>(new CEventSpaceRenamed())
                : static_cast<AEvent *>(new CEventSpaceErrorSpace());
            other->setGlobalCreatorID(creator);
            other->setSpaceID(m_A);
            message->setRelatedEvent(other);
        } else {
            // The builders above do not all take a space, so it is set here for each of them. A
            // kind added to the table needs a branch above, or the event is still null at this
            // point.
            event->setSpaceID(m_A);
            message = messageOf(event, package, 1);
        }
        QVERIFY(message);
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        // A blob that came embedded for the message: a refused event's goes with it, so that the
        // package does not count it as a blob nobody expected.
        QMap<QString, QByteArray> blobs {{message->getExtendedGlobalID(), QByteArray("embedded")}};
        // Counted while the message still holds its event. After the message is deleted the count
        // must be lower than this; a copy left over from storing or announcing could make up for
        // the difference and fail the check.
        const int live = IGuardedEmit::liveObjects();
        {
            // The capture lives only as long as this block, so a refusal is looked for in what
            // handleMessage() logs and not in the preparation or the checks.
            TestSupport::LogCapture refusals;
            // The result is true for refused events as well. A refusal is an answer to the one
            // event and must not fail the package it came in.
            QVERIFY(listener->handleMessage(message, m_A, blobs, 1));
            const bool refused = refusals.contains(QStringLiteral("refused received event"));
            // The blob leaves the map exactly when the event was refused. After a history-only
            // event such as the rename, no refusal is logged and the blob must still be there.
            QCOMPARE(blobs.contains(message->getExtendedGlobalID()), !refused);
        }
        // Takes away the prepared join row of the "-waiting" kinds, so that the count below sees
        // only what the message itself added.
        QVERIFY(f().db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE Event = 'join'")));
        QFETCH(bool, held);
        // Reads as (stored || held) ? 1 : 0. A held event has a row too; the next check tells it
        // from a stored one by its status 8.
        QCOMPARE(f().eventsIn(m_A).size(), stored || held ? 1 : 0);
        QCOMPARE(f().db().rows(QStringLiteral("SELECT ID FROM tbl_eventin WHERE EventStatus = 8")).size(),
            held ? 1 : 0);
        QCOMPARE(log.count(QStringLiteral("event:")), stored ? 1 : 0);
        QTEST(log.count(QStringLiteral("history:")), "history");
        delete message;
        // Every copy stored or emitted was released.
        QVERIFY(IGuardedEmit::liveObjects() < live);
    }

    // A removed member's device that goes on sending is refused at every event: a refusal the
    // listener handles, told as one warning for the spell, never as a fault of the program.
    void refusalsOfAMemberAreOneWarning()
    {
        const QString removed = QStringLiteral("KICKEDDEVICE0000000000000000004");
        // One listener takes all three messages, each from a package of its own. The single
        // warning checked below therefore covers several packages and not just several events of
        // one.
        auto listener = f().newListener();
        TestSupport::LogCapture lines(TestSupport::LogCapture::eThisThread);
        for (int i = 1; i <= 3; ++i) {
            AClientMessage *message
                = messageOf(folderCreated(m_A, QStringLiteral("G%1").arg(i), removed), newPackageID(), 1);
            QMap<QString, QByteArray> blobs;
            // Each refused message is still reported as handled. If one returned false here, a
            // removed member could keep a package from being finished.
            QVERIFY(listener->handleMessage(message, m_A, blobs, quint32(i)));
            delete message;
        }
        QVERIFY(f().eventsIn(m_A).isEmpty());
        const QString refusal = QStringLiteral("refused received event of space");
        // The whole log text is passed along so that a failure shows which line came at the wrong
        // level.
        QVERIFY2(lines.lines(QtCriticalMsg).filter(refusal).isEmpty(), qPrintable(lines.text()));
        QCOMPARE(lines.lines(QtWarningMsg).filter(refusal).size(), 1);
        QVERIFY(
            lines.lines(QtWarningMsg).filter(refusal).first().contains(QStringLiteral("member who left")));
    }

    void receivedBlobs_data()
    {
        // "archived" is the flag in the stored event, "inArchive" whether the file lies in the
        // archive afterwards. The two differ for the embedded blob of a restricted space: the file
        // is there, but the event does not say so.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<bool>("gate");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<bool>("inArchive");
        QTest::addColumn<QStringList>("expected");
        // kind: the message's blob and what the archive holds.
        QTest::newRow("embedded, matching")
            << "included" << false << false << true << true << QStringList {"blob", "started", "event"};
        // The event's fingerprint does not fit the blob. The event is stored and the blob is used
        // up, but nothing is written to the archive and the event does not count as archived.
        QTest::newRow("embedded, other content")
            << "included-bad" << false << false << false << false << QStringList {"blob", "started", "event"};
        QTest::newRow("embedded, empty version")
            << "included-empty" << false << false << true << true << QStringList {"blob", "started", "event"};
        QTest::newRow("embedded, restricted")
            << "included" << true << false << false << true << QStringList {"blob", "started", "event"};
        QTest::newRow("external, in the archive")
            << "external-present" << false << false << true << true << QStringList {"started", "event"};
        // Nothing is delivered for an empty version, neither in the package nor in the archive.
        // The file is expected in the archive all the same and no download is asked for, so the
        // listener has to create it.
        QTest::newRow("external, empty version")
            << "external-empty" << false << false << true << true << QStringList {"started", "event"};
        // The one row with a download request: the blob is external, not empty, not in the archive
        // yet, the space is unrestricted and its gate is closed. The other external rows each
        // change one of these.
        QTest::newRow("external, to download")
            << "external" << false << false << false << false << QStringList {"started", "event", "download"};
        QTest::newRow("external, restricted, no file row")
            << "external" << true << false << false << false << QStringList {"started", "event"};
        QTest::newRow("external, gate open")
            << "external" << false << true << false << false << QStringList {"started", "event"};
    }
    // Sends one message with a version through handleMessage(), with the blob in the map, in the
    // archive or nowhere, and compares the signals, the stored archived flag and the archive's
    // file.
    void receivedBlobs()
    {
        QFETCH(QString, kind);
        QFETCH(bool, restricted);
        QFETCH(bool, gate);
        QFETCH(bool, archived);
        QFETCH(QStringList, expected);
        // Restriction and gate are columns of the space's row, so they are set before loadSpaces()
        // and before the listener is made.
        QVERIFY(f().db().exec(
            QStringLiteral("UPDATE tbl_space SET DownloadContent = %1, SyncStatus = %2, MarkerID = 'M1' "
                           "WHERE ID = %3")
                .arg(restricted ? 1 : 0)
                .arg(gate ? 1 : 0)
                .arg(m_A)));
        f().loadSpaces();
        const QString package = newPackageID();
        const QString extendedID = package + QStringLiteral("_1");
        const QByteArray plain("the content of a small file");
        QByteArray fingerprint;
        // Covers both "included-empty" and "external-empty". Blob and fingerprint stay empty for
        // them, so the event announces a size of 0.
        const bool empty = kind.endsWith(QLatin1String("-empty"));
        // An empty file's blob is empty and has no fingerprint.
        const QByteArray blob = empty ? QByteArray() : makeBlob(f().spaceKey(m_A), plain, fingerprint);
        const bool included = kind.startsWith(QLatin1String("included"));
        // The size of the blob as makeBlob() returned it, not of the plain text, because the blob
        // is what is embedded, archived or downloaded.
        const qint64 size = blob.size();
        AEvent *event = versionCreated(m_A, extendedID, size,
            kind == QLatin1String("included-bad") ? QByteArray("not the fingerprint") : fingerprint,
            otherDevice(), false);
        AClientMessage *message
            = messageOf(event, package, 1, included ? C_FLAG_BLOB_INCLUDED : C_FLAG_BLOB_EXTERNAL);
        const QString place = CJobManager::archiveFileOf(f().globalSpaceID(m_A), extendedID);
        QVERIFY(!place.isEmpty());
        // A file left from an earlier run would make an external blob look present and would let
        // the final inArchive check pass for the wrong reason.
        QFile::remove(place);
        // The file object ends with this block, which closes the file and writes out its content
        // before the listener looks for it.
        if (kind == QLatin1String("external-present")) {
            QFile file(place);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(blob);
        }
        QMap<QString, QByteArray> blobs;
        // Takes the place of the blobs read from a package: the listener finds the blob under the
        // extended id of its message.
        if (included)
            blobs.insert(extendedID, blob);

        auto listener = f().newListener();
        if (gate)
            QVERIFY(listener->createSpaceEntryBuffer(m_A));
        CSignalLog log(listener.get());
        QVERIFY(listener->handleMessage(message, m_A, blobs, 7));
        delete message;
        // Only the first part of each entry is compared, "event" from "event:8:12", since the ids
        // behind it differ from run to run.
        QStringList kinds;
        for (const QString &entry : log.entries)
            kinds << entry.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(kinds, expected);
        QCOMPARE(archivedFlags(m_A), QList<bool> {archived});
        QTEST(QFile::exists(place), "inArchive");
        // Holds for each kind, also when the fingerprint did not fit: a blob left in the map would
        // count as one that no message asked for.
        QVERIFY(blobs.isEmpty());
        QFile::remove(place);
    }

    // A stop at the moment between a received version's record and its blob's request: the
    // request never reaches the job manager, and the start's reload of the download queue asks
    // for the blob all the same (its row went with the record). A request that does arrive keeps
    // the one row, and the job manager queues the download once.
    void blobRequestCutByStop_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("the stop between the record and the request") << true;
        QTest::newRow("the request taken before the stop") << false;
    }
    // Plays two runs of the program. The first reads the package and ends with the listener's
    // destruction; the second is a new job manager, which has only the database to go by.
    void blobRequestCutByStop()
    {
        QFETCH(bool, cut);
        const QString package = newPackageID();
        const QString extendedID = package + QStringLiteral("_1");
        QByteArray fingerprint;
        const QByteArray blob = makeBlob(f().spaceKey(m_A), QByteArray(3000, 'x'), fingerprint);
        QList<AClientMessage *> messages {
            messageOf(versionCreated(m_A, extendedID, blob.size(), fingerprint, otherDevice(), false),
                package, 1, C_FLAG_BLOB_EXTERNAL)};
        QVERIFY(f().writePackage(m_A, package, messages));
        releaseMessages(messages);
        // With the blob already in the archive no request would be made, and neither data row
        // would test anything.
        QVERIFY(!QFile::exists(CJobManager::archiveFileOf(f().globalSpaceID(m_A), extendedID)));

        auto listener = f().newListener();
        QStringList asked;
        // The hook's result decides about the request: false swallows it as a stop would, true
        // lets it go on to the signal. Either way the id is noted, so the test sees that the
        // moment was reached.
        listener->setBlobRequestHook([&asked, cut](quint32, const QString &globalID) {
            asked << globalID;
            return !cut;
        });
        CSignalLog log(listener.get());
        const unsigned int row = f().addTransferIn(m_A, package);
        listener->onNewMessageFile(row, m_A, package, false);
        QCOMPARE(f().transferInStatus(row), -1);
        QCOMPARE(f().eventsIn(m_A).size(), 1);
        // The request's moment came after the commit, once.
        QCOMPARE(asked, QStringList {extendedID});
        // The request is visible as a signal only when the hook let it pass. In both cases the
        // event is already stored by then.
        QCOMPARE(log.count(QStringLiteral("download:")), cut ? 0 : 1);
        listener.reset();
        const QString queued
            = QStringLiteral("SELECT COUNT(*) FROM tbl_transferload WHERE SpaceID = %1 AND GlobalID = '%2'")
                  .arg(m_A)
                  .arg(extendedID);
        // The signal log only records the request, so it is handed to a job manager here. The row
        // for the download exists already; a warning or critical line would mean that the manager
        // stumbled over it.
        if (!cut) {
            auto running = f().queue().newManager();
            TestSupport::LogCapture quiet;
            running->onAddBlobForDownload(m_A, extendedID, QString(), blob.size());
            QVERIFY2(quiet.lines(QtWarningMsg).isEmpty() && quiet.lines(QtCriticalMsg).isEmpty(),
                qPrintable(quiet.text()));
            QVERIFY(CJobContainer::instance()->getDownloadByGlobalID(m_A, extendedID));
            // The job container is shared by the whole process. It is emptied so that the start
            // below finds no job in memory and can only get the download from the table.
            CJobContainer::instance()->abortAll();
        }
        // One row in both data rows: with the request cut off it can only come from the record,
        // and with the request taken no second one was added.
        QCOMPARE(f().db().count(queued), 1);
        // The start: the queue's reload asks for the blob.
        QVERIFY(!CJobContainer::instance()->getDownloadByGlobalID(m_A, extendedID));
        auto started = f().queue().newManager();
        started->onJobManagerStarted();
        // Without the reload the cut request would be lost: the package and its row in the
        // incoming transfers are gone, so nothing else would ask for the blob again.
        QVERIFY(CJobContainer::instance()->getDownloadByGlobalID(m_A, extendedID));
        QCOMPARE(f().db().count(queued), 1);
    }

    void blobIDThatIsNoGlobalID()
    {
        QByteArray fingerprint;
        const QByteArray blob = makeBlob(f().spaceKey(m_A), "content", fingerprint);
        // The package id holds a step out of its folder, and the message number is appended to it,
        // so the extended id becomes "../x_1". Used as a file name it would leave the folder it
        // belongs to.
        AClientMessage *message = messageOf(versionCreated(m_A, QString(), blob.size(), fingerprint),
            QStringLiteral("../x"), 1, C_FLAG_BLOB_INCLUDED);
        QMap<QString, QByteArray> blobs {{message->getExtendedGlobalID(), blob}};
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        // Refused before any path is made of it: nothing stored, nothing written, the package goes on.
        QVERIFY(listener->handleMessage(message, m_A, blobs, 1));
        delete message;
        QVERIFY(f().eventsIn(m_A).isEmpty());
        QVERIFY(log.entries.isEmpty());
        // Where "../x_1" would end up if it were taken from a folder one level below the
        // transfer-in folder.
        QVERIFY(!QFile::exists(QV2GlobalData()->localTransferInFolder(true) + QStringLiteral("x_1")));
    }

    void archiveBlobIsNeverReplaced()
    {
        auto listener = f().newListener();
        const QString place
            = CJobManager::archiveFileOf(f().globalSpaceID(m_A), newPackageID() + QStringLiteral("_1M"));
        // The first write below has to create the file; one lying there already would be compared
        // by its length instead.
        QFile::remove(place);
        QVERIFY(listener->writeBlobToArchive(QFileInfo(place), "first"));
        // The same length counts as the same blob; anything else is refused, and the first stays.
        QVERIFY(listener->writeBlobToArchive(QFileInfo(place), "other"));
        // "first" and "other" are both five bytes long, so the second call reports success without
        // writing. This text has another length and is refused. Reading the file back shows that
        // "first" survived both calls.
        QVERIFY(!listener->writeBlobToArchive(QFileInfo(place), "a longer content"));
        QFile file(place);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("first"));
        file.remove();
    }

    // 42 is also what restoreRoad() finds in a row that nobody touched, so the rows expecting 42
    // stay as they were added. The ignored space and the newer package version move theirs to 5.
    // In all four the file is kept.
    void packageOutcomes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rowStatus"); // -1: the row is gone
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("handled") << "plain" << -1 << false << 2
                                 << QStringList {"started", "event", "started", "event"};
        // The two stored events come from the first run inside the test. The second one must add
        // no event and send no signal, yet still clear away its row and its file.
        QTest::newRow("replayed under a new row") << "replay" << -1 << false << 2 << QStringList {};
        QTest::newRow("space on the ignore list") << "ignored" << 5 << true << 0 << QStringList {};
        QTest::newRow("newer package version") << "version" << 5 << true << 0 << QStringList {"parser"};
        // A damaged package is given up: nothing of it stays queued, and the history names it once.
        QTest::newRow("encrypted with another key")
            << "otherkey" << -1 << false << 0 << QStringList {"history"};
        QTest::newRow("cut in half") << "half" << -1 << false << 0 << QStringList {"history"};
        QTest::newRow("emptied") << "empty" << -1 << false << 0 << QStringList {"history"};
        QTest::newRow("one byte flipped") << "flip" << -1 << false << 0 << QStringList {"history"};
        // Unlike a damaged package, a missing file leaves no history entry: the row is simply
        // removed.
        QTest::newRow("file gone") << "nofile" << -1 << false << 0 << QStringList {};
        QTest::newRow("no space key yet") << "nokey" << 42 << true << 0 << QStringList {};
        QTest::newRow("name that is no global id") << "badname" << -1 << false << 0 << QStringList {};
        QTest::newRow("a message that cannot be stored") << "unstorable" << 42 << true << 0 << QStringList {};
    }
    // Runs in a fixed order: write the package with a usable key, then damage the file or change
    // the key, load the spaces, make the listener, and only then offer the package.
    void packageOutcomes()
    {
        QFETCH(QString, kind);
        QFETCH(int, stored);
        QFETCH(QStringList, expected);
        QString package = newPackageID();
        // The name would lead out of the transfer folder. No file is written for it; only the row
        // is added, which the listener has to drop without any signal.
        if (kind == QLatin1String("badname"))
            package = QStringLiteral("../escape");
        QList<AClientMessage *> messages {messageOf(folderCreated(m_A, QStringLiteral("G1")), package, 1),
            messageOf(folderCreated(m_A, QStringLiteral("G2")), package, 2)};
        // The package is written while the space has another key, and the usual key is put back
        // afterwards. The file is thus intact in itself but cannot be read with the key the
        // listener will find.
        if (kind == QLatin1String("otherkey")) {
            QVERIFY(execBoundKey(m_A, QCryptographicHash::hash("another", QCryptographicHash::Sha256)));
            f().loadSpaces();
        }
        if (kind != QLatin1String("badname") && kind != QLatin1String("nofile"))
            QVERIFY(f().writePackage(m_A, package, messages, {},
                kind == QLatin1String("version") ? QStringLiteral("VERSION_1001")
                                                 : QStringLiteral("VERSION_1000")));
        releaseMessages(messages);
        if (kind == QLatin1String("half") || kind == QLatin1String("empty")
            || kind == QLatin1String("flip")) {
            // The three kinds of damage keep the file's name and row. A package of 100 bytes is
            // cut to 50, emptied, or has byte 50 changed; XOR with a mask other than 0 changes the
            // byte whatever its value was.
            QFile file(CListenerFixture::transferInPath(m_A, package));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            if (kind == QLatin1String("half"))
                bytes.truncate(bytes.size() / 2);
            else if (kind == QLatin1String("empty"))
                bytes.clear();
            else
                bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5A);
            // The file is emptied first, since a shorter content written over the old one would
            // leave the old end behind it. The seek makes sure that writing begins at the start
            // after readAll() went to the end.
            QVERIFY(file.resize(0));
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        }
        if (kind == QLatin1String("otherkey"))
            QVERIFY(execBoundKey(m_A, QCryptographicHash::hash("a", QCryptographicHash::Sha256)));
        // Comes after the package was written, because writing it needs the key. The package is
        // fine and only cannot be read yet, so row and file have to wait for the key.
        if (kind == QLatin1String("nokey"))
            QVERIFY(
                f().db().exec(QStringLiteral("UPDATE tbl_space SET SpaceKey = NULL WHERE ID = %1").arg(m_A)));
        f().loadSpaces();

        auto listener = f().newListener();
        // The first run deletes its row and its file, so the file is written anew here, and a new
        // row is added further down for the second run.
        if (kind == QLatin1String("replay")) {
            const unsigned int first = f().addTransferIn(m_A, package);
            listener->onNewMessageFile(first, m_A, package, false);
            QCOMPARE(f().eventsIn(m_A).size(), 2);
            QVERIFY(f().writePackage(m_A, package, {}, {}));
            // A fresh listener (the next start) knows nothing of the first run but the database.
            listener = f().newListener();
        }
        if (kind == QLatin1String("ignored"))
            listener->setParserError(m_A);
        // The hook is asked about the connection's statements: an empty QSqlError lets a statement
        // run, the injected one makes it fail. With no event storable, the row must stay at 42 and
        // the file must be kept for a later try.
        if (kind == QLatin1String("unstorable")) {
            // The incoming table refuses every insert: nothing of the package may stay.
            listener->dataBase()->dbConnection().setFaultHook([](const QString &statement, int) {
                return statement.contains(QLatin1String("tbl_eventin"))
                    ? QSqlError(QStringLiteral("injected"), QStringLiteral("injected"),
                        QSqlError::StatementError, QStringLiteral("1064"))
                    : QSqlError();
            });
        }
        // Attached only now, so the signals of the preparation, above all those of the first run
        // of "replay", do not count.
        CSignalLog log(listener.get());
        const unsigned int row = f().addTransferIn(m_A, package);
        listener->onNewMessageFile(row, m_A, package, false);

        QTEST(f().transferInStatus(row), "rowStatus");
        // The path made from "../escape" lies outside the transfer folder and says nothing about
        // this package, so the column is not checked for it.
        if (kind != QLatin1String("badname"))
            QTEST(fileExists(CListenerFixture::transferInPath(m_A, package)), "fileKept");
        QCOMPARE(f().eventsIn(m_A).size(), stored);
        QStringList kinds;
        for (const QString &entry : log.entries)
            kinds << entry.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(kinds, expected);
        // Four of the kinds keep their file by rule, and init() is not relied on to remove it.
        QFile::remove(CListenerFixture::transferInPath(m_A, package));
    }

    // The log poller reads a package as the listener does before it records it: a damaged one is
    // read again from the depot rather than given up here. What it could read names the sender.
    void pollerChecksPackages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("outcome");
        QTest::newRow("sound") << "plain" << int(CLogPoller::ePackageSound);
        // A package of a newer version is no damage. The poller lets it pass, and the listener is
        // the one that stops at the version, as packageOutcomes() shows.
        QTest::newRow("newer package version") << "version" << int(CLogPoller::ePackageSound);
        QTest::newRow("encrypted with another key") << "otherkey" << int(CLogPoller::ePackageDamaged);
        QTest::newRow("cut in half") << "half" << int(CLogPoller::ePackageDamaged);
        QTest::newRow("emptied") << "empty" << int(CLogPoller::ePackageDamaged);
        QTest::newRow("one byte flipped") << "flip" << int(CLogPoller::ePackageDamaged);
        // Without a key nothing can be said about the content. The result is neither sound nor
        // damaged, so a missing key does not pass for a broken package.
        QTest::newRow("no space key yet") << "nokey" << int(CLogPoller::ePackageUnchecked);
    }
    // Builds the same kinds of package as packageOutcomes(), but asks the poller's static check
    // alone: no listener and no row for the package are involved.
    void pollerChecksPackages()
    {
        QFETCH(QString, kind);
        const QString package = newPackageID();
        QList<AClientMessage *> messages {messageOf(folderCreated(m_A, QStringLiteral("G1")), package, 1)};
        if (kind == QLatin1String("otherkey")) {
            QVERIFY(execBoundKey(m_A, QCryptographicHash::hash("another", QCryptographicHash::Sha256)));
            f().loadSpaces();
        }
        QVERIFY(f().writePackage(m_A, package, messages, {},
            kind == QLatin1String("version") ? QStringLiteral("VERSION_1001")
                                             : QStringLiteral("VERSION_1000")));
        releaseMessages(messages);
        if (kind == QLatin1String("otherkey"))
            QVERIFY(execBoundKey(m_A, QCryptographicHash::hash("a", QCryptographicHash::Sha256)));
        if (kind == QLatin1String("nokey"))
            QVERIFY(
                f().db().exec(QStringLiteral("UPDATE tbl_space SET SpaceKey = NULL WHERE ID = %1").arg(m_A)));
        f().loadSpaces();
        const QString path = CListenerFixture::transferInPath(m_A, package);
        // A failed QVERIFY returns from the function at once. The guard removes the file on that
        // way out too.
        const auto cleanup = qScopeGuard([&] { QFile::remove(path); });
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Each kind goes through this rewrite. For those without damage the same bytes are written
        // back, so they differ from the damaged ones only in their content.
        QByteArray bytes = file.readAll();
        if (kind == QLatin1String("half"))
            bytes.truncate(bytes.size() / 2);
        else if (kind == QLatin1String("empty"))
            bytes.clear();
        else if (kind == QLatin1String("flip"))
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x5A);
        QVERIFY(file.resize(0));
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        // Closing writes out what is still buffered. readPackage() opens the path by itself and
        // would otherwise not be sure to see the whole content.
        file.close();

        CDamagedLogEntry what;
        QTEST(CLogPoller::readPackage(m_A, path, what), "outcome");
        // The clear header names the sending device unless it is cut away.
        if (kind == QLatin1String("flip") || kind == QLatin1String("otherkey")
            || kind == QLatin1String("plain"))
            QVERIFY(!what.creatorDeviceID.isEmpty());
    }

    // The start-up's reload and the log poller may both offer a message just recorded. The second
    // offer, whether its row went with the first or is still there, stores and announces nothing
    // again and is no failure: no Critical or Warning line, the row and the file gone.
    void offeredTwiceInOneRun_data()
    {
        QTest::addColumn<bool>("secondRow");
        QTest::newRow("row gone with the first offer") << false;
        QTest::newRow("a second row for the same file") << true;
    }
    void offeredTwiceInOneRun()
    {
        QFETCH(bool, secondRow);
        const QString package = newPackageID();
        QList<AClientMessage *> messages {messageOf(folderCreated(m_A, QStringLiteral("T1")), package, 1),
            messageOf(folderCreated(m_A, QStringLiteral("T2")), package, 2)};
        QVERIFY(f().writePackage(m_A, package, messages, {}));
        releaseMessages(messages);
        f().loadSpaces();
        // The same listener takes both offers, as within one run of the program. A new one would
        // turn this into the replay after a restart that packageOutcomes() covers.
        auto listener = f().newListener();
        const unsigned int row = f().addTransferIn(m_A, package);
        listener->onNewMessageFile(row, m_A, package, false);
        QCOMPARE(f().eventsIn(m_A).size(), 2);
        QCOMPARE(f().transferInStatus(row), -1);

        // Either the id of the row that the first offer already deleted, or a new row for the same
        // file name. The listener must cope with both.
        const unsigned int again = secondRow ? f().addTransferIn(m_A, package) : row;
        // The first offer removed the file. It is written again so that the second one is not just
        // the case of a missing file.
        QVERIFY(f().writePackage(m_A, package, {}, {}));
        CSignalLog log(listener.get());
        // Started after the preparation and limited to this thread, so that only lines of the
        // second offer are counted.
        TestSupport::LogCapture capture(TestSupport::LogCapture::eThisThread);
        listener->onNewMessageFile(again, m_A, package, false);
        QVERIFY2(capture.lines(QtCriticalMsg).isEmpty(), qPrintable(capture.text()));
        QVERIFY2(capture.lines(QtWarningMsg).isEmpty(), qPrintable(capture.text()));
        QCOMPARE(f().eventsIn(m_A).size(), 2);
        QCOMPARE(log.entries, QStringList());
        QCOMPARE(f().transferInStatus(again), -1);
        QVERIFY(!fileExists(CListenerFixture::transferInPath(m_A, package)));
    }

    // A package's identity is what its encrypted content carries: the ids of its messages.
    // The log entry it came under (the file name) is the depot's choice and decides nothing.
    void replayedContent_data()
    {
        // "added" is what the second package brings on top of the two events of the first. A
        // message counts as new by its own package id and number, whatever file name it arrives
        // under.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("added"); // events the second package adds
        QTest::newRow("the same package under a new log id") << "same" << 0;
        QTest::newRow("the same package under a new log id, after a restart") << "restart" << 0;
        QTest::newRow("the same messages in another order") << "reordered" << 0;
        QTest::newRow("one message of it again beside a new one") << "overlap" << 1;
        // The repetition is inside a single package here, so a look at what the database already
        // knows is not enough: the ids within the package must be compared with each other too.
        QTest::newRow("a new message twice in one package") << "twice" << 1;
        QTest::newRow("a new package under a processed package's log id, after a restart") << "reused" << 2;
    }
    // Offers three packages in turn: the two original messages, the variant that the kind names,
    // and the originals once more after a restart under a third file name.
    void replayedContent()
    {
        QFETCH(QString, kind);
        QFETCH(int, added);
        const QString first = newPackageID();
        // Made anew for each writing, since releaseMessages() frees them. The ids depend only on
        // `first` and the numbers 1 and 2, so later sets carry the same identity under any file
        // name.
        const auto firstMessages = [&]() {
            return QList<AClientMessage *> {messageOf(folderCreated(m_A, QStringLiteral("G1")), first, 1),
                messageOf(folderCreated(m_A, QStringLiteral("G2")), first, 2)};
        };
        QList<AClientMessage *> messages = firstMessages();
        QVERIFY(f().writePackage(m_A, first, messages));
        releaseMessages(messages);
        auto listener = f().newListener();
        listener->onNewMessageFile(f().addTransferIn(m_A, first), m_A, first, false);
        QCOMPARE(f().eventsIn(m_A).size(), 2);
        // (Within one run a second announcement of a file name handled before is skipped
        // unread: that can only leave out, never add.)
        if (kind == QLatin1String("restart") || kind == QLatin1String("reused"))
            listener = f().newListener();

        // `fresh` is the package id inside new messages, `second` the name of the file. They are
        // kept apart on purpose: for "reused" the old file name carries messages with the new id.
        const QString fresh = newPackageID();
        const QString second = kind == QLatin1String("reused") ? first : newPackageID();
        if (kind == QLatin1String("reordered")) {
            messages = firstMessages();
            messages.swapItemsAt(0, 1);
        } else if (kind == QLatin1String("overlap")) {
            // The first of the two has the id of a message stored before, the second is new. The
            // events go from 2 to 3: the known message is left out without dropping the package.
            messages = {messageOf(folderCreated(m_A, QStringLiteral("G2")), first, 2),
                messageOf(folderCreated(m_A, QStringLiteral("G3")), fresh, 1)};
        } else if (kind == QLatin1String("twice")) {
            messages = {messageOf(folderCreated(m_A, QStringLiteral("G3")), fresh, 1),
                messageOf(folderCreated(m_A, QStringLiteral("G3")), fresh, 1)};
        } else if (kind == QLatin1String("reused")) {
            messages = {messageOf(folderCreated(m_A, QStringLiteral("G3")), fresh, 1),
                messageOf(folderCreated(m_A, QStringLiteral("G4")), fresh, 2)};
        } else {
            messages = firstMessages();
        }
        QVERIFY(f().writePackage(m_A, second, messages));
        releaseMessages(messages);
        CSignalLog log(listener.get());
        const unsigned int row = f().addTransferIn(m_A, second);
        listener->onNewMessageFile(row, m_A, second, false);
        QCOMPARE(f().transferInStatus(row), -1);
        QVERIFY(!fileExists(CListenerFixture::transferInPath(m_A, second)));
        // Two events of the first package plus the new ones: 2 for "same", 3 for "overlap" and
        // "twice", 4 for "reused".
        QCOMPARE(f().eventsIn(m_A).size(), 2 + added);
        QCOMPARE(log.count(QStringLiteral("event:")), added);

        // And once more after a restart, under yet another log id: still nothing more.
        const QString third = newPackageID();
        messages = firstMessages();
        QVERIFY(f().writePackage(m_A, third, messages));
        releaseMessages(messages);
        listener = f().newListener();
        CSignalLog after(listener.get());
        listener->onNewMessageFile(f().addTransferIn(m_A, third), m_A, third, false);
        QCOMPARE(f().eventsIn(m_A).size(), 2 + added);
        QCOMPARE(after.count(QStringLiteral("event:")), 0);
    }

    // Whether a package's messages were unpacked before is read once for the package, and its new
    // message ids are recorded together with its events: two statements whatever its size, one
    // for a package read again.
    void processedMessagesOncePerPackage_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one message") << 1;
        QTest::newRow("five messages") << 5;
        QTest::newRow("forty messages") << 40;
    }
    // Counts the statements that touch the table of processed messages, while one listener reads a
    // package and then the same messages under another file name.
    void processedMessagesOncePerPackage()
    {
        QFETCH(int, count);
        const QString package = newPackageID();
        const auto packageMessages = [&]() {
            QList<AClientMessage *> list;
            for (int i = 1; i <= count; ++i)
                list << messageOf(folderCreated(m_A, QStringLiteral("G%1").arg(i)), package, i);
            return list;
        };
        QList<AClientMessage *> messages = packageMessages();
        QVERIFY(f().writePackage(m_A, package, messages));
        releaseMessages(messages);
        auto listener = f().newListener();
        int statements = 0;
        // The hook serves only as a counter here: it returns no error for any statement, so the
        // work goes on undisturbed.
        listener->dataBase()->dbConnection().setFaultHook([&](const QString &statement, int) {
            if (statement.contains(QLatin1String("tbl_processedmessage")))
                ++statements;
            return QSqlError();
        });
        listener->onNewMessageFile(f().addTransferIn(m_A, package), m_A, package, false);
        QCOMPARE(f().eventsIn(m_A).size(), count);
        // One statement reads the known ids and one records the new ones. The number is the same
        // for 1, 5 and 40 messages.
        QCOMPARE(statements, 2);
        QCOMPARE(
            f().db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_processedmessage")), qlonglong(count));

        // The same messages under another log id: one read, nothing recorded, nothing added.
        statements = 0;
        const QString again = newPackageID();
        messages = packageMessages();
        QVERIFY(f().writePackage(m_A, again, messages));
        releaseMessages(messages);
        listener->onNewMessageFile(f().addTransferIn(m_A, again), m_A, again, false);
        QCOMPARE(statements, 1);
        QCOMPARE(f().eventsIn(m_A).size(), count);
        // The hook refers to the local counter, which is destroyed before the listener. It is
        // therefore taken off while both still exist.
        listener->dataBase()->dbConnection().setFaultHook({});
    }

    // A package's incoming rows are written together: the same rows in the same order as one
    // statement per event wrote them, a refused event left out with its reason logged, a held one
    // in its place, and every announced event carrying its own row's key. The same messages under
    // another log entry add nothing.
    void packageRowsTogether_data()
    {
        // Per message: "folder" (a member's device), "gui" (claims the GUI: refused), "held" (an
        // unknown device: held back for its join).
        QTest::addColumn<QStringList>("kinds");
        // INSERT statements into the incoming table.
        QTest::addColumn<int>("inserts");
        QTest::newRow("three folders") << QStringList {"folder", "folder", "folder"} << 1;
        // The refused event is left out without breaking up the rows around it, so the two folders
        // still go in one statement.
        QTest::newRow("a refused event in the middle") << QStringList {"folder", "gui", "folder"} << 1;
        // The held event splits the rows, since the order must be kept: the two folders before it,
        // the held one, and the folder after it make three statements.
        QTest::newRow("a held event in the middle")
            << QStringList {"folder", "folder", "held", "folder"} << 3;
        // Seventy rows are more than one statement takes, so this row covers the step from one
        // full statement to the next.
        QTest::newRow("seventy folders, two statements")
            << QStringList(QVector<QString>(70, QStringLiteral("folder")).toList()) << 2;
    }
    void packageRowsTogether()
    {
        QFETCH(QStringList, kinds);
        QFETCH(int, inserts);
        const QString package = newPackageID();
        // The place in the list fixes both the folder's id and the message number. A second call
        // therefore builds the same messages again, which the redelivery at the end needs.
        const auto packageMessages = [&]() {
            QList<AClientMessage *> list;
            for (int i = 0; i < kinds.size(); ++i) {
                const QString &kind = kinds.at(i);
                AEvent *event = folderCreated(m_A, QStringLiteral("G%1").arg(i + 1),
                    kind == QLatin1String("held") ? strangerDevice() : otherDevice());
                if (kind == QLatin1String("gui"))
                    event->setCreatorType(CDownLoadMessageListener::cCreatorTypeGui);
                list << messageOf(event, package, i + 1);
            }
            return list;
        };
        // The rows to expect, written as event type, flags and creator. A refused kind has no row,
        // and a held one keeps its place in the order with the unknown device as its creator.
        QStringList expected;
        int announced = 0;
        for (const QString &kind : kinds) {
            if (kind == QLatin1String("gui"))
                continue;
            expected << QStringLiteral("8|0|%1").arg(
                kind == QLatin1String("held") ? strangerDevice() : otherDevice());
            if (kind != QLatin1String("held"))
                ++announced;
        }
        QList<AClientMessage *> messages = packageMessages();
        QVERIFY(f().writePackage(m_A, package, messages));
        releaseMessages(messages);
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        int statements = 0;
        listener->dataBase()->dbConnection().setFaultHook([&](const QString &statement, int) {
            if (statement.contains(QLatin1String("INSERT INTO tbl_eventin")))
                ++statements;
            return QSqlError();
        });
        const unsigned int row = f().addTransferIn(m_A, package);
        {
            TestSupport::LogCapture lines;
            listener->onNewMessageFile(row, m_A, package, false);
            // Only the kind "gui" may log a refusal. A held event logs none: it is put off, not
            // turned down.
            QCOMPARE(lines.contains(QStringLiteral("refused received event")),
                kinds.contains(QStringLiteral("gui")));
        }
        listener->dataBase()->dbConnection().setFaultHook({});
        QCOMPARE(f().eventsIn(m_A), expected);
        QCOMPARE(statements, inserts);
        QCOMPARE(f().transferInStatus(row), -1);
        // Counts all messages of the package, also the refused and the held one. Their ids are
        // recorded too, so a second delivery does not judge them again.
        QCOMPARE(f().db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_processedmessage")),
            qlonglong(kinds.size()));
        // Each announcement names its own row, in the rows' order.
        QStringList rowKeys;
        for (const QString &key : f().db().rows(QStringLiteral(
                 "SELECT ID FROM tbl_eventin WHERE SpaceID = %1 AND EventStatus = 1 ORDER BY ID")
                                                    .arg(m_A)))
            rowKeys << QStringLiteral("event:8:%1").arg(key);
        QStringList events;
        for (const QString &entry : log.entries) {
            if (entry.startsWith(QLatin1String("event:")))
                events << entry;
        }
        // The query above leaves out rows with status 8, so its size must match the events that
        // were to be announced. The comparison of the lists then proves both the ids and the
        // order.
        QCOMPARE(rowKeys.size(), announced);
        QCOMPARE(events, rowKeys);
        QCOMPARE(f().db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE EventStatus = 8")),
            qlonglong(kinds.count(QStringLiteral("held"))));

        // Delivered again under another log entry: nothing added, nothing announced.
        const QString again = newPackageID();
        messages = packageMessages();
        QVERIFY(f().writePackage(m_A, again, messages));
        releaseMessages(messages);
        CSignalLog nextLog(listener.get());
        listener->onNewMessageFile(f().addTransferIn(m_A, again), m_A, again, false);
        QCOMPARE(f().eventsIn(m_A), expected);
        QCOMPARE(nextLog.count(QStringLiteral("event:")), 0);
    }

    // Follows a join through two packages. The first brings the invitation of the local user and a
    // folder, the second the marker that ends the silent phase.
    void joinGateThroughPackages()
    {
        QVERIFY(f().db().exec(
            QStringLiteral("UPDATE tbl_space SET SyncStatus = 1, MarkerID = 'M1' WHERE ID = %1").arg(m_A)));
        f().loadSpaces();
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        const QString first = newPackageID();
        QList<AClientMessage *> messages {messageOf(memberEvent(C_EVENTTYPE_USER_INVITE, strangerDevice(),
                                                        localUser(), CRightMap::ERightFlags(QFlag(3))),
                                              first, 1),
            messageOf(folderCreated(m_A, QStringLiteral("G1"), strangerDevice()), first, 2)};
        // memberEvent() takes no space, so it is set before the package is written. Setting it
        // again on the folder changes nothing.
        for (AClientMessage *m : messages)
            m->getRelatedEvent()->setSpaceID(m_A);
        QVERIFY(f().writePackage(m_A, first, messages));
        releaseMessages(messages);
        listener->onNewMessageFile(f().addTransferIn(m_A, first), m_A, first, false);
        // Reading the package opened the buffer by itself, whereas storeAndAnnounce() has to open
        // it by hand.
        QVERIFY(listener->hasSpaceEntryBuffer(m_A));

        const QString second = newPackageID();
        // The marker carries "M1", the same id that was put into the space's MarkerID above; that
        // makes it the marker this space is waiting for.
        messages = {messageOf(memberEvent(C_EVENTTYPE_USER_MARKER, strangerDevice(), QStringLiteral("M1"),
                                  CRightMap::ERightFlags(QFlag(7))),
            second, 1)};
        messages.first()->getRelatedEvent()->setSpaceID(m_A);
        QVERIFY(f().writePackage(m_A, second, messages));
        releaseMessages(messages);
        listener->onNewMessageFile(f().addTransferIn(m_A, second), m_A, second, false);

        // Stored silently while the gate was open; the marker itself is never stored.
        QCOMPARE(f().eventsIn(m_A),
            (QStringList {QStringLiteral("14|2|%1").arg(strangerDevice()),
                QStringLiteral("8|2|%1").arg(strangerDevice())}));
        // The buffer is gone once the marker was read, and the join is the last signal of all,
        // after whatever the stored events caused.
        QVERIFY(!listener->hasSpaceEntryBuffer(m_A));
        QCOMPARE(log.entries.last(), QStringLiteral("join:3:"));
    }

    // An uploaded package's history entries are stored in the transaction that deletes its row and
    // announced after the commit: a failure before the commit (what a crash leaves) stores and
    // announces nothing and keeps the row, and the next start makes every entry exactly once.
    void ownUploadedPackage_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("no failure") << QString();
        QTest::newRow("row deletion fails") << QStringLiteral("DELETE FROM tbl_transferout");
        // The package's second write of its entries (the entries, then their texts) fails.
        QTest::newRow("second entry fails") << QStringLiteral("INSERT INTO tbl_history");
        QTest::newRow("commit fails") << QStringLiteral("COMMIT");
    }
    // Finishes an uploaded package, first with one statement failing if the data row names one,
    // then again with a new listener. In the end the result must be the same as without the
    // failure.
    void ownUploadedPackage()
    {
        QFETCH(QString, failing);
        SUploadedPackage seededPackage;
        QStringList announced;
        // Carries the connection to the history relay, which lives longer than this test. Declared
        // after `announced`, it is destroyed first, so the relay cannot call into a list that no
        // longer exists.
        QObject context;
        QVERIFY(seedUploadedPackage(seededPackage, announced, context));
        const QString package = seededPackage.package;
        const QVariant row = seededPackage.row;
        const QString rowsOfPackage = seededPackage.rowsOfPackage;

        auto listener = f().newListener();
        CSignalLog log(listener.get());
        if (!failing.isEmpty()) {
            // The first of the listed statements fails: what a crash before the commit leaves.
            int seen = 0;
            listener->dataBase()->dbConnection().setFaultHook([&](const QString &statement, int) {
                // The count goes up only for statements that contain the text, as the || stops
                // before it otherwise. "INSERT INTO tbl_history" also matches the insert into
                // tbl_historymeta, so its second match is the write of the texts; the other texts
                // fail at the first match.
                if (!statement.contains(failing)
                    || ++seen != (failing.contains(QLatin1String("history")) ? 2 : 1))
                    return QSqlError();
                return QSqlError(QStringLiteral("injected"), QStringLiteral("injected"),
                    QSqlError::StatementError, QStringLiteral("1064"));
            });
            listener->onMessageFileUploaded(row.toUInt(), m_A, package);
            QVERIFY(announced.isEmpty());
            QCOMPARE(f().db().count(rowsOfPackage), 0);
            // The package's row outlives the failure. It is all the next start has to tell that
            // the package still needs finishing.
            QCOMPARE(f().db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")), 1);
            // The next start knows nothing of the first run but the database.
            listener = f().newListener();
        }
        listener->onMessageFileUploaded(row.toUInt(), m_A, package);
        // Sorted because the order of the announcements is not what is tested. The version "_2"
        // has no blob and makes no entry, hence two for a package of three.
        announced.sort();
        QCOMPARE(announced, (QStringList {package + QStringLiteral("_1M"), package + QStringLiteral("_3M")}));
        QCOMPARE(f().db().count(rowsOfPackage), 2);
        QCOMPARE(f().db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")), 0);
        // The entries go their own way, not through the core's history events.
        QCOMPARE(log.count(QStringLiteral("history:")), 0);
        // A second notice finds no row: nothing more.
        listener->onMessageFileUploaded(row.toUInt(), m_A, package);
        QCOMPARE(announced.size(), 2);
        QCOMPARE(f().db().count(rowsOfPackage), 2);
        QVERIFY(f().eventsIn(m_A).isEmpty());
    }

    // A deadlock or lock time-out while the uploaded package is finished (the server rolls the
    // victim back) is tried again in the same run, at once or after the retry policy's delay: the
    // row goes and each entry is made and announced once. A commit whose answer was lost is looked
    // up: found committed, it is done (announced, never made twice); lost before it ran, it is
    // made again.
    void ownUploadedPackageTriedAgain_data()
    {
        // "failing" is a part of the statement, "code" the server's error and "times" how many
        // matching statements fail in a row. "answerLost" tells whether the statement ran before
        // its error came back.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("answerLost");
        QTest::newRow("deadlock at the package's read")
            << QStringLiteral("tbl_transferout") << QStringLiteral("1213") << 1 << false;
        QTest::newRow("deadlock at a file's read")
            << QStringLiteral("FROM tbl_file") << QStringLiteral("1213") << 1 << false;
        QTest::newRow("lock wait at the row deletion")
            << QStringLiteral("DELETE FROM tbl_transferout") << QStringLiteral("1205") << 1 << false;
        QTest::newRow("deadlock at an entry")
            << QStringLiteral("INSERT INTO tbl_historymeta") << QStringLiteral("1213") << 1 << false;
        QTest::newRow("deadlock at the commit")
            << QStringLiteral("COMMIT") << QStringLiteral("1213") << 1 << false;
        // Six failures use up the four immediate tries and two of the delayed ones; the one after
        // that goes through.
        QTest::newRow("deadlock at every immediate try")
            << QStringLiteral("DELETE FROM tbl_transferout") << QStringLiteral("1213") << 6 << false;
        QTest::newRow("commit's answer lost")
            << QStringLiteral("COMMIT") << QStringLiteral("2013") << 1 << true;
        QTest::newRow("connection lost before the commit ran")
            << QStringLiteral("COMMIT") << QStringLiteral("2013") << 1 << false;
    }
    void ownUploadedPackageTriedAgain()
    {
        QFETCH(QString, failing);
        QFETCH(QString, code);
        QFETCH(int, times);
        QFETCH(bool, answerLost);
        SUploadedPackage seeded;
        QStringList announced;
        QObject context;
        QVERIFY(seedUploadedPackage(seeded, announced, context));
        auto listener = f().newListener();
        // Short delays, so that the delayed tries fit easily into the time the test waits for
        // them.
        listener->setRetryPolicy(20, 20, 3);
        int seen = 0;
        const CDBConnection::FaultHook hook = [&](const QString &statement, int) {
            if (!statement.contains(failing) || seen >= times)
                return QSqlError();
            ++seen;
            return QSqlError(
                QStringLiteral("injected"), QStringLiteral("injected"), QSqlError::StatementError, code);
        };
        CDBConnection &connection = listener->dataBase()->dbConnection();
        // One hook, two places to attach it. The fault hook stops the statement before it runs,
        // while the lost-answer hook reports the error after it ran, so the listener has to find
        // out for itself what happened.
        if (answerLost)
            connection.setLostAnswerHook(hook);
        else
            connection.setFaultHook(hook);
        listener->onMessageFileUploaded(seeded.row.toUInt(), m_A, seeded.package);
        // Four tries at once; the rest after the policy's delay.
        QCOMPARE(seen, qMin(times, 4));
        const QString rows = QStringLiteral("SELECT COUNT(*) FROM tbl_transferout");
        // More failures than immediate tries: the row waits for the delayed try, nothing announced.
        if (times > 4) {
            QVERIFY(announced.isEmpty());
            QCOMPARE(f().db().count(rows), 1);
        }
        // The macro lets the event loop run while it waits, and the delayed try needs that to come
        // up at all.
        QTRY_COMPARE_WITH_TIMEOUT(f().db().count(rows), 0, 10000);
        QCOMPARE(seen, times);
        // Both hooks refer to locals of this test, so they are taken off once the last expected
        // failure has been counted.
        connection.setFaultHook({});
        connection.setLostAnswerHook({});
        QCOMPARE(f().db().count(seeded.rowsOfPackage), 2);
        announced.sort();
        QCOMPARE(announced,
            (QStringList {seeded.package + QStringLiteral("_1M"), seeded.package + QStringLiteral("_3M")}));
        // Nothing more comes of it: no later try makes another entry.
        QTest::qWait(100);
        QCOMPARE(f().db().count(seeded.rowsOfPackage), 2);
        QVERIFY(f().eventsIn(m_A).isEmpty());
    }

    // The finish of an uploaded package loses its commit's answer while no server answers: whether
    // it went through is not known, so the package is not counted finished; once the server
    // answers again it is taken up, and its row goes and its entries are there once, whichever
    // way the commit went. Nothing of it is a Critical line.
    void ownUploadedPackageOutcomeUnknown_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::newRow("the commit went through") << true;
        QTest::newRow("the commit never ran") << false;
    }
    void ownUploadedPackageOutcomeUnknown()
    {
        QFETCH(bool, committed);
        // The server state is shared by the whole process. It is reset here as well as at the end,
        // because a failed check returns early and would skip the reset there.
        CDBServerState::instance()->resetForTests();
        SUploadedPackage seeded;
        QStringList announced;
        QObject context;
        QVERIFY(seedUploadedPackage(seeded, announced, context));
        auto listener = f().newListener();
        listener->setRetryPolicy(20, 20, 3);
        CDBConnection &connection = listener->dataBase()->dbConnection();
        const QString rows = QStringLiteral("SELECT COUNT(*) FROM tbl_transferout");
        TestSupport::LogCapture log;
        {
            TestDatabase::ServerOutage outage({f().db().dataBaseName()}, {f().db().admin()});
            bool fired = false;
            // The hook cuts the connection at the commit and sets `fired`. Attached as the
            // lost-answer hook it acts after the commit ran, as the fault hook before it; nothing
            // else differs between the two data rows.
            const CDBConnection::FaultHook hook = outage.commitCutOff(fired);
            if (committed)
                connection.setLostAnswerHook(hook);
            else
                connection.setFaultHook(hook);
            listener->onMessageFileUploaded(seeded.row.toUInt(), m_A, seeded.package);
            // Taken off before `fired` and the outage leave this block, since the hook refers to
            // them.
            connection.setLostAnswerHook({});
            connection.setFaultHook({});
            // Without this check the test could pass although the commit was never cut off.
            QVERIFY(fired);
            // The retry policy's tries, had any been made, would have met no server either.
            QTest::qWait(200);
            QVERIFY(outage.restore());
        }
        // The server can be asked again, but the program has not been told. The row is gone only
        // if the commit really ran, and the server still counts as unreachable.
        QCOMPARE(f().db().count(rows), committed ? 0 : 1);
        QVERIFY(CDBServerState::instance()->isUnreachable());
        // The server answers again: the package is taken up.
        CDBServerState::instance()->noteAnswering();
        QTRY_COMPARE_WITH_TIMEOUT(f().db().count(rows), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f().db().count(seeded.rowsOfPackage), 2, 10000);
        // Announced to the history list like any finished package's, once, whichever way it went.
        QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 2, TestSupport::cLoadedMachineMs);
        announced.sort();
        QCOMPARE(announced,
            (QStringList {seeded.package + QStringLiteral("_1M"), seeded.package + QStringLiteral("_3M")}));
        // Nothing more comes of it, also at a later notice of the package.
        QTest::qWait(100);
        // If the commit went through or was made up for, the row no longer exists, so the late
        // notice must find nothing to do.
        listener->onMessageFileUploaded(seeded.row.toUInt(), m_A, seeded.package);
        QCOMPARE(announced.size(), 2);
        QCOMPARE(f().db().count(seeded.rowsOfPackage), 2);
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        CDBServerState::instance()->resetForTests();
    }

    // Covers the last argument of onNewMessageFile() being true: a package is read again for one
    // blob of it. Its blobs go to the archive, but its messages are not stored a second time.
    void restoreRoad()
    {
        const QString package = newPackageID();
        QMap<QString, QByteArray> embedded;
        QList<AClientMessage *> messages;
        QStringList places;
        for (int i = 1; i <= 3; ++i) {
            QByteArray fingerprint;
            const QByteArray blob
                = makeBlob(f().spaceKey(m_A), "content " + QByteArray::number(i), fingerprint);
            AClientMessage *message = messageOf(
                versionCreated(m_A, QString(), blob.size(), fingerprint), package, i, C_FLAG_BLOB_INCLUDED);
            embedded.insert(message->getExtendedGlobalID(), blob);
            places << CJobManager::archiveFileOf(f().globalSpaceID(m_A), message->getExtendedGlobalID());
            QFile::remove(places.last());
            messages << message;
        }
        // The file is named after the wanted blob, here the second of three, and not after the
        // package. That name tells the listener which blob to report.
        const QString wanted = messages.at(1)->getExtendedGlobalID();
        QVERIFY(f().writePackage(m_A, wanted, messages, embedded));
        releaseMessages(messages);
        // A row of another package, whose state must still be 42 at the end: on this path the id
        // passed along, 77, is not to lead to changes in the table.
        const unsigned int row = f().addTransferIn(m_A, QStringLiteral("unrelated"));
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        listener->onNewMessageFile(77, m_A, wanted, true);
        // All three blobs must be in the archive, not just the wanted one, since they came in the
        // same file anyway.
        for (const QString &place : places)
            QVERIFY2(QFile::exists(place), qPrintable(place));
        // One download-finished event, for the wanted blob; the messages are not filed again.
        QCOMPARE(f().eventsIn(m_A), QStringList {QStringLiteral("59|0|%1").arg(ownDevice())});
        QCOMPARE(log.count(QStringLiteral("event:59:") + wanted), 1);
        QVERIFY(!fileExists(CListenerFixture::transferInPath(m_A, wanted)));
        QCOMPARE(f().transferInStatus(row), 42);
        for (const QString &place : places)
            QFile::remove(place);
    }

    void unpackingSweep_data()
    {
        // The package's events; a held one (from a device that has not joined yet) at `held`.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("held");
        QTest::newRow("three events") << 3 << 0;
        QTest::newRow("seventy events, two inserts") << 70 << 0;
        QTest::newRow("a held event between the rows") << 4 << 3;
    }
    // Lets the first statement fail in round 0, the second in round 1 and so on, until a round
    // ends without meeting its fault. If a package took 12 statements, rounds 0 to 11 would fail
    // once each and round 12 would complete.
    void unpackingSweep()
    {
        QFETCH(int, count);
        QFETCH(int, held);
        const int announced = count - (held > 0 ? 1 : 0);
        const QString package = newPackageID();
        const QString path = CListenerFixture::transferInPath(m_A, package);
        // `held` is a message number counted from 1. With 0 no number matches and the package has
        // no held event.
        auto packageMessages = [&]() {
            QList<AClientMessage *> messages;
            for (int i = 1; i <= count; ++i)
                messages << messageOf(folderCreated(m_A, QStringLiteral("G%1").arg(i),
                                          i == held ? strangerDevice() : otherDevice()),
                    package, i);
            return messages;
        };
        // Brings the tables back to the state before the package. The processed messages must go
        // as well: each round uses the same ids, which would otherwise count as known and add
        // nothing. A result of 0 means that the package could not be written.
        auto freshPackage = [&]() -> unsigned int {
            f().db().exec(QStringLiteral("DELETE FROM tbl_heldevent"));
            f().db().exec(QStringLiteral("DELETE FROM tbl_eventin"));
            f().db().exec(QStringLiteral("DELETE FROM tbl_transferin"));
            f().db().exec(QStringLiteral("DELETE FROM tbl_processedmessage"));
            QList<AClientMessage *> messages = packageMessages();
            const bool written = f().writePackage(m_A, package, messages);
            releaseMessages(messages);
            return written ? f().addTransferIn(m_A, package) : 0;
        };

        int faults = 0;
        bool completed = false;
        for (int n = 0; n < 80 && !completed; ++n) {
            const unsigned int row = freshPackage();
            QVERIFY(row);
            auto listener = f().newListener();
            CSignalLog log(listener.get());
            int statement = 0;
            bool hit = false;
            listener->dataBase()->dbConnection().setFaultHook([&](const QString &, int) {
                // The counter passes n only once, so a round has a single fault and whatever the
                // listener does after it runs normally.
                if (statement++ != n)
                    return QSqlError();
                hit = true;
                return QSqlError(QStringLiteral("injected"), QStringLiteral("injected"),
                    QSqlError::StatementError, QStringLiteral("1064"));
            });
            listener->onNewMessageFile(row, m_A, package, false);
            listener->dataBase()->dbConnection().setFaultHook({});
            const int emitted = log.count(QStringLiteral("event:"));
            // No statement number n came up any more, so the sweep has covered them all. This
            // undisturbed round is checked for the full result.
            if (!hit) {
                completed = true;
                QCOMPARE(f().eventsIn(m_A).size(), count);
                QCOMPARE(emitted, announced);
                QVERIFY(!fileExists(path));
                QCOMPARE(f().transferInStatus(row), -1);
                break;
            }
            ++faults;
            const int storedAfterFault = f().eventsIn(m_A).size();
            // Either the package was done before the fault, or nothing of it is left: never half.
            QVERIFY2(storedAfterFault == 0 || storedAfterFault == count, qPrintable(QString::number(n)));
            // Stored and announced go together: after a fault either nothing was announced, or all
            // but the held event.
            QCOMPARE(emitted, storedAfterFault == 0 ? 0 : announced);
            if (storedAfterFault == 0) {
                QVERIFY2(fileExists(path), qPrintable(QStringLiteral("file gone after fault %1").arg(n)));
                QVERIFY(f().transferInStatus(row) != -1);
            }
            // The next run (the next start) makes every event stored and emitted exactly once.
            auto next = f().newListener();
            CSignalLog nextLog(next.get());
            // What a start does: it takes up the package if the file or the row is left. If the
            // first run got rid of both, there is nothing to offer.
            if (fileExists(path) || f().transferInStatus(row) != -1)
                next->onNewMessageFile(row, m_A, package, false);
            QCOMPARE(f().eventsIn(m_A).size(), count);
            // Both runs together announce each event once, so one of them has all the
            // announcements and the other none.
            QCOMPARE(emitted + nextLog.count(QStringLiteral("event:")), announced);
        }
        // Guards the sweep itself. If 80 rounds were not enough, the later statements would go
        // untested; and with only a few faults met, the hook would hardly have been at work.
        QVERIFY(completed);
        QVERIFY(faults > 3);

        // A replay of the same package adds nothing.
        QList<AClientMessage *> messages = packageMessages();
        QVERIFY(f().writePackage(m_A, package, messages));
        releaseMessages(messages);
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        const unsigned int again = f().addTransferIn(m_A, package);
        listener->onNewMessageFile(again, m_A, package, false);
        QCOMPARE(f().eventsIn(m_A).size(), count);
        QCOMPARE(log.count(QStringLiteral("event:")), 0);
        QCOMPARE(f().transferInStatus(again), -1);
        QVERIFY(!fileExists(path));
    }

    // A package whose commit went through with its answer lost is found committed: its events are
    // stored once with the records of their messages, each is emitted once, and the package goes
    // with its row. Delivered again, it adds nothing (its messages are known). One whose connection
    // was lost before the commit ran is kept: the next reading stores and emits its events once.
    void packageCommitLost_data()
    {
        QTest::addColumn<bool>("answerLost");
        QTest::newRow("the commit's answer lost") << true;
        QTest::newRow("the connection lost before the commit ran") << false;
    }
    // Cuts off one commit, either before or after it ran, and then lets a new listener go on from
    // what the database and the folder hold.
    void packageCommitLost()
    {
        QFETCH(bool, answerLost);
        const QString package = newPackageID();
        const QString path = CListenerFixture::transferInPath(m_A, package);
        // Builds the same three messages at each call, so the second delivery carries the ids
        // already recorded by the first.
        const auto write = [&] {
            QList<AClientMessage *> messages;
            for (int i = 1; i <= 3; ++i)
                messages << messageOf(folderCreated(m_A, QStringLiteral("G%1").arg(i)), package, i);
            const bool written = f().writePackage(m_A, package, messages);
            releaseMessages(messages);
            return written;
        };
        QVERIFY(write());
        const unsigned int row = f().addTransferIn(m_A, package);
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        // The commit of the package's events.
        int lost = 0;
        bool stored = false;
        const CDBConnection::FaultHook hook = [&](const QString &statement, int) {
            // Commits that come before the first insert of events pass untouched. The first COMMIT
            // after that insert is hit, once only, because `lost` lets all later ones through.
            stored = stored || statement.startsWith(QLatin1String("INSERT INTO tbl_eventin"));
            if (lost > 0 || !stored || statement != QLatin1String("COMMIT"))
                return QSqlError();
            ++lost;
            return QSqlError(QStringLiteral("injected"), QStringLiteral("answer lost"),
                QSqlError::StatementError, QStringLiteral("2013"));
        };
        CDBConnection &connection = listener->dataBase()->dbConnection();
        if (answerLost)
            connection.setLostAnswerHook(hook);
        else
            connection.setFaultHook(hook);
        listener->onNewMessageFile(row, m_A, package, false);
        connection.setLostAnswerHook({});
        connection.setFaultHook({});
        // Shows that the commit was really met; otherwise both data rows would just check an
        // undisturbed run.
        QCOMPARE(lost, 1);
        if (answerLost) {
            QCOMPARE(f().eventsIn(m_A).size(), 3);
            QCOMPARE(log.count(QStringLiteral("event:")), 3);
            QCOMPARE(f().transferInStatus(row), -1);
            QVERIFY(!fileExists(path));
            // Delivered again under a row of its own.
            QVERIFY(write());
        } else {
            QCOMPARE(f().eventsIn(m_A).size(), 0);
            QCOMPARE(log.count(QStringLiteral("event:")), 0);
            QVERIFY(f().transferInStatus(row) != -1);
            QVERIFY(fileExists(path));
        }
        auto next = f().newListener();
        CSignalLog nextLog(next.get());
        // After a lost answer the first row is gone and the package needs a new one. After the
        // lost connection the old row is still there and is used again.
        const unsigned int again = answerLost ? f().addTransferIn(m_A, package) : row;
        next->onNewMessageFile(again, m_A, package, false);
        QCOMPARE(f().eventsIn(m_A).size(), 3);
        // Three announcements over both runs: 3 and then 0 if only the answer was lost, 0 and then
        // 3 if the commit never ran.
        QCOMPARE(log.count(QStringLiteral("event:")) + nextLog.count(QStringLiteral("event:")), 3);
        QCOMPARE(f().transferInStatus(again), -1);
        QVERIFY(!fileExists(path));
    }

private:
    // A package of three versions (two with blobs) uploaded by A, its row in state 777.
    struct SUploadedPackage
    {
        // The id that begins the global ids of the three versions and is also the file name in the
        // outgoing row.
        QString package;
        // The key of the inserted outgoing row, as the database gave it; the tests convert it with
        // toUInt().
        QVariant row;
        // A ready statement that counts the history entries made for this package, so that the
        // tests can ask it at any moment.
        QString rowsOfPackage;
    };
    // Sets up what an upload leaves behind and starts listening to the history relay. The caller
    // owns `announced` and `context`, and `context` must be destroyed first, as its end breaks the
    // connection. A false result means that the seeding failed.
    bool seedUploadedPackage(SUploadedPackage &out, QStringList &announced, QObject &context)
    {
        const QString package = newPackageID();
        const QByteArray p = package.toLatin1();
        const DBAPITest::SSeeded seeded
            = f().db().seed({DBAPITest::file(QStringLiteral("/"), QStringLiteral("b"), "FB" + p),
                                DBAPITest::version("FB" + p, p + "_1M", 1),
                                DBAPITest::file(QStringLiteral("/"), QStringLiteral("c"), "FC" + p),
                                DBAPITest::version("FC" + p, p + "_2", 1),
                                DBAPITest::file(QStringLiteral("/"), QStringLiteral("a"), "FA" + p),
                                DBAPITest::version("FA" + p, p + "_3M", 1)},
                m_A);
        // The last version seeded is looked up; without it the package would be incomplete and the
        // expected two entries could not come.
        if (!seeded.versionId(p + "_3M"))
            return false;
        if (!DBAPITest::execBound(f().db().admin(),
                QStringLiteral("INSERT INTO tbl_transferout (SpaceID, Position, ParentGlobalID, Type, File, "
                               "Status, Flags, "
                               "EventCount) VALUES (:s, 0, '', 2, :f, 777, 0, 3)"),
                {{QStringLiteral(":s"), m_A}, {QStringLiteral(":f"), package}}, &out.row))
            return false;
        // The program's spaces are the history's: the core's factory registers them at its start.
        CHistoryFactory().addActiveSpace(m_A);
        // Collects the global ids of the entries announced. A failed check inside the lambda
        // leaves only the lambda: the test is marked as failed, but its function runs on.
        connect(CHistoryRelay::instance(), &CHistoryRelay::entriesStored, &context,
            [&announced](const QList<CHistoryItem> &entries) {
                for (const CHistoryItem &entry : entries) {
                    QVERIFY(entry.m_HistoryID != 0);
                    announced << entry.m_GlobalID;
                }
            });
        out.package = package;
        // Finds the entries through their versions: the global id must begin with the package id,
        // and only entries of the type for an uploaded blob count. Entries of other packages or
        // other kinds do not disturb the number.
        out.rowsOfPackage = QStringLiteral("SELECT COUNT(*) FROM tbl_history h JOIN tbl_version v ON "
                                           "v.ID = h.VersionID AND v.SpaceID = h.SpaceID WHERE "
                                           "v.GlobalID LIKE '%1%' AND h.Type = %2")
                                .arg(package)
                                .arg(EventKinds::historyType(C_EVENTTYPE_BLOB_UPLOADED));
        return true;
    }

    std::unique_ptr<CListenerFixture> m_F;
    // The space made by init() for the current data row. Its id must not be kept across rows,
    // since each has a new space.
    unsigned int m_A = 0;
};

// A main without a GUI is enough here, but it still provides the application object whose event
// loop the delayed tries and the waiting macros need.
QTEST_GUILESS_MAIN(TestDownLoadListener)
#include "tst_downloadlistener.moc"
