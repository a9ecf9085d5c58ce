// The download listener in its own thread, driven by queued calls as the reader-writer main
// drives it: packages in, events out to this thread, then its end.

#include "ListenerSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageThread.h"

#include <QFile>
#include <QtTest>

using namespace ListenerTest;

// Runs one listener on a worker thread and checks both what it announces and what it leaves
// behind. The test stores three packages through the shared fixture, queues two notices for each,
// then waits for the events before it queues the termination. The database, the package files and
// the count of live event objects are checked only once the thread has ended and the listener is
// gone.
class TestDownLoadListenerThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_F = std::make_unique<CListenerFixture>("downloadlistenerthread");
        QVERIFY(m_F->isValid());
    }
    void cleanupTestCase() { m_F.reset(); }

    void packagesThroughTheThread()
    {
        QVERIFY(m_F->clear());
        const unsigned int space = m_F->addSpace(QStringLiteral("t"));
        QVERIFY(
            m_F->addMember(space, QStringLiteral("bob"), "GUBOB", CRightMap::eSeeMembers, 0, otherDevice()));
        QStringList packages;
        QList<unsigned int> rows;
        for (int p = 1; p <= 3; ++p) {
            const QString package = CListenerFixture::uniqueID(QStringLiteral("THR%1P").arg(p));
            QList<AClientMessage *> messages;
            for (int i = 1; i <= 2; ++i)
                messages << messageOf(
                    folderCreated(space, QStringLiteral("G%1-%2").arg(p).arg(i)), package, i);
            QVERIFY(m_F->writePackage(space, package, messages));
            releaseMessages(messages);
            packages << package;
            rows << m_F->addTransferIn(space, package);
        }

        // Taken after the test's own messages are released and before the listener exists, so the
        // comparison at the end covers only what the run itself creates.
        const int live = IGuardedEmit::liveObjects();
        auto *thread = new CDownLoadMessageThread();
        std::unique_ptr<CDownLoadMessageListener> listener = m_F->newListener();
        CSignalLog log(listener.get());
        QSignalSpy started(thread, &CBasicThread::threadStarted);
        QVERIFY(thread->startThread(listener.get()));
        // The signal may already have been recorded by now, and wait() only sees emissions that
        // come during the call, so the count is checked first.
        QVERIFY(started.count() == 1 || started.wait(5000));
        QMetaObject::invokeMethod(listener.get(), "onInitExcludeList", Qt::QueuedConnection);
        for (int p = 0; p < packages.size(); ++p) {
            // The same package twice: the second notice only removes what is left.
            for (int twice = 0; twice < 2; ++twice)
                QMetaObject::invokeMethod(listener.get(), "onNewMessageFile", Qt::QueuedConnection,
                    Q_ARG(quint32, rows.at(p)), Q_ARG(quint32, space), Q_ARG(QString, packages.at(p)),
                    Q_ARG(bool, false));
        }
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("event:")), 6, 20000);
        // Six events can be in while the last repeated notice is still pending. Calls queued to
        // one object run in posting order, so termination comes after that notice.
        QMetaObject::invokeMethod(listener.get(), "onTermination", Qt::QueuedConnection);
        // quit() ends the event loop and could leave the queued termination unrun, so the final
        // state is awaited first.
        QTRY_COMPARE_WITH_TIMEOUT(listener->getState(), int(CDownLoadMessageListener::eFinalized), 20000);
        thread->quit();
        QVERIFY(thread->wait(10000));
        // Destroyed only after the thread has finished, so no slot can still be running on it.
        listener.reset();
        delete thread;

        // Three packages of two messages give 3 x 2 = 6; a repeated notice handled as new would
        // raise the count.
        QCOMPARE(m_F->eventsIn(space).size(), 6);
        QCOMPARE(log.count(QStringLiteral("event:")), 6);
        QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferin")), 0);
        for (const QString &package : packages)
            QVERIFY(!QFile::exists(CListenerFixture::transferInPath(space, package)));
        // Every copy handed over was released by its receiver.
        QCOMPARE(IGuardedEmit::liveObjects(), live);
    }

private:
    std::unique_ptr<CListenerFixture> m_F;
};

QTEST_GUILESS_MAIN(TestDownLoadListenerThread)
#include "tst_downloadlistenerthread.moc"
