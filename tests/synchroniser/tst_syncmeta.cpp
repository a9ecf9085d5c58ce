// Version meta data received from a member (a comment, a published link): stored once, withdrawn
// by an empty value, reported to the history and the versions view; refused for an unknown
// version or a malformed id. A user marker asks for the activation of its space. Real database.
#include "ArchiverSupport.h"
#include "BookkeepingSupport.h"
#include "EventsAndMessages/CEventUserMarker.h"
#include "EventsAndMessages/CEventVersionNewMeta.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "SyncTestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;
using namespace BookkeepingTest;

namespace {

const QString cCreator = QStringLiteral("OTHER-DEVICE-0002");
// The non-zero milliseconds and the explicit UTC matter: publishThenWithdraw compares the stored
// Created column with toMSecsSinceEpoch(), so a lost .789 or a shift to local time would leave no
// matching row.
const QDateTime cStamp(QDate(2026, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);

// The statements of the worker's connection fail when armed: the one counted `failing` (from 0).
struct SFaultState
{
    bool armed = false;
    // Calls are counted from 0, so -1 matches none: an armed but otherwise default state lets
    // every statement pass.
    int failing = -1;
    int calls = 0;
    // Text of the statement that was made to fail. Still empty after an armed run, it means that
    // the run ended before reaching the statement numbered `failing`; faultSweep ends on that.
    QString failed;
};

} // namespace

// The database fixture serves the whole run, while queue, worker, recorder and fault state are
// made anew for each test row. The tests call the worker's handlers directly and delete no event
// themselves; cleanup() demands that none is left alive.
class TstSyncMeta : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void publishThenWithdraw();
    void anyTypeAndNameStoredUnchanged_data();
    void anyTypeAndNameStoredUnchanged();
    void unknownVersionWaits();
    void malformedIdsAreRefused_data();
    void malformedIdsAreRefused();
    void nullEvent();
    void userMarker_data();
    void userMarker();
    void faultSweep();

private:
    // A space with the file "/doc.txt" and its version "VER-<n>-1"; the ids in m_Space.
    quint32 freshSpace();
    // A queued meta event for a new incoming row, taken back as the worker does.
    CEventVersionNewMeta *metaEvent(const QString &versionID, const QString &metaID, const QString &type,
        const QString &name, const QString &value);
    // Counts over all spaces, not just the current one. The id goes into the SQL text as it is, so
    // it must not contain a quote.
    qlonglong metaRows(const QString &metaID) const;

    // Declared before its users: members are destroyed in reverse order, so the recorder goes
    // before the worker, the worker before the queue, and the database last.
    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CSynchronizer> m_Queue;
    std::unique_ptr<CFSJobSynchronizer> m_Worker;
    std::unique_ptr<CHandOverRecorder> m_Recorder;
    // Shared with the hook on the worker's connection, which holds its own reference and so never
    // outlives the state. Tests change the object in place; a new object here would not be seen by
    // the hook.
    std::shared_ptr<SFaultState> m_Faults;
    DBAPITest::SSeeded m_Space;
    QByteArray m_Version;
    // Row id of the event last made by metaEvent(). Tests read it from here because the event
    // itself is not to be touched once the worker has been given it.
    quint32 m_LastEventID = 0;
    // Never reset, so each test row gets ids of its own in the shared database: the third space is
    // "meta-3" with "GME3", "FILE-3" and "VER-3-1".
    int m_Spaces = 0;
    int m_LiveAtStart = 0;
};

void TstSyncMeta::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<CArchiverFixture>("syncmeta");
    QVERIFY(m_Fixture->isValid());
}

void TstSyncMeta::init()
{
    // Taken before queue and worker exist, so anything they create and fail to release shows up in
    // the comparison in cleanup().
    m_LiveAtStart = IGuardedEmit::liveObjects();
    m_Queue = std::make_unique<CSynchronizer>(false);
    // The worker is given a plain pointer to the queue, so the queue has to be made first and
    // released after it.
    m_Worker = std::make_unique<CFSJobSynchronizer>(nullptr, m_Queue.get());
    m_Worker->setDataBaseName(m_Fixture->dataBaseName());
    m_Faults = std::make_shared<SFaultState>();
    std::shared_ptr<SFaultState> faults = m_Faults;
    m_Worker->setDataBaseHook([faults](CDBFileSystemAPI *api) {
        api->dbConnection().setFaultHook([faults](const QString &statement, int) {
            // Unarmed statements are not even counted, as the first condition ends the test. The
            // count goes on after the fault, so exactly one statement fails: with `failing` 2,
            // calls 0 and 1 pass, the third statement gets the error and later ones pass again.
            if (!faults->armed || faults->calls++ != faults->failing)
                return QSqlError();
            faults->failed = statement;
            return SyncTest::injectedFault();
        });
    });
    m_Recorder = std::make_unique<CHandOverRecorder>(m_Worker.get());
}

