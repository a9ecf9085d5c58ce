// A finished download: the version is marked archived, and the file's current version is
// written into the space folder unless the file is in the trash, cannot live there, the space
// keeps metadata only or the file in the folder was changed here. A failed write is delayed or
// released with its row kept; a blob missing from the archive is asked for again. The synchroniser
// makes such events itself and queues them behind the waiting ones.
#include "DelaySupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventDownloadFinished.h"
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "cryptography/CDecodedSideFiles.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "misc/CSpacePathGuard.h"
#include "misc/DamagedBlobs.h"
#include "synchronizer/CSyncDelays.h"
#include "threading/CException.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace DelayTest;

namespace {

// The error code a delay signal carries (registered by name only, so read from its storage).
int errorOf(const QVariant &value)
{
    return value.isValid() ? int(*static_cast<const qint32 *>(value.constData())) : -1;
}

const QString cPath = QStringLiteral("/docs/");
const QString cName = QStringLiteral("report.txt");
// The seeded versions' creation time (ms) and the size of the one present in the folder.
const qint64 cCreatedMs = 1600000000000;
const QByteArray cInFolder = "recorded content";

enum ECase
{
    eCurrent,
    eNotCurrent,
    eInTrash,
    eMetaDataOnly,
    eAlreadyArchivedNoBlob,
    eNameTooLong,
    eVersionDeleted,
    eUnknownVersion,
    eUnsafeVersionID
};

} // namespace

Q_DECLARE_METATYPE(DelayTest::CTestJobSynchronizer::EExchange)

class TstSyncDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void finished_data();
    void finished();
    void exchangeFails_data();
    void exchangeFails();
    void missingBlobAskedForAgain_data();
    void missingBlobAskedForAgain();
    void damagedBlobEndsItsEvent_data();
    void damagedBlobEndsItsEvent();
    void localChangeIsNotOverwritten_data();
    void localChangeIsNotOverwritten();
    void unavailableRootIsWaitedFor();
    void finishedBeforeItsVersion();
    void createAndQueue_data();
    void createAndQueue();
    void createByLocalVersionID();
    void faultSweep();

private:
    struct SFile
    {
        quint32 spaceID = 0;
        QString globalSpaceID;
        DBAPITest::SSeeded seeded;
    };
    // A space holding /docs/report.txt with version GV-OLD (1) and the current GV-NEW (2), GV-OLD
    // present in the folder as the recorded content; `name` replaces the file's name.
    SFile makeFile(const QString &space, unsigned int fileFlags = 0, unsigned int newFlags = 0,
        const QString &name = cName);
    QString filePath(const SFile &file, const QString &name = cName) const
    {
        return m_Fixture->archiver().absolutePath(file.spaceID, cPath, name);
    }
    // A stored download-finished event for a version of the file.
    CEventDownloadFinished *storedEvent(
        const SFile &file, const QString &globalVersionID, unsigned char creatorType);

    std::unique_ptr<CDelayFixture> m_Fixture;
    int m_LiveBefore = 0;
};

void TstSyncDownload::initTestCase()
{
    m_Fixture = std::make_unique<CDelayFixture>("syncdownload");
    QVERIFY(m_Fixture->isValid());
}

void TstSyncDownload::init()
{
    m_Fixture->renew();
    DamagedBlobs::shared().clear();
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstSyncDownload::cleanup()
{
    m_Fixture->renew();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void TstSyncDownload::cleanupTestCase()
{
    m_Fixture.reset();
}

TstSyncDownload::SFile TstSyncDownload::makeFile(
    const QString &space, unsigned int fileFlags, unsigned int newFlags, const QString &name)
{
    SFile file;
    file.spaceID = m_Fixture->newSpace(space);
    if (!file.spaceID)
        return file;
    file.globalSpaceID = m_Fixture->globalSpaceID(file.spaceID);
    file.seeded = m_Fixture->db().seed(
        {DBAPITest::dir("/", "docs", "GD-DOCS"), DBAPITest::file(cPath, name, "GF-REPORT", fileFlags),
            DBAPITest::version("GF-REPORT", "GV-OLD", 1, 8, cInFolder.size(),
                QCryptographicHash::hash(cInFolder, QCryptographicHash::Md5)),
            DBAPITest::version("GF-REPORT", "GV-NEW", 2, newFlags, 11),
            DBAPITest::current("GF-REPORT", "GV-OLD")},
        file.spaceID);
    // GV-NEW is the current version; GV-OLD is still the one in the folder.
    m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                             .arg(file.seeded.versionId("GV-NEW"))
                             .arg(file.seeded.fileId("GF-REPORT")));
    if (!(fileFlags & 2) && name.size() < 256) {
        m_Fixture->archiver().writeFile(
            file.spaceID, cPath, name, cInFolder, QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC));
    }
    return file;
}

