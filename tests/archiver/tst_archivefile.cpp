// The file step: a new file waits one delay and is then archived (its blob decrypts to the file,
// its fingerprint is the file's digest, one stored outgoing event with the blob's sizes); a
// changing or held-open file waits; a changed file gets a version only when its content or time
// says so; a version that leaves the tree conflicted is reported; and a blob that cannot be made
// records nothing and the job waits.
#include "ArchiveSupport.h"
#include "EventsAndMessages/CEventBlobError.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBSpaceMetaEntry.h"
#include "dbapi/CHistoryText.h"
#include "fsapi/CFSOperations.h"
#include "threading/CException.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

using namespace ArchiveTest;

namespace {

// All file times derive from this one whole-second UTC value and addSecs(), so the distance
// between two saves is exactly the number a data row gives and never depends on the clock.
const QDateTime cTime = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// The file `name` with its first version V1 on no parent and the versions `one` and `other` both
// made over it (a branch), `shown` current and in the folder.
QList<DBAPITest::SSeed> branchedFile(
    const QString &name, const QByteArray &one, const QByteArray &other, const QByteArray &shown)
{
    using namespace DBAPITest;
    // The labels live only in the seed. Callers turn them into row ids through the returned
    // SSeeded, with fileId("F") and versionId(one), so `shown` has to be a label listed here.
    return {file(QStringLiteral("/"), name, "F"), version("F", "V1", 1, 4, 3), version("F", one, 2, 4, 4),
        version("F", other, 3, 4, 5), DBAPITest::parent("V1", ""), DBAPITest::parent(one, "V1"),
        DBAPITest::parent(other, "V1"), current("F", shown)};
}

} // namespace

// One fixture and one archiver serve the whole class, while init() and cleanup() give each data
// row its own space, worker and spies. The tests act as the worker: they build a job, run the step
// in their own thread, then look at the database, the pre-archive folder and the signals.
class TstArchiveFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void newFileDelayedOnceThenArchived_data();
    void newFileDelayedOnceThenArchived();
    void unsettledFileWaits_data();
    void unsettledFileWaits();
    void versionNeeded_data();
    void versionNeeded();
    void conflictReported_data();
    void conflictReported();
    void editOfTheFolderVersionKeepsItsRecordedTime_data();
    void editOfTheFolderVersionKeepsItsRecordedTime();
    void blobFailureRecordsNothing_data();
    void blobFailureRecordsNothing();
    void unavailableSpaceWaits_data();
    void unavailableSpaceWaits();

private:
    // Runs the file step on `job` (the worker takes the reference); a job still in hand
    // afterwards is released as the dispatcher would.
    bool run(CArchiveJob *job);
    // Archives the file as it is now as a forced, settled job of `modify` kind.
    bool archiveNow(const QString &name, bool modify);
    // File names are appended to this path directly, so it has to end with a separator.
    QString root() const { return m_Fix->spaceRoot(m_Space); }
    void resetSpies();

    // Members are destroyed in reverse order, so the spies go before the worker they watch, the
    // worker before the archiver it points to, and the archiver before the fixture.
    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fix;
    std::unique_ptr<CArchiver> m_Archiver;
    std::unique_ptr<CStepArchiver> m_Worker;
    unsigned int m_Space = 0;
    std::unique_ptr<QSignalSpy> m_NewEvent;
    std::unique_ptr<QSignalSpy> m_History;
    std::unique_ptr<QSignalSpy> m_OutStarted;
    std::unique_ptr<QSignalSpy> m_Refresh;
    std::unique_ptr<QSignalSpy> m_Conflict;
};

void TstArchiveFile::initTestCase()
{
    // This has to precede init(), which builds the spies: QSignalSpy can only record arguments
    // whose types the meta-type system knows.
    registerInterfacePayloadMetaTypes();
    m_Fix = std::make_unique<ArchiverTest::CArchiverFixture>("archivefile");
    QVERIFY(m_Fix->isValid());
    // The tests take delayed jobs out themselves and call the step directly, so their job counts
    // hold only if nothing else picks up jobs meanwhile.
    m_Archiver = std::make_unique<CArchiver>(CArchiver::eWithoutWorkers);
}

