// The user's own version actions (make a version current, create a version that resolves a
// conflict, ignore a conflict): applied by the received-event handler of their class, then
// recorded as an outgoing copy with creator type 3 and handed to the upload road. An action that
// was not applied, or whose outgoing row could not be written, is not sent and keeps its incoming
// row; an event of another device is never recorded as this device's action.
#include "FrameSupport.h"
#include "GuiSupport.h"
#include "IgnoreConflictSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventVersionConflictIgnored.h"
#include "EventsAndMessages/CEventVersionCreatedResolvingConflict.h"
#include "EventsAndMessages/CEventVersionMakeCurrent.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSynchronizer.h"

#include <QSqlError>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace ConflictTest;
using namespace PurgeTest;

namespace {

const int cClassMakeCurrent = 62;
const int cClassResolving = 25;
const int cClassIgnored = 26;
const quint32 cNewCurrentVersion = 777;

// What the test's make-current and conflict-resolution handlers do.
enum EOutcome
{
    // The base class's handler.
    eBase,
    // Applied: the row goes to the bookkeeping, the event stays held, the new current version's id
    // is handed out; true.
    eApplied,
    // Not applied: the event is let go with its row kept; false.
    eKept,
    // Raises before anything is done.
    eThrows
};

class CVersionWorker : public CFSJobSynchronizer
{
public:
    explicit CVersionWorker(CSynchronizer *queue)
        : CFSJobSynchronizer(nullptr, queue)
    {
    }

    EOutcome outcome = eBase;
    int calls = 0;

    bool processVersionMakeCurrent(CEventVersionMakeCurrent *event, quint32 &versionID) override
    {
        return outcome == eBase ? CFSJobSynchronizer::processVersionMakeCurrent(event, versionID)
                                : handle(event, versionID);
    }
    bool processCreateVersionResolvingConflict(
        CEventVersionCreatedResolvingConflict *event, quint32 &versionID) override
    {
        return outcome == eBase ? CFSJobSynchronizer::processCreateVersionResolvingConflict(event, versionID)
                                : handle(event, versionID);
    }

private:
    bool handle(AEvent *event, quint32 &versionID)
    {
        ++calls;
        switch (outcome) {
        case eApplied:
            context().bookkeeping().cleanUpEventIn(event, true, false);
            versionID = cNewCurrentVersion;
            return true;
        case eKept:
            context().bookkeeping().releaseEventKeepRow(event);
            return false;
        default:
            throw std::runtime_error("handler failed");
        }
    }
};

} // namespace

class TstSyncGuiVersion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ignoreIsRecorded_data();
    void ignoreIsRecorded();
    void ignoreWithoutOutgoingRow();
    void ignoreOfAnotherDevice();
    void versionActionRecorded_data();
    void versionActionRecorded();
    void versionActionNotApplied_data();
    void versionActionNotApplied();

private:
    // An own GUI event of the class (make-current or conflict resolution) for the file, its
    // incoming row written; one reference, the caller's.
    AEvent *versionAction(int classTypeID, const SPurgeFile &file);
    int outgoingRows(quint32 spaceID) const;
    // The GUI member of a make-current or conflict-resolution event; it takes the reference.
    bool callGuiMember(int classTypeID, AEvent *event);

    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fix;
    std::unique_ptr<CSynchronizer> m_Queue;
    std::unique_ptr<CVersionWorker> m_Worker;
    std::unique_ptr<CEmitRecorder> m_Recorder;
    quint32 m_On = 0;
    quint32 m_Off = 0;
    int m_Counter = 0;
    int m_LiveAtStart = 0;
    // Statements containing this text fail (none when empty).
    QString m_Failing;
};

void TstSyncGuiVersion::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fix = std::make_unique<ArchiverTest::CArchiverFixture>("syncguiversion");
    QVERIFY(m_Fix->isValid());
}

