// The download listener's events that wait for their creator's join: held back (stored, not
// announced, the package handled), announced once and in order when a join has made the device
// known, after a restart of the listener too; dropped with a logged reason when the device turns
// out removed or no join came within the bound. Unsafe events stay refused at once. A held
// version's embedded blob waits outside the archive. A flood of them is told once per spell and
// the creators known to wait follow the rows the bound leaves.

#include "ListenerSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileCreated.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/DownloadTransfer/CMemberEventTrust.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

using namespace ListenerTest;

namespace {

const QString cJoiner = QStringLiteral("JOINER00000000000000000000000007");

QStringList repeated(int count, const QString &value)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << value;
    return list;
}

} // namespace

class TestHeldEvents : public QObject
{
    Q_OBJECT

private:
    CListenerFixture &f() { return *m_F; }
    QString newPackageID()
    {
        static int round = 0;
        return CListenerFixture::uniqueID(QStringLiteral("HLD%1R").arg(++round));
    }
    // One package of folder creations from `creator`, read by the listener as the poller hands it
    // over; true when its transfer-in row is gone (the package handled).
    bool deliver(CDownLoadMessageListener *listener, const QStringList &folders,
        const QString &creator = cJoiner, unsigned char memberClass = 0, unsigned int space = 0)
    {
        if (space == 0)
            space = m_A;
        const QString package = newPackageID();
        QList<AClientMessage *> messages;
        int number = 0;
        for (const QString &folder : folders)
            messages << messageOf(folderCreated(space, folder, creator), package, ++number);
        if (memberClass != 0)
            messages << messageOf(
                memberEvent(memberClass, creator, QStringLiteral("eve"), CRightMap::eSeeMembers), package,
                ++number);
        for (AClientMessage *m : messages)
            m->getRelatedEvent()->setSpaceID(space);
        if (!f().writePackage(space, package, messages))
            return false;
        releaseMessages(messages);
        const unsigned int row = f().addTransferIn(space, package);
        listener->onNewMessageFile(row, space, package, false);
        QFile::remove(CListenerFixture::transferInPath(space, package));
        return f().transferInStatus(row) == -1;
    }
    QStringList heldRowsOf(unsigned int space)
    {
        return f().db().rows(
            QStringLiteral("SELECT ID FROM tbl_eventin WHERE SpaceID = %1 AND EventStatus = %2 ORDER BY ID")
                .arg(space)
                .arg(CMemberEventTrust::cEventInHeldForJoin));
    }
    // The bytes a space's held rows hold: their events and their kept blobs.
    qint64 heldBytesOf(unsigned int space)
    {
        qint64 bytes = 0;
        for (const QString &length : f().db().rows(QStringLiteral(
                 "SELECT LENGTH(Event) FROM tbl_eventin WHERE SpaceID = %1 AND EventStatus = %2")
                                                       .arg(space)
                                                       .arg(CMemberEventTrust::cEventInHeldForJoin)))
            bytes += length.toLongLong();
        const QString folder = CArchiveManager::getLocalHeldBlobFolder(true, false) + QString::number(space)
            + QLatin1Char('/');
        for (const QString &file : heldBlobFiles())
            if (file.startsWith(folder))
                bytes += QFileInfo(file).size();
        return bytes;
    }
    // "<status>" per incoming row of the space, by id.
    QStringList statuses()
    {
        return f().db().rows(
            QStringLiteral("SELECT EventStatus FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID").arg(m_A));
    }
    QStringList rowIDs()
    {
        return f().db().rows(
            QStringLiteral("SELECT ID FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID").arg(m_A));
    }
    int heldTimes() { return f().db().rows(QStringLiteral("SELECT EventInID FROM tbl_heldevent")).size(); }
    // The ids of the announced events, in the order they were announced.
    static QStringList announced(const CSignalLog &log)
    {
        QStringList ids;
        for (const QString &entry : log.entries) {
            if (entry.startsWith(QLatin1String("event:")))
                ids << entry.section(QLatin1Char(':'), 2, 2);
        }
        return ids;
    }
    // The joiner becomes a device of a member: a new member's device, or its old row active again.
    bool joinApplied(bool rejoin)
    {
        if (rejoin)
            return f().db().exec(
                       QStringLiteral("UPDATE tbl_device SET DeviceStatus = 0 WHERE GlobalID = '%1'")
                           .arg(cJoiner))
                && f().db().exec(QStringLiteral("UPDATE tbl_user SET UserStatus = 0 WHERE UserName = 'eve'"));
        return f().addMember(m_A, QStringLiteral("eve"), "GUEVE", CRightMap::eSeeMembers, 0, cJoiner);
    }