void TstArchiveFile::init()
{
    // A fresh space per row starts without versions, events or jobs, which is why the tests can
    // compare absolute counts.
    m_Space = newSpace(*m_Fix);
    QVERIFY(m_Space);
    m_Worker = std::make_unique<CStepArchiver>(m_Archiver.get());
    m_Fix->prepareWorker(*m_Worker);
    // Digests are compared unless a test says otherwise. The worker is rebuilt for each row, so
    // the override in versionNeeded() doesn't reach later rows.
    m_Worker->setHashCompare(true);
    m_NewEvent = std::make_unique<QSignalSpy>(m_Worker.get(), &CFSJobArchiver::newEvent);
    m_History = std::make_unique<QSignalSpy>(m_Worker.get(), &CFSJobArchiver::newHistoryEvent);
    m_OutStarted = std::make_unique<QSignalSpy>(m_Worker.get(), &CFSJobArchiver::eventOutStarted);
    m_Refresh = std::make_unique<QSignalSpy>(m_Worker.get(), &CFSJobArchiver::refreshDBPathInfo);
    m_Conflict = std::make_unique<QSignalSpy>(m_Worker.get(), &CFSJobArchiver::conflictDetected);
}

void TstArchiveFile::resetSpies()
{
    // Clearing a spy drops the stored variants but not the objects their pointers refer to, so the
    // two spies that carry AEvent pointers go through releaseSpied() instead. Treat any event
    // taken from them earlier as gone after this call.
    releaseSpied(*m_NewEvent);
    releaseSpied(*m_History);
    m_OutStarted->clear();
    m_Refresh->clear();
    m_Conflict->clear();
}

void TstArchiveFile::cleanup()
{
    // resetSpies() dereferences all five spies, and they exist only once init() has got past its
    // check of the new space.
    if (m_NewEvent)
        resetSpies();
    m_NewEvent.reset();
    m_History.reset();
    m_OutStarted.reset();
    m_Refresh.reset();
    m_Conflict.reset();
    m_Worker.reset();
    // The archiver outlives the row, and getNextDelayedArchiveJob() is called without a space. A
    // job left waiting here could therefore be handed to a later test.
    m_Archiver->removeAllJobs(m_Space);
}

void TstArchiveFile::cleanupTestCase()
{
    m_Archiver.reset();
    m_Fix.reset();
}

bool TstArchiveFile::run(CArchiveJob *job)
{
    m_Worker->take(job);
    // True doesn't mean that a version was made: a forced job whose file needs no new version also
    // returns true, as versionNeeded() shows. False means the job was put back to wait.
    const bool result = m_Worker->processInternalCreateFileOrVersion();
    // The result is taken first, because this ends the worker's hold on the job. Callers must not
    // touch `job` once run() has returned.
    m_Worker->cleanUpCurrentJob();
    return result;
}

bool TstArchiveFile::archiveNow(const QString &name, bool modify)
{
    // A job for a new file carries id 0. A `modify` job needs the id of the existing row, so the
    // file must have been archived before, and it is looked up in the root folder only.
    const unsigned int id = modify ? fileID(m_Fix->db(), m_Space, QStringLiteral("/"), name) : 0;
    CArchiveJob *job = fileJob(m_Space, root(), QStringLiteral("/"), name, modify, id);
    // Force skips the wait for a changing or held-open file, so a caller sees only whether a
    // version was due.
    job->m_Force = true;
    return run(job);
}

void TstArchiveFile::newFileDelayedOnceThenArchived_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("1000 bytes") << randomBytes(1000, 1);
    QTest::newRow("compressible") << QByteArray(200000, 'a');
    // This is 8388685 bytes: two full stretches of 4194304 and a short tail of 77, so the content
    // ends in the middle of a block.
    QTest::newRow("three blocks") << randomBytes(2 * 4194304 + 77, 2);
}

