// The archiver's per-space queue: service order within a space, replacement of equal jobs, the
// turn over spaces, and that every job it lets go of is released exactly once.
#include "JobsSupport.h"
#include "TestSupport.h"
#include "archiver/CArchiverJobQueue.h"
#include "jobs/CArchiveJob.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QtTest>

using namespace JobsTest;
typedef CFSJobTypes T;
typedef CArchiverJobQueue<CArchiveJob> Queue;

namespace {

// The names of a space's queued jobs, front first, read without taking them.
QStringList names(Queue &queue, quint32 space)
{
    QStringList result;
    if (!queue.getSize(space))
        return result;
    QMutableListIterator<CArchiveJob *> it = queue.getMutableListIterator(space);
    while (it.hasNext()) {
        CArchiveJob *job = it.next();
        result << (job->getTargetName().isEmpty() ? job->getSourceName() : job->getTargetName());
    }
    return result;
}

QDateTime due(int seconds)
{
    return createdTime().addSecs(seconds);
}

// The queue's rules as a plain walk over one list: the first queued entry that is the job or
// equal to it is its twin; the job goes before the first entry it sorts before, never behind its
// twin, or to the front; the twin leaves, a force of it stays with the job.
struct SWalkQueue
{
    QList<CArchiveJob *> jobs;

    int find(const CArchiveJob *job, bool sorted) const
    {
        for (int i = 0; i < jobs.size(); ++i) {
            if (jobs.at(i) == job || *jobs.at(i) == *job || (sorted && *job < *jobs.at(i)))
                return i;
        }
        return jobs.size();
    }
    void insert(CArchiveJob *job, bool atFront)
    {
        const int pos = find(job, true);
        const int twin = find(job, false);
        if (twin < jobs.size()) {
            CArchiveJob *queued = jobs.takeAt(twin);
            if (queued != job) {
                job->m_Force = job->m_Force || queued->m_Force;
                IGuardedEmit::deleteEvent(queued);
            }
        }
        jobs.insert(atFront ? 0 : pos, job);
    }
    CArchiveJob *take(const CArchiveJob *job)
    {
        const int twin = find(job, false);
        return twin < jobs.size() ? jobs.takeAt(twin) : nullptr;
    }
};

// What tells queued jobs apart in the comparison of two queues.
QString describe(const CArchiveJob *job)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(job->toString(), job->m_Force ? QStringLiteral("F") : QStringLiteral("-"),
            job->m_DelayedUntil.toString(Qt::ISODateWithMs), QString::number(job->m_DelayCount));
}

// Whether two jobs agree in every field describe() shows. Compared field by field, without making
// the texts: the comparison runs at every step, and under the sanitizer each allocation of the
// texts cost more than the whole queue's work.
bool sameJob(const CArchiveJob *a, const CArchiveJob *b)
{
    return a->m_SpaceID == b->m_SpaceID && a->m_JobType == b->m_JobType && a->m_Creator == b->m_Creator
        && a->m_SourcePath == b->m_SourcePath && a->m_TargetPath == b->m_TargetPath
        && a->m_SourceName == b->m_SourceName && a->m_TargetName == b->m_TargetName
        && a->getSourceFSID() == b->getSourceFSID() && a->getTargetFSID() == b->getTargetFSID()
        && a->m_FileID == b->m_FileID && a->m_Size == b->m_Size && a->m_Force == b->m_Force
        && a->m_DelayedUntil == b->m_DelayedUntil && a->m_DelayCount == b->m_DelayCount;
}

// Empty when both lists hold the same jobs in the same order; otherwise the first difference.
QString jobsDifference(const QList<CArchiveJob *> &a, const QList<CArchiveJob *> &b)
{
    for (int i = 0; i < qMin(a.size(), b.size()); ++i) {
        if (!sameJob(a.at(i), b.at(i)))
            return QStringLiteral("at %1: %2 / %3").arg(i).arg(describe(a.at(i)), describe(b.at(i)));
    }
    if (a.size() != b.size())
        return QStringLiteral("%1 jobs / %2 jobs").arg(a.size()).arg(b.size());
    return QString();
}

} // namespace

class TstArchiverJobQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstJobMakesTheSpace();
    void equalJobTakesThePlace();
    void samePointerStaysOnce();
    void otherTypesStayBeside();
    void forcedGoesBeforeUnforced();
    void mergedTwinKeepsForce();
    void forcedTwinReplacesTwinBehind();
    void delayedOrder_data();
    void delayedOrder();
    void spacesTakeTurns();
    void takeFindsEqualJob();
    void iteratorChangesInPlace();
    void removingReleasesEachOnce();
    void sameOrderAsWalk_data();
    void sameOrderAsWalk();

