// A member keeps a file's conflicting versions: the conflict marks of the named versions go, and
// the file's conflicted flag with them once none is left; the space folder is never touched. A
// file this device does not know, hostile ids and versions of another file are refused without
// changing anything. Every event has exactly one end, and a failure of any statement leaves a
// state from which the next delivery finishes.
#include "FrameSupport.h"
#include "IgnoreConflictSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventVersionConflictIgnored.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSynchronizer.h"

#include <QFile>
#include <QSqlError>
#include <QtTest>

#include <memory>

using namespace ConflictTest;
using namespace PurgeTest;

class TstSyncIgnoreConflict : public QObject, private SyncTest::CPlainWorkerBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void receivedIgnore_data();
    void receivedIgnore();
    void onlyCurrentContentIsKept();
    void fileMissing();
    void hostileIds_data();
    void hostileIds();
    void ownDecision_data();
    void ownDecision();
    void exitSweep();
    void everyStatementMayFail_data();
    void everyStatementMayFail();

private:
    bool seed(const QString &name, PurgeTest::SPurgeFile &out, bool conflicted = true);
    QStringList globalIds(const SPurgeFile &file, const QList<int> &numbers) const;
    // The space's folder, and the blobs of the file's versions that exist.
    QStringList diskState(const SPurgeFile &file) const;
    int outgoingRows() const;

    std::unique_ptr<CEmitRecorder> m_Recorder;
};

void TstSyncIgnoreConflict::initTestCase()
{
    QVERIFY(openFixture("syncignoreconflict"));
}

void TstSyncIgnoreConflict::init()
{
    QVERIFY(openSpace(QStringLiteral("ignore"), "GSPACEIGN"));
    openWorker();
    m_Recorder = std::make_unique<CEmitRecorder>(m_Worker.get());
}

void TstSyncIgnoreConflict::cleanup()
{
    m_Recorder.reset();
    closeWorker();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

void TstSyncIgnoreConflict::cleanupTestCase()
{
    m_Fix.reset();
}

bool TstSyncIgnoreConflict::seed(const QString &name, SPurgeFile &out, bool conflicted)
{
    return seedConflict(*m_Fix, m_Space, m_GlobalSpace, name, out, conflicted);
}

QStringList TstSyncIgnoreConflict::globalIds(const SPurgeFile &file, const QList<int> &numbers) const
{
    QStringList ids;
    for (int number : numbers)
        ids << (number > 0 ? QString::fromLatin1(file.versionGlobalIds.at(number - 1))
                           : QStringLiteral("UNKNOWNVERSION%1").arg(-number));
    return ids;
}

QStringList TstSyncIgnoreConflict::diskState(const SPurgeFile &file) const
{
    QStringList state = FrameTest::tree(m_Fix->spaceRoot(m_Space));
    for (const QString &blob : file.blobs)
        state << (QFile::exists(blob) ? QStringLiteral("blob ") : QStringLiteral("gone "))
                + QFileInfo(blob).fileName();
    return state;
}

int TstSyncIgnoreConflict::outgoingRows() const
{
    return int(m_Fix->db().count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space)));
}

void TstSyncIgnoreConflict::receivedIgnore_data()
{
    QTest::addColumn<bool>("conflicted");
    QTest::addColumn<bool>("deleted");
    // Version numbers named by the event; a negative one names a version unknown here.
    QTest::addColumn<QList<int>>("named");
    QTest::addColumn<QStringList>("after");

    const QStringList open {QStringLiteral("2<1 open"), QStringLiteral("3<1 open")};
    QTest::newRow("both conflicted versions")
        << true << false << QList<int> {2, 3} << QStringList {"flags 0", "2<1 resolved", "3<1 resolved"};
    QTest::newRow("one of two") << true << false << QList<int> {3}
                                << QStringList {"flags 4", "2<1 open", "3<1 resolved"};
    // None of the ids known here: nothing to resolve, the file stays conflicted.
    QTest::newRow("no id known") << true << false << QList<int> {-1, -2} << (QStringList {"flags 4"} + open);
    // Not conflicted any more: the conflict records stay as they are.
    QTest::newRow("file not conflicted") << false << false << QList<int> {2, 3} << QStringList {"flags 0"};
    // A trashed file: resolved all the same, but no history and no version refresh.
    QTest::newRow("file trashed") << true << true << QList<int> {2, 3}
                                  << QStringList {"flags 2", "2<1 resolved", "3<1 resolved"};
}