void TstArchiveFile::newFileDelayedOnceThenArchived()
{
    QFETCH(QByteArray, content);
    // The blank and the brackets check that a name with special characters reaches the disk, the
    // database and the event unchanged.
    const QString name = QStringLiteral("new [1].txt");
    QVERIFY(writeFile(root(), QStringLiteral("/docs/"), name, content, cTime));

    // First sight: delayed, nothing recorded.
    QVERIFY(!run(fileJob(m_Space, root(), QStringLiteral("/docs/"), name, false, 0, false)));
    // The job above was built with a trailing false, which marks it as not having waited yet. Jobs
    // built without that argument count as settled and are archived on their first run.
    QCOMPARE(m_Archiver->getDelayedJobCount(m_Space), 1);
    QVERIFY(versionRows(m_Fix->db(), m_Space).isEmpty());
    QCOMPARE(m_NewEvent->count(), 0);

    // The job comes back with an unchanged file: archived.
    CArchiveJob *again = nullptr;
    QVERIFY(m_Archiver->getNextDelayedArchiveJob(&again));
    QVERIFY(again);
    // One delay has been counted, and since the file hasn't changed in the meantime, the next run
    // must not add a second.
    QCOMPARE(again->m_DelayCount, 1);
    QVERIFY(run(again));

    const QStringList versions = versionRows(m_Fix->db(), m_Space);
    QCOMPARE(versions.size(), 1);
    QCOMPARE(incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space)), QString());
    // A row is one string with fields split by '|': field 0 is the version id, field 3 the flags
    // and field 4 the fingerprint in upper-case hex.
    const unsigned int versionID = versions.first().section(QLatin1Char('|'), 0, 0).toUInt();
    // Bit 4 of the flags tells whether the blob is compressed. Every non-empty content is expected
    // to have it, even random bytes; only the empty file goes without.
    const bool compressed = versions.first().section(QLatin1Char('|'), 3, 3).toUInt() & 4;
    QCOMPARE(compressed, !content.isEmpty());

    QByteArray restored;
    QVERIFY(readBlob(m_Space, versionID, m_Fix->spaceKey(m_Space), compressed, restored));
    QCOMPARE(restored, content);
    // MD5 of no data is still a 16-byte digest, but an empty file is recorded with an empty
    // fingerprint, so the digest can't be used for that row.
    const QByteArray fingerprint = content.isEmpty() ? QByteArray() : md5(content);
    QCOMPARE(versions.first().section(QLatin1Char('|'), 4, 4).toLatin1(), fingerprint.toHex().toUpper());

    // The folder's event (the folder was recorded on the way), then the file's, with the blob's
    // sizes; both emitted.
    std::vector<SStored> stored = storedEvents(m_Fix->db(), m_Space);
    QCOMPARE(int(stored.size()), 2);
    // Both events are checked before use, as the lines below dereference them.
    QVERIFY(stored[0].event && stored[1].event);
    QCOMPARE(int(stored[0].event->getClassTypeID()), int(C_EVENTTYPE_FOLDER_CREATED));
    QCOMPARE(stored[1].status, 1u);
    AEvent *event = stored[1].event.get();
    QCOMPARE(int(event->getClassTypeID()), int(C_EVENTTYPE_FIRST_FILE_CREATED));
    QCOMPARE(versionIDOf(event), versionID);
    // The blob's file name is simply the version id. Its size is read from disk, so the sizes in
    // the event are checked against the real file.
    const qint64 blobSize = QFileInfo(preArchive(m_Space) + QString::number(versionID)).size();
    CEventFileInfo *info = event->getFileInfo();
    QCOMPARE(info->getArchiveSizeInBytes(), blobSize);
    // The size in KB is rounded down but is at least 1 for a blob that has bytes: 500 bytes give
    // 1, 2500 give 2, and only an empty blob gives 0.
    QCOMPARE(info->getArchiveSize(), blobSize == 0 ? 0 : qMax<qint64>(1, blobSize / 1024));
    QCOMPARE(info->getFileSize(), qint64(content.size()));
    QCOMPARE(info->getFingerPrint(), fingerprint);
    QCOMPARE(info->getFilePath(), QStringLiteral("/docs/"));
    QCOMPARE(info->getFileName(), name);

    QCOMPARE(m_NewEvent->count(), 2);
    QCOMPARE(
        int(m_NewEvent->at(0).first().value<AEvent *>()->getClassTypeID()), int(C_EVENTTYPE_FOLDER_CREATED));
    // The pointer belongs to the spy's record and is good only until resetSpies() runs.
    AEvent *emitted = m_NewEvent->at(1).first().value<AEvent *>();
    // The emitted event has to carry the id of the stored row, so that receivers and the database
    // speak of the same event.
    QCOMPARE(emitted->getEventID(), stored[1].id);
    QCOMPARE(versionIDOf(emitted), versionID);
    QCOMPARE(emitted->getFileInfo()->getArchiveSizeInBytes(), blobSize);
    // Two events were emitted but only one start is signalled: the folder's event doesn't announce
    // one.
    QCOMPARE(m_OutStarted->count(), 1);
    QCOMPARE(m_OutStarted->first().first().toUInt(), quint32(C_EVENTTYPE_FIRST_FILE_CREATED));
    // Only the presence of this path is checked, since other folders may be refreshed as well.
    QVERIFY(m_Refresh->contains({QVariant::fromValue(quint32(m_Space)), QStringLiteral("/docs/")}));
    // Nothing but the blob is left in the pre-archive.
    QCOMPARE(QDir(preArchive(m_Space)).entryList(QDir::Files), QStringList {QString::number(versionID)});
}