private:
    int m_BaseCount = 0;
};

void TstArchiverJobQueue::init()
{
    m_BaseCount = CArchiveJob::getCount();
}

void TstArchiverJobQueue::cleanup()
{
    // No test leaves a job behind: the queue releases what it drops, callers what they take.
    QCOMPARE(CArchiveJob::getCount(), m_BaseCount);
}

void TstArchiverJobQueue::firstJobMakesTheSpace()
{
    Queue queue;
    QVERIFY(queue.isEmpty());
    QCOMPARE(queue.getSize(7), 0);
    QCOMPARE(queue.find(make(SJob()).get(), true), -1);
    QVERIFY(!queue.insert(nullptr, false));
    QVERIFY(queue.insert(makeRaw(SJob()), false));
    QCOMPARE(queue.getNumOfSpaces(), 1);
    QVERIFY(!queue.isEmpty());
    QCOMPARE(queue.getSpaces(), QList<quint32>({7}));
    QCOMPARE(queue.getSize(), 1);
    QCOMPARE(queue.getSize(8), 0);
    queue.clear();
    QVERIFY(queue.isEmpty());
}

void TstArchiverJobQueue::equalJobTakesThePlace()
{
    Queue queue;
    queue.insert(makeRaw(SJob().named("a")), false);
    queue.insert(makeRaw(SJob().named("x.txt").fsIDs(11, 11)), false);
    queue.insert(makeRaw(SJob().named("b")), false);
    QCOMPARE(CArchiveJob::getCount(), m_BaseCount + 3);
    // Same place, other FS ID: the queued job is released, the new one takes its place.
    CArchiveJob *newer = makeRaw(SJob().named("x.txt").fsIDs(42, 42));
    QVERIFY(queue.insert(newer, false));
    QCOMPARE(CArchiveJob::getCount(), m_BaseCount + 3);
    QCOMPARE(names(queue, 7), QStringList({"a", "x.txt", "b"}));
    QCOMPARE(queue.find(newer, false), 1);
    QMutableListIterator<CArchiveJob *> it = queue.getMutableListIterator(7);
    it.next();
    QCOMPARE(it.next(), newer);
    queue.clear();
}

void TstArchiverJobQueue::samePointerStaysOnce()
{
    Queue queue;
    CArchiveJob *job = makeRaw(SJob());
    queue.insert(makeRaw(SJob().named("a")), false);
    queue.insert(job, false);
    queue.insert(makeRaw(SJob().named("b")), false);
    QVERIFY(queue.insert(job, false));
    QCOMPARE(names(queue, 7), QStringList({"a", "x.txt", "b"}));
    QCOMPARE(job->getConnectionCount(), 1);
    queue.clear();
}

void TstArchiverJobQueue::otherTypesStayBeside()
{
    Queue queue;
    queue.insert(makeRaw(SJob()), false);
    queue.insert(makeRaw(SJob().withType(T::eDeleteFile)), false);
    QCOMPARE(queue.getSize(7), 2);
    CArchiveJob *first = queue.takeFirst();
    QCOMPARE(int(first->m_JobType), int(T::eCreateFile));
    IGuardedEmit::deleteEvent(first);
    queue.clear();
}

void TstArchiverJobQueue::forcedGoesBeforeUnforced()
{
    Queue queue;
    queue.insert(makeRaw(SJob().named("a")), false);
    queue.insert(makeRaw(SJob().named("b")), false);
    queue.insert(makeRaw(SJob().named("forced").forced()), false);
    queue.insert(makeRaw(SJob().named("c")), false);
    queue.insert(makeRaw(SJob().named("forced2").forced()), false);
    QCOMPARE(names(queue, 7), QStringList({"forced", "forced2", "a", "b", "c"}));
    queue.insert(makeRaw(SJob().named("front")), true);
    QCOMPARE(names(queue, 7).first(), QStringLiteral("front"));
    queue.clear();
}