CEventDownloadFinished *TstSyncDownload::storedEvent(
    const SFile &file, const QString &globalVersionID, unsigned char creatorType)
{
    CEventDownloadFinished *event
        = downloadFinished(file.spaceID, file.globalSpaceID, globalVersionID, creatorType);
    if (!m_Fixture->store(event)) {
        IGuardedEmit::deleteEvent(event);
        return nullptr;
    }
    return event;
}

void TstSyncDownload::finished_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("creatorType");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("exchanged");
    QTest::addColumn<bool>("refreshed");
    QTest::addColumn<int>("history");
    QTest::newRow("current version, received") << int(eCurrent) << 0 << true << true << true << 1;
    QTest::newRow("current version, own") << int(eCurrent) << 3 << true << true << true << 0;
    QTest::newRow("not the current version") << int(eNotCurrent) << 0 << true << false << true << 1;
    QTest::newRow("file in the trash") << int(eInTrash) << 0 << true << false << true << 1;
    QTest::newRow("metadata-only space") << int(eMetaDataOnly) << 0 << true << false << true << 1;
    QTest::newRow("already archived, no blob needed")
        << int(eAlreadyArchivedNoBlob) << 3 << true << true << true << 0;
    QTest::newRow("name too long") << int(eNameTooLong) << 3 << true << false << true << 0;
    QTest::newRow("version deleted") << int(eVersionDeleted) << 0 << true << false << false << 0;
    QTest::newRow("unknown version") << int(eUnknownVersion) << 0 << false << false << false << 0;
    QTest::newRow("unsafe version id") << int(eUnsafeVersionID) << 0 << false << false << false << 0;
}