void TstArchiveFile::unsettledFileWaits_data()
{
    QTest::addColumn<bool>("modify");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("heldOpen");
    QTest::addColumn<bool>("archived");
    QTest::newRow("create settled") << false << false << false << false << true;
    QTest::newRow("create changing") << false << false << true << false << false;
    // A reader doesn't hold back the first version of a file, but it does hold back a later one,
    // as "modify held open" shows.
    QTest::newRow("create held open") << false << false << false << true << true;
    QTest::newRow("create changing forced") << false << true << true << false << true;
    QTest::newRow("modify settled") << true << false << false << false << true;
    QTest::newRow("modify changing") << true << false << true << false << false;
    QTest::newRow("modify held open") << true << false << false << true << false;
    QTest::newRow("modify held open forced") << true << true << false << true << true;
}

void TstArchiveFile::unsettledFileWaits()
{
    QFETCH(bool, modify);
    QFETCH(bool, force);
    QFETCH(bool, changed);
    QFETCH(bool, heldOpen);
    QFETCH(bool, archived);
    const QString name = QStringLiteral("f.bin");
    QVERIFY(writeFile(root(), QStringLiteral("/"), name, "first", cTime));
    // A modify row needs a recorded first version. The second content is 60 s newer and of another
    // size, so a version is certainly due and only the wait decides the outcome. The spies are
    // emptied so that they count the second step alone.
    if (modify) {
        QVERIFY(archiveNow(name, false));
        QVERIFY(writeFile(root(), QStringLiteral("/"), name, "second content", cTime.addSecs(60)));
        resetSpies();
    }
    const QStringList before = versionRows(m_Fix->db(), m_Space);
    const unsigned int id = modify ? fileID(m_Fix->db(), m_Space, QStringLiteral("/"), name) : 0;
    CArchiveJob *job = fileJob(m_Space, root(), QStringLiteral("/"), name, modify, id);
    job->m_Force = force;
    // The size noted at the last delay is set one byte below the job's own size. The two can't
    // match, so the file looks as if it were still being written.
    if (changed)
        job->m_DelayedSize = job->m_Size - 1;
    // Declared outside the condition so that the handle stays open while the step runs; it is
    // closed only afterwards.
    QFile open(root() + name);
    if (heldOpen)
        QVERIFY(open.open(QIODevice::ReadOnly));

    QCOMPARE(run(job), archived);
    open.close();
    const QStringList after = versionRows(m_Fix->db(), m_Space);
    // The count before is 0 for a create row and 1 for a modify row, so an archived file leaves 1
    // or 2 versions.
    QCOMPARE(after.size(), before.size() + (archived ? 1 : 0));
    QCOMPARE(m_Archiver->getDelayedJobCount(m_Space), archived ? 0 : 1);
    // A file in the root yields just its own event; no folder has to be recorded on the way,
    // unlike with /docs/.
    QCOMPARE(m_NewEvent->count(), archived ? 1 : 0);
    QCOMPARE(incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space)), QString());
}