void TstArchiverJobQueue::mergedTwinKeepsForce()
{
    Queue queue;
    queue.insert(makeRaw(SJob().named("x.txt").forced()), false);
    queue.insert(makeRaw(SJob().named("b")), false);
    // An unforced job for the same file replaces the forced one and is served as forced.
    CArchiveJob *plain = makeRaw(SJob().named("x.txt").fsIDs(12, 12));
    queue.insert(plain, false);
    QCOMPARE(queue.getSize(7), 2);
    CArchiveJob *first = queue.takeFirst();
    QCOMPARE(first, plain);
    QVERIFY(first->m_Force);
    IGuardedEmit::deleteEvent(first);
    queue.clear();
}

void TstArchiverJobQueue::forcedTwinReplacesTwinBehind()
{
    Queue queue;
    queue.insert(makeRaw(SJob().named("a")), false);
    queue.insert(makeRaw(SJob().named("x.txt")), false);
    // The forced job sorts before "a"; its unforced twin behind must still go.
    CArchiveJob *forced = makeRaw(SJob().named("x.txt").fsIDs(12, 12).forced());
    queue.insert(forced, false);
    QCOMPARE(CArchiveJob::getCount(), m_BaseCount + 2);
    QCOMPARE(names(queue, 7), QStringList({"x.txt", "a"}));
    QCOMPARE(queue.find(forced, false), 0);
    // The same job queued again after it was forced stays once.
    CArchiveJob *plain = makeRaw(SJob().named("y.txt"));
    queue.insert(plain, false);
    plain->m_Force = true;
    queue.insert(plain, false);
    QCOMPARE(names(queue, 7), QStringList({"x.txt", "y.txt", "a"}));
    QCOMPARE(plain->getConnectionCount(), 1);
    queue.clear();
    QCOMPARE(CArchiveJob::getCount(), m_BaseCount);
}

void TstArchiverJobQueue::delayedOrder_data()
{
    QTest::addColumn<int>("dueIn");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("between") << 15 << QStringList({"d10", "new", "d20"});
    QTest::newRow("same due time goes after") << 20 << QStringList({"d10", "d20", "new"});
    QTest::newRow("earliest") << 5 << QStringList({"new", "d10", "d20"});
}

void TstArchiverJobQueue::delayedOrder()
{
    QFETCH(int, dueIn);
    QFETCH(QStringList, expected);
    Queue queue;
    queue.insert(makeRaw(SJob().named("d10").dueAt(due(10))), false);
    queue.insert(makeRaw(SJob().named("d20").dueAt(due(20))), false);
    queue.insert(makeRaw(SJob().named("new").dueAt(due(dueIn))), false);
    QCOMPARE(names(queue, 7), expected);
    queue.clear();
}

void TstArchiverJobQueue::spacesTakeTurns()
{
    Queue queue;
    const QList<quint32> spaces {3, 5, 9};
    for (quint32 space : spaces) {
        queue.insert(makeRaw(SJob().inSpace(space).named("first")), false);
        queue.insert(makeRaw(SJob().inSpace(space).named("second")), false);
    }
    QCOMPARE(queue.getNumOfSpaces(), 3);
    // Each round serves every space once, the first jobs before the second ones.
    for (const QString &round : {QStringLiteral("first"), QStringLiteral("second")}) {
        QSet<quint32> served;
        for (int i = 0; i < 3; ++i) {
            CArchiveJob *job = queue.takeFirst();
            QVERIFY(job);
            QCOMPARE(job->getTargetName(), round);
            served.insert(job->m_SpaceID);
            IGuardedEmit::deleteEvent(job);
        }
        QCOMPARE(served, QSet<quint32>({3, 5, 9}));
    }
    QVERIFY(queue.isEmpty());
    QCOMPARE(queue.takeFirst(), static_cast<CArchiveJob *>(nullptr));

    // The last job of a space takes the space out of the list.
    queue.insert(makeRaw(SJob().inSpace(4)), false);
    queue.insert(makeRaw(SJob().inSpace(6)), false);
    queue.insert(makeRaw(SJob().inSpace(6).named("more")), false);
    CArchiveJob *job = queue.takeFirst();
    const quint32 gone = job->m_SpaceID;
    IGuardedEmit::deleteEvent(job);
    if (gone == 4)
        QCOMPARE(queue.getSpaces(), QList<quint32>({6}));
    else
        QCOMPARE(queue.getSize(6), 1);
    queue.clear();
}