void TstSyncMeta::cleanup()
{
    m_Recorder.reset();
    m_Worker.reset();
    m_Queue.reset();
    // Compared only after all three are gone, since events still held by the queue or the worker
    // are released with them at the latest.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

void TstSyncMeta::cleanupTestCase()
{
    m_Fixture.reset();
}

// Returns 0 on failure, so callers wrap it in QVERIFY. It must run before metaEvent(), which takes
// the space and the file id from what is set here.
quint32 TstSyncMeta::freshSpace()
{
    SSpace space;
    ++m_Spaces;
    space.name = QStringLiteral("meta-%1").arg(m_Spaces);
    space.globalId = QByteArray("GME") + QByteArray::number(m_Spaces);
    const quint32 spaceID = m_Fixture->addSpace(space);
    if (!spaceID)
        return 0;
    const QByteArray file = "FILE-" + QByteArray::number(m_Spaces);
    m_Version = "VER-" + QByteArray::number(m_Spaces) + "-1";
    m_Space
        = m_Fixture->db().seed({DBAPITest::file("/", "doc.txt", file), DBAPITest::version(file, m_Version, 1),
                                   DBAPITest::current(file, m_Version)},
            spaceID);
    // A version that was not seeded counts as a failure too; otherwise a test would meet an
    // unknown version and fail later for a misleading reason.
    return m_Space.versionId(m_Version) ? spaceID : 0;
}

CEventVersionNewMeta *TstSyncMeta::metaEvent(const QString &versionID, const QString &metaID,
    const QString &type, const QString &name, const QString &value)
{
    // The row comes first because its id becomes the event's id; the handlers' effect on the row
    // is later checked through that id.
    const quint32 eventID = insertEventIn(*m_Fixture, m_Space.spaceId, cCreator.toLatin1());
    if (!eventID)
        return nullptr;
    m_LastEventID = eventID;
    CEventVersionNewMeta *event = new CEventVersionNewMeta();
    event->setSpaceID(m_Space.spaceId);
    event->setEventID(eventID);
    event->setCreatorType(3);
    event->setGlobalCreatorID(cCreator);
    event->setEventTimeStamp(cStamp);
    event->setGlobalID(versionID);
    event->setParentGlobalID(QStringLiteral("FILE-%1").arg(m_Spaces));
    event->setMetaData(metaID, type, name, value);
    // The event passes through the queue instead of going straight to the worker, so that the
    // later checks of isEventIDKnown() and isWaitingForEarlier() concern an id the queue has
    // really seen.
    m_Queue->onNewEvent(event);
    AEvent *taken = nullptr;
    if (!m_Queue->getNextSynchronizerJob(&taken))
        return nullptr;
    // The cast is unchecked. It relies on this event being the one the queue hands out, which
    // holds as long as each test processes its event before making the next.
    return static_cast<CEventVersionNewMeta *>(taken);
}

qlonglong TstSyncMeta::metaRows(const QString &metaID) const
{
    return m_Fixture->db().count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_versionmeta WHERE GlobalID = '%1'").arg(metaID));
}

void TstSyncMeta::publishThenWithdraw()
{
    QVERIFY(freshSpace());
    const QString version = QString::fromLatin1(m_Version);
    const QString url = QStringLiteral("https://example.invalid/share/1");
    QSignalSpy refresh(m_Worker.get(), &CFSJobSynchronizer::doUpdateVersionsByPath);

    // Published, then delivered a second time: one row.
    for (int delivery = 0; delivery < 2; ++delivery) {
        // Each delivery is a new event with a new row id but the same meta id, so it is the meta
        // id that has to prevent a second row.
        CEventVersionNewMeta *event = metaEvent(
            version, QStringLiteral("META-P1"), QStringLiteral("QVMeta"), QStringLiteral("PublicURL"), url);
        QVERIFY(event);
        const quint32 eventID = m_LastEventID;
        QVERIFY(m_Worker->processCreateVersionMeta(event));
        QVERIFY(!eventInExists(*m_Fixture, eventID));
        QCOMPARE(metaRows(QStringLiteral("META-P1")), 1);
    }
    // All columns stand in one condition, so a single wrong value turns the count to 0. The
    // chained arg() calls work because no inserted text contains a percent sign that a later call
    // could take for a placeholder.
    const qlonglong exact
        = m_Fixture->db().count(QStringLiteral(
            "SELECT COUNT(*) FROM tbl_versionmeta WHERE SpaceID = %1 AND VersionID = %2 AND FileID = %3 "
            "AND Type = 'QVMeta' AND Name = 'PublicURL' AND Value = '%4' AND Created = %5 "
            "AND CreatorID = '%6' AND GlobalID = 'META-P1'")
                                    .arg(m_Space.spaceId)
                                    .arg(m_Space.versionId(m_Version))
                                    .arg(m_Space.fileId("FILE-" + QByteArray::number(m_Spaces)))
                                    .arg(url)
                                    .arg(cStamp.toMSecsSinceEpoch())
                                    .arg(cCreator));
    QCOMPARE(exact, 1);

    // Withdrawn, then the withdrawal delivered again: gone, and the second finds nothing to do.
    for (int delivery = 0; delivery < 2; ++delivery) {
        CEventVersionNewMeta *event = metaEvent(version, QStringLiteral("META-P1"), QStringLiteral("QVMeta"),
            QStringLiteral("PublicURL"), QString());
        QVERIFY(event);
        const quint32 eventID = m_LastEventID;
        // True is expected the second time as well: a withdrawal with nothing left to remove is a
        // success, and its event row is used up.
        QVERIFY(m_Worker->processCreateVersionMeta(event));
        QVERIFY(!eventInExists(*m_Fixture, eventID));
        QCOMPARE(metaRows(QStringLiteral("META-P1")), 0);
    }

    // Every delivery is reported to the history and refreshes the versions of the file's folder.
    QCOMPARE(m_Recorder->history.size(), 4);
    for (const SHistoryEntry &entry : m_Recorder->history) {
        QCOMPARE(entry.classTypeID, int(C_EVENTTYPE_VERSION_META_CREATED));
        QCOMPARE(entry.globalID, version);
    }
    QCOMPARE(refresh.count(), 4);
    for (const QList<QVariant> &args : refresh) {
        QCOMPARE(args.at(0).toUInt(), m_Space.spaceId);
        // The path reported is the folder, not the file: "/doc.txt" lies in "/".
        QCOMPARE(args.at(1).toString(), QStringLiteral("/"));
    }
}

void TstSyncMeta::anyTypeAndNameStoredUnchanged_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("comment") << "QVMeta"
                             << "Comment";
    // A type and name outside the usual ones, with blanks and a comma, show that neither is
    // checked against a list or rewritten.
    QTest::newRow("own kind") << "X-Own Type"
                              << "any name, with blanks";
}