void TstSyncIgnoreConflict::receivedIgnore()
{
    QFETCH(bool, conflicted);
    QFETCH(bool, deleted);
    QFETCH(QList<int>, named);
    QFETCH(QStringList, after);

    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("clash.txt"), file, conflicted));
    if (deleted)
        QVERIFY(m_Fix->db().exec(
            QStringLiteral("UPDATE tbl_file SET Flags = Flags | 2 WHERE ID = %1").arg(file.fileId)));
    const QStringList disk = diskState(file);
    CEventVersionConflictIgnored *event = ignoreEvent(*m_Fix, file, globalIds(file, named), {}, false);
    const quint32 eventId = event->getEventID();
    QVERIFY(eventId);

    QVERIFY(m_Worker->processIgnoreVersionConflict(event));

    QCOMPARE(conflictState(*m_Fix, file), after);
    QCOMPARE(diskState(file), disk);
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    QCOMPARE(outgoingRows(), 0);
    if (deleted) {
        QVERIFY(m_Recorder->history.isEmpty());
        QVERIFY(m_Recorder->versionRefreshes.isEmpty());
    } else {
        QCOMPARE(m_Recorder->history.size(), 1);
        QCOMPARE(m_Recorder->history.first().value(QStringLiteral("class")).toInt(), 26);
        QCOMPARE(m_Recorder->versionRefreshes, QStringList {file.path});
    }
}

void TstSyncIgnoreConflict::onlyCurrentContentIsKept()
{
    // A space that keeps only current content drops the other versions' blobs once the conflict
    // is no longer one.
    QVERIFY(m_Fix->db().exec(
        QStringLiteral("UPDATE tbl_space SET DownloadContent = 2 WHERE ID = %1").arg(m_Space)));
    m_Fix->reloadSpaces();
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("current-only.txt"), file));

    QVERIFY(m_Worker->processIgnoreVersionConflict(
        ignoreEvent(*m_Fix, file, globalIds(file, {2, 3}), {}, false)));

    QVERIFY(!QFile::exists(file.blobs.at(0)));
    QVERIFY(!QFile::exists(file.blobs.at(1)));
    QVERIFY(QFile::exists(file.blobs.at(2)));
    QVERIFY(!isArchived(*m_Fix, file.versionIds.at(0)));
    QVERIFY(isArchived(*m_Fix, file.versionIds.at(2)));
    QCOMPARE(conflictState(*m_Fix, file), (QStringList {"flags 0", "2<1 resolved", "3<1 resolved"}));
}

void TstSyncIgnoreConflict::fileMissing()
{
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("missing.txt"), file));
    const QStringList before = conflictState(*m_Fix, file);
    CEventVersionConflictIgnored *event
        = ignoreEvent(*m_Fix, file, globalIds(file, {2, 3}), {}, false, QStringLiteral("NOSUCHFILE"));
    const quint32 eventId = event->getEventID();

    QVERIFY(!m_Worker->processIgnoreVersionConflict(event));

    // The file's own event may still come: the choice waits for it, its row kept.
    QCOMPARE(conflictState(*m_Fix, file), before);
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), 1);
    QVERIFY(m_Queue->isWaitingForEarlier(eventId));
    QVERIFY(m_Recorder->history.isEmpty());
    QVERIFY(m_Recorder->versionRefreshes.isEmpty());
}

void TstSyncIgnoreConflict::hostileIds_data()
{
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<QString>("versionId");
    QTest::addColumn<bool>("own");

    QTest::newRow("file id climbing out") << QStringLiteral("../../etc") << QString() << false;
    QTest::newRow("file id with separator") << QStringLiteral("a/b") << QString() << false;
    QTest::newRow("empty file id") << QStringLiteral("") << QString() << false;
    QTest::newRow("file id with NUL")
        << QStringLiteral("AB") + QChar(0) + QStringLiteral("C") << QString() << false;
    QTest::newRow("version id climbing out") << QString() << QStringLiteral("../x") << false;
    QTest::newRow("version id too long") << QString() << QString(65, QLatin1Char('A')) << false;
    QTest::newRow("version id with quote") << QString() << QStringLiteral("V1' OR '1'='1") << false;
    QTest::newRow("own: version id climbing out") << QString() << QStringLiteral("../x") << true;
}

void TstSyncIgnoreConflict::hostileIds()
{
    QFETCH(QString, fileId);
    QFETCH(QString, versionId);
    QFETCH(bool, own);

    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("hostile.txt"), file));
    const QStringList before = conflictState(*m_Fix, file);
    const QStringList disk = diskState(file);
    QStringList ids = globalIds(file, {2});
    if (!versionId.isNull())
        ids << versionId;
    CEventVersionConflictIgnored *event
        = ignoreEvent(*m_Fix, file, ids, {file.versionIds.at(1), file.versionIds.at(2)}, own, fileId);
    const quint32 eventId = event->getEventID();

    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("refused event with unsafe global id")));
    if (own)
        QVERIFY(!m_Worker->processGuiIgnoreVersionConflict(event));
    else
        QVERIFY(!m_Worker->processIgnoreVersionConflict(event));

    QCOMPARE(conflictState(*m_Fix, file), before);
    QCOMPARE(diskState(file), disk);
    // Refused for good: the row goes, nothing is reported or sent.
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    QVERIFY(m_Recorder->history.isEmpty());
    QVERIFY(m_Recorder->versionRefreshes.isEmpty());
    QVERIFY(m_Recorder->sent.isEmpty());
    QCOMPARE(outgoingRows(), 0);
}