// Every road that ends with the event applied: the row is deleted and the event let go; the
// version is marked archived; the folder changes only for a current version that can live there.
void TstSyncDownload::finished()
{
    QFETCH(int, kind);
    QFETCH(int, creatorType);
    QFETCH(bool, result);
    QFETCH(bool, exchanged);
    QFETCH(bool, refreshed);
    QFETCH(int, history);
    const QString name = kind == eNameTooLong ? QString(256, QLatin1Char('n')) : cName;
    const SFile file = makeFile(QStringLiteral("finished"), kind == eInTrash ? 2 : 0,
        kind == eVersionDeleted ? 2 : (kind == eAlreadyArchivedNoBlob ? 8 : 0), name);
    QVERIFY(file.spaceID);
    if (kind == eMetaDataOnly)
        QVERIFY(m_Fixture->setSpaceState(file.spaceID, 0, 5));
    if (kind != eAlreadyArchivedNoBlob)
        QVERIFY(m_Fixture->writeBlob(file.spaceID, QStringLiteral("GV-NEW"), "new content"));
    const QString versionID = kind == eNotCurrent ? QStringLiteral("GV-OLD")
        : kind == eUnknownVersion                 ? QStringLiteral("GV-NONE")
        : kind == eUnsafeVersionID                ? QStringLiteral("../GV-NEW")
                                                  : QStringLiteral("GV-NEW");
    if (kind == eNotCurrent) {
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_version SET Flags = 0 WHERE GlobalID = 'GV-OLD'")));
        QVERIFY(m_Fixture->writeBlob(file.spaceID, versionID, "old content"));
    }
    // A copy decoded while the blob arrived, waiting for the exchange.
    CDecodedSideFiles::instance().clear();
    const QString copy = m_Fixture->archiver().tempPath(QStringLiteral("GV.decoded"));
    QVERIFY(TestSupport::writeFile(copy, "decoded"));
    CDecodedSideFiles::SEntry entry;
    entry.path = copy;
    CDecodedSideFiles::instance().add(file.spaceID, versionID, entry);
    CEventDownloadFinished *event = storedEvent(file, versionID, quint8(creatorType));
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    const int flagsBefore = m_Fixture->versionFlags(file.spaceID, versionID.toLatin1());
    CTestJobSynchronizer &worker = m_Fixture->worker();
    QSignalSpy refreshPath(&worker, &CFSJobSynchronizer::refreshDBPathInfo);
    QSignalSpy refreshVersions(&worker, &CFSJobSynchronizer::doUpdateVersionsByPath);
    TestSupport::LogCapture log;

    QCOMPARE(worker.processDownloadFinishedEvent(event), result);

    QCOMPARE(m_Fixture->status(eventID), -1);
    QCOMPARE(worker.m_ExchangeCalls, exchanged ? 1 : 0);
    if (kind == eVersionDeleted || kind == eUnknownVersion || kind == eUnsafeVersionID) {
        QCOMPARE(m_Fixture->versionFlags(file.spaceID, versionID.toLatin1()), flagsBefore);
        QCOMPARE(m_Fixture->versionFlags(file.spaceID, "GV-NEW"), kind == eVersionDeleted ? 2 : 0);
    } else
        QCOMPARE(m_Fixture->versionFlags(file.spaceID, versionID.toLatin1()) & 8, 8);
    if (name.size() < 256 && kind != eInTrash) {
        QCOMPARE(TestSupport::readFile(filePath(file, name)),
            exchanged ? CTestJobSynchronizer::contentOf(versionID) : cInFolder);
    }
    if (exchanged) {
        // The exchange learns what the folder holds, to tell a local change from the version.
        QCOMPARE(worker.m_InFSSize, qint64(cInFolder.size()));
        QCOMPARE(worker.m_InFSCreated.toMSecsSinceEpoch(), cCreatedMs);
    }
    QCOMPARE(refreshPath.count(), refreshed ? 1 : 0);
    QCOMPARE(refreshVersions.count(), refreshed ? 1 : 0);
    if (refreshed) {
        QCOMPARE(refreshPath.first().at(0).toUInt(), file.spaceID);
        QCOMPARE(refreshPath.first().at(1).toString(), cPath);
    }
    QCOMPARE(m_Fixture->history().m_ClassTypes.count(), history);
    if (history)
        QCOMPARE(m_Fixture->history().m_ClassTypes.first(), 59);
    if (kind == eNotCurrent)
        QVERIFY(log.contains(
            QStringLiteral("downloadFinished, db updated but not currentVersion => no change in FS")));
    // Content that goes nowhere takes its decoded copy with it; an exchange finds it waiting.
    if (exchanged) {
        QCOMPARE(CDecodedSideFiles::instance().count(), 1);
        QVERIFY(QFileInfo::exists(copy));
    } else if (kind == eNotCurrent || kind == eInTrash || kind == eMetaDataOnly || kind == eNameTooLong) {
        QCOMPARE(CDecodedSideFiles::instance().count(), 0);
        QVERIFY(!QFileInfo::exists(copy));
    }
    CDecodedSideFiles::instance().clear();
}

void TstSyncDownload::exchangeFails_data()
{
    QTest::addColumn<CTestJobSynchronizer::EExchange>("exchange");
    QTest::addColumn<int>("status");
    QTest::newRow("with delay: waits for its blob") << CTestJobSynchronizer::eFailWithDelay << 5;
    QTest::newRow("without delay: row kept") << CTestJobSynchronizer::eFailWithoutDelay << 1;
}

