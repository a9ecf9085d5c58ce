// The facade read from several threads while the GUI thread writes, with a
// refresh handler that reads (and writes) back through the facade inside the
// writer's own change. A hang here is a deadlock: a watchdog ends the run.
#include "DBAPITestSupport.h"
#include "SpaceFacadeTestSupport.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceFacadeLock.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace SpaceFacadeTest;

namespace {

// Ends the process when the guarded work does not finish in time.
class CHangGuard
{
public:
    // The thread keeps only the pointer, not a copy of the text, so the text must outlive the
    // guard. Both callers pass a string literal.
    explicit CHangGuard(const char *what)
        : m_Thread([this, what] {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // The predicate form ignores spurious wakeups and returns at once if the destructor
            // set the flag before the wait began. On a timeout qFatal() aborts the whole process,
            // since a deadlocked thread could not be joined.
            if (!m_Done.wait_for(lock, std::chrono::minutes(2), [this] { return m_Finished; }))
                qFatal("%s did not finish: a deadlock through the facade lock", what);
        })
    {
    }
    ~CHangGuard()
    {
        {
            // The flag changes under the mutex, so the waiting thread cannot test it and then miss
            // the notification that follows.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Finished = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Finished = false;
    // Declared last so that the mutex, the condition variable and the flag exist before the thread
    // starts to use them.
    std::thread m_Thread;
};

} // namespace

class TstSpaceFacadeThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void lockKnowsItsWriter();
    void readersWhileTheGuiThreadWrites();

private:
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
};

void TstSpaceFacadeThreads::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("spacefacadethreads");
    QVERIFY(m_Fixture->isValid());
    m_Controller = std::make_unique<CSpaceController>();
    // The qualified call asks the base class for its getModel() directly, without virtual
    // dispatch. The name has to be set before onInitModel() loads the spaces.
    m_Controller->CExternalSpaceController::getModel()->setDataBaseName(m_Fixture->dataBaseName());
}

