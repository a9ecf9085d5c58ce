// The job manager on the private database server, with the fake scheduler:
// uploads recorded and queued in the builders' order, the rebuild of the
// queue from its tables, crashes at the kill points of a package upload with
// exactly-once results, synchronisation and space switching, downloads with
// the archive shortcut, activation, deletes and the real file names.
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "JobQueueSupport.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

using namespace JobQueueTest;

namespace {

// The package ID comes from the blob name through the manager's own packageIDOf, so blob and
// package fit together without the caller naming the package. The size 4 is the length of the text
// "blob" that seedPackage writes to the archive. With realName left empty the manager has to find
// the user's file name itself, which handOverQueuesBlobsBeforeTheirPackage relies on.
QSharedPointer<CTransferCommandUploadBlob> preparedBlob(
    quint32 spaceID, const QString &blobName, const QString &realName = QString())
{
    QSharedPointer<CTransferCommandUploadBlob> blob(new CTransferCommandUploadBlob());
    blob->setSpaceID(spaceID);
    blob->setBlobName(blobName);
    blob->setRelatedMessageID(CJobManager::packageIDOf(blobName));
    blob->setRealFileName(realName);
    blob->m_TransferSize = 4;
    return blob;
}

// The package command carries only its space, ID, event count and size. It lists no related blobs,
// so which blobs belong to it has to follow from the ID they share, and the order from the caller
// handing the blobs over first.
QSharedPointer<CTransferCommandSendMessages> preparedPackage(
    quint32 spaceID, const QString &packageID, quint32 events = 3)
{
    QSharedPointer<CTransferCommandSendMessages> package(new CTransferCommandSendMessages());
    package->setSpaceID(spaceID);
    package->setGlobalID(packageID);
    package->setEventCount(events);
    package->m_TransferSize = 7;
    return package;
}

} // namespace

// The fixture with the database lives for the whole run, while init empties the tables and creates
// the spaces anew before each test function and data row. A test seeds rows and archive files
// first, then makes a manager, then attaches a fake scheduler that plays the transfers. Where a
// test goes through a restart it makes a second manager on the same tables. The job container,
// slot manager and network state are process-wide instances and outlive a manager.
class TstJobManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<CQueueFixture> m_F;
    // Database IDs of the two spaces, assigned again by init for every test. Space A keeps the
    // default settings; space B is created with TransferEnabled 0, so commands for it are held
    // back until the space is switched on.
    unsigned int m_A = 0;
    unsigned int m_B = 0;
    QString m_P; // a package id unique to this run

    CQueueFixture &f() { return *m_F; }
    // Gives a row as "File|Status", for example "<package>_1|42". The order by ID is the order of
    // insertion, so comparing the list also checks that blobs were recorded before their package.
    QStringList uploadRows()
    {
        return f().rows(QStringLiteral("SELECT File, Status FROM tbl_transferout ORDER BY ID"));
    }
    // Indexes start at 1, matching the loops in seedPackage and handOver: blobOf(1) is the first
    // blob of the current package.
    QString blobOf(int index) const { return m_P + QLatin1Char('_') + QString::number(index); }
    // A package of this run with `blobs` blobs that travel apart, their versions
    // seeded and their archive files written.
    void seedPackage(const QString &packageID, int blobs, unsigned int space)
    {
        for (int i = 1; i <= blobs; ++i) {
            const QString blob = packageID + QLatin1Char('_') + QString::number(i);
            // The user's file name is built as "file<package>-<i>.txt". Other tests expect exactly
            // this form when they check the name the manager looked up for a blob, so a change
            // here has to be made there as well.
            QVERIFY(f().addVersion(
                space, QStringLiteral("file%1-%2.txt").arg(packageID).arg(i), blob.toLatin1()));
            QVERIFY(!f().writeArchiveBlob(space, blob, "blob").isEmpty());
        }
        QVERIFY(!f().writePackage(space, packageID).isEmpty());
    }
    // Plays the builders: blobs 1 to n go in first and the package last. The rows get their IDs in
    // this order and the expected lists depend on it; with the package first, it would stand ahead
    // of the blobs it has to wait for.
    void handOver(CJobManager &jm, const QString &packageID, int blobs, unsigned int space)
    {
        for (int i = 1; i <= blobs; ++i)
            jm.onBlobPreparedForUpload(
                preparedBlob(space, packageID + QLatin1Char('_') + QString::number(i)));
        jm.onMessagePreparedForUpload(preparedPackage(space, packageID));
    }