// A failed write into the folder keeps the event's row: marked 5 when a retry can cure it, else as
// it was; the event is let go with its id forgotten, the space goes on, and nothing is refreshed.
void TstSyncDownload::exchangeFails()
{
    QFETCH(CTestJobSynchronizer::EExchange, exchange);
    QFETCH(int, status);
    const SFile file = makeFile(QStringLiteral("fails"));
    QVERIFY(file.spaceID);
    QVERIFY(m_Fixture->writeBlob(file.spaceID, QStringLiteral("GV-NEW"), "new content"));
    CEventDownloadFinished *event = storedEvent(file, QStringLiteral("GV-NEW"), 3);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    CTestJobSynchronizer &worker = m_Fixture->worker();
    worker.m_Exchange = exchange;
    CSynchronizer &queue = m_Fixture->queue();
    queue.onNewEvent(event);
    AEvent *taken = nullptr;
    QVERIFY(queue.getNextSynchronizerJob(&taken));
    QSignalSpy blob(&worker, &CFSJobSynchronizer::blobExchangeDelayed);
    QSignalSpy refreshPath(&worker, &CFSJobSynchronizer::refreshDBPathInfo);

    QVERIFY(!worker.processDownloadFinishedEvent(static_cast<CEventDownloadFinished *>(taken)));

    QCOMPARE(m_Fixture->status(eventID), status);
    QCOMPARE(blob.count(), status == 5 ? 1 : 0);
    if (status == 5) {
        QCOMPARE(blob.first().at(3).toString(), cPath);
        QCOMPARE(blob.first().at(4).toString(), cName);
        QCOMPARE(errorOf(blob.first().at(5)), 3);
    }
    QCOMPARE(refreshPath.count(), 0);
    QCOMPARE(m_Fixture->versionFlags(file.spaceID, "GV-NEW") & 8, 8);
    QCOMPARE(TestSupport::readFile(filePath(file)), cInFolder);
    QVERIFY(!queue.isSpaceDeactivated(file.spaceID));
    QVERIFY(!queue.isEventIDKnown(eventID));
}

void TstSyncDownload::missingBlobAskedForAgain_data()
{
    QTest::addColumn<unsigned int>("syncStatus");
    QTest::addColumn<unsigned int>("downloadContent");
    QTest::addColumn<bool>("asked");
    QTest::newRow("normal space") << 0u << 4u << true;
    QTest::newRow("metadata only") << 0u << 5u << false;
    QTest::newRow("sync status 1") << 1u << 4u << false;
}

