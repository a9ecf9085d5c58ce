// The job manager in its own thread under the reader-writer main: the end of
// the program while a space is being activated or switched on always comes to
// an end and loses nothing, and commands removed while they run are parked
// until the scheduler reports their end.
#include "JobQueueSupport.h"
#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobManagerThread.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterThread.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "TestSupport.h"

#include <QtTest>

using namespace JobQueueTest;

class TstJobManagerThreads : public QObject
{
    Q_OBJECT

    std::unique_ptr<CQueueFixture> m_F;
    unsigned int m_A = 0;
    CReaderWriterThread *m_Thread = nullptr;
    CReaderWriterMain *m_Main = nullptr;

    CQueueFixture &f() { return *m_F; }

    // The reader-writer main in its thread, started: the job manager runs.
    bool startMain()
    {
        m_Thread = new CReaderWriterThread();
        m_Main = new CReaderWriterMain(f().db().dataBaseName());
        if (!m_Thread->startThread(m_Main))
            return false;
        QMetaObject::invokeMethod(m_Main, "onStart", Qt::QueuedConnection);
        return QTest::qWaitFor([this] { return m_Main->state() == CReaderWriterMain::eReady; }, 20000);
    }
    void stopMain()
    {
        if (m_Thread)
            m_Thread->exitThread(0, 20000, false);
        delete m_Main;
        delete m_Thread;
        m_Main = nullptr;
        m_Thread = nullptr;
    }

private slots:
    void initTestCase()
    {
        CSlotManager::instance()->setSlotCount(5);
        m_F = std::make_unique<CQueueFixture>("jobmanagerthreads");
        QVERIFY(m_F->isValid());
    }
    void cleanupTestCase() { m_F.reset(); }
    void init()
    {
        QVERIFY(f().clear());
        m_A = f().addSpace(QStringLiteral("T"));
        QVERIFY(m_A);
        f().loadSpaces();
    }
    void cleanup() { stopMain(); }

    void shutdownDuringActivation()
    {
        const int versions = 40;
        const QString prefix = CQueueFixture::uniqueID(QStringLiteral("ACT"));
        for (int i = 0; i < versions; ++i)
            QVERIFY(f().addVersion(
                m_A, QStringLiteral("f%1.txt").arg(i), (prefix + QStringLiteral("_%1").arg(i)).toLatin1()));
        f().db().exec(QStringLiteral("UPDATE tbl_space SET SyncStatus = 2 WHERE ID = %1").arg(m_A));
        QVERIFY(startMain());
        CReaderWriterMain *rw = m_Main;
        const quint32 space = m_A;
        QMetaObject::invokeMethod(
            rw,
            [rw, space] {
                rw->onActivateSpace(space);
                rw->onTermination();
            },
            Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(rw->state(), int(CReaderWriterMain::eEnded), 30000);
        QVERIFY(!rw->jobManager());
        // Nothing is lost: the activation's rows wait for the next start.
        QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferload"), qlonglong(versions));
        QCOMPARE(f().rows(QStringLiteral("SELECT SyncStatus FROM tbl_space WHERE ID = %1").arg(m_A)),
            QStringList {"0"});
    }

    // The space switched on asks the reader-writer main, blocking, to feed
    // its stored events again, while the main waits for the job manager's end.
    void shutdownWhileASpaceIsSwitchedOn()
    {
        QVERIFY(startMain());
        TestSupport::LogCapture log;
        CReaderWriterMain *rw = m_Main;
        const quint32 space = m_A;
        QMetaObject::invokeMethod(
            rw,
            [rw, space] {
                emit rw->spaceSyncActiv(true, space);
                emit rw->spaceSyncActiv(true, space);
                rw->onTermination();
            },
            Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(rw->state(), int(CReaderWriterMain::eEnded), 30000);
        QVERIFY(!rw->jobManager());
        QVERIFY(log.contains(QStringLiteral("stored incoming events of space")));
        // It ended by itself, not by the bound.
        QVERIFY(log.contains(QStringLiteral("job manager terminated")));
        QVERIFY(!log.contains(QStringLiteral("did not end in time")));
        QVERIFY(log.contains(QStringLiteral("Ending Job Manager")));
    }

    // Final deletes remove downloads that are running; the scheduler's end
    // report, queued behind the removal, finds them parked and lets them go.
    void removalWhileRunning()
    {
        QVERIFY(startMain());
        const int n = 20;
        const QString prefix = CQueueFixture::uniqueID(QStringLiteral("RUN"));
        CReaderWriterMain *rw = m_Main;
        // The test drives the downloads itself: the transfer manager starts none of them.
        QVERIFY(QMetaObject::invokeMethod(rw->transferManager(), "onSyncStateChanged",
            Qt::BlockingQueuedConnection, Q_ARG(CNetworkState::ESyncState, CNetworkState::eStopped)));
        // The job manager takes the machine's network state at its start, which a loaded machine may
        // still report as offline; offline it only counts the rows. It is set online here, before
        // the downloads arrive (nothing is queued yet that going online could abort).
        QVERIFY(QMetaObject::invokeMethod(rw->jobManager(), "onSyncStateChanged",
            Qt::BlockingQueuedConnection, Q_ARG(CNetworkState::ESyncState, CNetworkState::eOnline)));
        QVERIFY(rw->jobManager()->isOnline());
        for (int i = 0; i < n; ++i)
            emit rw->doDownLoadBlob(m_A, prefix + QStringLiteral("_%1").arg(i), QStringLiteral("f.txt"), 10);
        CJobContainer *c = CJobContainer::instance();
        QTRY_COMPARE_WITH_TIMEOUT(c->getBlobDownloadCount(), qint64(n), 20000);
        QList<quint64> ids;
        for (int i = 0; i < n; ++i) {
            TTransferCommandPtr command = c->getDownload();
            QVERIFY(command);
            // An operation without protocol: aborting it only logs.
            command.staticCast<CTransferCommandDownloadBlob>()->setDownload(
                new CDownload(nullptr, nullptr, CTransferUrl2(), 0, command->getCommandID(), 0, false));
            command->setInTransfer(true);
            QVERIFY(CSlotManager::instance()->getSlotIfFree(command->getCommandID()) || true);
            ids.append(command->getCommandID());
            emit rw->doDeleteFileFin(m_A, command->getGlobalID());
            emit rw->doNewTransferCount(2, false, command->getCommandID());
        }
        QTRY_COMPARE_WITH_TIMEOUT(c->getBlobDownloadCount(), qint64(0), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(rw->jobManager() && rw->jobManager()->downloadCount() == 0, 20000);
        // The end reports have run (queued behind the removals): nothing is left parked.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::none_of(ids.cbegin(), ids.cend(), [&](quint64 id) { return c->getDownload(id) != nullptr; }),
            20000);
        QMetaObject::invokeMethod(rw, "onTermination", Qt::BlockingQueuedConnection);
        for (quint64 id : qAsConst(ids))
            QVERIFY(!c->deleteFromGarbage(id));
        QVERIFY(CSlotManager::instance()->getActiveIDs().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstJobManagerThreads)
#include "tst_jobmanagerthreads.moc"