void TstSyncIgnoreConflict::ownDecision_data()
{
    QTest::addColumn<bool>("conflicted");
    QTest::addColumn<QList<int>>("named");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("both") << true << QList<int> {2, 3} << false << true
                          << QStringList {"flags 0", "2<1 resolved", "3<1 resolved"};
    QTest::newRow("one") << true << QList<int> {2} << false << true
                         << QStringList {"flags 4", "2<1 resolved", "3<1 open"};
    // Overtaken by a member's decision, or tried again after its recording failed: recorded.
    QTest::newRow("no longer conflicted")
        << false << QList<int> {2, 3} << false << true << QStringList {"flags 0", "2<1 open", "3<1 open"};
    // A version of another file: refused, nothing resolved.
    QTest::newRow("version of another file")
        << true << QList<int> {2} << true << false << QStringList {"flags 4", "2<1 open", "3<1 open"};
}

void TstSyncIgnoreConflict::ownDecision()
{
    QFETCH(bool, conflicted);
    QFETCH(QList<int>, named);
    QFETCH(bool, foreign);
    QFETCH(bool, result);
    QFETCH(QStringList, after);

    // The space keeps only current content: the own decision still leaves every blob alone.
    QVERIFY(m_Fix->db().exec(
        QStringLiteral("UPDATE tbl_space SET DownloadContent = 2 WHERE ID = %1").arg(m_Space)));
    m_Fix->reloadSpaces();
    SPurgeFile file;
    QVERIFY(seed(QStringLiteral("mine.txt"), file));
    if (!conflicted)
        QVERIFY(m_Fix->db().exec(
            QStringLiteral("UPDATE tbl_file SET Flags = Flags & ~4 WHERE ID = %1").arg(file.fileId)));
    SPurgeFile other;
    QVERIFY(seed(QStringLiteral("other.txt"), other));
    QList<unsigned int> localIds;
    for (int number : named)
        localIds << (foreign ? other.versionIds : file.versionIds).at(number - 1);
    const QStringList disk = diskState(file);
    CEventVersionConflictIgnored *event = ignoreEvent(*m_Fix, file, globalIds(file, named), localIds, true);
    const quint32 eventId = event->getEventID();

    if (foreign)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not of the file")));
    QCOMPARE(m_Worker->processGuiIgnoreVersionConflict(event), result);

    QCOMPARE(conflictState(*m_Fix, file), after);
    QCOMPARE(conflictState(*m_Fix, other), (QStringList {"flags 4", "2<1 open", "3<1 open"}));
    QCOMPARE(diskState(file), disk);
    QCOMPARE(FrameTest::eventInStatus(*m_Fix, eventId), -1);
    // An own decision has no history entry and no version refresh of its own.
    QVERIFY(m_Recorder->history.isEmpty());
    QVERIFY(m_Recorder->versionRefreshes.isEmpty());
    QCOMPARE(outgoingRows(), result ? 1 : 0);
    QCOMPARE(m_Recorder->sent.size(), result ? 1 : 0);
}

void TstSyncIgnoreConflict::exitSweep()
{
    // One event of every outcome through the job loop's own pass: each ends exactly once, and
    // nothing is left held.
    SPurgeFile applied;
    SPurgeFile own;
    SPurgeFile refused;
    QVERIFY(seed(QStringLiteral("s-applied.txt"), applied));
    QVERIFY(seed(QStringLiteral("s-own.txt"), own));
    QVERIFY(seed(QStringLiteral("s-refused.txt"), refused));

    QList<CEventVersionConflictIgnored *> events;
    events << ignoreEvent(*m_Fix, applied, globalIds(applied, {2, 3}), {}, false);
    events << ignoreEvent(
        *m_Fix, own, globalIds(own, {2, 3}), {own.versionIds.at(1), own.versionIds.at(2)}, true);
    events << ignoreEvent(*m_Fix, refused, globalIds(refused, {2}), {}, false, QStringLiteral("NOSUCHFILE"));
    events << ignoreEvent(*m_Fix, refused, {QStringLiteral("../x")}, {}, false);
    events << ignoreEvent(*m_Fix, refused, {}, {applied.versionIds.at(1)}, true);
    QList<quint32> ids;
    for (CEventVersionConflictIgnored *event : qAsConst(events)) {
        QVERIFY(event->getEventID());
        ids << event->getEventID();
    }

    for (CEventVersionConflictIgnored *event : qAsConst(events))
        m_Worker->processEvent(event);

    // The choice for a file not known yet waits for it, its row kept; every other ends.
    QCOMPARE(m_Queue->waitingForEarlierCount(), 1);
    for (quint32 id : qAsConst(ids)) {
        QCOMPARE(FrameTest::eventInStatus(*m_Fix, id), m_Queue->isWaitingForEarlier(id) ? 1 : -1);
        QVERIFY(!m_Queue->isEventIDKnown(id));
    }
    QCOMPARE(conflictState(*m_Fix, applied).first(), QStringLiteral("flags 0"));
    QCOMPARE(conflictState(*m_Fix, own).first(), QStringLiteral("flags 0"));
    QCOMPARE(conflictState(*m_Fix, refused), (QStringList {"flags 4", "2<1 open", "3<1 open"}));
    QCOMPARE(outgoingRows(), 1);
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveAtStart);
}