void TstSpaceFacadeThreads::cleanupTestCase()
{
    // The controller is finalized and dropped first, while the database its model was pointed at
    // is still there.
    m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

void TstSpaceFacadeThreads::lockKnowsItsWriter()
{
    CHangGuard guard("the lock test");
    CSpaceFacadeLock lock;
    {
        CSpaceWriteLocker write(lock);
        QVERIFY(write.isLocked());
        QVERIFY(lock.isWriter());
        // The writer reads and writes again without waiting for itself.
        CSpaceReadLocker read(lock);
        // The three lockers are released in reverse order, so the outermost write is the last to
        // go. Only then may isWriter() turn false.
        CSpaceWriteLocker again(lock);
        QVERIFY(again.isLocked());
    }
    QVERIFY(!lock.isWriter());
    {
        CSpaceReadLocker read(lock);
        CSpaceReadLocker nested(lock);
        // Taking the write lock while reading would wait forever: refused.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("no write while this thread reads")));
        CSpaceWriteLocker write(lock);
        QVERIFY(!write.isLocked());
    }
    // Another thread gets the write lock once every read is gone.
    bool otherLocked = false;
    // A plain bool is enough here: join() orders the thread's write before the read of
    // otherLocked.
    std::thread other([&lock, &otherLocked] {
        CSpaceWriteLocker write(lock);
        otherLocked = write.isLocked();
    });
    other.join();
    QVERIFY(otherLocked);
}

void TstSpaceFacadeThreads::readersWhileTheGuiThreadWrites()
{
    QList<unsigned int> ids;
    for (int i = 0; i < 6; ++i) {
        SSpace s;
        s.name = QStringLiteral("S%1").arg(i);
        s.globalId = QByteArray("G") + QByteArray::number(i);
        ids.append(addSpace(*m_Fixture, s));
        QVERIFY(ids.last() != 0);
    }
    m_Controller->onInitModel();
    // The readers and handlers go through instance() while the writes go through m_Controller. The
    // counts and rights compared at the end hold only if both reach the same spaces.
    CExternalSpaceController *reader = CExternalSpaceController::instance();
    CSpaceModel *model = m_Controller->getModel();

    // The row signals of a change reach the GUI thread's receivers after the
    // write lock is gone; row insertions and removals while it is held. Both
    // kinds of receiver read back through the facade, and now and then write.
    int refreshReads = 0;
    int refreshWrites = 0;
    // With this object as context and the signal raised on its own thread, the handler runs
    // directly. The plain counters are therefore final when the write loop ends, with no event
    // loop needed.
    const auto handler = connect(model, &CSpaceModel::doRefresh, this, [&](quint32 spaceID) {
        CSpaceEntry copy;
        if (reader->getSpaceEntryCopy(spaceID, copy) && copy.getSpaceID() == spaceID)
            ++refreshReads;
        if (spaceID == ids.first()) {
            // This write must not raise doRefresh itself, or the handler would call itself without
            // end. The value is checked at the end, so the other handler writes to the last space
            // instead of the first.
            m_Controller->updateLocalUserRights(spaceID, CRightMap::eFileChange);
            ++refreshWrites;
        }
    });
    QVERIFY(bool(handler));
    int insideReads = 0;
    const auto insideHandler = connect(model, &QAbstractItemModel::rowsInserted, this, [&] {
        // The new row must already be counted when the signal arrives: seven spaces against the
        // six ids.
        if (reader->getSpaceCount() > ids.size())
            ++insideReads;
        m_Controller->updateLocalUserRights(ids.last(), CRightMap::eSeeMembers);
    });
    QVERIFY(bool(insideHandler));

    const int readerCount = 4;
    std::atomic<bool> stop {false};
    std::atomic<int> failures {0};
    std::atomic<long> reads {0};
    QSemaphore started;
    std::vector<std::thread> readers;
    for (int r = 0; r < readerCount; ++r) {
        // The lambda refers to locals of this function, so the threads must be joined before it
        // returns. Mismatches are counted and compared later on the test thread, as a QVERIFY here
        // would only leave the lambda.
        readers.emplace_back([&, r] {
            bool first = true;
            while (!stop.load()) {
                for (unsigned int id : ids) {
                    QString path;
                    const bool found = reader->getSpacePathForSpace(id, path);
                    const QString prefix = QStringLiteral("/root/%1/").arg(id);
                    // A reader may meet a space before or after its first root write, so both
                    // forms pass. The id in the prefix catches a path that belongs to another
                    // space.
                    if (!found || !(path.startsWith(prefix) || path.startsWith(QLatin1String("/tmp/qvt-S"))))
                        ++failures;
                    CSpaceEntry copy;
                    if (!reader->getSpaceEntryCopy(id, copy) || copy.getSpaceID() != id)
                        ++failures;
                }
                const QList<unsigned int> all = reader->getAllSpaceIDs();
                // The list may also hold a temporary space such as 100020, so the check is for
                // containment and not for equality.
                for (unsigned int id : ids) {
                    if (!all.contains(id))
                        ++failures;
                }
                if (reader->getSpaceCount() < ids.size())
                    ++failures;
                // Reads nested in a read of the same thread, while the writer may wait.
                const QHash<unsigned int, QString> urls = reader->getAllSpaceURLs();
                for (unsigned int id : ids) {
                    if (!urls.contains(id))
                        ++failures;
                }
                reads.fetch_add(1);
                if (first) {
                    first = false;
                    started.release();
                }
            }
            Q_UNUSED(r);
        });
    }

    int expectedRefresh = 0;
    int expectedInside = 0;
    int deleteFailures = 0;
    {
        CHangGuard guard("the writer");
        // Every reader has read once before the writes start.
        started.acquire(readerCount);
        // The 120 rounds give each of the six spaces 20 writes. One refresh is expected for each
        // state change and none for the root or error writes.
        for (int n = 0; n < 120; ++n) {
            const unsigned int id = ids.at(n % ids.size());
            m_Controller->setSpaceRoot(id, QStringLiteral("/root/%1/%2").arg(id).arg(n));
            m_Controller->onSpaceStateChanged(id, unsigned(n));
            ++expectedRefresh;
            m_Controller->setSpaceError(id, unsigned(n % 2));
            // True for n = 0, 20, 40, 60, 80 and 100, so six temporary spaces come and go.
            if (n % 20 == 0) {
                auto *entry = new CSpaceEntry();
                entry->setSpaceID(100000 + unsigned(n));
                m_Controller->addSpaceEntry(entry);
                ++expectedRefresh;
                ++expectedInside;
                if (!m_Controller->deleteSpace(100000 + unsigned(n)))
                    ++deleteFailures;
            }
        }
        m_Controller->onResetSpaces();
        // The reset should refresh each remaining space once, which brings the total to 120 + 6 +
        // 6 = 132.
        expectedRefresh += ids.size();
        stop.store(true);
        // The join stays inside the guard's scope, so a reader that hangs ends the run too.
        for (std::thread &t : readers)
            t.join();
    }
    // Both handlers capture locals by reference and the model outlives this function, so they must
    // be gone before it returns.
    disconnect(handler);
    disconnect(insideHandler);

    QCOMPARE(failures.load(), 0);
    QCOMPARE(deleteFailures, 0);
    // Each reader counts its first pass before it releases the semaphore, so four passes are
    // certain by now.
    QVERIFY(reads.load() >= readerCount);
    QCOMPARE(refreshReads, expectedRefresh);
    QVERIFY(refreshWrites > 0);
    QCOMPARE(insideReads, expectedInside);
    QFlags<CRightMap::ERightFlag> rights;
    QVERIFY(reader->getLocalUserRights(ids.first(), rights));
    QCOMPARE(rights, QFlags<CRightMap::ERightFlag>(CRightMap::eFileChange));
    QCOMPARE(reader->getSpaceCount(), ids.size());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TstSpaceFacadeThreads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_spacefacadethreads.moc"