void TstSyncMeta::anyTypeAndNameStoredUnchanged()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QVERIFY(freshSpace());
    // Meta ids are unique over all spaces.
    CEventVersionNewMeta *event = metaEvent(QString::fromLatin1(m_Version),
        QStringLiteral("META-T%1").arg(m_Spaces), type, name, QStringLiteral("hello"));
    QVERIFY(event);
    QVERIFY(m_Worker->processCreateVersionMeta(event));
    // The columns of a row are joined with '|', giving "QVMeta|Comment|hello" for the first data
    // row. Comparing the whole list also proves that the space has no second row.
    QCOMPARE(m_Fixture->db().rows(
                 QStringLiteral("SELECT Type, Name, Value FROM tbl_versionmeta WHERE SpaceID = %1")
                     .arg(m_Space.spaceId)),
        QStringList {type + QLatin1Char('|') + name + QStringLiteral("|hello")});
}

void TstSyncMeta::unknownVersionWaits()
{
    QVERIFY(freshSpace());
    QSignalSpy refresh(m_Worker.get(), &CFSJobSynchronizer::doUpdateVersionsByPath);
    CEventVersionNewMeta *event = metaEvent(QStringLiteral("VER-UNKNOWN"), QStringLiteral("META-U1"),
        QStringLiteral("QVMeta"), QStringLiteral("Comment"), QStringLiteral("lost"));
    QVERIFY(event);
    const quint32 eventID = m_LastEventID;
    TestSupport::LogCapture log;

    // False alone does not tell what became of the event: here its row is kept, while a malformed
    // id also gives false but has its row removed.
    QVERIFY(!m_Worker->processCreateVersionMeta(event));

    // The version's own event may still come: the entry waits for it, its row kept.
    QVERIFY(!log.contains(QStringLiteral("no version entry found:")));
    QVERIFY(eventInExists(*m_Fixture, eventID));
    QVERIFY(m_Queue->isWaitingForEarlier(eventID));
    QCOMPARE(metaRows(QStringLiteral("META-U1")), 0);
    QCOMPARE(m_Recorder->history.size(), 0);
    QCOMPARE(refresh.count(), 0);
}