void TstArchiverJobQueue::takeFindsEqualJob()
{
    Queue queue;
    queue.insert(makeRaw(SJob().named("a").dueAt(due(1))), false);
    queue.insert(makeRaw(SJob().dueAt(due(2))), false);
    // A job that is not queued, and one of a space without jobs: null, nothing changes.
    QCOMPARE(queue.take(make(SJob().named("other")).get()), static_cast<CArchiveJob *>(nullptr));
    QCOMPARE(queue.take(make(SJob().inSpace(8)).get()), static_cast<CArchiveJob *>(nullptr));
    QCOMPARE(queue.getSize(7), 2);
    // An equal job, whatever its FS ID.
    JobPtr probe = make(SJob().fsIDs(77, 77));
    JobPtr taken(queue.take(probe.get()));
    QVERIFY(taken);
    QCOMPARE(taken->getTargetFSID(), quint64(11));
    QCOMPARE(names(queue, 7), QStringList({"a"}));
    // The space keeps its entry even when its list runs empty; the caller puts a job back.
    JobPtr last(queue.take(make(SJob().named("a")).get()));
    QVERIFY(last);
    QCOMPARE(queue.getNumOfSpaces(), 1);
    QCOMPARE(queue.getSize(7), 0);
    queue.removeQueueIfEmpty(7);
    QVERIFY(queue.isEmpty());
}

void TstArchiverJobQueue::iteratorChangesInPlace()
{
    Queue queue;
    queue.insert(makeRaw(SJob().named("a").dueAt(due(1))), false);
    queue.insert(makeRaw(SJob().named("b").dueAt(due(2))), false);
    QMutableListIterator<CArchiveJob *> it = queue.getMutableListIterator(7);
    while (it.hasNext())
        it.next()->m_Force = true;
    QCOMPARE(names(queue, 7), QStringList({"a", "b"}));
    JobPtr first(queue.takeFirst());
    QVERIFY(first->m_Force);
    queue.clear();
    // A space without jobs has no list to walk: the broken precondition throws.
    std::unique_ptr<CException> thrown = TestSupport::thrown([&] { queue.getMutableListIterator(7); });
    QVERIFY(thrown);
    QVERIFY(QString::fromUtf8(thrown->what()).contains(QStringLiteral("m_Queue.contains(spaceID)")));
}

void TstArchiverJobQueue::removingReleasesEachOnce()
{
    Queue queue;
    queue.removeAllJobs(7);
    for (int i = 0; i < 3; ++i)
        queue.insert(makeRaw(SJob().named(QString::number(i))), false);
    queue.insert(makeRaw(SJob().inSpace(8)), false);
    // A job somebody else holds too survives the queue's release.
    CArchiveJob *shared = makeRaw(SJob().named("shared"));
    shared->onEmitting(1);
    queue.insert(shared, false);
    queue.removeAllJobs(7);
    QCOMPARE(queue.getSpaces(), QList<quint32>({8}));
    QCOMPARE(CArchiveJob::getCount(), m_BaseCount + 2);
    QCOMPARE(shared->getConnectionCount(), 1);
    IGuardedEmit::deleteEvent(shared);
    queue.clear();
    QVERIFY(queue.isEmpty());
}

void TstArchiverJobQueue::sameOrderAsWalk_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("steps");
    // Few names so that twins are frequent; a fixed seed per row, so every run is the same run.
    QTest::newRow("mostly new jobs") << 1U << 2000;
    QTest::newRow("twins, forcing, changes in place") << 2U << 3000;
    QTest::newRow("another run") << 3U << 3000;
}

