// The scan job record: construction, copies with their own count, the equality the scanner's
// queue drops duplicates by, and the hand-over to a receiver in another thread.
#include "EventsAndMessages/CGuardedHandOver.h"
#include "jobs/CFileSystemScanJob.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

#include <memory>

typedef CFileSystemScanJob J;
using ScanJobPtr = std::unique_ptr<J, IGuardedEmit::Releaser>;

namespace {

struct SScan
{
    int type = J::Equalize;
    int creator = J::Archiver;
    QString directory = QStringLiteral("/home/u/Space");
    quint32 space = 4;
    bool afterFailure = true;
};

ScanJobPtr make(const SScan &s)
{
    return ScanJobPtr(new J(J::DefaultStrategy, static_cast<J::_ScanType_>(s.type),
        static_cast<J::_JobCreatorType_>(s.creator), s.directory, QStringLiteral("/home/u/Space"), "GID-4",
        s.space, s.afterFailure));
}

class CProducer : public QObject
{
    Q_OBJECT
signals:
    void newFileSystemScanJob(CFileSystemScanJob *job);
};

// Lives in a thread of its own; records what it received and releases its reference.
class CConsumer : public QObject
{
    Q_OBJECT
public:
    QString seen;
    QThread *thread = nullptr;
    // Set last, after the fields above: the test thread reads them once it sees it.
    QAtomicInt done;
public slots:
    void onNewFileSystemScanJob(CFileSystemScanJob *job)
    {
        seen = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                   .arg(job->getStrategy())
                   .arg(job->getScanType())
                   .arg(job->getCreatorType())
                   .arg(job->getDirectory(), job->getRootPath(), QString::fromLatin1(job->getGlobalID()))
                   .arg(job->getSpaceID())
                   .arg(job->isScanAfterFailure());
        thread = QThread::currentThread();
        IGuardedEmit::deleteEvent(job);
        done.storeRelease(1);
    }
};

} // namespace

Q_DECLARE_METATYPE(SScan)

class TstScanJobRecord : public QObject
{
    Q_OBJECT

private slots:
    void members();
    void copyHasItsOwnCount();
    void equality_data();
    void equality();
    void names();
    void handOverToAnotherThread();
};

void TstScanJobRecord::members()
{
    // The archiver's read-in of a folder moved into a space.
    ScanJobPtr job(new J(J::DefaultStrategy, J::ReadIn, J::Archiver, QStringLiteral("/home/u/Space/moved"),
        QStringLiteral("/home/u/Space"), "GID-4", 4, false));
    QCOMPARE(int(job->getStrategy()), 1);
    QCOMPARE(int(job->getScanType()), 2);
    QCOMPARE(int(job->getCreatorType()), 1);
    QCOMPARE(job->getDirectory(), QStringLiteral("/home/u/Space/moved"));
    QCOMPARE(job->getRootPath(), QStringLiteral("/home/u/Space"));
    QCOMPARE(job->getGlobalID(), QByteArray("GID-4"));
    QCOMPARE(job->getSpaceID(), 4u);
    QCOMPARE(job->isScanAfterFailure(), false);
    QCOMPARE(job->getConnectionCount(), 1);
}

void TstScanJobRecord::copyHasItsOwnCount()
{
    const int base = J::getCount();
    ScanJobPtr job = make(SScan());
    job->onEmitting(2);
    ScanJobPtr copy(job->copyEvent());
    QCOMPARE(J::getCount(), base + 2);
    QCOMPARE(copy->getConnectionCount(), 1);
    QVERIFY(*copy == *job);
    QCOMPARE(copy->getCreatorType(), job->getCreatorType());
    QCOMPARE(copy->getRootPath(), job->getRootPath());
    QCOMPARE(copy->getGlobalID(), job->getGlobalID());
    QCOMPARE(copy->isScanAfterFailure(), job->isScanAfterFailure());
    IGuardedEmit::deleteEvent(job.get());
    IGuardedEmit::deleteEvent(job.get());
    job.reset();
    copy.reset();
    QCOMPARE(J::getCount(), base);
}

void TstScanJobRecord::equality_data()
{
    QTest::addColumn<SScan>("other");
    QTest::addColumn<bool>("equal");

    const SScan base;
    SScan creator = base;
    creator.creator = J::Synchronizer;
    QTest::newRow("other creator") << creator << true;
    SScan failure = base;
    failure.afterFailure = false;
    QTest::newRow("other after-failure flag") << failure << true;
    SScan caseOnly = base;
    caseOnly.directory = QStringLiteral("/home/u/space");
    QTest::newRow("directory differs in case only") << caseOnly << false;
    SScan type = base;
    type.type = J::ReadIn;
    QTest::newRow("other scan type") << type << false;
    SScan space = base;
    space.space = 5;
    QTest::newRow("other space") << space << false;
}

void TstScanJobRecord::equality()
{
    QFETCH(SScan, other);
    QFETCH(bool, equal);
    ScanJobPtr a = make(SScan());
    ScanJobPtr b = make(other);
    QCOMPARE(*a == *b, equal);
    QCOMPARE(*b == *a, equal);
}

void TstScanJobRecord::names()
{
    QCOMPARE(J::scanTypeName(J::Equalize), QStringLiteral("Equalize"));
    QCOMPARE(J::scanTypeName(J::ReadIn), QStringLiteral("ReadIn"));
    QCOMPARE(J::scanTypeName(7), QStringLiteral("unknown"));
    const QStringList creators {
        "PeriodicTimer", "Archiver", "DelayedArchiver", "Synchronizer", "ManualTrigger", "InitialTrigger"};
    for (int i = 0; i < creators.size(); ++i)
        QCOMPARE(J::creatorTypeName(i), creators.at(i));
    QCOMPARE(J::creatorTypeName(6), QStringLiteral("unknown"));
}

void TstScanJobRecord::handOverToAnotherThread()
{
    const int base = J::getCount();
    QThread worker;
    worker.start();
    CProducer producer;
    CConsumer consumer;
    consumer.moveToThread(&worker);
    QVERIFY(CGuardedHandOver::connect(
        &producer, &CProducer::newFileSystemScanJob, &consumer, &CConsumer::onNewFileSystemScanJob));

    ScanJobPtr job = make(SScan());
    CGuardedHandOver::emitCopy(&producer, &CProducer::newFileSystemScanJob, job.get());
    QTRY_VERIFY_WITH_TIMEOUT(consumer.done.loadAcquire() == 1, 10000);
    QCOMPARE(consumer.thread, &worker);
    QCOMPARE(consumer.seen, QStringLiteral("1|1|1|/home/u/Space|/home/u/Space|GID-4|4|1"));
    job.reset();
    // The receiver's release was the copy's last.
    QCOMPARE(J::getCount(), base);
    worker.quit();
    QVERIFY(worker.wait(10000));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TstScanJobRecord test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scanjobrecord.moc"