// Only one id is wrong in each row, so the refusal can have no other cause. An empty version id
// stands for the valid one, which is not known yet when this table is built.
void TstSyncMeta::malformedIdsAreRefused_data()
{
    QTest::addColumn<QString>("versionID");
    QTest::addColumn<QString>("metaID");
    QTest::newRow("version id with separators") << "../VER"
                                                << "META-M1";
    QTest::newRow("version id with a quote") << "VER' OR '1'='1"
                                             << "META-M1";
    QTest::newRow("empty meta id") << ""
                                   << "";
    QTest::newRow("meta id with a separator") << ""
                                              << "META/1";
    // The letters themselves are acceptable, so only the length of 65 can lead to the refusal.
    QTest::newRow("meta id too long") << "" << QString(65, QLatin1Char('A'));
}

void TstSyncMeta::malformedIdsAreRefused()
{
    QFETCH(QString, versionID);
    QFETCH(QString, metaID);
    QVERIFY(freshSpace());
    if (versionID.isEmpty())
        versionID = QString::fromLatin1(m_Version);
    CEventVersionNewMeta *event = metaEvent(
        versionID, metaID, QStringLiteral("QVMeta"), QStringLiteral("Comment"), QStringLiteral("text"));
    QVERIFY(event);
    const quint32 eventID = m_LastEventID;
    TestSupport::LogCapture log;

    QVERIFY(!m_Worker->processCreateVersionMeta(event));

    QVERIFY(log.contains(QStringLiteral("refusing version meta with a malformed global id")));
    // Unlike an unknown version, a malformed id cannot become valid by waiting, so the event is
    // finished and its row goes.
    QVERIFY(!eventInExists(*m_Fixture, eventID));
    // Counted by space, not by meta id, so that a row stored under an altered id would be found as
    // well.
    QCOMPARE(
        m_Fixture->db().count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_versionmeta WHERE SpaceID = %1").arg(m_Space.spaceId)),
        0);
    QCOMPARE(m_Recorder->history.size(), 0);
}

void TstSyncMeta::nullEvent()
{
    QVERIFY(!m_Worker->processCreateVersionMeta(nullptr));
    QCOMPARE(m_Recorder->history.size(), 0);
}

// The four rows share one expectation: neither the creator type nor the device changes the
// outcome, not even for the device's own action.
void TstSyncMeta::userMarker_data()
{
    QTest::addColumn<int>("creatorType");
    QTest::addColumn<QString>("creator");
    QTest::newRow("received") << 0 << cCreator;
    QTest::newRow("forwarded") << 3 << cCreator;
    QTest::newRow("own action") << 6 << QString::fromLatin1(C_TEST_DEVICE_ID);
    QTest::newRow("creator type 6 of another device") << 6 << cCreator;
}