private slots:
    void initTestCase()
    {
        // The slot manager is shared by the whole process, so the count is set once for all tests
        // here.
        CSlotManager::instance()->setSlotCount(5);
        m_F = std::make_unique<CQueueFixture>("jobmanager");
        QVERIFY(m_F->isValid());
    }
    void cleanupTestCase() { m_F.reset(); }

    void init()
    {
        // init runs before each data row too, so the counter gives prefixes P1R, P2R, P3R and so
        // on. No two rows share a package ID, and a file or log entry of an earlier row cannot be
        // taken for one of the current row.
        static int round = 0;
        QVERIFY(f().clear());
        m_A = f().addSpace(QStringLiteral("A"));
        m_B = f().addSpace(QStringLiteral("B"), {{QStringLiteral("TransferEnabled"), 0}});
        QVERIFY(m_A && m_B);
        // Has to follow both addSpace calls, or the new spaces would not be among those loaded.
        // metadataOnlySpaceIsNotActivated calls it again after changing a space's DownloadContent
        // directly in the table.
        f().loadSpaces();
        m_P = CQueueFixture::uniqueID(QStringLiteral("P%1R").arg(++round));
    }

    void freshManagerOnAnEmptyDatabase()
    {
        // With false the manager is not yet synchronised: handed-over work is recorded but not
        // queued until onSyncStateChanged(eOnline), as offlineHandOverWaitsForTheReload shows. The
        // spies are attached before the start because the signals come from inside that call.
        auto jm = f().newManager(false);
        QSignalSpy counts(jm.get(), &CJobManager::doTransferCounts);
        QSignalSpy jobs(jm.get(), &CJobManager::doNewJobs);
        QCOMPARE(jm->getState(), 0);
        QCOMPARE(jm->nextCommandID(), quint64(1));
        jm->onJobManagerStarted();
        QCOMPARE(counts.count(), 1);
        // The first number is the uploads, blobs and packages together, and the second the
        // downloads. An empty database still gives one report of both zeros, so a listener gets a
        // defined starting value.
        QCOMPARE(counts.first(), (QVariantList {0u, 0u}));
        QCOMPARE(jobs.count(), 1);
        QCOMPARE(int(CNetworkState::instance()->getTransferFlags()), 0);
        jm->onTermination();
        QCOMPARE(jm->getState(), 1);
    }

    void handOverQueuesBlobsBeforeTheirPackage()
    {
        seedPackage(m_P, 2, m_A);
        auto jm = f().newManager();
        CFakeScheduler scheduler(f(), *jm);
        QSignalSpy progress(jm.get(), &CJobManager::doNewBlobInProgress);
        handOver(*jm, m_P, 2, m_A);
        // Recording writes status 42 at once, before anything is transferred. The same rows are
        // what a rebuild reads after a restart.
        QCOMPARE(uploadRows(), (QStringList {blobOf(1) + "|42", blobOf(2) + "|42", m_P + "|42"}));
        QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferout WHERE Type <> 42"), 0);
        QCOMPARE(jm->blobUploadCount(), quint64(2));
        QCOMPARE(jm->messageUploadCount(), quint64(1));
        // The transfer list shows the user's file names and "Meta-Daten" for the package.
        QCOMPARE(progress.count(), 3);
        // Argument 3 of the signal is the name shown. The blob was handed over without a real
        // name, so this one was looked up from the version that seedPackage stored.
        QCOMPARE(progress.at(0).at(3).toString(), QStringLiteral("file%1-1.txt").arg(m_P));
        QCOMPARE(progress.at(2).at(3).toString(), QStringLiteral("Meta-Daten"));
        // The letters tell the kind of transfer the fake scheduler ran: U a blob upload, P a
        // package, D a download and X a delete. Both blobs have to be through before the package
        // is handed out.
        QCOMPARE(scheduler.drain(), (QStringList {"U:" + blobOf(1), "U:" + blobOf(2), "P:" + m_P}));
        QVERIFY(uploadRows().isEmpty());
        // The scheduler's log stands for what reached the space's depot and holds packages only;
        // the two blobs do not show up in it. Exactly one entry and one finish mean that the
        // package was neither lost nor sent twice.
        QCOMPARE(scheduler.log.value(m_A), QStringList {m_P});
        QCOMPARE(scheduler.finished.value(m_P), 1);
        QCOMPARE(jm->blobUploadCount() + jm->messageUploadCount(), quint64(0));
    }

    void refusedBlobHoldsItsPackageBack()
    {
        seedPackage(m_P, 2, m_A);
        // Takes away the archive file of blob 2 but leaves its version row, so the manager knows
        // the blob and its name and yet finds nothing to upload. The log line "Blob exists:" is
        // what it writes in this case.
        QVERIFY(QFile::remove(CJobManager::archiveFileOf(f().globalSpaceID(m_A), blobOf(2))));
        auto jm = f().newManager();
        CFakeScheduler scheduler(f(), *jm);
        TestSupport::LogCapture log;
        handOver(*jm, m_P, 2, m_A);
        QVERIFY(log.contains(QStringLiteral("Blob exists:")));
        // The package is recorded (nothing is lost) but does not go.
        QCOMPARE(uploadRows(), (QStringList {blobOf(1) + "|42", m_P + "|42"}));
        QCOMPARE(scheduler.drain(), (QStringList {"U:" + blobOf(1)}));
        QVERIFY(scheduler.log.value(m_A).isEmpty());
        // Nor after a restart: the rebuild finds the blob missing from the archive.
        jm.reset();
        auto again = f().newManager();
        CFakeScheduler second(f(), *again);
        again->onJobManagerStarted();
        QVERIFY(second.drain().isEmpty());
        // Blob 1 was uploaded before the restart and its row went with that. The package row stays
        // at 42, so the package is still on record although nothing was handed out for it.
        QCOMPARE(uploadRows(), QStringList {m_P + "|42"});
    }

    // Rows as a crash or the scheduler left them: statuses 42, 43 and 777,
    // published rows, missing files, a resume position.
    void rebuildMatrix()
    {
        // Writes the version, the archive blob and the package file for m_P only. The other rows
        // inserted below have no such files, which is what sets their outcomes apart.
        seedPackage(m_P, 1, m_A);
        const QString gone = m_P + QStringLiteral("G");
        const QString published = m_P + QStringLiteral("_9pub");
        const QString publishedGone = m_P + QStringLiteral("_8pub");
        // A published row finds its file in the local publish folder instead of the archive. The
        // five bytes written here come back as the command's transfer size; publishedGone gets no
        // file.
        QFile pub(CArchiveManager::getLocalPublishFolder(true, true) + published);
        QVERIFY(pub.open(QIODevice::WriteOnly) && pub.write("12345") == 5);
        pub.close();
        auto insert = [&](const QString &parent, const QString &file, int status, int flags, int position,
                          int events) {
            // QString::arg fills the lowest numbered place still open, so the calls follow the
            // numbers in the SQL text and not the order of the lambda's parameters: position is %2
            // and comes before parent and file. The call with two arguments fills %3 and %4 in one
            // pass.
            QVERIFY(f().db().exec(
                QStringLiteral("INSERT INTO tbl_transferout (SpaceID, Position, ParentGlobalID, Type, "
                               "File, Status, Flags, EventCount) VALUES (%1, %2, '%3', 42, '%4', %5, %6, %7)")
                    .arg(m_A)
                    .arg(position)
                    .arg(parent, file)
                    .arg(status)
                    .arg(flags)
                    .arg(events)));
        };
        // An upload cut off in the middle: status 43 at position 1000. The blob is queued again
        // with seek position 1000, and no row is left in status 43 after the rebuild.
        insert(m_P, blobOf(1), 43, 0, 1000, 0);
        // A package does not resume as a blob does: the stored position 5 is dropped and it starts
        // again at 0. It is marked as a possible resend, because the row alone does not tell
        // whether the package had already arrived.
        insert(QString(), m_P, 42, 0, 5, 3);
        // This package has no file in the archive, so it is logged as "messagefile exists:" and
        // gets no command.
        insert(QString(), gone, 42, 0, 0, 1);
        // Status 777 marks a package that has reached the depot and only has to be finished. The 4
        // is its event count, which doEventOutFinished has to carry on.
        insert(QString(), QStringLiteral("DONE") + m_P, 777, 0, 0, 4);
        insert(QString(), QString(), 42, 0, 0, 0);
        // Flags 1 marks a published file and becomes m_IsPublic on the command. The next row has
        // no file in the publish folder and is queued all the same, with size 0, where a package
        // without its file is left out.
        insert(QString(), published, 42, 1, 0, 0);
        insert(QString(), publishedGone, 42, 1, 0, 0);
        auto jm = f().newManager(false);
        CFakeScheduler scheduler(f(), *jm);
        // The rebuild runs inside onSyncStateChanged, so this spy and the log capture have to be
        // in place before that call.
        QSignalSpy outFinished(jm.get(), &CJobManager::doEventOutFinished);
        TestSupport::LogCapture log;
        jm->onSyncStateChanged(CNetworkState::eOnline);
        QVERIFY(log.contains(QStringLiteral("messagefile exists:")));
        QVERIFY(log.contains(QStringLiteral("no globalID!")));
        // 777: announced, finished by the listener once, no command.
        QCOMPARE(scheduler.finished.value(QStringLiteral("DONE") + m_P), 1);
        QCOMPARE(outFinished.count(), 1);
        QCOMPARE(outFinished.first().first().toUInt(), 4u);
        CJobContainer *c = CJobContainer::instance();
        TTransferCommandPtr blob = c->getUploadByGlobalID(m_A, blobOf(1));
        QVERIFY(blob);
        QCOMPARE(blob->getSeekPos(), quint64(1000));
        QCOMPARE(blob.staticCast<CTransferCommandUploadBlob>()->getRealFileName(),
            QStringLiteral("file%1-1.txt").arg(m_P));
        TTransferCommandPtr package = c->getUploadByGlobalID(m_A, m_P);
        QVERIFY(package && package->getSeekPos() == 0 && package->isPossibleResend());
        QVERIFY(!c->getUploadByGlobalID(m_A, gone));
        TTransferCommandPtr pubCommand = c->getUploadByGlobalID(m_A, published);
        QVERIFY(pubCommand && pubCommand->m_IsPublic);
        QCOMPARE(pubCommand->m_TransferSize, qint64(5));
        TTransferCommandPtr pubGone = c->getUploadByGlobalID(m_A, publishedGone);
        QVERIFY(pubGone && pubGone->m_TransferSize == 0);
        // Command ids are used up by the skipped package but not by 777 or the empty row.
        QCOMPARE(package->getCommandID(), blob->getCommandID() + 1);
        // With n as the blob's ID, the package has n+1, the skipped package used up n+2 and the
        // published file gets n+3, which is the package's ID plus 2.
        QCOMPARE(pubCommand->getCommandID(), package->getCommandID() + 2);
        QCOMPARE(f().count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout WHERE Status = 43")), 0);
        // A second reload in this run announces the 777 row no more.
        f().db().exec(QStringLiteral(
            "INSERT INTO tbl_transferout (SpaceID, Position, ParentGlobalID, Type, File, Status, "
            "Flags, EventCount) VALUES (%1, 0, '', 42, 'AGAIN%2', 777, 0, 1)")
                          .arg(m_A)
                          .arg(m_P));
        // Created after the first rebuild, so the announcement of the DONE row is not counted and
        // the expected 1 stands for the AGAIN row alone, over both restarts.
        QSignalSpy announced(jm.get(), &CJobManager::newMessageFileUploaded);
        jm->onRestart();
        jm->onRestart();
        QCOMPARE(announced.count(), 1);
        // QFile closes its file when destroyed but does not delete it, so the published file is
        // removed by hand.
        QFile::remove(pub.fileName());
    }

    void killPoints_data()
    {
        QTest::addColumn<QString>("point");
        QTest::newRow("after the insert") << "insert";
        QTest::newRow("after the move (row still 42)") << "move";
        QTest::newRow("after 777") << "777";
    }
    // Runs a package upload up to the given point, drops manager and queue, and starts again from
    // the tables. Whatever the point, the depot must end with the package once, the finish must be
    // reported once and no row may remain.
    void killPoints()
    {
        QFETCH(QString, point);
        seedPackage(m_P, 1, m_A);
        QMap<quint32, QStringList> depotLog;
        {
            auto jm = f().newManager();
            CFakeScheduler scheduler(f(), *jm);
            handOver(*jm, m_P, 1, m_A);
            // The blob is brought to its end first, since the package is not handed out while its
            // blob is ahead of it in the space.
            TTransferCommandPtr blob = scheduler.next();
            scheduler.start(blob);
            scheduler.finish(blob);
            TTransferCommandPtr package = scheduler.next();
            QVERIFY(package && package->getCommandType() == 3);
            // For "insert" neither branch applies and the package is merely on record. With "move"
            // it is in the depot log but its row still says 42, so the restart queues it again.
            // With "777" the row says that it arrived, and only the finish is left.
            if (point == QLatin1String("move"))
                scheduler.appendOnly(package);
            else if (point == QLatin1String("777"))
                scheduler.appendAndMark(package);
            // Copied out because the scheduler ends with this block. What reached the depot
            // outlives the process, unlike the queue.
            depotLog = scheduler.log;
            // The process dies here: the queue in memory is gone.
        }
        // The container is a process-wide instance and does not go with the manager. Without
        // emptying it the second run would find the old commands and would no longer prove that
        // the tables are enough.
        CJobContainer::instance()->abortAll();
        auto jm = f().newManager(false);
        CFakeScheduler scheduler(f(), *jm);
        // The second scheduler starts with what the first one left in the depot. A package
        // appended again would then show as two entries; with an empty log the "move" case could
        // not fail that way.
        scheduler.log = depotLog;
        jm->onJobManagerStarted();
        jm->onSyncStateChanged(CNetworkState::eOnline);
        scheduler.drain();
        QCOMPARE(scheduler.log.value(m_A), QStringList {m_P});
        QCOMPARE(scheduler.finished.value(m_P), 1);
        QVERIFY(uploadRows().isEmpty());
    }

    void offlineHandOverWaitsForTheReload()
    {
        seedPackage(m_P, 1, m_A);
        auto jm = f().newManager(false);
        CFakeScheduler scheduler(f(), *jm);
        QSignalSpy jobs(jm.get(), &CJobManager::doNewJobs);
        QSignalSpy counts(jm.get(), &CJobManager::doTransferCounts);
        // While offline the hand-over writes both rows and counts them as two uploads, but emits
        // no doNewJobs and leaves the container empty. The commands are made from the rows once
        // the manager goes online.
        handOver(*jm, m_P, 1, m_A);
        QCOMPARE(uploadRows().size(), 2);
        QCOMPARE(jobs.count(), 0);
        QCOMPARE(counts.last(), (QVariantList {2u, 0u}));
        QCOMPARE(CJobContainer::instance()->getTotalTransferCount(), 0);
        jm->onSyncStateChanged(CNetworkState::eOnline);
        QCOMPARE(counts.last(), (QVariantList {2u, 0u})); // counted once, from 0
        QCOMPARE(scheduler.drain(), (QStringList {"U:" + blobOf(1), "P:" + m_P}));
    }

    void spaceSwitching()
    {
        // B's transfers are off: its commands are queued offline and held back.
        seedPackage(m_P, 1, m_B);
        auto jm = f().newManager();
        CFakeScheduler scheduler(f(), *jm);
        QSignalSpy refeed(jm.get(), &CJobManager::doProcceedOldEventIns);
        handOver(*jm, m_P, 1, m_B);
        QVERIFY(CJobContainer::instance()->isSpaceOffline(m_B));
        QVERIFY(scheduler.drain().isEmpty());
        // Switching off asks for nothing, while switching on emits doProcceedOldEventIns once, so
        // that incoming events held back for the space are taken up again.
        jm->onSpaceSyncActiv(false, m_B);
        QCOMPARE(refeed.count(), 0);
        jm->onSpaceSyncActiv(true, m_B);
        QCOMPARE(refeed.count(), 1);
        // The scheduler switches the space on in the container; later commands come online.
        CJobContainer::instance()->setSpaceOnline(m_B);
        QCOMPARE(scheduler.drain(), (QStringList {"U:" + blobOf(1), "P:" + m_P}));
        // Adds a fresh command for B after the switch. Queuing for B had marked the space offline
        // at the first hand-over; doing so again here would stop the space that was just switched
        // on.
        jm->onDeleteFinally(m_B, blobOf(1));
        QVERIFY(!CJobContainer::instance()->isSpaceOffline(m_B));
    }

    void downloadsAndTheArchiveShortcut()
    {
        const QString v = m_P + QStringLiteral("_1");
        const QByteArray content("whole blob content");
        QVERIFY(f().addVersion(m_A, QStringLiteral("d.txt"), v.toLatin1(), content));
        // A partial archive file (a download cut off) is no shortcut.
        QVERIFY(!f().writeArchiveBlob(m_A, v, content.left(5)).isEmpty());
        auto jm = f().newManager();
        CFakeScheduler scheduler(f(), *jm);
        // What the fake depot delivers for this ID. Draining the queue then completes the archive
        // file, and this is what makes the next request take the shortcut.
        scheduler.depotContent.insert(v, content);
        QSignalSpy started(jm.get(), &CJobManager::doEventInStarted);
        jm->onAddBlobForDownload(m_A, v, QString(), content.size());
        QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferload"), 1);
        QCOMPARE(jm->downloadCount(), quint64(1));
        // A second request while it waits is refused by the table: one command only.
        jm->onAddBlobForDownload(m_A, v, QString(), content.size());
        QCOMPARE(CJobContainer::instance()->getBlobDownloadCount(), 1);
        QCOMPARE(scheduler.drain(), QStringList {"D:" + v});
        // The signal belongs to the shortcut here: the real download just drained did not emit it,
        // so the count of 1 further down comes from the request answered from the archive.
        QCOMPARE(started.count(), 0);
        // Now whole: a request is answered from the archive.
        jm->onAddBlobForDownload(m_A, v, QString(), content.size());
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toUInt(), 59u);
        QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferload"), 0);
        QCOMPARE(
            f().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE EventStatus = 1 AND Flags = 0")),
            1);
        // A row left by a crash after the download: the rebuild finishes it, no download.
        QVERIFY(f().db().exec(
            QStringLiteral("INSERT INTO tbl_transferload (SpaceID, GlobalID, Priority, FileName, Size) "
                           "VALUES (%1, '%2', 0, '', %3)")
                .arg(m_A)
                .arg(v)
                .arg(content.size())));
        jm->onRestart();
        QCOMPARE(CJobContainer::instance()->getBlobDownloadCount(), 0);
        QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferload"), 0);
        QCOMPARE(started.count(), 2);
    }

    // The archive shortcut's record whose commit went through, on a request (no row) and on the
    // rebuild (a row left by a crash). Its answer lost (2013), the commit is found committed: the
    // download is finished at once, its event started once. An error told after the commit went
    // through (1105) leaves the program not knowing: the download is queued marked, and its
    // completion takes the stored event for its own instead of storing a second one.
    void archiveShortcutAnswerLost_data()
    {
        // refed: the stored event is taken up (handed on and done with) before the retry.
        QTest::addColumn<bool>("rebuild");
        // The native error number the injected fault reports. The commit has gone through in both
        // cases; what differs is whether the manager can find that out.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("refed");
        QTest::newRow("request, its answer lost") << false << 2013 << false;
        QTest::newRow("rebuild, its answer lost") << true << 2013 << false;
        QTest::newRow("request, an error told after it") << false << 1105 << false;
        QTest::newRow("rebuild, an error told after it") << true << 1105 << false;
        QTest::newRow("request, an error told after it, event taken up before the retry")
            << false << 1105 << true;
        QTest::newRow("rebuild, an error told after it, event taken up before the retry")
            << true << 1105 << true;
    }
    void archiveShortcutAnswerLost()
    {
        QFETCH(bool, rebuild);
        QFETCH(int, code);
        QFETCH(bool, refed);
        const QString v = m_P + QStringLiteral("_1");
        const QByteArray content("whole blob content");
        QVERIFY(f().addVersion(m_A, QStringLiteral("d.txt"), v.toLatin1(), content));
        QVERIFY(!f().writeArchiveBlob(m_A, v, content).isEmpty());
        if (rebuild) {
            // The row a crash left behind, in place before the manager goes online, so the rebuild
            // meets it. In the request cases the manager writes the row itself.
            QVERIFY(f().db().exec(
                QStringLiteral("INSERT INTO tbl_transferload (SpaceID, GlobalID, Priority, FileName, "
                               "Size) VALUES (%1, '%2', 0, '', %3)")
                    .arg(m_A)
                    .arg(v)
                    .arg(content.size())));
        }
        auto jm = f().newManager(false);
        QSignalSpy started(jm.get(), &CJobManager::doEventInStarted);
        // The hook sits on the connection the manager itself works with, since it is the manager's
        // own commit that has to be hit.
        CDBConnection &connection = jm->dataBase()->dbConnection();
        int lost = 0;
        bool stored = false;
        // The answer of the commit that carries the event.
        connection.setLostAnswerHook([&](const QString &statement, int) {
            // Remembers that the event's insert has passed, so that the fault falls on the commit
            // that follows. For example, a COMMIT after an insert into tbl_transferload alone goes
            // by untouched, and the first COMMIT after the insert into tbl_eventin is hit. The
            // check on lost limits this to one fault, so later commits work again.
            stored = stored || statement.startsWith(QLatin1String("INSERT INTO tbl_eventin"));
            if (lost > 0 || !stored || statement != QLatin1String("COMMIT"))
                return QSqlError();
            ++lost;
            return QSqlError(QStringLiteral("injected"), QStringLiteral("answer lost"),
                QSqlError::StatementError, QString::number(code));
        });
        // In the rebuild cases going online is what reads the row and takes the shortcut. In the
        // request cases there is no row yet, and the request after it sets things going.
        jm->onSyncStateChanged(CNetworkState::eOnline);
        if (!rebuild)
            jm->onAddBlobForDownload(m_A, v, QString(), content.size());
        // The hook refers to local variables of this function and must not outlive them. Taking it
        // off also lets the retry below run on the same database without interference.
        connection.setLostAnswerHook(CDBConnection::FaultHook());
        QCOMPARE(lost, 1);
        const QString events
            = QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE EventStatus = 1 AND Flags = 0");
        QCOMPARE(f().count(events), 1);
        if (code == 2013) {
            // Found committed: done, once.
            QCOMPARE(started.count(), 1);
            QVERIFY(!CJobContainer::instance()->getDownloadByGlobalID(m_A, v));
            QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferload"), 0);
            return;
        }
        QCOMPARE(started.count(), 0);
        TTransferCommandPtr queued = CJobContainer::instance()->getDownloadByGlobalID(m_A, v);
        QVERIFY(queued);
        QVERIFY(queued.staticCast<CTransferCommandDownloadBlob>()->completionMayBeRecorded());
        // The row (the request's too, written before the record) went with the commit.
        QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferload"), 0);

        // Kept to tell reuse from a new record: if the retry stored its own event, the ID it
        // returns would differ from this one.
        const qlonglong storedID = f().count(QStringLiteral("SELECT MAX(ID) FROM tbl_eventin"));
        // Deleting the row stands for the event having been handed on and finished. The retry then
        // finds neither a download row nor an event and still has to report success, with no event
        // to start.
        if (refed)
            QVERIFY(f().db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(storedID)));
        // Plays the completion of the marked download directly, without a scheduler. The result
        // tells apart whether the completion is on record and whether there is an event the caller
        // still has to start.
        CJobManager::SDownloadRecord record = CJobManager::recordDownloadFinished(
            *jm->dataBase(), m_A, f().globalSpaceID(m_A), v, true, true);
        QVERIFY(record.recorded);
        if (refed) {
            // Done with already: the retry completes without a second event.
            QVERIFY(!record.event);
            QCOMPARE(f().count(events), 0);
        } else {
            QVERIFY(record.event);
            QCOMPARE(qlonglong(record.event->getEventID()), storedID);
            QCOMPARE(record.event->getGlobalID(), v);
            QCOMPARE(f().count(events), 1);
        }
        QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferload"), 0);
    }

    void messageDownloadNeedsALogPosition()
    {
        auto jm = f().newManager();
        TestSupport::LogCapture log;
        jm->onAddMessageForDownload(m_A, m_P + QStringLiteral("_2M"), QStringLiteral("m.txt"));
        QVERIFY(log.contains(QStringLiteral("You cant do that with such an old Space!!")));
        // The place marker is %2 followed by the letter M, so the stored ID is the package ID plus
        // "M", without the index that the requested "<package>_2M" has. With this row present the
        // same request that was refused above gets a command.
        QVERIFY(f().db().exec(
            QStringLiteral("INSERT INTO tbl_logposition (SpaceID, LogPosition, GlobalID, MsgSize) "
                           "VALUES (%1, 'pos', '%2M', 1)")
                .arg(m_A)
                .arg(m_P)));
        jm->onAddMessageForDownload(m_A, m_P + QStringLiteral("_2M"), QStringLiteral("m.txt"));
        TTransferCommandPtr download = CJobContainer::instance()->getDownload();
        QVERIFY(download);
        auto d = download.staticCast<CTransferCommandDownloadBlob>();
        QVERIFY(d->isMessage());
        QVERIFY(d->getTransferID() != 0);
    }

    // Of three versions, _2 lies complete in the archive and _1 and _3 do not. Activation
    // therefore queues two downloads, finishes one version by the shortcut with one started event,
    // moves SyncStatus from 2 to 0 and asks for a restart once.
    void activationAndBulkDownload()
    {
        QVERIFY(f().addVersion(m_A, QStringLiteral("a.txt"), (m_P + "_1").toLatin1()));
        const QByteArray whole("in the archive already");
        QVERIFY(f().addVersion(m_A, QStringLiteral("b.txt"), (m_P + "_2").toLatin1(), whole));
        QVERIFY(f().addVersion(m_A, QStringLiteral("c.txt"), (m_P + "_3").toLatin1()));
        QVERIFY(!f().writeArchiveBlob(m_A, m_P + "_2", whole).isEmpty());
        f().db().exec(QStringLiteral("UPDATE tbl_space SET SyncStatus = 2 WHERE ID = %1").arg(m_A));
        auto jm = f().newManager();
        QSignalSpy restart(jm.get(), &CJobManager::doRestart);
        QSignalSpy started(jm.get(), &CJobManager::doEventInStarted);
        jm->onActivateSpace(m_A);
        QCOMPARE(CJobContainer::instance()->getBlobDownloadCount(), 2);
        QCOMPARE(jm->downloadCount(), quint64(2));
        QCOMPARE(started.count(), 1);
        QCOMPARE(restart.count(), 1);
        QCOMPARE(f().rows(QStringLiteral("SELECT SyncStatus FROM tbl_space WHERE ID = %1").arg(m_A)),
            QStringList {"0"});
        // The bulk download over the same rows queues nothing twice.
        jm->onDownloadVersionsBulk(m_A, true);
        // Run with both values of the flag: _1 and _3 already have their download queued, so the
        // count has to stay at 2 either way.
        jm->onDownloadVersionsBulk(m_A, false);
        QCOMPARE(CJobContainer::instance()->getBlobDownloadCount(), 2);
    }

    void activationOffline()
    {
        QVERIFY(f().addVersion(m_A, QStringLiteral("a.txt"), (m_P + "_1").toLatin1()));
        f().db().exec(QStringLiteral("UPDATE tbl_space SET SyncStatus = 2 WHERE ID = %1").arg(m_A));
        auto jm = f().newManager(false);
        QSignalSpy restart(jm.get(), &CJobManager::doRestart);
        // Offline, activation records the download row but makes no command and asks for no
        // restart. SyncStatus still goes to 0, so the activation is not left half done until the
        // connection returns.
        jm->onActivateSpace(m_A);
        QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferload"), 1);
        QCOMPARE(CJobContainer::instance()->getTotalTransferCount(), 0);
        QCOMPARE(restart.count(), 0);
        // Ends in a state the scanner accepts; the reload queues the rows.
        QCOMPARE(f().rows(QStringLiteral("SELECT SyncStatus FROM tbl_space WHERE ID = %1").arg(m_A)),
            QStringList {"0"});
        jm->onSyncStateChanged(CNetworkState::eOnline);
        QCOMPARE(CJobContainer::instance()->getBlobDownloadCount(), 1);
    }

    void metadataOnlySpaceIsNotActivated()
    {
        QVERIFY(f().addVersion(m_A, QStringLiteral("a.txt"), (m_P + "_1").toLatin1()));
        f().db().exec(QStringLiteral("UPDATE tbl_space SET DownloadContent = 5, SyncStatus = 2 WHERE ID = %1")
                          .arg(m_A));
        f().loadSpaces();
        auto jm = f().newManager();
        // With DownloadContent 5 the activation must have no effect at all: no download row is
        // written, and SyncStatus keeps the 2 it was given instead of going to 0.
        jm->onActivateSpace(m_A);
        QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferload"), 0);
        QCOMPARE(f().rows(QStringLiteral("SELECT SyncStatus FROM tbl_space WHERE ID = %1").arg(m_A)),
            QStringList {"2"});
    }

    void finalDeleteDropsPendingTransfers()
    {
        seedPackage(m_P, 1, m_A);
        auto jm = f().newManager();
        CFakeScheduler scheduler(f(), *jm);
        jm->onBlobPreparedForUpload(preparedBlob(m_A, blobOf(1)));
        // Writes the delete's row before the manager is told, as the row is expected to be there
        // and to go when the delete is done. The blob's upload is still waiting at this point, and
        // the final delete has to take it out, leaving X as the one transfer that runs.
        QVERIFY(f().db().api().addVersionToDelete(m_A, blobOf(1).toLatin1(), false));
        jm->onDeleteFinally(m_A, blobOf(1));
        QCOMPARE(jm->blobUploadCount(), quint64(0));
        QCOMPARE(scheduler.drain(), QStringList {"X:" + blobOf(1)});
        QCOMPARE(f().count("SELECT COUNT(*) FROM tbl_transferdelete"), 0);
    }

    void withdrawnPublishedFileIsNotUploadedEvenOffline()
    {
        const QString name = m_P + QStringLiteral("_1pub.txt");
        QVERIFY(f().db().exec(
            QStringLiteral("INSERT INTO tbl_transferout (SpaceID, Position, ParentGlobalID, Type, File, "
                           "Status, Flags, EventCount) VALUES (%1, 0, '', 42, '%2', 42, 1, 0)")
                .arg(m_A)
                .arg(name)));
        auto jm = f().newManager(false);
        QSignalSpy removed(jm.get(), &CJobManager::doRemoveTransferEntry);
        QSharedPointer<CTransferCommandDeleteBlob> withdraw(new CTransferCommandDeleteBlob());
        withdraw->setSpaceID(m_A);
        withdraw->setGlobalID(name);
        withdraw->m_IsPublic = true;
        // Offline there is no command in the container to take out, so the pending upload has to
        // be removed from the table itself. Otherwise the rebuild at the next connection would
        // upload the file that was just withdrawn. The delete is stored with Flags 1 from
        // m_IsPublic and runs once online.
        jm->onDeletePublicVersion(withdraw);
        QVERIFY(uploadRows().isEmpty());
        QCOMPARE(removed.count(), 1);
        QCOMPARE(f().rows(QStringLiteral("SELECT GlobalID, Flags FROM tbl_transferdelete")),
            QStringList {name + "|1"});
        CFakeScheduler scheduler(f(), *jm);
        jm->onSyncStateChanged(CNetworkState::eOnline);
        QCOMPARE(scheduler.drain(), QStringList {"X:" + name});
    }

    void deleteRebuild()
    {
        // Four rows give three commands: the one with the empty ID is skipped, and the two D2 rows
        // are both queued, as equal IDs are not merged. D1 has Flags 3, which contains the bit 1
        // for published, so its command is public.
        QVERIFY(f().db().exec(
            QStringLiteral("INSERT INTO tbl_transferdelete (SpaceID, GlobalID, Status, Flags) VALUES "
                           "(%1, 'D1', 1, 3), (%1, '', 1, 0), (%1, 'D2', 1, 0), (%1, 'D2', 1, 0)")
                .arg(m_A)));
        auto jm = f().newManager();
        CJobContainer *c = CJobContainer::instance();
        QCOMPARE(c->getTotalTransferCount(), 3);
        TTransferCommandPtr first = c->getDelete();
        QVERIFY(first && first->getGlobalID() == QLatin1String("D1") && first->m_IsPublic);
    }

    void realFileNames()
    {
        const QByteArray v = (m_P + "_1").toLatin1();
        QVERIFY(f().addVersion(m_A, QStringLiteral("old.txt"), v));
        auto jm = f().newManager();
        QCOMPARE(jm->retrieveRealFileName(m_A, v), QStringLiteral("old.txt"));
        // Renames the file behind the manager's back; tbl_file knows it under "F" plus the version
        // ID. The second lookup has to give the new name, so a name found once may not be kept for
        // later calls.
        f().db().exec(QStringLiteral("UPDATE tbl_file SET Name = 'new.txt' WHERE GlobalID = 'F%1'")
                          .arg(QString::fromLatin1(v)));
        QCOMPARE(jm->retrieveRealFileName(m_A, v), QStringLiteral("new.txt"));
        TestSupport::LogCapture log;
        // An unknown version gives an empty name and a log line, not an error the caller would
        // have to catch.
        QCOMPARE(jm->retrieveRealFileName(m_A, "nothing_1"), QString());
        QVERIFY(log.contains(QStringLiteral("retrieveRealFileName failed.")));
    }

    // Type 1 adds a blob upload and type 2 a download, while type 8 switches the log transfer on
    // and counts as one download however often it is reported. After the first five calls that is
    // 1 upload and 2 + 1 = 3 downloads, and the flags are 1 + 2 + 8 = 11.
    void transferCountsAndFlags()
    {
        auto jm = f().newManager(false);
        QSignalSpy counts(jm.get(), &CJobManager::doTransferCounts);
        jm->onNewTransferCount(1, true, 0);
        jm->onNewTransferCount(2, true, 0);
        jm->onNewTransferCount(2, true, 0);
        jm->onNewTransferCount(8, true, 0);
        jm->onNewTransferCount(8, true, 0);
        QCOMPARE(int(CNetworkState::instance()->getTransferFlags()), 11);
        QCOMPARE(counts.last(), (QVariantList {1u, 3u}));
        // One report of the end is enough although the start was reported twice, which takes the
        // downloads from 3 to 2. The two ends of type 1 that follow meet a count of 1; it has to
        // stop at 0, as an unsigned count would otherwise wrap round to a huge number.
        jm->onNewTransferCount(8, false, 0);
        jm->onNewTransferCount(1, false, 99);
        jm->onNewTransferCount(1, false, 99);
        QCOMPARE(jm->blobUploadCount(), quint64(0));
        QCOMPARE(jm->logTransferActive(), quint64(0));
        // The value 3 is not taken as 1 and 2 together: neither count moves, and the last report
        // stays at 0 uploads and 2 downloads.
        jm->onNewTransferCount(3, true, 0);
        QCOMPARE(counts.last(), (QVariantList {0u, 2u}));
    }
};

QTEST_GUILESS_MAIN(TstJobManager)
#include "tst_jobmanager.moc"