void TstSyncIgnoreConflict::everyStatementMayFail_data()
{
    QTest::addColumn<bool>("own");

    QTest::newRow("received") << false;
    QTest::newRow("own decision") << true;
}

void TstSyncIgnoreConflict::everyStatementMayFail()
{
    QFETCH(bool, own);

    // Statement n fails, for n = 0, 1, ... until a run goes through. After every run the event was
    // let go and its row is either gone or kept for the next delivery, which reaches the state a
    // run without faults reaches: the conflict ignored and, for an own decision, recorded once.
    const QStringList resolved {"flags 0", "2<1 resolved", "3<1 resolved"};
    bool completed = false;
    int faults = 0;
    int retried = 0;
    for (int failing = 0; failing < 60 && !completed; ++failing) {
        SPurgeFile file;
        QVERIFY(seed(QStringLiteral("f%1.txt").arg(failing), file));
        const QList<unsigned int> localIds {file.versionIds.at(1), file.versionIds.at(2)};
        const int outBefore = outgoingRows();
        const int live = IGuardedEmit::liveObjects();
        CEventVersionConflictIgnored *event
            = ignoreEvent(*m_Fix, file, globalIds(file, {2, 3}), localIds, own);
        const quint32 eventId = event->getEventID();
        QVERIFY(eventId);
        m_Calls = 0;
        m_Fired = false;
        m_Failing = failing;
        const bool result = own ? m_Worker->processGuiIgnoreVersionConflict(event)
                                : m_Worker->processIgnoreVersionConflict(event);
        m_Failing = -1;
        const QString where = QStringLiteral("statement %1").arg(failing);

        QVERIFY2(
            IGuardedEmit::liveObjects() <= live, qPrintable(where + QStringLiteral(": the event was kept")));
        const int status = FrameTest::eventInStatus(*m_Fix, eventId);
        QVERIFY2(status == -1 || status == 1, qPrintable(where + QStringLiteral(" status %1").arg(status)));
        QVERIFY2(!m_Queue->isEventIDKnown(eventId), qPrintable(where));
        if (!m_Fired) {
            QVERIFY(result);
            QCOMPARE(conflictState(*m_Fix, file), resolved);
            QCOMPARE(status, -1);
            QCOMPARE(outgoingRows(), outBefore + (own ? 1 : 0));
            completed = true;
            continue;
        }
        ++faults;
        if (status == 1) {
            // The next delivery, without faults, finishes the work.
            CEventVersionConflictIgnored *again
                = ignoreEvent(*m_Fix, file, globalIds(file, {2, 3}), localIds, own);
            const quint32 againId = again->getEventID();
            if (own)
                QVERIFY2(m_Worker->processGuiIgnoreVersionConflict(again), qPrintable(where));
            else
                QVERIFY2(m_Worker->processIgnoreVersionConflict(again), qPrintable(where));
            QCOMPARE(FrameTest::eventInStatus(*m_Fix, againId), -1);
            QVERIFY(m_Fix->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventId)));
            ++retried;
        }
        if (status == 1 || result) {
            QVERIFY2(conflictState(*m_Fix, file) == resolved, qPrintable(where));
            // Never lost; recorded a second time only when the incoming row outlived its recording.
            if (own)
                QVERIFY2(outgoingRows() == outBefore + 1 || (status == 1 && outgoingRows() == outBefore + 2),
                    qPrintable(where));
        }
    }
    QVERIFY(completed);
    QVERIFY(faults >= 3);
    QVERIFY(retried >= 1);
}

QTEST_GUILESS_MAIN(TstSyncIgnoreConflict)
#include "tst_syncignoreconflict.moc"