void TstSyncMeta::userMarker()
{
    QFETCH(int, creatorType);
    QFETCH(QString, creator);
    QVERIFY(freshSpace());
    const quint32 eventID = insertEventIn(*m_Fixture, m_Space.spaceId, creator.toLatin1());
    QVERIFY(eventID);
    CEventUserMarker *marker = new CEventUserMarker();
    marker->setSpaceID(m_Space.spaceId);
    marker->setEventID(eventID);
    marker->setCreatorType(static_cast<unsigned char>(creatorType));
    marker->setGlobalCreatorID(creator);
    QSignalSpy activate(m_Worker.get(), &CFSJobSynchronizer::doActivateSpace);

    // The handler's result is not looked at here; the signal and the missing event row are the
    // evidence. The marker goes to the worker directly, without passing through the queue.
    m_Worker->processActivateSpace(marker);

    QCOMPARE(activate.count(), 1);
    QCOMPARE(activate.first().first().toUInt(), m_Space.spaceId);
    QVERIFY(!eventInExists(*m_Fixture, eventID));
}

// Pass n lets statement n fail, until a pass runs through with no fault. If the handler needed six
// statements, passes 0 to 5 would each meet a fault and pass 6 would complete, with `faults` at 6.
void TstSyncMeta::faultSweep()
{
    QVERIFY(freshSpace());
    const QString version = QString::fromLatin1(m_Version);
    const QString meta = QStringLiteral("META-F1");
    // The connection is opened before the sweep, so only the road's own statements are counted.
    QVERIFY(!m_Worker->context().dataBase()->versionMetaExists("NONE"));

    bool completed = false;
    int faults = 0;
    // The limit of 40 only keeps the loop finite; reaching it without a complete pass fails the
    // check of `completed` below.
    for (int failing = 0; failing < 40 && !completed; ++failing) {
        CEventVersionNewMeta *event = metaEvent(
            version, meta, QStringLiteral("QVMeta"), QStringLiteral("Comment"), QStringLiteral("note"));
        QVERIFY(event);
        const quint32 eventID = m_LastEventID;
        // The recorder is not cleared between passes, so the history is compared with its size
        // before this pass instead of with 0.
        const int historyBefore = m_Recorder->history.size();
        *m_Faults = SFaultState();
        // Armed only now, with the event stored and queued, and disarmed right after the handler,
        // so neither the preparation nor the checks can use up the fault.
        m_Faults->armed = true;
        m_Faults->failing = failing;
        bool result = false;
        auto e = TestSupport::thrown([&] { result = m_Worker->processCreateVersionMeta(event); });
        m_Faults->armed = false;
        const QString where = QStringLiteral("fault in statement %1: %2").arg(failing).arg(m_Faults->failed);

        if (m_Faults->failed.isEmpty()) {
            QVERIFY2(!e, qPrintable(where));
            QVERIFY(result);
            QCOMPARE(metaRows(meta), 1);
            QVERIFY(!eventInExists(*m_Fixture, eventID));
            completed = true;
            continue;
        }
        ++faults;
        // The text of the failed statement decides which outcome is right: before the meta data is
        // stored a fault must undo everything, while at the event row the work is already done.
        if (m_Faults->failed.contains(QLatin1String("tbl_eventin"), Qt::CaseInsensitive)) {
            // Only the row's deletion failed: the meta data is stored, the row stays for a retry
            // and its next delivery in this run is taken.
            QVERIFY2(!e, qPrintable(where));
            QVERIFY2(result, qPrintable(where));
            QVERIFY2(eventInExists(*m_Fixture, eventID), qPrintable(where));
            QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
            QCOMPARE(metaRows(meta), 1);
        } else {
            // A failed look-up or write is passed on to end the run; the event's row stays and
            // its next delivery is taken, so the entry is not lost.
            QVERIFY2(e, qPrintable(where));
            QVERIFY2(eventInExists(*m_Fixture, eventID), qPrintable(where));
            QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
            QCOMPARE(metaRows(meta), 0);
            QCOMPARE(m_Recorder->history.size(), historyBefore);
        }
        // Both tables are emptied so that the next pass starts without the meta id. A row left
        // from a pass where only the deletion failed would turn the next one into a repeated
        // delivery, with other statements and a count that is not 0.
        QVERIFY(m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_versionmeta")));
        QVERIFY(m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin")));
    }
    QVERIFY(completed);
    // Guards against an empty sweep: if the hook were not in place, the first pass would complete
    // at once with `faults` at 0 and all checks above would be met.
    QVERIFY(faults >= 5);
}

QTEST_GUILESS_MAIN(TstSyncMeta)
#include "tst_syncmeta.moc"