void TstArchiveFile::versionNeeded_data()
{
    QTest::addColumn<bool>("hashCompare");
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("newVersion");
    // Both contents are 10 bytes long, so a row that uses `other` changes the content without
    // changing the size.
    const QByteArray same("0123456789");
    const QByteArray other("abcdefghij");
    // Size and second prove nothing: new content that keeps both is a new version, digests or not.
    QTest::newRow("same size and time, new content") << false << QString() << other << 0 << true;
    QTest::newRow("same size and time, same content") << false << QString() << same << 0 << false;
    // Without digests a later time alone is enough for a version; with them, "hash: touched only"
    // makes none even 30 s later.
    QTest::newRow("same size, time later") << false << QString() << same << 1 << true;
    QTest::newRow("other size") << false << QString() << QByteArray("longer content") << 0 << true;
    QTest::newRow("hash: touched only") << true << QString() << same << 30 << false;
    QTest::newRow("hash: same size, new content") << true << QString() << other << 30 << true;
    QTest::newRow("hash: same size and second, new content") << true << QString() << other << 0 << true;
    // FAT keeps modification times in steps of 2 s, so a difference of up to 2 s is no proof of a
    // change there. The limit is inclusive: 2 s makes no version and 3 s does, while ext4 has no
    // such tolerance.
    QTest::newRow("fat: 2 s apart") << false << QStringLiteral("vfat") << same << 2 << false;
    QTest::newRow("fat: 3 s apart") << false << QStringLiteral("vfat") << same << 3 << true;
    QTest::newRow("exfat: 2 s apart") << false << QStringLiteral("exfat") << same << 2 << false;
    QTest::newRow("ext4: 2 s apart") << false << QStringLiteral("ext4") << same << 2 << true;
}

void TstArchiveFile::versionNeeded()
{
    QFETCH(bool, hashCompare);
    QFETCH(QString, fileSystem);
    QFETCH(QByteArray, content);
    QFETCH(int, secondsLater);
    QFETCH(bool, newVersion);
    // The step goes by the file system recorded for the space, not by the disk the test runs on,
    // so one machine can cover all the rows.
    if (!fileSystem.isEmpty()) {
        CDBSpaceMetaEntry meta;
        meta.setSpaceID(m_Space);
        meta.setType("QV2_INTERNAL_FILESYSTEM");
        meta.setName("SPACE_FS");
        meta.setValue(fileSystem);
        QVERIFY(m_Fix->db().api().insertSpaceMeta(meta));
    }
    m_Worker->setHashCompare(hashCompare);
    const QString name = QStringLiteral("v.txt");
    // This text has to equal `same` in the data function, or the rows with unchanged content would
    // compare different contents.
    QVERIFY(writeFile(root(), QStringLiteral("/"), name, "0123456789", cTime));
    QVERIFY(archiveNow(name, false));
    resetSpies();

    QVERIFY(writeFile(root(), QStringLiteral("/"), name, content, cTime.addSecs(secondsLater)));
    // The job is forced, so when no version appears it is because none was needed, not because the
    // job was put off.
    QVERIFY(archiveNow(name, true));
    QCOMPARE(versionRows(m_Fix->db(), m_Space).size(), newVersion ? 2 : 1);
    QCOMPARE(m_NewEvent->count(), newVersion ? 1 : 0);
    // resetSpies() empties the spies but not the database, so the first version's event still
    // counts here.
    QCOMPARE(int(storedEvents(m_Fix->db(), m_Space).size()), newVersion ? 2 : 1);
    QCOMPARE(incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space)), QString());
}

void TstArchiveFile::conflictReported_data()
{
    // The language the program spoke when it found the conflict.
    QTest::addColumn<QString>("madeIn");
    QTest::newRow("source language") << "";
    QTest::newRow("German") << "de";
    QTest::newRow("English") << "en";
}