void TstSyncGuiVersion::init()
{
    m_LiveAtStart = IGuardedEmit::liveObjects();
    ++m_Counter;
    ArchiverTest::SSpace on;
    on.name = QStringLiteral("guiv-on%1").arg(m_Counter);
    on.globalId = "GSPACEGUIVON" + QByteArray::number(m_Counter);
    m_On = m_Fix->addSpace(on);
    ArchiverTest::SSpace off;
    off.name = QStringLiteral("guiv-off%1").arg(m_Counter);
    off.globalId = "GSPACEGUIVOFF" + QByteArray::number(m_Counter);
    off.transferEnabled = false;
    m_Off = m_Fix->addSpace(off);
    QVERIFY(m_On && m_Off);
    m_Queue = std::make_unique<CSynchronizer>(false);
    m_Worker = std::make_unique<CVersionWorker>(m_Queue.get());
    m_Worker->setDataBaseName(m_Fix->dataBaseName());
    m_Failing.clear();
    m_Worker->setDataBaseHook([this](CDBFileSystemAPI *api) {
        api->dbConnection().setFaultHook([this](const QString &statement, int) {
            if (m_Failing.isEmpty() || !statement.contains(m_Failing))
                return QSqlError();
            return SyncTest::injectedFault();
        });
    });
    m_Recorder = std::make_unique<CEmitRecorder>(m_Worker.get());
}

void TstSyncGuiVersion::cleanup()
{
    m_Recorder.reset();
    m_Worker.reset();
    m_Queue.reset();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

void TstSyncGuiVersion::cleanupTestCase()
{
    m_Fix.reset();
}

AEvent *TstSyncGuiVersion::versionAction(int classTypeID, const SPurgeFile &file)
{
    CEventsFile *event = nullptr;
    if (classTypeID == cClassMakeCurrent) {
        auto *made = new CEventVersionMakeCurrent();
        made->setRelatedFileGlobalID(QString::fromLatin1(file.globalId));
        event = made;
    } else {
        auto *resolving = new CEventVersionCreatedResolvingConflict();
        resolving->setRelatedFileGlobalID(QString::fromLatin1(file.globalId));
        event = resolving;
    }
    event->setSpaceID(file.spaceId);
    event->setGlobalSpaceID(QString::fromLatin1(file.globalSpaceId));
    event->setGlobalID(QString::fromLatin1(file.versionGlobalIds.first()));
    event->setLocalID(file.versionIds.first());
    event->setCreatorType(6);
    event->setGlobalCreatorID(QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID));
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event, bytes);
    unsigned int eventId = 0;
    if (!m_Fix->db().api().insertEventIn(
            file.spaceId, bytes, eventId, 0, event->getGlobalCreatorID().toLatin1(), 1))
        eventId = 0;
    event->setEventID(eventId);
    return event;
}

bool TstSyncGuiVersion::callGuiMember(int classTypeID, AEvent *event)
{
    if (classTypeID == cClassMakeCurrent)
        return m_Worker->processGuiVersionMakeCurrent(static_cast<CEventVersionMakeCurrent *>(event));
    return m_Worker->processGuiCreateVersionResolvingConflict(
        static_cast<CEventVersionCreatedResolvingConflict *>(event));
}

int TstSyncGuiVersion::outgoingRows(quint32 spaceID) const
{
    return GuiTest::rows(m_Fix->db(), QStringLiteral("tbl_eventout"), spaceID).size();
}

void TstSyncGuiVersion::ignoreIsRecorded_data()
{
    QTest::addColumn<bool>("transfer");

    QTest::newRow("transfers on") << true;
    // The row is written and the copy sent all the same; only the upload is not started.
    QTest::newRow("transfers off") << false;
}