void TstArchiverJobQueue::sameOrderAsWalk()
{
    QFETCH(quint32, seed);
    QFETCH(int, steps);
    // Every comparison of two ModifyDirectory jobs (equal to none) logs "not implemented" at
    // critical level: hundreds of thousands of expected lines, whose making took most of the run.
    const int logLevel = QVLogGate::level();
    QVLogGate::setLevel(1);
    const auto restoreLogLevel = qScopeGuard([logLevel] { QVLogGate::setLevel(logLevel); });
    QRandomGenerator random(seed);
    const QList<int> types {T::eCreateFile, T::eCreateDirectory, T::eDeleteFile, T::eModifyFile, T::eMoveFile,
        T::eRenameDirectory, T::eModifyDirectory};
    Queue queue;
    SWalkQueue walk;
    // The job last inserted, still queued in both (as itself and as its copy), for changing and
    // inserting once more.
    CArchiveJob *lastQueued = nullptr;
    CArchiveJob *lastWalked = nullptr;
    for (int step = 0; step < steps; ++step) {
        const int op = int(random.bounded(100));
        if (op < 70) {
            SJob spec;
            spec.type = types.at(int(random.bounded(types.size())));
            spec.name = random.bounded(25) == 0
                ? QString()
                : QStringLiteral("n%1").arg(random.bounded(seed == 1 ? 5000 : 40));
            spec.path = QStringLiteral("p%1").arg(random.bounded(3));
            spec.newFsID = random.bounded(20) == 0 ? 0 : 11 + random.bounded(2);
            spec.force = random.bounded(8) == 0;
            if (random.bounded(3) == 0)
                spec.delayedUntil = due(int(random.bounded(30)));
            CArchiveJob *job = makeRaw(spec);
            CArchiveJob *copy = job->copyEvent();
            const bool atFront = random.bounded(40) == 0;
            const bool listed = queue.getSpaces().contains(7);
            QCOMPARE(queue.find(job, true), listed ? walk.find(copy, true) : -1);
            QCOMPARE(queue.find(job, false), listed ? walk.find(copy, false) : -1);
            queue.insert(job, atFront);
            walk.insert(copy, atFront);
            lastQueued = job;
            lastWalked = copy;
        } else if (op < 78 && lastQueued) {
            // The same job inserted again, its force or due time changed meanwhile.
            if (random.bounded(2) == 0) {
                lastQueued->m_Force = !lastQueued->m_Force;
                lastWalked->m_Force = lastQueued->m_Force;
            } else {
                lastQueued->m_DelayedUntil = lastWalked->m_DelayedUntil = due(int(random.bounded(30)));
            }
            queue.insert(lastQueued, false);
            walk.insert(lastWalked, false);
        } else if (op < 88) {
            JobPtr taken(queue.takeFirst());
            CArchiveJob *front = nullptr;
            if (taken) {
                QVERIFY(!walk.jobs.isEmpty());
                front = walk.jobs.takeFirst();
                QVERIFY2(sameJob(taken.get(), front),
                    qPrintable(describe(taken.get()) + QStringLiteral(" / ") + describe(front)));
                IGuardedEmit::deleteEvent(front);
            } else {
                QVERIFY(walk.jobs.isEmpty());
            }
            if (taken.get() == lastQueued)
                lastQueued = lastWalked = nullptr;
        } else if (op < 96) {
            SJob spec;
            spec.name = QStringLiteral("n%1").arg(random.bounded(40));
            spec.path = QStringLiteral("p%1").arg(random.bounded(3));
            JobPtr probe = make(spec);
            JobPtr taken(queue.take(probe.get()));
            CArchiveJob *walked = walk.take(probe.get());
            QCOMPARE(bool(taken), bool(walked));
            if (walked) {
                QVERIFY2(sameJob(taken.get(), walked),
                    qPrintable(describe(taken.get()) + QStringLiteral(" / ") + describe(walked)));
                IGuardedEmit::deleteEvent(walked);
            }
            if (taken.get() == lastQueued)
                lastQueued = lastWalked = nullptr;
            queue.removeQueueIfEmpty(7);
        } else if (queue.getSize(7) > 0) {
            // Changes in place, as a force of the delayed jobs makes them: every other job forced
            // and due at once, and now and then one retyped so that two equal jobs wait together.
            QMutableListIterator<CArchiveJob *> it = queue.getMutableListIterator(7);
            int i = 0;
            const bool retype = random.bounded(4) == 0;
            while (it.hasNext()) {
                CArchiveJob *job = it.next();
                CArchiveJob *walked = walk.jobs.at(i++);
                if (i % 2 == 0) {
                    job->m_Force = walked->m_Force = true;
                    job->m_DelayedUntil = walked->m_DelayedUntil = due(3);
                }
                if (retype && i == 1) {
                    job->m_JobType = walked->m_JobType = T::eCreateFile;
                    job->m_TargetPath = walked->m_TargetPath = QStringLiteral("p0");
                    job->m_TargetName = walked->m_TargetName = QStringLiteral("n0");
                }
            }
        }
        QCOMPARE(queue.getSize(7), walk.jobs.size());
        // The whole order after every step.
        const QString difference = jobsDifference(queue.getJobs(7), walk.jobs);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(difference)));
    }
    queue.clear();
    while (!walk.jobs.isEmpty())
        IGuardedEmit::deleteEvent(walk.jobs.takeFirst());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TstArchiverJobQueue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archiverjobqueue.moc"
