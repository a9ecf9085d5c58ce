// The archiver end to end, as the program drives it: the supervisor starts and stops the module
// through the facade and hears its status; the job generator hands in a new file of a real space
// folder; the file is delayed once, then archived into the space's pre-archive, recorded with its
// fingerprint and announced by one outgoing event. Time comes from the test's clock.
#include "ArchiverSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "FacadeSupport.h"
#include "QV2Interfaces/IDelayedFileInfoConsumer.h"
#include "QV2Interfaces/IEventConsumer.h"
#include "archiveManager/CArchiveManager.h"
#include "archiver/CArchiveThreadManagement.h"
#include "archiver/CFSJobArchiver.h"
#include "archiver/CFileSystemArchiver.h"
#include "archiver/CGenerateArchiveJob.h"
#include "core/CWatchDog.h"
#include "core/CWatchDogSpace.h"
#include "cryptography/CBlobConverter.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtTest>

using ArchiverTest::CArchiverFixture;
using ArchiverTest::CTestClock;

namespace {

const int cWaitMs = 60000;
// Two bounded waits of the module's own thread and the job workers' bounded stops, with room.
const qint64 cStopBoundMs = 10000;
// The class type of the event of a new file with its first version.
const int cFirstFileCreated = 23;

// What an outgoing event carried, read before it is released.
struct SEvent
{
    int classType = 0;
    quint32 spaceID = 0;
    unsigned int eventID = 0;
    unsigned int versionID = 0;
    qint64 fileSize = -1;
    qint64 archiveSizeInBytes = -1;
    QByteArray fingerprint;
};

SEvent describe(AEvent *event)
{
    SEvent seen;
    seen.classType = event->getClassTypeID();
    seen.spaceID = event->getSpaceID();
    seen.eventID = event->getEventID();
    if (auto *first = dynamic_cast<CEventFirstFileCreated *>(event))
        seen.versionID = first->getRelatedVersionLocalID();
    if (CEventFileInfo *info = event->getFileInfo()) {
        seen.fileSize = info->getFileSize();
        seen.archiveSizeInBytes = info->getArchiveSizeInBytes();
        seen.fingerprint = info->getFingerPrint();
    }
    return seen;
}

// Stands where the reader-writer engine and the supervisor's delayed-file list stand.
class CRoadRecorder : public QObject, public IEventConsumer, public IDelayedFileInfoConsumer
{
    Q_OBJECT

public:
    QObject *getIEventConsumer() const override { return const_cast<CRoadRecorder *>(this); }
    QObject *getIDelayedFileInfoConsumer() const override { return const_cast<CRoadRecorder *>(this); }

    QList<SEvent> events;
    QStringList delayed;
    QStringList unDelayed;

    void clear()
    {
        events.clear();
        delayed.clear();
        unDelayed.clear();
    }

public slots:
    void onNewEvent(AEvent *event) override
    {
        if (!event)
            return;
        events << describe(event);
        IGuardedEmit::deleteEvent(event);
    }
    void onActivateSpace(quint32) override { }
    void onDeleteFileFinally(quint32, const QString &) override { }
    void onReDownloadBlob(quint32, const QString &, const QString &) override { }
    void onFileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32) override
    {
        delayed << QStringLiteral("%1:%2%3").arg(spaceID).arg(path, name);
    }
    void onFileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32) override
    {
        unDelayed << QStringLiteral("%1:%2%3").arg(spaceID).arg(path, name);
    }
};

// Content that compresses, and enough of it for more than one block of the blob.
QByteArray content(int kib, char seed)
{
    QByteArray data;
    data.reserve(kib * 1024);
    for (int i = 0; data.size() < kib * 1024; ++i)
        data += QByteArray::number(qint64(i) * 7919 + seed).rightJustified(12, seed) + '\n';
    data.truncate(kib * 1024);
    return data;
}

} // namespace