// The blob is not in the archive: the version stays unarchived, the event keeps its row (a later
// delivery applies it) and the blob is asked for again where the space downloads content.
void TstSyncDownload::missingBlobAskedForAgain()
{
    QFETCH(unsigned int, syncStatus);
    QFETCH(unsigned int, downloadContent);
    QFETCH(bool, asked);
    const SFile file = makeFile(QStringLiteral("missing"));
    QVERIFY(file.spaceID);
    QVERIFY(m_Fixture->setSpaceState(file.spaceID, syncStatus, downloadContent));
    CEventDownloadFinished *event = storedEvent(file, QStringLiteral("GV-NEW"), 0);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    CTestJobSynchronizer &worker = m_Fixture->worker();
    QSignalSpy again(&worker, &CFSJobSynchronizer::doReDownloadBlob);
    QSignalSpy refreshPath(&worker, &CFSJobSynchronizer::refreshDBPathInfo);
    TestSupport::LogCapture log;

    QVERIFY(!worker.processDownloadFinishedEvent(event));

    QVERIFY(log.contains(QStringLiteral("blob not found in archive")));
    QCOMPARE(m_Fixture->status(eventID), 1);
    QCOMPARE(m_Fixture->versionFlags(file.spaceID, "GV-NEW"), 0);
    QCOMPARE(worker.m_ExchangeCalls, 0);
    QCOMPARE(refreshPath.count(), 0);
    QCOMPARE(again.count(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(again.first().at(0).toUInt(), file.spaceID);
        QCOMPARE(again.first().at(1).toString(), QStringLiteral("GV-NEW"));
        QCOMPARE(again.first().at(2).toString(), cName);
    }
    QCOMPARE(TestSupport::readFile(filePath(file)), cInFolder);
    QVERIFY(!m_Fixture->queue().isEventIDKnown(eventID));
}

void TstSyncDownload::damagedBlobEndsItsEvent_data()
{
    QTest::addColumn<int>("creatorType");
    QTest::newRow("received download") << 0;
    QTest::newRow("the synchroniser's own download") << 3;
}

// A download whose blob the exchange refuses as damaged ends its event: no row is held to ask
// again (each fetch brings an event of its own), the file is not told as received, and after the
// bounded number of copies the version is flagged corrupted and told once. Events of a version
// given up end at once, asking nothing, raising nothing, writing nothing into the folder.
void TstSyncDownload::damagedBlobEndsItsEvent()
{
    QFETCH(int, creatorType);
    const SFile file = makeFile(QStringLiteral("damaged"));
    QVERIFY(file.spaceID);
    CTestJobSynchronizer &worker = m_Fixture->worker();
    worker.m_Exchange = CTestJobSynchronizer::eReal;
    QSignalSpy again(&worker, &CFSJobSynchronizer::doReDownloadBlob);
    QSignalSpy delayed(&worker, &CFSJobSynchronizer::blobExchangeDelayed);
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    const int copies = DamagedBlobs::cMaxFetches;
    for (int copy = 1; copy <= copies + 2; ++copy) {
        // Each fetch brings the same damaged bytes, archived as its download records them.
        QVERIFY(m_Fixture->writeBlob(file.spaceID, QStringLiteral("GV-NEW"), "no blob at all, damaged"));
        m_Fixture->db().exec(QStringLiteral(
            "UPDATE tbl_version SET Flags = Flags | 8 WHERE GlobalID = 'GV-NEW' AND SpaceID = %1")
                                 .arg(file.spaceID));
        CEventDownloadFinished *event = storedEvent(file, QStringLiteral("GV-NEW"), uchar(creatorType));
        QVERIFY(event);
        const quint32 eventID = event->getEventID();
        QString thrown;
        try {
            worker.processDownloadFinishedEvent(event);
        } catch (CException *e) {
            thrown = QString::fromUtf8(e->what());
            delete e;
        }
        QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
        QVERIFY2(m_Fixture->eventRows(file.spaceID).isEmpty(),
            qPrintable(QStringLiteral("copy %1 left %2")
                           .arg(copy)
                           .arg(m_Fixture->eventRows(file.spaceID).join(QLatin1String("; ")))));
        QCOMPARE(again.count(), qMin(copy, copies - 1));
        QCOMPARE(m_Fixture->versionFlags(file.spaceID, "GV-NEW") & 16, copy >= copies ? 16 : 0);
        // Only the one entry of the damaged file; never "received".
        QCOMPARE(m_Fixture->history().m_ClassTypes.size(), copy >= copies ? 1 : 0);
        QVERIFY(!m_Fixture->queue().isEventIDKnown(eventID));
    }
    QCOMPARE(worker.m_ExchangeCalls, copies);
    QCOMPARE(delayed.count(), 0);
    QCOMPARE(TestSupport::readFile(filePath(file)), cInFolder);
    QVERIFY2(
        log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join(QLatin1Char('\n'))));
}

void TstSyncDownload::localChangeIsNotOverwritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("modifiedMs");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("written");
    QTest::newRow("the recorded file") << cInFolder << cCreatedMs << true << true;
    QTest::newRow("other size") << QByteArray("changed here, longer") << cCreatedMs << true << false;
    QTest::newRow("same size, other time")
        << QByteArray("recorded CONTENT") << cCreatedMs + 60000 << true << false;
    QTest::newRow("same size, same second, other content")
        << QByteArray("recorded CONTENT") << cCreatedMs + 500 << true << false;
    QTest::newRow("no file") << QByteArray() << qint64(0) << true << true;
    QTest::newRow("a file where none is recorded") << cInFolder << cCreatedMs << false << true;
    QTest::newRow("nothing where none is recorded") << QByteArray() << qint64(0) << false << true;
}

