// The live road from the watcher to the archiver, as the program wires it: notifications as the
// daemon sends them reach the space's watcher, the watcher hands them to the rule engine in its
// thread, the periodic trigger makes the engine run its cycle, and the engine's jobs reach the
// archiver, which records them in the private database. No scan is asked for on the way. Time for
// the archiver's delay comes from the test's clock.
#include "ArchiverSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CFSNotification.h"
#include "QV2Interfaces/IDelayedFileInfoConsumer.h"
#include "QV2Interfaces/IEventConsumer.h"
#include "WatcherSupport.h"
#include "archiver/CArchiveThreadManagement.h"
#include "archiver/CArchiver.h"
#include "archiver/CFileSystemArchiver.h"
#include "jobs/CFileSystemScanJob.h"
#include "ruleEngine/CFSRuleEngine.h"
#include "ruleEngine/CFSRuleEngineModule.h"
#include "ruleEngine/CPeriodicFSRuleEngineTrigger.h"
#include "watcher/CFileSystemWatcher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QtTest>

using ArchiverTest::CArchiverFixture;
using ArchiverTest::CTestClock;
using WatcherTest::CFakeNotificationProducer;
using WatcherTest::CScanJobRecorder;

namespace {

const int cWaitMs = 60000;
// A short period keeps the test quick; the program's trigger ticks every 2000 ms.
const unsigned int cTickMs = 50;

// Stands where the reader-writer engine and the supervisor's delayed-file list stand.
class CRoadRecorder : public QObject, public IEventConsumer, public IDelayedFileInfoConsumer
{
    Q_OBJECT

public:
    QObject *getIEventConsumer() const override { return const_cast<CRoadRecorder *>(this); }
    QObject *getIDelayedFileInfoConsumer() const override { return const_cast<CRoadRecorder *>(this); }

    int events = 0;
    QStringList delayed;

public slots:
    void onNewEvent(AEvent *event) override
    {
        if (!event)
            return;
        ++events;
        IGuardedEmit::deleteEvent(event);
    }
    void onActivateSpace(quint32) override { }
    void onDeleteFileFinally(quint32, const QString &) override { }
    void onReDownloadBlob(quint32, const QString &, const QString &) override { }
    void onFileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32) override
    {
        delayed << QStringLiteral("%1:%2%3").arg(spaceID).arg(path, name);
    }
    void onFileUnDelayed(quint32, const QString &, const QString &, quint32) override { }
};

} // namespace