void TstArchiveFile::conflictReported()
{
    QFETCH(QString, madeIn);
    using namespace DBAPITest;
    // installTranslator() keeps only a pointer, so the caller owns the translator and must keep it
    // alive for as long as it is installed.
    const auto catalogue = [](QTranslator &translator, const QString &language) {
        return translator.load(QStringLiteral("QuorvexVel_") + language, QStringLiteral(QV_TRANSLATIONS_DIR))
            && QCoreApplication::installTranslator(&translator);
    };
    QTranslator made;
    if (!madeIn.isEmpty())
        QVERIFY(catalogue(made, madeIn));
    const QString name = QStringLiteral("c.txt");
    // A received tree with two versions on one parent, the second one in the folder.
    const SSeeded seeded = m_Fix->db().seed(branchedFile(name, "V2", "V3", "V2"), m_Space);
    QVERIFY(seeded.fileId("F"));
    QVERIFY(writeFile(root(), QStringLiteral("/"), name, "changed here", cTime));

    // The edit continues V2, which is in the folder, while V3 stays a tip of its own. The tree
    // therefore still ends in two branches after the new version.
    CArchiveJob *job = fileJob(m_Space, root(), QStringLiteral("/"), name, true, seeded.fileId("F"));
    QVERIFY(run(job));
    QCOMPARE(m_NewEvent->count(), 1);
    QCOMPARE(m_Conflict->count(), 1);
    QCOMPARE(m_Conflict->first(),
        (QList<QVariant> {QVariant::fromValue(quint32(m_Space)), QStringLiteral("/"), name}));
    QCOMPARE(m_History->count(), 1);
    auto *error = dynamic_cast<CEventBlobError *>(m_History->first().first().value<AEvent *>());
    QVERIFY(error);
    // Kept in the source language whatever the program spoke: the entry is read in the language
    // of the moment.
    QCOMPARE(error->getErrorMessage(), QStringLiteral("conflicted."));
    // The report names the version that was edited, V2, and not the new one made from it.
    QCOMPARE(error->getLocalID(), seeded.versionId("V2"));
    QCOMPARE(error->getFileInfo()->getFileName(), name);
    QCOMPARE(error->getFileInfo()->getFilePath(), QStringLiteral("/"));
    QCOMPARE(int(error->getCreatorType()), 3);
    QCOMPARE(error->getSpaceID(), m_Space);
    // The first catalogue has to go before the entry is read, or it could supply texts in the
    // wrong language. For the row that installed none, this call does nothing.
    QCoreApplication::removeTranslator(&made);
    // The entry reads "File Error: c.txt conflicted.", which the English catalogue turns into
    // "File error: c.txt in conflict.". English needs a catalogue too, because its wording differs
    // from the source text.
    const QString entry = QStringLiteral("File Error: %1 %2").arg(name, error->getErrorMessage());
    for (const char *language : {"en", "de"}) {
        QTranslator shown;
        QVERIFY(catalogue(shown, QLatin1String(language)));
        QCOMPARE(CHistoryText::translated(entry),
            QLatin1String(language) == QLatin1String("en")
                ? QStringLiteral("File error: c.txt in conflict.")
                : QStringLiteral("Dateifehler: c.txt in Konflikt."));
        QCoreApplication::removeTranslator(&shown);
    }
}

void TstArchiveFile::editOfTheFolderVersionKeepsItsRecordedTime_data()
{
    QTest::addColumn<QDateTime>("saved");
    QTest::addColumn<QDateTime>("recorded");
    // The seeded versions' time.
    const QDateTime seeded = QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC);
    // The file was saved at second 1599996400, an hour before the seeded 1600000000. Recorded like
    // that, the edit would rank below B, so it gets 1600000001, one second past the seeded
    // versions.
    QTest::newRow("the save's time before the version shown") << seeded.addSecs(-3600) << seeded.addSecs(1);
    // Here the save is already later than the seeded versions, so its own time is kept.
    QTest::newRow("the save's time after it") << cTime << cTime;
}