void TstSyncGuiVersion::ignoreIsRecorded()
{
    QFETCH(bool, transfer);

    const quint32 space = transfer ? m_On : m_Off;
    SPurgeFile file;
    QVERIFY(seedConflict(*m_Fix, space,
        transfer ? "GSPACEGUIVON" + QByteArray::number(m_Counter)
                 : "GSPACEGUIVOFF" + QByteArray::number(m_Counter),
        QStringLiteral("mine.txt"), file));
    CEventVersionConflictIgnored *event = ignoreEvent(*m_Fix, file,
        {QString::fromLatin1(file.versionGlobalIds.at(1)), QString::fromLatin1(file.versionGlobalIds.at(2))},
        {file.versionIds.at(1), file.versionIds.at(2)}, true);
    // The local id the event carries goes out with the copy unchanged.
    event->setLocalID(4242);
    const quint32 eventId = event->getEventID();
    QVERIFY(eventId);

    QVERIFY(m_Worker->processGuiIgnoreVersionConflict(event));

    QCOMPARE(conflictState(*m_Fix, file), (QStringList {"flags 0", "2<1 resolved", "3<1 resolved"}));
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    const QList<GuiTest::SRow> out = GuiTest::rows(m_Fix->db(), QStringLiteral("tbl_eventout"), space);
    QCOMPARE(out.size(), 1);
    const QVariantMap stored = GuiTest::describeStored(out.first().event);
    QCOMPARE(stored.value(QStringLiteral("class")).toInt(), cClassIgnored);
    QCOMPARE(stored.value(QStringLiteral("creatorType")).toInt(), 3);
    QCOMPARE(stored.value(QStringLiteral("localID")).toUInt(), 4242u);
    QCOMPARE(m_Recorder->sent.size(), 1);
    QCOMPARE(m_Recorder->sent.first().value(QStringLiteral("eventID")).toUInt(), out.first().id);
    QCOMPARE(m_Recorder->sent.first().value(QStringLiteral("creatorType")).toInt(), 3);
    QCOMPARE(m_Recorder->started, transfer ? QList<quint32> {quint32(cClassIgnored)} : QList<quint32> {});
    QVERIFY(m_Recorder->history.isEmpty());
    QVERIFY(m_Recorder->versionRefreshes.isEmpty());
}

void TstSyncGuiVersion::ignoreWithoutOutgoingRow()
{
    SPurgeFile file;
    QVERIFY(seedConflict(
        *m_Fix, m_On, "GSPACEGUIVON" + QByteArray::number(m_Counter), QStringLiteral("lost.txt"), file));
    const QList<unsigned int> localIds {file.versionIds.at(1), file.versionIds.at(2)};
    CEventVersionConflictIgnored *event = ignoreEvent(*m_Fix, file, {}, localIds, true);
    const quint32 eventId = event->getEventID();

    m_Failing = QStringLiteral("INSERT INTO tbl_eventout");
    QVERIFY(!m_Worker->processGuiIgnoreVersionConflict(event));
    m_Failing.clear();

    // Applied here but not recorded: nothing is sent, and the incoming row stays.
    QCOMPARE(conflictState(*m_Fix, file).first(), QStringLiteral("flags 0"));
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventId));
    QCOMPARE(outgoingRows(m_On), 0);
    QVERIFY(m_Recorder->sent.isEmpty());
    QVERIFY(m_Recorder->started.isEmpty());

    // Its next delivery finds the decision holding and records it.
    CEventVersionConflictIgnored *again = ignoreEvent(*m_Fix, file, {}, localIds, true);
    QVERIFY(m_Worker->processGuiIgnoreVersionConflict(again));
    QCOMPARE(outgoingRows(m_On), 1);
    QCOMPARE(m_Recorder->sent.size(), 1);
}

void TstSyncGuiVersion::ignoreOfAnotherDevice()
{
    // Creator type 6 from another device: applied as received, never recorded as this device's.
    SPurgeFile file;
    QVERIFY(seedConflict(
        *m_Fix, m_On, "GSPACEGUIVON" + QByteArray::number(m_Counter), QStringLiteral("theirs.txt"), file));
    CEventVersionConflictIgnored *event = ignoreEvent(*m_Fix, file,
        {QString::fromLatin1(file.versionGlobalIds.at(1)), QString::fromLatin1(file.versionGlobalIds.at(2))},
        {}, false);
    event->setCreatorType(6);
    const quint32 eventId = event->getEventID();

    QVERIFY(!m_Worker->processGuiIgnoreVersionConflict(event));

    QCOMPARE(conflictState(*m_Fix, file).first(), QStringLiteral("flags 0"));
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    QCOMPARE(m_Recorder->history.size(), 1);
    QCOMPARE(outgoingRows(m_On), 0);
    QVERIFY(m_Recorder->sent.isEmpty());
}