// Local data first: a file in the folder that is not the version recorded there was changed here
// and is left alone in its place (an edit of the recorded version) or moved aside (where none is
// recorded); either way its bytes stay in the space folder. The version is archived, the row
// deleted, the folder refreshed.
void TstSyncDownload::localChangeIsNotOverwritten()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, modifiedMs);
    QFETCH(bool, recorded);
    QFETCH(bool, written);
    const SFile file = makeFile(QStringLiteral("local"));
    QVERIFY(file.spaceID);
    if (!recorded) {
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE ID = %1")
                .arg(file.seeded.fileId("GF-REPORT"))));
    }
    if (content.isEmpty())
        QVERIFY(QFile::remove(filePath(file)));
    else
        QVERIFY(m_Fixture->archiver().writeFile(
            file.spaceID, cPath, cName, content, QDateTime::fromMSecsSinceEpoch(modifiedMs, Qt::UTC)));
    QVERIFY(m_Fixture->writeSealedBlob(file.spaceID, QStringLiteral("GV-NEW"), "new content"));
    CEventDownloadFinished *event = storedEvent(file, QStringLiteral("GV-NEW"), 3);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    CTestJobSynchronizer &worker = m_Fixture->worker();
    worker.m_Exchange = CTestJobSynchronizer::eReal;

    QVERIFY(worker.processDownloadFinishedEvent(event));

    QCOMPARE(TestSupport::readFile(filePath(file)), written ? QByteArray("new content") : content);
    QStringList docs;
    for (QDirIterator it(m_Fixture->archiver().spaceRoot(file.spaceID) + QStringLiteral("docs"), QDir::Files);
         it.hasNext();)
        docs << QString::fromLatin1(TestSupport::readFile(it.next()));
    // Only the recorded version itself is ours to replace.
    if (!content.isEmpty() && !(recorded && written))
        QVERIFY2(docs.contains(QString::fromLatin1(content)), qPrintable(docs.join(QLatin1Char(' '))));
    QCOMPARE(m_Fixture->status(eventID), -1);
    QCOMPARE(m_Fixture->versionFlags(file.spaceID, "GV-NEW") & 8, 8);
}

// A space folder that is not there (an unmounted disk, a removed folder) is never written
// through: the exchange waits with the event's row marked 5.
void TstSyncDownload::unavailableRootIsWaitedFor()
{
    const SFile file = makeFile(QStringLiteral("unavailable"));
    QVERIFY(file.spaceID);
    QVERIFY(m_Fixture->writeBlob(file.spaceID, QStringLiteral("GV-NEW"), "new content"));
    CEventDownloadFinished *event = storedEvent(file, QStringLiteral("GV-NEW"), 3);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    const QString marker = m_Fixture->archiver().spaceRoot(file.spaceID)
        + QLatin1String(CSpacePathGuard::C_SPACE_MARKER_FOLDER);
    QVERIFY(QDir(marker).removeRecursively());
    CTestJobSynchronizer &worker = m_Fixture->worker();

    QVERIFY(!worker.processDownloadFinishedEvent(event));
    QVERIFY(QDir().mkpath(marker));

    QCOMPARE(worker.m_ExchangeCalls, 0);
    QCOMPARE(m_Fixture->status(eventID), 5);
    QCOMPARE(m_Fixture->versionFlags(file.spaceID, "GV-NEW") & 8, 8);
    QCOMPARE(TestSupport::readFile(filePath(file)), cInFolder);
}