// A conflict of A and B settled for B while the folder still holds A: the person's edit of A is
// recorded over A, at a time the conflict rule ranks above B, and the file takes that time, so that
// it still is the version recorded in the folder (a later look makes no version of it).
void TstArchiveFile::editOfTheFolderVersionKeepsItsRecordedTime()
{
    QFETCH(QDateTime, saved);
    QFETCH(QDateTime, recorded);
    using namespace DBAPITest;
    const QString name = QStringLiteral("s.txt");
    const SSeeded seeded = m_Fix->db().seed(branchedFile(name, "A", "B", "B"), m_Space);
    const unsigned int fileRow = seeded.fileId("F");
    QVERIFY(fileRow);
    // The seed makes B both the current version and the one in the folder. Only this update
    // separates the two, leaving B current and A on disk.
    QVERIFY(m_Fix->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE ID = %2")
                                 .arg(seeded.versionId("A"))
                                 .arg(fileRow)));
    QVERIFY(writeFile(root(), QStringLiteral("/"), name, "the person's edit of A", saved));

    QVERIFY(run(fileJob(m_Space, root(), QStringLiteral("/"), name, true, fileRow)));
    QCOMPARE(m_NewEvent->count(), 1);
    // The seeded versions are numbered 1 to 3, so a negative number picks out the one just made
    // here. The row gives its parent, its time in milliseconds and whether the file row points to
    // it as current and as in the folder.
    const QStringList edit = m_Fix->db().rows(
        QStringLiteral("SELECT p.GlobalID, CAST(v.Created AS SIGNED), f.CurrentVersionID = v.ID, "
                       "f.CurrentVersionInFSID = v.ID FROM tbl_version v JOIN tbl_parentversion e ON "
                       "e.VersionID = v.ID JOIN tbl_version p ON p.ID = e.ParentID JOIN tbl_file f ON "
                       "f.ID = v.FileID WHERE v.FileID = %1 AND v.VersionNo < 0")
            .arg(fileRow));
    // For the early save this is "A|1600000001000|1|1": the edit hangs on A, not on the current B,
    // and both pointers have moved to it.
    QCOMPARE(edit, QStringList {QStringLiteral("A|%1|1|1").arg(recorded.toMSecsSinceEpoch())});
    // The time on disk was moved as well. If it still differed from the recorded one, the file
    // would no longer match its own version.
    QCOMPARE(QFileInfo(root() + name).lastModified().toUTC(), recorded);

    // Looked at again: it is the recorded version, no new one.
    resetSpies();
    QVERIFY(archiveNow(name, true));
    QCOMPARE(m_NewEvent->count(), 0);
    // The four are V1, A, B and the edit.
    QCOMPARE(versionRows(m_Fix->db(), m_Space).size(), 4);
}

void TstArchiveFile::blobFailureRecordsNothing_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("no space key") << QStringLiteral("key");
    QTest::newRow("conversion stopped") << QStringLiteral("stop");
    QTest::newRow("pre-archive not a folder") << QStringLiteral("prearchive");
    QTest::newRow("blob name taken") << QStringLiteral("name");
}