void TstSyncGuiVersion::versionActionRecorded_data()
{
    QTest::addColumn<int>("classTypeID");
    QTest::addColumn<bool>("transfer");

    QTest::newRow("make current") << cClassMakeCurrent << true;
    QTest::newRow("make current, transfers off") << cClassMakeCurrent << false;
    QTest::newRow("resolving version") << cClassResolving << true;
}

void TstSyncGuiVersion::versionActionRecorded()
{
    QFETCH(int, classTypeID);
    QFETCH(bool, transfer);

    const quint32 space = transfer ? m_On : m_Off;
    SPurgeFile file;
    QVERIFY(
        seedFile(*m_Fix, space, (transfer ? "GSPACEGUIVON" : "GSPACEGUIVOFF") + QByteArray::number(m_Counter),
            QStringLiteral("/docs/"), QStringLiteral("made.txt"), "MADE" + QByteArray::number(m_Counter), 2,
            file));
    m_Worker->outcome = eApplied;
    AEvent *event = versionAction(classTypeID, file);
    const quint32 eventId = event->getEventID();

    QVERIFY(callGuiMember(classTypeID, event));

    QCOMPARE(m_Worker->calls, 1);
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    const QList<GuiTest::SRow> out = GuiTest::rows(m_Fix->db(), QStringLiteral("tbl_eventout"), space);
    QCOMPARE(out.size(), 1);
    const QVariantMap stored = GuiTest::describeStored(out.first().event);
    QCOMPARE(stored.value(QStringLiteral("class")).toInt(), classTypeID);
    QCOMPARE(stored.value(QStringLiteral("creatorType")).toInt(), 3);
    // The copy carries the version the handler made current.
    QCOMPARE(stored.value(QStringLiteral("localID")).toUInt(), cNewCurrentVersion);
    QCOMPARE(m_Recorder->sent.size(), 1);
    QCOMPARE(m_Recorder->sent.first().value(QStringLiteral("eventID")).toUInt(), out.first().id);
    QCOMPARE(m_Recorder->started, transfer ? QList<quint32> {quint32(classTypeID)} : QList<quint32> {});
}

void TstSyncGuiVersion::versionActionNotApplied_data()
{
    QTest::addColumn<int>("classTypeID");
    QTest::addColumn<int>("outcome");

    for (int classTypeID : {cClassMakeCurrent, cClassResolving}) {
        const char *name = classTypeID == cClassMakeCurrent ? "make current" : "resolving version";
        // The program's handler refuses an event without its file record for good: its row goes.
        QTest::addRow("%s: program's handler, no file record", name) << classTypeID << int(eBase);
        QTest::addRow("%s: not applied", name) << classTypeID << int(eKept);
        QTest::addRow("%s: handler raises", name) << classTypeID << int(eThrows);
    }
}

void TstSyncGuiVersion::versionActionNotApplied()
{
    QFETCH(int, classTypeID);
    QFETCH(int, outcome);

    SPurgeFile file;
    QVERIFY(seedFile(*m_Fix, m_On, "GSPACEGUIVON" + QByteArray::number(m_Counter), QStringLiteral("/docs/"),
        QStringLiteral("kept.txt"), "KEPT" + QByteArray::number(m_Counter), 2, file));
    m_Worker->outcome = EOutcome(outcome);
    AEvent *event = versionAction(classTypeID, file);
    const quint32 eventId = event->getEventID();

    QVERIFY(!callGuiMember(classTypeID, event));
    // Nothing recorded, nothing sent; the incoming row waits for the next delivery unless the
    // event was refused.
    QCOMPARE(outgoingRows(m_On), 0);
    QVERIFY(m_Recorder->sent.isEmpty());
    QVERIFY(m_Recorder->started.isEmpty());
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), outcome == eBase ? -1 : 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventId));
}

QTEST_GUILESS_MAIN(TstSyncGuiVersion)
#include "tst_syncguiversion.moc"