class TestRuleEngineRoad : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CArchiverFixture> m_Fixture;
    CTestClock m_Clock;
    CRoadRecorder m_Recorder;
    CScanJobRecorder m_Scans;
    CFakeNotificationProducer m_Daemon;
    std::unique_ptr<CPeriodicFSRuleEngineTrigger> m_Trigger;
    quint32 m_Space = 0;
    // The delayed reports the test's clock has already been moved past.
    int m_DelaysPassed = 0;

    CFileSystemArchiver *archiver() const { return CFileSystemArchiver::instance(); }
    CFileSystemWatcher *watcher() const { return CFileSystemWatcher::instance(); }
    CFSRuleEngineModule *ruleEngine() const { return CFSRuleEngineModule::instance(); }

    // A notification as the daemon sends it: the item's inode as its id.
    void send(CFSJobTypes::TFSJobType type, const QString &path, const QString &name,
        const QString &newPath = QString(), const QString &newName = QString())
    {
        CFSNotification *notification = CFakeNotificationProducer::make(m_Space, type, path, name);
        notification->newPath = newPath;
        notification->newName = newName;
        const QString now = m_Fixture->absolutePath(
            m_Space, newPath.isEmpty() ? path : newPath, newName.isEmpty() ? name : newName);
        notification->fsid = ArchiverTest::fsId(QDir::cleanPath(now));
        m_Daemon.send(notification);
    }

    // Waits for a condition while the archiver's delays pass. The engine's jobs for one file may
    // be delayed once or several times, and any of them after an earlier move of the clock (the
    // creation and the close after writing reach the engine in one trigger cycle or in two): each
    // delayed report moves the test's clock past the longest wait the archiver sets, so no job is
    // left waiting on a clock that stands still.
    template <typename TCondition> bool waitPassingDelays(TCondition condition)
    {
        QDeadlineTimer deadline(cWaitMs);
        for (;;) {
            if (condition())
                return true;
            if (deadline.hasExpired())
                return false;
            if (m_Recorder.delayed.size() > m_DelaysPassed) {
                m_DelaysPassed = m_Recorder.delayed.size();
                m_Clock.advance(CArchiver::C_MAX_DELAY_SECONDS_DELTA + 1);
            }
            QTest::qWait(20);
        }
    }

    int versionsOf(const QString &name) const
    {
        return int(m_Fixture->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_version v JOIN tbl_file f "
                                                        "ON f.ID = v.FileID AND f.SpaceID = v.SpaceID "
                                                        "WHERE v.SpaceID = %1 AND f.Name = '%2'")
                                             .arg(m_Space)
                                             .arg(name)));
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CArchiverFixture>("ruleengineroad");
        QVERIFY(m_Fixture->isValid());
        // The encoded rule image is made in the user folder, which the program creates at its start.
        QVERIFY(QDir().mkpath(QFileInfo(SRuleEngineFiles::fromGlobalData().encodedFile).absolutePath()));
        ArchiverTest::SSpace space;
        space.name = QStringLiteral("road");
        space.globalId = "RULE0000000000000000000000000001";
        m_Space = m_Fixture->addSpace(space);
        QVERIFY(m_Space != 0);
        const QString root = m_Fixture->spaceRoot(m_Space);

        // The archiver, on the test's clock and database.
        archiver()->setClock(m_Clock.clock());
        m_Fixture->prepareWorker(archiver()->archiver().threadManagement()->fsArchiver());
        m_Fixture->prepareWorker(archiver()->archiver().threadManagement()->delayedArchiver());
        QVERIFY(archiver()->registerEventConsumer(&m_Recorder));
        QVERIFY(archiver()->registerDelayedFileInfoConsumer(&m_Recorder));
        QVERIFY(archiver()->registerScanJobConsumer(&m_Scans));
        QVERIFY(archiver()->startUp());

        // The rule engine and its trigger, wired as the supervisor wires them.
        m_Trigger = std::make_unique<CPeriodicFSRuleEngineTrigger>();
        QVERIFY(ruleEngine()->registerArchiveJobConsumer(archiver()->getArchiveJobConsumer()));
        QVERIFY(ruleEngine()->registerFSRuleEngineJobProducer(m_Trigger.get()));
        QVERIFY(ruleEngine()->startUp());
        m_Trigger->startTrigger(cTickMs);

        // The space's watcher hands its notifications to the engine.
        QVERIFY(watcher()->startUp());
        QVERIFY(watcher()->addWatcher(
            m_Space, {CWatcherSettings(m_Space, space.globalId, root, root, QByteArray(), 51, 0)}));
        QVERIFY(watcher()->registerScanJobConsumer(&m_Scans, m_Space));
        QVERIFY(watcher()->startUpWatcher(m_Space));
        QVERIFY(
            watcher()->registerFSNotificationConsumer(ruleEngine()->getFSNotificationConsumer(), m_Space));
        QVERIFY(watcher()->registerFSNotificationProducer(&m_Daemon));
    }

    void cleanupTestCase()
    {
        watcher()->unregisterFSNotificationProducer(&m_Daemon);
        watcher()->unregisterFSNotificationConsumer(ruleEngine()->getFSNotificationConsumer(), m_Space);
        watcher()->unregisterScanJobConsumer(&m_Scans, m_Space);
        watcher()->shutDownWatcher(m_Space);
        watcher()->removeWatcher(m_Space);
        delete watcher();
        m_Trigger->stopTrigger();
        ruleEngine()->shutDown();
        ruleEngine()->unregisterFSRuleEngineJobProducer(m_Trigger.get());
        ruleEngine()->unregisterArchiveJobConsumer(archiver()->getArchiveJobConsumer());
        m_Trigger.reset();
        archiver()->shutDown();
        archiver()->unregisterScanJobConsumer(&m_Scans);
        archiver()->unregisterEventConsumer(&m_Recorder);
        archiver()->unregisterDelayedFileInfoConsumer(&m_Recorder);
        delete archiver();
        delete ruleEngine();
        // The archiver's last events may still be on their way to the recorder (a test ends once
        // the database shows the change, before they arrive): delivered now, the recorder frees
        // them; left queued, they would outlive the program unfreed.
        QCoreApplication::sendPostedEvents();
        m_Fixture.reset();
    }

    // A folder made and a file written in it: the daemon's creations and the close after writing
    // become a folder row and, after the archiver's delay, the file's first version.
    void writtenFileBecomesAVersion()
    {
        QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("/docs/"), QStringLiteral("report.txt"),
            "first words", m_Clock.now().addDays(-3)));
        send(CFSJobTypes::eCreateDirectory, QStringLiteral("/"), QStringLiteral("docs"));
        send(CFSJobTypes::eCreateFile, QStringLiteral("/docs/"), QStringLiteral("report.txt"));
        send(CFSJobTypes::eModifyFile, QStringLiteral("/docs/"), QStringLiteral("report.txt"));

        const QString key = QStringLiteral("%1:/docs/report.txt").arg(m_Space);
        QTRY_VERIFY_WITH_TIMEOUT(m_Recorder.delayed.contains(key), cWaitMs);
        // The creation and the close after writing reach the engine in one trigger cycle or in
        // two (a loaded machine): the file is reported delayed once a cycle, nothing else is.
        QStringList delayed = m_Recorder.delayed;
        delayed.removeDuplicates();
        QCOMPARE(delayed, QStringList {key});
        QVERIFY(m_Fixture->isLiveEntry(m_Space, QStringLiteral("/"), QStringLiteral("docs")));
        // Every job the archiver holds for the space done, whichever of them was delayed when.
        QVERIFY(waitPassingDelays([this] {
            return m_Fixture->isLiveEntry(m_Space, QStringLiteral("/docs/"), QStringLiteral("report.txt"))
                && versionsOf(QStringLiteral("report.txt")) >= 1
                && archiver()->archiver().getDelayedJobCount(m_Space) == 0
                && archiver()->archiver().getArchiveJobCount(m_Space) == 0;
        }));
        QCOMPARE(versionsOf(QStringLiteral("report.txt")), 1);
        delayed = m_Recorder.delayed;
        delayed.removeDuplicates();
        QCOMPARE(delayed, QStringList {key});
        QCOMPARE(m_Scans.jobs(), QStringList());
    }

    // The file renamed on disk: the daemon's rename becomes the file's new name in the database,
    // its version kept.
    void renamedFileKeepsItsVersion()
    {
        const QString folder = m_Fixture->absolutePath(m_Space, QStringLiteral("/docs/"));
        QVERIFY(QFile::rename(folder + QStringLiteral("report.txt"), folder + QStringLiteral("final.txt")));
        send(CFSJobTypes::eRenameFile, QStringLiteral("/docs/"), QStringLiteral("report.txt"), QString(),
            QStringLiteral("final.txt"));

        // A job of the written file may still wait in the delayed queue: its delay passes too.
        QVERIFY(waitPassingDelays([this] {
            return m_Fixture->isLiveEntry(m_Space, QStringLiteral("/docs/"), QStringLiteral("final.txt"));
        }));
        QVERIFY(!m_Fixture->isLiveEntry(m_Space, QStringLiteral("/docs/"), QStringLiteral("report.txt")));
        QCOMPARE(versionsOf(QStringLiteral("final.txt")), 1);
        QCOMPARE(m_Scans.jobs(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRuleEngineRoad)
#include "tst_ruleengineroad.moc"