// A download finished whose version is not recorded yet while an older row of the space waits (the
// version's creation, put aside while the exchange waited for room and fed after it): its row
// stays, so that it is applied once the version is there; with no older row left it goes.
void TstSyncDownload::finishedBeforeItsVersion()
{
    const SFile file = makeFile(QStringLiteral("beforeversion"));
    QVERIFY(file.spaceID);
    CEventDownloadFinished *older = storedEvent(file, QStringLiteral("GV-OLD"), 0);
    QVERIFY(older);
    const quint32 olderID = older->getEventID();
    IGuardedEmit::deleteEvent(older);
    CEventDownloadFinished *event = storedEvent(file, QStringLiteral("GV-LATER"), 0);
    QVERIFY(event);
    const quint32 eventID = event->getEventID();
    CTestJobSynchronizer &worker = m_Fixture->worker();
    TestSupport::LogCapture log;
    QVERIFY(!worker.processDownloadFinishedEvent(event));
    QVERIFY(m_Fixture->status(eventID) != -1);
    QVERIFY2(!log.contains(QStringLiteral("no version information found")), qPrintable(log.text()));
    QCOMPARE(worker.m_ExchangeCalls, 0);

    // Nothing older waits any more: the event goes.
    QVERIFY(m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(olderID)));
    CEventDownloadFinished *again
        = downloadFinished(file.spaceID, file.globalSpaceID, QStringLiteral("GV-LATER"), 0);
    again->setEventID(eventID);
    QVERIFY(!worker.processDownloadFinishedEvent(again));
    QCOMPARE(m_Fixture->status(eventID), -1);
    QCOMPARE(worker.m_ExchangeCalls, 0);
}

void TstSyncDownload::createAndQueue_data()
{
    QTest::addColumn<unsigned int>("syncStatus");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("started");
    QTest::newRow("sync status 0") << 0u << 0 << 0;
    QTest::newRow("sync status 1") << 1u << 2 << 1;
}

// The synchroniser's own download-finished event: stored as a waiting row of this device and
// queued behind the events already waiting.
void TstSyncDownload::createAndQueue()
{
    QFETCH(unsigned int, syncStatus);
    QFETCH(int, flags);
    QFETCH(int, started);
    const quint32 spaceID = m_Fixture->newSpace(QStringLiteral("create"));
    QVERIFY(spaceID);
    QVERIFY(m_Fixture->setSpaceState(spaceID, syncStatus, 4));
    const QString globalSpaceID = m_Fixture->globalSpaceID(spaceID);
    CSynchronizer &queue = m_Fixture->queue();
    AEvent *waiting = receivedRename(spaceID, globalSpaceID, QStringLiteral("w.txt"));
    QVERIFY(m_Fixture->store(waiting));
    queue.onNewEvent(waiting);
    CTestJobSynchronizer &worker = m_Fixture->worker();
    QSignalSpy eventInStarted(&worker, &CFSJobSynchronizer::eventInStarted);

    worker.context().delays().createDownloadFinishedEventAndDelay(
        globalSpaceID, QStringLiteral("GV-MADE"), spaceID);

    const QStringList rows = m_Fixture->db().rows(QStringLiteral(
        "SELECT ID, EventStatus, Flags, CreatorID FROM tbl_eventin WHERE SpaceID = %1 ORDER BY ID")
                                                      .arg(spaceID));
    QCOMPARE(rows.size(), 2);
    const QStringList row = rows.at(1).split(QLatin1Char('|'));
    QCOMPARE(row.at(1), QStringLiteral("1"));
    QCOMPARE(row.at(2).toInt(), flags);
    QCOMPARE(row.at(3), QV2GlobalData()->getGlobalDeviceID());
    QCOMPARE(eventInStarted.count(), started);
    if (started)
        QCOMPARE(eventInStarted.first().at(0).toUInt(), 59u);

    AEvent *first = nullptr;
    AEvent *second = nullptr;
    QVERIFY(queue.getNextSynchronizerJob(&first));
    QVERIFY(queue.getNextSynchronizerJob(&second));
    QCOMPARE(first, waiting);
    QVERIFY(second);
    QCOMPARE(int(second->getClassTypeID()), 59);
    QCOMPARE(second->getEventID(), row.at(0).toUInt());
    QCOMPARE(int(second->getCreatorType()), 3);
    QCOMPARE(second->getSpaceID(), spaceID);
    QCOMPARE(second->getGlobalSpaceID(), globalSpaceID);
    QCOMPARE(static_cast<CEventDownloadFinished *>(second)->getGlobalID(), QStringLiteral("GV-MADE"));
    QCOMPARE(second->getGlobalCreatorID(), QV2GlobalData()->getGlobalDeviceID());
    IGuardedEmit::deleteEvent(first);
    IGuardedEmit::deleteEvent(second);
}