    // The files kept for held events.
    static QStringList heldBlobFiles()
    {
        QStringList files;
        QDirIterator it(CArchiveManager::getLocalHeldBlobFolder(true, false),
            QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }
    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The archived flag of each stored file event of the space, by id.
    QList<bool> archivedFlags()
    {
        QList<bool> flags;
        QSqlQuery query(f().db().admin());
        query.exec(QStringLiteral("SELECT Event FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID").arg(m_A));
        while (query.next()) {
            ISerializable *object = ASerializeFactory().readFromByteArray(query.value(0).toByteArray());
            if (auto *created = dynamic_cast<CEventFileCreated *>(object))
                flags << created->getArchived();
            ASerializeFactory::discard(object);
        }
        return flags;
    }
    // An embedded version of `versionID` by `creator`, handled by the listener.
    bool deliverEmbedded(CDownLoadMessageListener *listener, const QString &package, const QString &versionID,
        const QByteArray &plain, const QString &creator, QByteArray &blob)
    {
        QByteArray fingerprint;
        blob = makeBlob(f().spaceKey(m_A), plain, fingerprint);
        AClientMessage *message
            = messageOf(versionCreated(m_A, versionID, blob.size(), fingerprint, creator, false), package, 1,
                C_FLAG_BLOB_INCLUDED);
        QMap<QString, QByteArray> blobs {{versionID, blob}};
        const bool handled
            = message->getExtendedGlobalID() == versionID && listener->handleMessage(message, m_A, blobs, 1);
        delete message;
        return handled;
    }

private slots:
    void initTestCase()
    {
        m_F = std::make_unique<CListenerFixture>("heldevents");
        QVERIFY(m_F->isValid());
    }
    void cleanupTestCase() { m_F.reset(); }

    void init()
    {
        QVERIFY(f().clear());
        QVERIFY(f().db().exec(QStringLiteral("DELETE FROM tbl_heldevent")));
        m_A = f().addSpace(QStringLiteral("a"));
        QVERIFY(m_A);
        QVERIFY(f().addMember(m_A, QStringLiteral("bob"), "GUBOB", CRightMap::eSeeMembers, 0, otherDevice()));
        QVERIFY(f().addMember(m_A, QStringLiteral("carl"), "GUCARL", CRightMap::eSeeMembers, 5,
            QStringLiteral("KICKEDDEVICE0000000000000000004")));
    }

    void heldUntilTheJoin_data()
    {
        QTest::addColumn<bool>("rejoin");
        QTest::addColumn<bool>("restart");
        QTest::newRow("new device") << false << false;
        QTest::newRow("new device, restart in between") << false << true;
        QTest::newRow("rejoined device, old row left") << true << false;
        QTest::newRow("rejoined device, restart in between") << true << true;
    }
    void heldUntilTheJoin()
    {
        QFETCH(bool, rejoin);
        QFETCH(bool, restart);
        if (rejoin)
            QVERIFY(f().addMember(m_A, QStringLiteral("eve"), "GUEVE", CRightMap::eSeeMembers, 4, cJoiner));
        auto listener = f().newListener();
        auto log = std::make_unique<CSignalLog>(listener.get());
        const int live = IGuardedEmit::liveObjects();
        QVERIFY(deliver(
            listener.get(), {QStringLiteral("G1"), QStringLiteral("G2")}, cJoiner, C_EVENTTYPE_USER_INVITE));
        QVERIFY(deliver(listener.get(), {QStringLiteral("G3")}));
        // Stored with their packages, nothing announced; waiting with the time they came.
        const QString held = QString::number(CMemberEventTrust::cEventInHeldForJoin);
        QCOMPARE(statuses(), repeated(4, held));
        QCOMPARE(heldTimes(), 4);
        QVERIFY(log->entries.isEmpty());
        // Nothing changes while the device is still unknown.
        listener->onReleaseHeldEvents(0);
        QVERIFY(log->entries.isEmpty());

        if (restart) {
            log.reset();
            listener = f().newListener();
            log = std::make_unique<CSignalLog>(listener.get());
        }
        QVERIFY(joinApplied(rejoin));
        listener->onReleaseHeldEvents(m_A);
        // Announced once each, in the order they came; the member event goes to the history too.
        const QStringList ids = rowIDs();
        QCOMPARE(announced(*log), ids);
        QCOMPARE(log->count(QStringLiteral("history:")), 1);
        QCOMPARE(log->count(QStringLiteral("started:")), 4);
        QCOMPARE(statuses(), repeated(4, QStringLiteral("1")));
        QCOMPARE(heldTimes(), 0);

        // Released once: another look and a later event of the device add only that event.
        listener->onReleaseHeldEvents(0);
        QVERIFY(deliver(listener.get(), {QStringLiteral("G4")}));
        QCOMPARE(announced(*log), rowIDs());
        QCOMPARE(statuses(), repeated(5, QStringLiteral("1")));
        log.reset();
        listener.reset();
        QVERIFY(IGuardedEmit::liveObjects() <= live);
    }

    // Once the device is known, what it sends next is announced behind what it sent before.
    void laterEventGoesBehindTheHeld()
    {
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        QVERIFY(deliver(listener.get(), {QStringLiteral("G1"), QStringLiteral("G2")}));
        QVERIFY(log.entries.isEmpty());
        QVERIFY(joinApplied(false));
        QVERIFY(deliver(listener.get(), {QStringLiteral("G3")}));
        QCOMPARE(announced(log), rowIDs());
        QCOMPARE(announced(log).size(), 3);
        QCOMPARE(statuses(), repeated(3, QStringLiteral("1")));
    }

    // A held version whose blob is to be fetched is asked for only once it is released: before,
    // no version of it is recorded for the download to be checked against.
    void heldVersionDownloadsWhenReleased()
    {
        const QString package = newPackageID();
        const QString versionID = package + QStringLiteral("_1");
        AEvent *event = versionCreated(m_A, versionID, 64, QByteArray("fp"), cJoiner, false);
        const int type = event->getClassTypeID();
        AClientMessage *message = messageOf(event, package, 1, C_FLAG_BLOB_EXTERNAL);
        const QString place = CJobManager::archiveFileOf(f().globalSpaceID(m_A), versionID);
        QVERIFY(!place.isEmpty());
        QFile::remove(place);
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        QMap<QString, QByteArray> blobs;
        QVERIFY(listener->handleMessage(message, m_A, blobs, 1));
        delete message;
        QCOMPARE(statuses(), QStringList {QString::number(CMemberEventTrust::cEventInHeldForJoin)});
        QVERIFY(log.entries.isEmpty());
        QVERIFY(joinApplied(false));
        listener->onReleaseHeldEvents(0);
        QCOMPARE(log.entries,
            (QStringList {QStringLiteral("started:%1").arg(type),
                QStringLiteral("event:%1:%2").arg(type).arg(rowIDs().first()),
                QStringLiteral("download:%1:64").arg(versionID)}));
    }

    // A held version's embedded blob is kept apart, not in the archive: released, it goes in;
    // dropped, it goes with the row. Meanwhile the archive place stays free for a member's
    // version of that id, which is never taken as archived by the stranger's blob.
    void heldEmbeddedBlobKeptApart_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("released with the join") << "released";
        QTest::newRow("a member's embedded version of that id meanwhile") << "member-embedded";
        QTest::newRow("dropped, then a member's version of that id to fetch") << "dropped";
    }
    void heldEmbeddedBlobKeptApart()
    {
        QFETCH(QString, outcome);
        const QString package = newPackageID();
        const QString versionID = package + QStringLiteral("_1");
        const QString place = CJobManager::archiveFileOf(f().globalSpaceID(m_A), versionID);
        QVERIFY(!place.isEmpty());
        QFile::remove(place);
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        QByteArray strangers;
        QVERIFY(deliverEmbedded(
            listener.get(), package, versionID, "content of the stranger", cJoiner, strangers));
        QCOMPARE(statuses(), QStringList {QString::number(CMemberEventTrust::cEventInHeldForJoin)});
        QVERIFY(announced(log).isEmpty());
        QVERIFY(!QFile::exists(place));
        // A look while the device is unknown keeps it.
        listener->onReleaseHeldEvents(0);
        QStringList kept = heldBlobFiles();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(contentOf(kept.first()), strangers);

        if (outcome == QLatin1String("released")) {
            QVERIFY(joinApplied(false));
            listener->onReleaseHeldEvents(0);
            QCOMPARE(announced(log), rowIDs());
            QCOMPARE(contentOf(place), strangers);
            QVERIFY(heldBlobFiles().isEmpty());
            QCOMPARE(archivedFlags(), QList<bool> {true});
        } else if (outcome == QLatin1String("member-embedded")) {
            QByteArray members;
            QVERIFY(deliverEmbedded(
                listener.get(), package, versionID, "content of the member!!", otherDevice(), members));
            QCOMPARE(members.size(), strangers.size());
            QVERIFY(members != strangers);
            QCOMPARE(contentOf(place), members);
            QCOMPARE(archivedFlags(), (QList<bool> {true, true}));
            QCOMPARE(heldBlobFiles(), kept);
        } else {
            QVERIFY(f().addMember(m_A, QStringLiteral("eve"), "GUEVE", CRightMap::eSeeMembers, 5, cJoiner));
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("the device or its member was removed")));
            listener->onReleaseHeldEvents(0);
            QVERIFY(statuses().isEmpty());
            QVERIFY(heldBlobFiles().isEmpty());
            QVERIFY(!QFile::exists(place));
            AClientMessage *later = messageOf(
                versionCreated(m_A, versionID, strangers.size(), QByteArray("fp"), otherDevice(), false),
                package, 1, C_FLAG_BLOB_EXTERNAL);
            QMap<QString, QByteArray> none;
            QVERIFY(listener->handleMessage(later, m_A, none, 2));
            delete later;
            QVERIFY(
                log.entries.contains(QStringLiteral("download:%1:%2").arg(versionID).arg(strangers.size())));
            QCOMPARE(archivedFlags(), QList<bool> {false});
        }
        QFile::remove(place);
    }

    void dropped_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("left");
        QTest::newRow("device removed") << "removed"
                                        << "the device or its member was removed" << 0;
        QTest::newRow("no join within the bound") << "expired"
                                                  << "no join of the device came within 604800 seconds" << 0;
        QTest::newRow("still within the bound") << "young"
                                                << "" << 2;
    }
    void dropped()
    {
        QFETCH(QString, change);
        QFETCH(QString, logged);
        QFETCH(int, left);
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        QVERIFY(deliver(listener.get(), {QStringLiteral("G1"), QStringLiteral("G2")}));
        QCOMPARE(statuses().size(), 2);
        if (change == QLatin1String("removed")) {
            QVERIFY(f().addMember(m_A, QStringLiteral("eve"), "GUEVE", CRightMap::eSeeMembers, 5, cJoiner));
        } else {
            const int days = change == QLatin1String("expired") ? 8 : 6;
            QVERIFY(f().db().exec(
                QStringLiteral("UPDATE tbl_heldevent SET Held = Held - INTERVAL %1 DAY").arg(days)));
        }
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
        listener->onReleaseHeldEvents(0);
        QCOMPARE(statuses().size(), left);
        QCOMPARE(heldTimes(), left);
        QVERIFY(announced(log).isEmpty());
    }

    // What is unsafe is refused at once and never stored, known device or not.
    void unsafeStaysRefused_data()
    {
        QTest::addColumn<QString>("creator");
        QTest::addColumn<bool>("gui");
        QTest::newRow("a removed member's device") << "KICKEDDEVICE0000000000000000004" << false;
        QTest::newRow("GUI creator type from an unknown device") << cJoiner << true;
        QTest::newRow("GUI creator type from a member's device") << otherDevice() << true;
    }
    void unsafeStaysRefused()
    {
        QFETCH(QString, creator);
        QFETCH(bool, gui);
        AEvent *event = folderCreated(m_A, QStringLiteral("G1"), creator);
        if (gui)
            event->setCreatorType(CDownLoadMessageListener::cCreatorTypeGui);
        AClientMessage *message = messageOf(event, newPackageID(), 1);
        auto listener = f().newListener();
        CSignalLog log(listener.get());
        QMap<QString, QByteArray> blobs;
        QVERIFY(listener->handleMessage(message, m_A, blobs, 1));
        delete message;
        QVERIFY(statuses().isEmpty());
        QVERIFY(log.entries.isEmpty());
    }

    // Whoever can append to the depot's log sends events of unknown devices without end: a space
    // keeps a bounded number and bytes of them, the newest; another space's are its own.
    void boundedPerSpace_data()
    {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<bool>("restart");
        QTest::newRow("three events at most") << "events" << false;
        QTest::newRow("three events at most, the listener started again in between") << "events" << true;
        QTest::newRow("bytes of events and their blobs") << "bytes" << false;
    }
    void boundedPerSpace()
    {
        QFETCH(QString, bound);
        QFETCH(bool, restart);
        const unsigned int other = f().addSpace(QStringLiteral("b"));
        QVERIFY(other);
        auto listener = f().newListener();
        // The other space holds two of its own before the flood.
        QVERIFY(deliver(listener.get(), {QStringLiteral("B1")}, cJoiner, 0, other));
        QVERIFY(deliver(listener.get(), {QStringLiteral("B2")}, cJoiner, 0, other));
        const QStringList othersHeld = heldRowsOf(other);
        QCOMPARE(othersHeld.size(), 2);

        // One embedded version with its blob, to learn what one holds.
        const auto deliverOne = [&](int i) {
            if (bound == QLatin1String("events"))
                return deliver(listener.get(), {QStringLiteral("G%1").arg(i)});
            const QString package = newPackageID();
            QByteArray blob;
            return deliverEmbedded(listener.get(), package, package + QStringLiteral("_1"),
                QByteArray(4000, char('a' + i % 26)), cJoiner, blob);
        };
        QVERIFY(deliverOne(0));
        const qint64 one = heldBytesOf(m_A);
        QVERIFY(one > 0);
        const int events = bound == QLatin1String("events") ? 3 : 1000;
        const qint64 bytes = bound == QLatin1String("events") ? qint64(1) << 40 : one * 5 / 2;
        listener->setHeldBounds(events, bytes);
        QStringList seen = heldRowsOf(m_A);
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(
                QStringLiteral("space %1 holds more events of devices that are no member's").arg(m_A)));
        for (int i = 1; i <= 5; ++i) {
            if (restart && i == 2) {
                listener = f().newListener();
                listener->setHeldBounds(events, bytes);
            }
            QVERIFY(deliverOne(i));
            const QStringList now = heldRowsOf(m_A);
            seen << now.last();
            // The newest stay, the oldest went.
            const int kept = bound == QLatin1String("events") ? 3 : 2;
            QCOMPARE(now, seen.mid(qMax(0, seen.size() - kept)));
            QVERIFY(heldBytesOf(m_A) <= bytes);
        }
        // Their times and kept blobs went with the rows.
        const int heldHere = heldRowsOf(m_A).size();
        QCOMPARE(heldTimes(), heldHere + othersHeld.size());
        if (bound == QLatin1String("bytes")) {
            QStringList blobRows;
            for (const QString &file : heldBlobFiles())
                blobRows << QFileInfo(file).dir().dirName();
            blobRows.sort();
            QStringList expected = heldRowsOf(m_A);
            expected.sort();
            QCOMPARE(blobRows, expected);
        }
        QCOMPARE(heldRowsOf(other), othersHeld);
        // What is left is released as before, once the join comes.
        CSignalLog log(listener.get());
        QVERIFY(joinApplied(false));
        listener->onReleaseHeldEvents(m_A);
        QCOMPARE(announced(log).size(), heldHere);
    }

    void floodToldOncePerSpell_data()
    {
        QTest::addColumn<int>("creators");
        QTest::addColumn<int>("eventsEach");
        QTest::addColumn<int>("bound");
        // After the flood the held ones are dropped (no join came) and a second flood follows.
        QTest::addColumn<bool>("secondSpell");
        QTest::addColumn<int>("heldLines");
        QTest::addColumn<int>("boundLines");
        QTest::addColumn<int>("creatorsLeft");
        QTest::newRow("one creator, many events") << 1 << 6 << 1000 << false << 1 << 0 << 1;
        QTest::newRow("many creators") << 12 << 1 << 1000 << false << 1 << 0 << 12;
        QTest::newRow("many creators past the bound") << 12 << 1 << 5 << false << 1 << 1 << 5;
        QTest::newRow("many creators with several events past the bound")
            << 6 << 2 << 5 << false << 1 << 1 << 3;
        QTest::newRow("a second spell after the first was dropped") << 4 << 1 << 1000 << true << 2 << 0 << 4;
    }
    // Events of many devices nobody knows: one line when the spell starts (and one when the bound
    // first drops rows), not one per creator; the creators known to wait are those with rows.
    void floodToldOncePerSpell()
    {
        QFETCH(int, creators);
        QFETCH(int, eventsEach);
        QFETCH(int, bound);
        QFETCH(bool, secondSpell);
        QFETCH(int, heldLines);
        QFETCH(int, boundLines);
        QFETCH(int, creatorsLeft);
        auto listener = f().newListener();
        listener->setHeldBounds(bound, qint64(1) << 40);
        TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
        int folder = 0;
        const auto flood = [&](int first) {
            for (int c = first; c < first + creators; ++c) {
                QStringList folders;
                for (int e = 0; e < eventsEach; ++e)
                    folders << QStringLiteral("F%1").arg(++folder);
                if (!deliver(listener.get(), folders,
                        QStringLiteral("STRANGER%1").arg(c, 24, 10, QLatin1Char('0'))))
                    return false;
            }
            return true;
        };
        QVERIFY(flood(0));
        int dropLines = 0;
        if (secondSpell) {
            QVERIFY(f().db().exec(QStringLiteral("UPDATE tbl_heldevent SET Held = Held - INTERVAL 8 DAY")));
            listener->onReleaseHeldEvents(0);
            QVERIFY(heldRowsOf(m_A).isEmpty());
            QCOMPARE(listener->heldCreatorCount(), 0);
            dropLines = 1;
            QVERIFY(flood(creators));
        }
        const auto linesWith = [&log](const char *text) {
            int count = 0;
            for (const QString &line : log.lines(QtWarningMsg))
                count += line.contains(QLatin1String(text)) ? 1 : 0;
            return count;
        };
        const QString told = log.lines(QtWarningMsg).join(QLatin1Char('\n')).right(3000);
        QVERIFY2(linesWith("held back") == heldLines, qPrintable(told));
        QVERIFY2(linesWith("holds more events") == boundLines, qPrintable(told));
        QVERIFY2(linesWith("dropped") == dropLines + boundLines, qPrintable(told));
        QCOMPARE(log.lines(QtWarningMsg).size(), heldLines + boundLines + dropLines);
        // The set follows the rows: a creator whose rows the bound dropped is no longer known.
        const QStringList creatorsWithRows = f().db().rows(QStringLiteral(
            "SELECT DISTINCT CreatorID FROM tbl_eventin WHERE SpaceID = %1 AND EventStatus = %2")
                                                               .arg(m_A)
                                                               .arg(CMemberEventTrust::cEventInHeldForJoin));
        QCOMPARE(creatorsWithRows.size(), creatorsLeft);
        QCOMPARE(listener->heldCreatorCount(), creatorsLeft);
    }

private:
    std::unique_ptr<CListenerFixture> m_F;
    unsigned int m_A = 0;
};

QTEST_GUILESS_MAIN(TestHeldEvents)
#include "tst_heldevents.moc"