class TestArchiverRoad : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CArchiverFixture> m_Fixture;
    CTestClock m_Clock;
    CRoadRecorder m_Recorder;
    quint32 m_Space = 0;

    CFileSystemArchiver *facade() const { return CFileSystemArchiver::instance(); }
    CWatchDog *dog() const { return CWatchDog::instance(); }

    // The events of new files among those that went out.
    QList<SEvent> fileEvents() const
    {
        QList<SEvent> result;
        for (const SEvent &event : m_Recorder.events) {
            if (event.classType == cFirstFileCreated)
                result << event;
        }
        return result;
    }

    bool archiverActiveAtSupervisor() const
    {
        CWatchDogSpace record(m_Space);
        return dog()->getSpaceRecord(m_Space, record) && record.isActiveModule(CModuleTypes::eArchiver);
    }

    // Hands a new file to the archiver the way the program's own request does, and checks the
    // whole road: delayed once, then blob, rows, fingerprint and one outgoing event.
    void archiveNewFile(const QString &name, const QByteArray &data)
    {
        const QString path = QStringLiteral("/docs/");
        // Written well before the clock's "now": the file is quiet.
        QVERIFY(m_Fixture->writeFile(m_Space, path, name, data, m_Clock.now().addDays(-3)));
        const QString file = m_Fixture->absolutePath(m_Space, path, name);
        const QString key = QStringLiteral("%1:%2%3").arg(m_Space).arg(path, name);
        m_Recorder.clear();
        const qlonglong storedBefore = m_Fixture->db().count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space));
        QVERIFY(storedBefore >= 0);

        CGenerateArchiveJob::instance()->onFileCreated(m_Space, path, name);

        // A new file waits at least once, however quiet it is.
        QTRY_COMPARE_WITH_TIMEOUT(m_Recorder.delayed, QStringList {key}, cWaitMs);
        QCOMPARE(m_Recorder.events.size(), 0);
        // Its time comes by the clock, not by waiting.
        m_Clock.advance(CArchiver::C_DELAY_SECONDS_DELTA + 1);
        QTRY_COMPARE_WITH_TIMEOUT(fileEvents().size(), 1, cWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_Recorder.unDelayed, QStringList {key}, cWaitMs);
        QCOMPARE(m_Recorder.delayed, QStringList {key});
        // Every event that went out is stored once; a folder recorded on the way has its own.
        QCOMPARE(m_Fixture->db().count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space)),
            storedBefore + m_Recorder.events.size());

        const SEvent event = fileEvents().first();
        QCOMPARE(event.classType, cFirstFileCreated);
        QCOMPARE(event.spaceID, m_Space);
        QVERIFY(event.eventID != 0);
        QVERIFY(event.versionID != 0);
        const QByteArray md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5);
        QCOMPARE(event.fingerprint, md5);
        QCOMPARE(event.fileSize, qint64(data.size()));

        // The blob, named by the version's local id, holds the file.
        const QString blob
            = CArchiveManager::getLocalPreArchive(m_Space, true, false) + QString::number(event.versionID);
        QVERIFY2(QFileInfo::exists(blob), qPrintable(blob));
        QCOMPARE(event.archiveSizeInBytes, QFileInfo(blob).size());
        const QStringList version = m_Fixture->db().rows(QStringLiteral(
            "SELECT HEX(Fingerprint), Size, Flags FROM tbl_version WHERE ID = %1 AND SpaceID = %2")
                                                             .arg(event.versionID)
                                                             .arg(m_Space));
        QCOMPARE(version.size(), 1);
        QCOMPARE(version.first().section(QLatin1Char('|'), 0, 0), QString::fromLatin1(md5.toHex().toUpper()));
        QCOMPARE(version.first().section(QLatin1Char('|'), 1, 1), QString::number(data.size()));
        const bool compressed = version.first().section(QLatin1Char('|'), 2, 2).toUInt() & 4;
        CBlobConverter converter(4194304, CCompressionSettings(5242880, 1, QString()),
            CEncryptionSettings(
                CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
            CHasher::eMD5);
        const QString restored = m_Fixture->tempPath(name + QStringLiteral(".restored"));
        QVERIFY(converter.blobToFile(blob, restored, m_Fixture->spaceKey(m_Space), compressed, true));
        QCOMPARE(TestSupport::readFile(restored), data);
        QVERIFY(QFile::remove(restored));

        // One outgoing event, stored as the one that went out, that reads back with the sizes.
        const QStringList stored = m_Fixture->db().rows(
            QStringLiteral("SELECT ID, HEX(Event) FROM tbl_eventout WHERE SpaceID = %1 AND ID = %2")
                .arg(m_Space)
                .arg(event.eventID));
        QCOMPARE(stored.size(), 1);
        const QByteArray bytes
            = QByteArray::fromHex(stored.first().section(QLatin1Char('|'), 1, 1).toLatin1());
        ASerializeFactory factory;
        ISerializable *object = factory.readFromByteArray(bytes);
        AEvent *read = dynamic_cast<AEvent *>(object);
        QVERIFY(read);
        const SEvent back = describe(read);
        ASerializeFactory::discard(object);
        QCOMPARE(back.classType, cFirstFileCreated);
        QCOMPARE(back.fileSize, qint64(data.size()));
        QCOMPARE(back.archiveSizeInBytes, QFileInfo(blob).size());
        QCOMPARE(back.fingerprint, md5);
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CArchiverFixture>("archiverroad");
        QVERIFY(m_Fixture->isValid());
        ArchiverTest::SSpace space;
        space.name = QStringLiteral("road");
        space.globalId = "ROAD0000000000000000000000000001";
        m_Space = m_Fixture->addSpace(space);
        QVERIFY(m_Space != 0);

        // Wired as the supervisor wires the module.
        CFileSystemArchiver *archiver = facade();
        archiver->setClock(m_Clock.clock());
        m_Fixture->prepareWorker(archiver->archiver().threadManagement()->fsArchiver());
        m_Fixture->prepareWorker(archiver->archiver().threadManagement()->delayedArchiver());
        QVERIFY(archiver->registerStatusInfoConsumer(dog()));
        QVERIFY(archiver->registerEventConsumer(&m_Recorder));
        QVERIFY(archiver->registerDelayedFileInfoConsumer(&m_Recorder));
        QVERIFY(connect(dog(), &CWatchDog::start, archiver, &CFileSystemArchiver::startUp));
        QVERIFY(connect(dog(), &CWatchDog::end, archiver, qOverload<>(&CFileSystemArchiver::shutDown)));
        CGenerateArchiveJob *generator = CGenerateArchiveJob::instance();
        generator->setDataBaseName(m_Fixture->dataBaseName());
        QVERIFY(generator->registerIArchiveJobConsumer(archiver->getArchiveJobConsumer()));
    }

    void cleanupTestCase()
    {
        emit dog()->end();
        CGenerateArchiveJob::instance()->unregisterIArchiveJobConsumer(facade()->getArchiveJobConsumer());
        facade()->unregisterEventConsumer(&m_Recorder);
        facade()->unregisterDelayedFileInfoConsumer(&m_Recorder);
        facade()->unregisterStatusInfoConsumer(dog());
        // The module and the generator let go of their connections before the database goes.
        delete facade();
        delete CGenerateArchiveJob::instance();
        m_Fixture.reset();
    }

    void supervisorStartsTheModule()
    {
        QVERIFY(!facade()->isStarted());
        emit dog()->start();
        QVERIFY(facade()->isStarted());
        // The module's "started" reaches the supervisor, which counts it active for the space.
        QTRY_VERIFY_WITH_TIMEOUT(archiverActiveAtSupervisor(), cWaitMs);
    }

    void newFileIsDelayedOnceThenArchived()
    {
        archiveNewFile(QStringLiteral("report.txt"), content(300, 'r'));
    }

    void supervisorStopsAndRestartsTheModule()
    {
        emit dog()->end();
        QVERIFY(!facade()->isStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!archiverActiveAtSupervisor(), cWaitMs);
        emit dog()->start();
        QTRY_VERIFY_WITH_TIMEOUT(archiverActiveAtSupervisor(), cWaitMs);
        // The restarted module works as the first run did.
        archiveNewFile(QStringLiteral("notes.txt"), content(5000, 'n'));
    }

    // The supervisor's end comes while a large file is being copied: the module's stop returns
    // within its bounded waits with every thread of the archiver ended, and the file is either
    // recorded whole or still waits for the next run.
    void supervisorEndsTheModuleDuringALongCopy()
    {
        const QString name = QStringLiteral("large.bin");
        const QString file = m_Fixture->absolutePath(m_Space, QStringLiteral("/"), name);
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
            QRandomGenerator random(18);
            for (int i = 0; i < 64; ++i) {
                random.fillRange(
                    reinterpret_cast<quint32 *>(block.data()), block.size() / int(sizeof(quint32)));
                QCOMPARE(out.write(block), qint64(block.size()));
            }
        }
        QVERIFY(ArchiverTest::setModified(file, m_Clock.now().addDays(-3)));
        m_Recorder.clear();
        CGenerateArchiveJob::instance()->onFileCreated(m_Space, QStringLiteral("/"), name);
        QTRY_COMPARE_WITH_TIMEOUT(m_Recorder.delayed.size(), 1, cWaitMs);

        TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg, QtFatalMsg});
        m_Clock.advance(CArchiver::C_MAX_DELAY_SECONDS_DELTA);
        QTRY_VERIFY_WITH_TIMEOUT(
            log.contains(QStringLiteral("processing InternalCreateFileOrVersion")), cWaitMs);

        QElapsedTimer timer;
        timer.start();
        emit dog()->end();
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed < cStopBoundMs, qPrintable(QString::number(elapsed)));
        CArchiveThreadManagement *threads = facade()->archiver().threadManagement();
        QVERIFY(!facade()->isStarted());
        QVERIFY(!threads->fsArchiverThread().QThread::isRunning());
        QVERIFY(!threads->delayedArchiverThread().QThread::isRunning());

        const bool recorded = m_Fixture->isLiveEntry(m_Space, QStringLiteral("/"), name);
        const int waiting = facade()->archiver().getArchiveJobCount(m_Space)
            + facade()->archiver().getDelayedJobCount(m_Space);
        QVERIFY2(recorded != (waiting == 1),
            qPrintable(QStringLiteral("recorded %1, waiting %2").arg(recorded).arg(waiting)));
        if (!recorded) {
            // Nothing half: no version of it and no event for it.
            QCOMPARE(fileEvents().size(), 0);
            QCOMPARE(m_Fixture->db().count(QStringLiteral(
                         "SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Name = 'large.bin'")
                                               .arg(m_Space)),
                0);
        }
    }
};

QTEST_GUILESS_MAIN(TestArchiverRoad)
#include "tst_archiverroad.moc"