// By a local version id: its global id is read first; an unknown version raises the database
// layer's exception to the caller and stores nothing.
void TstSyncDownload::createByLocalVersionID()
{
    const SFile file = makeFile(QStringLiteral("bylocal"));
    QVERIFY(file.spaceID);
    CTestJobSynchronizer &worker = m_Fixture->worker();
    worker.context().delays().createDownloadFinishedEventAndDelay(
        file.globalSpaceID, file.seeded.versionId("GV-NEW"), file.spaceID);
    AEvent *queued = nullptr;
    QVERIFY(m_Fixture->queue().getNextSynchronizerJob(&queued));
    QCOMPARE(static_cast<CEventDownloadFinished *>(queued)->getGlobalID(), QStringLiteral("GV-NEW"));
    IGuardedEmit::deleteEvent(queued);

    auto e = TestSupport::thrown([&] {
        worker.context().delays().createDownloadFinishedEventAndDelay(
            file.globalSpaceID, quint32(999999), file.spaceID);
    });
    QVERIFY(e);
    QCOMPARE(m_Fixture->eventRows(file.spaceID).size(), 1);
    QVERIFY(!m_Fixture->queue().synchronizerJobsExist());
}

// Each statement of the road failing in turn: afterwards the event is either applied (row gone,
// version archived, file written) or its row is still there; no transaction stays open and no
// event object is left behind.
void TstSyncDownload::faultSweep()
{
    const SFile file = makeFile(QStringLiteral("sweep"));
    QVERIFY(file.spaceID);
    QVERIFY(m_Fixture->writeBlob(file.spaceID, QStringLiteral("GV-NEW"), "new content"));
    CTestJobSynchronizer &worker = m_Fixture->worker();
    CDBConnection *fresh = SyncTest::freshWorkerConnection(worker);
    QVERIFY(fresh);
    CDBConnection &connection = *fresh;

    int faults = 0;
    bool completed = false;
    for (int failing = 0; failing < 100 && !completed; ++failing) {
        // Every run starts from the same state.
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("DELETE FROM tbl_eventin WHERE SpaceID = %1").arg(file.spaceID)));
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_version SET Flags = 0 WHERE GlobalID = 'GV-NEW'")));
        QVERIFY(m_Fixture->archiver().writeFile(
            file.spaceID, cPath, cName, cInFolder, QDateTime::fromMSecsSinceEpoch(cCreatedMs, Qt::UTC)));
        const int live = IGuardedEmit::liveObjects();
        CEventDownloadFinished *event = storedEvent(file, QStringLiteral("GV-NEW"), 0);
        QVERIFY(event);
        const quint32 eventID = event->getEventID();

        int calls = 0;
        bool fired = false;
        SyncTest::failConnectionStatementAt(connection, failing, calls, fired);
        auto e = TestSupport::thrown([&] { worker.processDownloadFinishedEvent(event); });
        connection.setFaultHook(CDBConnection::FaultHook());
        Q_UNUSED(e);

        const QString step = QStringLiteral("statement %1").arg(failing);
        QVERIFY2(!connection.isInTransaction(), qPrintable(step));
        QVERIFY2(IGuardedEmit::liveObjects() == live, qPrintable(step));
        const bool applied = m_Fixture->status(eventID) == -1;
        if (applied) {
            QVERIFY2(m_Fixture->versionFlags(file.spaceID, "GV-NEW") & 8, qPrintable(step));
            QVERIFY2(TestSupport::readFile(filePath(file))
                    == CTestJobSynchronizer::contentOf(QStringLiteral("GV-NEW")),
                qPrintable(step));
        } else {
            QVERIFY2(fired, qPrintable(step));
            QVERIFY2(m_Fixture->status(eventID) == 1, qPrintable(step));
        }
        if (fired)
            ++faults;
        else
            completed = applied;
        QVERIFY2(fired || applied, qPrintable(step));
    }
    QVERIFY(completed);
    QVERIFY(faults >= 5);
}

QTEST_GUILESS_MAIN(TstSyncDownload)
#include "tst_syncdownload.moc"