void TstArchiveFile::blobFailureRecordsNothing()
{
    QFETCH(QString, cause);
    const QString name = QStringLiteral("b.dat");
    const QByteArray content = randomBytes(100000, 3);
    QVERIFY(writeFile(root(), QStringLiteral("/"), name, content, cTime));
    const QString preArchive = ArchiveTest::preArchive(m_Space);
    QStringList blocked;
    if (cause == QLatin1String("key")) {
        QVERIFY(setSpaceKey(*m_Fix, m_Space, QByteArray()));
    } else if (cause == QLatin1String("stop")) {
        // The request stays in force until clearStopRequest(), so the step below meets it even
        // though it was made before the job was taken.
        m_Worker->converter().requestStop();
    } else if (cause == QLatin1String("prearchive")) {
        // A plain file takes the folder's place under the same name; chopped(1) drops the trailing
        // separator, which a file name can't have.
        QVERIFY(QDir(preArchive).removeRecursively());
        QFile file(preArchive.chopped(1));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        // The ids the version could get.
        const qlonglong next = m_Fix->db().count(QStringLiteral(
            "SELECT AUTO_INCREMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA = '%1' AND "
            "TABLE_NAME = 'tbl_version'")
                                                     .arg(m_Fix->db().dataBaseName()));
        QVERIFY(next > 0);
        // The id is not known until the version is inserted, so five names in a row are taken:
        // with 12 as the next id, these are 12 to 16. Each is a folder with a subfolder in it,
        // which can neither be opened as a file nor removed as an empty folder.
        for (qlonglong id = next; id < next + 5; ++id) {
            blocked << preArchive + QString::number(id);
            QVERIFY(QDir().mkpath(blocked.last() + QStringLiteral("/x")));
        }
    }

    QVERIFY(!run(fileJob(m_Space, root(), QStringLiteral("/"), name, false, 0)));
    QCOMPARE(m_Archiver->getDelayedJobCount(m_Space), 1);
    QVERIFY(versionRows(m_Fix->db(), m_Space).isEmpty());
    // Not even the file's own row may stay behind; the id 0 says that none was found.
    QCOMPARE(fileID(m_Fix->db(), m_Space, QStringLiteral("/"), name), 0u);
    QVERIFY(storedEvents(m_Fix->db(), m_Space).empty());
    QCOMPARE(m_NewEvent->count(), 0);
    QCOMPARE(m_OutStarted->count(), 0);

    // The cause gone, the job that comes back is archived whole.
    m_Worker->converter().clearStopRequest();
    // All the causes are undone whichever one the row used. For the others this stores the same
    // key again.
    QVERIFY(setSpaceKey(*m_Fix, m_Space, m_Fix->spaceKey(m_Space)));
    // This deletes only a plain file. Where the pre-archive is still a folder the call fails and
    // leaves it alone, so the result isn't checked.
    QFile::remove(preArchive.chopped(1));
    for (const QString &path : qAsConst(blocked))
        QVERIFY(QDir(path).removeRecursively());
    m_Worker->newRun();
    QVERIFY(QDir().mkpath(preArchive));
    CArchiveJob *again = nullptr;
    QVERIFY(m_Archiver->getNextDelayedArchiveJob(&again));
    QVERIFY(run(again));
    QCOMPARE(versionRows(m_Fix->db(), m_Space).size(), 1);
    QCOMPARE(incompleteVersions(m_Fix->db(), m_Space, m_Fix->spaceKey(m_Space)), QString());
    // Only the blob of the successful run is there; the failed attempt must not leave a partial
    // file.
    QCOMPARE(QDir(preArchive).entryList(QDir::Files).size(), 1);
}

void TstArchiveFile::unavailableSpaceWaits_data()
{
    QTest::addColumn<bool>("known");
    QTest::newRow("unknown space") << false;
    QTest::newRow("root without its hidden folder") << true;
}

void TstArchiveFile::unavailableSpaceWaits()
{
    QFETCH(bool, known);
    const QString name = QStringLiteral("w.txt");
    QVERIFY(writeFile(root(), QStringLiteral("/"), name, "waiting", cTime));
    CArchiveJob *job = fileJob(m_Space, root(), QStringLiteral("/"), name, false, 0);
    // Forced, so the state of the space is the only thing left that can make the job wait.
    job->m_Force = true;
    const unsigned int space = known ? m_Space : 4242;
    // The job is built for the real space and then moved to an id that the test takes as unknown,
    // so the file itself exists in both rows.
    job->m_SpaceID = space;
    if (known)
        QVERIFY(QDir(root() + QStringLiteral(".quorvex")).removeRecursively());

    QVERIFY(!run(job));
    // Waiting jobs are counted under the job's own space id, which is 4242 in the unknown row.
    QCOMPARE(m_Archiver->getDelayedJobCount(space), 1);
    QVERIFY(versionRows(m_Fix->db(), m_Space).isEmpty());
    QCOMPARE(m_NewEvent->count(), 0);
    // cleanup() removes only the jobs of m_Space, so a job waiting under 4242 has to be taken out
    // here or it would stay in the shared archiver.
    m_Archiver->removeAllJobs(space);
    QVERIFY(QDir().mkpath(root() + QStringLiteral(".quorvex")));
}

// The guiless main creates a QCoreApplication, which the translators need, without requiring a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TstArchiveFile)
#include "tst_archivefile.moc"
