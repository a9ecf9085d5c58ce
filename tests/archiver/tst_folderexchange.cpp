// Two folders swap names in one step (a rename with RENAME_EXCHANGE), then one of them moves away
// and a folder from inside the other takes its place. The jobs reach the archiver by two roads: on
// the device where it happened (a scan's renames, one through a temporary name, and the watcher's
// moves), and on the device that applied it (its synchroniser already moved the rows through
// temporary names, and the watcher hands its own moves back as removals and folders moved in).
// Either way each folder keeps its entry, its id and its content, only the names change; nothing
// that stands on disk goes into the trash, no scan is asked for and nothing is logged as critical.
// Files still settling when the folders moved are archived where they stand now. Real database,
// real space folder, the whole road with the delayed worker.
#include "ArchiverSupport.h"
#include "CreateSupport.h"
#include "TestSupport.h"
#include "jobs/CArchiveJob.h"

#include "EventsAndMessages/ClassTypeIDs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

#include <memory>

using namespace ArchiverTest;
using namespace CreateTest;

namespace {

typedef CModuleTypes M;

bool exchange(const QString &a, const QString &b)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
               RENAME_EXCHANGE)
        == 0;
}

} // namespace

class TstFolderExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void exchangeAndPlaceTaken_data();
    void exchangeAndPlaceTaken();
    void writtenBeforeTheRenames_data();
    void writtenBeforeTheRenames();
    void reportedAfterItMovedOn_data();
    void reportedAfterItMovedOn();

private:
    // A new space and road for one row.
    bool newSpace();
    // The renames of a scan after /left and /right swapped, run through the normal worker.
    bool submitScanRenames(unsigned int rightID, quint64 leftFS, quint64 rightFS);
    // "<fingerprint in hex>|<size>" of the file's newest version.
    QString newestVersion(unsigned int fileID) const;
    // The rows below the root: live ones as "<id>|<path><name> <fsid>", trashed ones as
    // "<id>|trashed".
    QStringList rows() const;
    // Runs the delayed worker until nothing waits (a settling file may need a second look).
    bool settle();
    // A creation reported again for a recorded file (its content written a moment ago): the job
    // waits in the delayed worker for the file to settle.
    bool reportAgain(const QString &path, const QString &name);
    quint64 idOf(const QString &path, const QString &name = QString()) const
    {
        return fsId(m_Fixture->absolutePath(m_Space, path, name));
    }

    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CRoad> m_Road;
    quint32 m_Space = 0;
    int m_Spaces = 0;
};

void TstFolderExchange::initTestCase()
{
    m_Fixture = std::make_unique<CArchiverFixture>("folderexchange");
    QVERIFY(m_Fixture->isValid());
}

void TstFolderExchange::cleanupTestCase()
{
    m_Road.reset();
    m_Fixture.reset();
}

QStringList TstFolderExchange::rows() const
{
    return m_Fixture->db().rows(
        QStringLiteral("SELECT ID, IF(TrashTime IS NULL, CONCAT(Path, Name, ' ', FSID), 'trashed') "
                       "FROM tbl_file WHERE SpaceID = %1 AND CONCAT(Path, Name) <> '/' ORDER BY ID")
            .arg(m_Space));
}

bool TstFolderExchange::settle()
{
    for (int pass = 0; pass < 5 && m_Road->delayedJobs(m_Space) > 0; ++pass) {
        if (!m_Road->runDelayed())
            return false;
    }
    return m_Road->delayedJobs(m_Space) == 0;
}

bool TstFolderExchange::reportAgain(const QString &path, const QString &name)
{
    m_Road->submit(CArchiveJob::mkCreateFileJob(
        m_Space, idOf(path, name), M::eRuleEngine, path, name, QDateTime::currentDateTimeUtc(), -1));
    return m_Road->runNormal() && m_Road->delayedJobs(m_Space) > 0;
}

bool TstFolderExchange::newSpace()
{
    SSpace space;
    space.name = QStringLiteral("exchange%1").arg(++m_Spaces);
    space.globalId = QByteArray("EXCHANGE") + QByteArray::number(m_Spaces);
    m_Space = m_Fixture->addSpace(space);
    if (!m_Space)
        return false;
    m_Road = std::make_unique<CRoad>(*m_Fixture);
    return m_Road->isValid();
}

bool TstFolderExchange::submitScanRenames(unsigned int rightID, quint64 leftFS, quint64 rightFS)
{
    // The scan's order: /right steps aside under a temporary name in the rows only (the folder
    // stands at /left already), /left takes /right, the temporary name becomes /left.
    const QString temporary = QStringLiteral("right.qvmove-%1").arg(rightFS, 0, 16);
    CArchiveJob *aside
        = CArchiveJob::mkRenameDirectoryJob(m_Space, rightFS, M::eScanner, "/", "right", temporary);
    aside->m_FileID = rightID;
    aside->m_DiskPath = QStringLiteral("/");
    aside->m_DiskName = QStringLiteral("left");
    m_Road->submit(aside);
    m_Road->submit(CArchiveJob::mkRenameDirectoryJob(m_Space, leftFS, M::eScanner, "/", "left", "right"));
    m_Road->submit(CArchiveJob::mkRenameDirectoryJob(m_Space, rightFS, M::eScanner, "/", temporary, "left"));
    return m_Road->runNormal();
}

QString TstFolderExchange::newestVersion(unsigned int fileID) const
{
    return m_Fixture->db()
        .rows(QStringLiteral(
            "SELECT HEX(Fingerprint), Size FROM tbl_version WHERE SpaceID = %1 AND FileID = %2 "
            "ORDER BY ID DESC LIMIT 1")
                  .arg(m_Space)
                  .arg(fileID))
        .value(0);
}

void TstFolderExchange::exchangeAndPlaceTaken_data()
{
    // Whether the rows were moved already (by the synchroniser applying the other device's
    // events) and the jobs are the watcher's report of those moves.
    QTest::addColumn<bool>("applied");
    QTest::newRow("where it happened") << false;
    QTest::newRow("applied through temporary names") << true;
}

void TstFolderExchange::exchangeAndPlaceTaken()
{
    QFETCH(bool, applied);

    QVERIFY(newSpace());

    // /left with l.txt and inner/i.txt, /right with r.txt, all archived.
    QVERIFY(m_Fixture->writeFile(m_Space, "/left/inner/", "i.txt", "inner"));
    QVERIFY(m_Fixture->writeFile(m_Space, "/left/", "l.txt", "left"));
    QVERIFY(m_Fixture->writeFile(m_Space, "/right/", "r.txt", "right"));
    for (const auto &folder : {qMakePair(QStringLiteral("/"), QStringLiteral("left")),
             qMakePair(QStringLiteral("/"), QStringLiteral("right")),
             qMakePair(QStringLiteral("/left/"), QStringLiteral("inner"))})
        m_Road->submit(createFolderJob(m_Space, folder.first, folder.second));
    QVERIFY(m_Road->runNormal());
    m_Road->submit(createFileJob(m_Space, "/left/", "l.txt"));
    m_Road->submit(createFileJob(m_Space, "/left/inner/", "i.txt"));
    m_Road->submit(createFileJob(m_Space, "/right/", "r.txt"));
    QVERIFY(m_Road->runNormal());
    QVERIFY(settle());
    const unsigned int leftID = liveEntryID(*m_Fixture, m_Space, "/", "left");
    const unsigned int rightID = liveEntryID(*m_Fixture, m_Space, "/", "right");
    const unsigned int innerID = liveEntryID(*m_Fixture, m_Space, "/left/", "inner");
    const unsigned int lID = liveEntryID(*m_Fixture, m_Space, "/left/", "l.txt");
    const unsigned int iID = liveEntryID(*m_Fixture, m_Space, "/left/inner/", "i.txt");
    const unsigned int rID = liveEntryID(*m_Fixture, m_Space, "/right/", "r.txt");
    QVERIFY(leftID && rightID && innerID && lID && iID && rID);
    const quint64 leftFS = idOf("/", "left");
    const quint64 rightFS = idOf("/", "right");
    const quint64 innerFS = idOf("/left/", "inner");
    const quint64 lFS = idOf("/left/", "l.txt");
    const quint64 iFS = idOf("/left/inner/", "i.txt");
    quint64 rFS = idOf("/right/", "r.txt");

    // The files were just written (received, or saved by the user): their reports still settle
    // when the folders swap.
    QVERIFY(reportAgain("/left/", "l.txt"));
    QVERIFY(reportAgain("/left/inner/", "i.txt"));
    QVERIFY(reportAgain("/right/", "r.txt"));

    QVERIFY2(exchange(m_Fixture->absolutePath(m_Space, "/", "left"),
                 m_Fixture->absolutePath(m_Space, "/", "right")),
        strerror(errno));
    QCOMPARE(idOf("/", "left"), rightFS);
    auto scanRenames = [&]() { return submitScanRenames(rightID, leftFS, rightFS); };
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // What was told and logged in the steps the test looks at (not the stand-ins for the
    // synchroniser).
    QStringList criticals;
    QStringList scans;
    QList<int> events;
    std::unique_ptr<TestSupport::LogCapture> log;
    auto keepWhatWasTold = [&]() {
        criticals << log->lines(QtCriticalMsg);
        scans << m_Road->recorder().scans();
        events << m_Road->recorder().events();
        log.reset();
    };
    if (applied) {
        // The synchroniser's moves of the rows (the same renames, as the other device sent them).
        QVERIFY(scanRenames());
        // And it wrote r.txt again as a new file swapped into place (a received version), the new
        // file's id recorded: the settling report of r.txt names a file that is nowhere now.
        const QString r = m_Fixture->absolutePath(m_Space, "/left/", "r.txt");
        QVERIFY(m_Fixture->writeFile(m_Space, "/left/", "r.swap", "right"));
        QVERIFY(::rename(QFile::encodeName(m_Fixture->absolutePath(m_Space, "/left/", "r.swap")).constData(),
                    QFile::encodeName(r).constData())
            == 0);
        QVERIFY(idOf("/left/", "r.txt") != rFS);
        rFS = idOf("/left/", "r.txt");
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET FSID = %1 WHERE ID = %2").arg(rFS).arg(rID)));
        m_Road->recorder().clear();
        log = std::make_unique<TestSupport::LogCapture>();
        // Its moves on disk went through its own folder outside the space: the watcher reports
        // each place left as removed and each place entered as a folder moved in.
        m_Road->submit(
            CArchiveJob::mkDeleteDirectoryJob(m_Space, rightFS, M::eRuleEngine, "/", "right", now));
        m_Road->submit(CArchiveJob::mkDeleteDirectoryJob(m_Space, leftFS, M::eRuleEngine, "/", "left", now));
        m_Road->submit(
            CArchiveJob::mkCreateMovedDirectoryJob(m_Space, rightFS, M::eRuleEngine, "/", "left", now));
        m_Road->submit(
            CArchiveJob::mkCreateMovedDirectoryJob(m_Space, leftFS, M::eRuleEngine, "/", "right", now));
        QVERIFY(m_Road->runNormal());
    } else {
        log = std::make_unique<TestSupport::LogCapture>();
        QVERIFY(scanRenames());
    }
    QVERIFY(settle());
    const QStringList afterExchange {QStringLiteral("%1|/right %2").arg(leftID).arg(leftFS),
        QStringLiteral("%1|/left %2").arg(rightID).arg(rightFS),
        QStringLiteral("%1|/right/inner %2").arg(innerID).arg(innerFS),
        QStringLiteral("%1|/right/l.txt %2").arg(lID).arg(lFS),
        QStringLiteral("%1|/right/inner/i.txt %2").arg(iID).arg(iFS),
        QStringLiteral("%1|/left/r.txt %2").arg(rID).arg(rFS)};
    QStringList expected = afterExchange;
    std::sort(expected.begin(), expected.end());
    QStringList stored = rows();
    std::sort(stored.begin(), stored.end());
    QVERIFY2(stored == expected,
        qPrintable(stored.join(QStringLiteral(", ")) + QStringLiteral(" | expected: ")
            + expected.join(QStringLiteral(", "))));

    // A file of the moved folder written again, then /left moves to /right/gone and
    // /right/inner takes the place /left left.
    QVERIFY(reportAgain("/left/", "r.txt"));
    QVERIFY(QDir().rename(
        m_Fixture->absolutePath(m_Space, "/", "left"), m_Fixture->absolutePath(m_Space, "/right/", "gone")));
    QVERIFY(QDir().rename(
        m_Fixture->absolutePath(m_Space, "/right/", "inner"), m_Fixture->absolutePath(m_Space, "/", "left")));
    auto watcherMoves = [&]() {
        m_Road->submit(CArchiveJob::mkMoveAndRenameDirectoryJob(
            m_Space, rightFS, M::eRuleEngine, "/", "/right/", "left", "gone"));
        m_Road->submit(CArchiveJob::mkMoveAndRenameDirectoryJob(
            m_Space, innerFS, M::eRuleEngine, "/right/", "/", "inner", "left"));
        return m_Road->runNormal();
    };
    if (applied) {
        keepWhatWasTold();
        QVERIFY(watcherMoves());
        m_Road->recorder().clear();
        log = std::make_unique<TestSupport::LogCapture>();
        m_Road->submit(
            CArchiveJob::mkCreateMovedDirectoryJob(m_Space, rightFS, M::eRuleEngine, "/right/", "gone", now));
        m_Road->submit(
            CArchiveJob::mkCreateMovedDirectoryJob(m_Space, innerFS, M::eRuleEngine, "/", "left", now));
        m_Road->submit(CArchiveJob::mkDeleteDirectoryJob(m_Space, rightFS, M::eRuleEngine, "/", "left", now));
        m_Road->submit(
            CArchiveJob::mkDeleteDirectoryJob(m_Space, innerFS, M::eRuleEngine, "/right/", "inner", now));
        QVERIFY(m_Road->runNormal());
    } else {
        QVERIFY(watcherMoves());
    }
    QVERIFY(settle());

    expected = QStringList {QStringLiteral("%1|/right %2").arg(leftID).arg(leftFS),
        QStringLiteral("%1|/right/gone %2").arg(rightID).arg(rightFS),
        QStringLiteral("%1|/left %2").arg(innerID).arg(innerFS),
        QStringLiteral("%1|/right/l.txt %2").arg(lID).arg(lFS),
        QStringLiteral("%1|/left/i.txt %2").arg(iID).arg(iFS),
        QStringLiteral("%1|/right/gone/r.txt %2").arg(rID).arg(rFS)};
    std::sort(expected.begin(), expected.end());
    stored = rows();
    std::sort(stored.begin(), stored.end());
    QVERIFY2(stored == expected,
        qPrintable(stored.join(QStringLiteral(", ")) + QStringLiteral(" | expected: ")
            + expected.join(QStringLiteral(", "))));
    QCOMPARE(m_Fixture->trashedEntries(m_Space), 0);
    for (unsigned int file : {lID, iID, rID})
        QCOMPARE(versionCount(*m_Fixture, m_Space, file), 1);
    keepWhatWasTold();
    QCOMPARE(criticals, QStringList());
    QCOMPARE(scans, QStringList());
    // The device that applied the changes has nothing new to tell.
    if (applied)
        QCOMPARE(events, QList<int>());
    m_Road.reset();
}

void TstFolderExchange::writtenBeforeTheRenames_data()
{
    // Whether the folders swapped (else the file alone moved from /right to /left), and what was
    // written into the file at its new place (nothing: a pure move).
    QTest::addColumn<bool>("exchanged");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("file moved, new content") << false << QByteArray("right, written after the move");
    QTest::newRow("file moved, content kept") << false << QByteArray();
    QTest::newRow("folders exchanged, new content") << true << QByteArray("right, written after the swap");
    QTest::newRow("folders exchanged, content kept") << true << QByteArray();
}

// The change of a file reaches the archiver before the renames that moved it (the daemon reports a
// swap as a rescan and the write at once): the entry follows the file, and new content gets its
// version in that same job, once; unchanged content gets none.
void TstFolderExchange::writtenBeforeTheRenames()
{
    QFETCH(bool, exchanged);
    QFETCH(QByteArray, written);

    QVERIFY(newSpace());
    QVERIFY(m_Fixture->writeFile(m_Space, "/left/", "l.txt", "left"));
    QVERIFY(m_Fixture->writeFile(m_Space, "/right/", "r.txt", "right"));
    m_Road->submit(createFolderJob(m_Space, "/", "left"));
    m_Road->submit(createFolderJob(m_Space, "/", "right"));
    QVERIFY(m_Road->runNormal());
    m_Road->submit(createFileJob(m_Space, "/left/", "l.txt"));
    m_Road->submit(createFileJob(m_Space, "/right/", "r.txt"));
    QVERIFY(m_Road->runNormal());
    QVERIFY(settle());
    const unsigned int leftID = liveEntryID(*m_Fixture, m_Space, "/", "left");
    const unsigned int rightID = liveEntryID(*m_Fixture, m_Space, "/", "right");
    const unsigned int rID = liveEntryID(*m_Fixture, m_Space, "/right/", "r.txt");
    QVERIFY(leftID && rightID && rID);
    QCOMPARE(versionCount(*m_Fixture, m_Space, rID), 1);
    const QString first = newestVersion(rID);
    const quint64 leftFS = idOf("/", "left");
    const quint64 rightFS = idOf("/", "right");
    const quint64 rFS = idOf("/right/", "r.txt");

    if (exchanged) {
        QVERIFY2(exchange(m_Fixture->absolutePath(m_Space, "/", "left"),
                     m_Fixture->absolutePath(m_Space, "/", "right")),
            strerror(errno));
    } else {
        QVERIFY(QFile::rename(m_Fixture->absolutePath(m_Space, "/right/", "r.txt"),
            m_Fixture->absolutePath(m_Space, "/left/", "r.txt")));
    }
    QCOMPARE(idOf("/left/", "r.txt"), rFS);
    if (!written.isEmpty()) {
        // Written in place: the file keeps its id.
        QFile file(m_Fixture->absolutePath(m_Space, "/left/", "r.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(written), qint64(written.size()));
        file.close();
        QCOMPARE(idOf("/left/", "r.txt"), rFS);
    }
    const int versions = written.isEmpty() ? 1 : 2;
    const QString expectedVersion = written.isEmpty()
        ? first
        : QStringLiteral("%1|%2")
              .arg(QString::fromLatin1(
                  QCryptographicHash::hash(written, QCryptographicHash::Md5).toHex().toUpper()))
              .arg(written.size());

    // The change first, before any rename.
    m_Road->recorder().clear();
    m_Road->submit(modifyFileJob(m_Space, "/left/", "r.txt"));
    QVERIFY(m_Road->runNormal());
    QVERIFY(settle());
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, "/left/", "r.txt"), rID);
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, "/right/", "r.txt"), 0u);
    QCOMPARE(versionCount(*m_Fixture, m_Space, rID), versions);
    QCOMPARE(newestVersion(rID), expectedVersion);
    const QList<int> events = m_Road->recorder().events();
    QCOMPARE(events.count(int(C_EVENTTYPE_FILE_MOVED)), 1);
    QCOMPARE(events.count(int(C_EVENTTYPE_VERSION_CREATED)), written.isEmpty() ? 0 : 1);

    if (exchanged) {
        // Then the rescan: its folder renames (one through a temporary name), then its own report
        // of the file, which meets the same path again.
        QVERIFY(submitScanRenames(rightID, leftFS, rightFS));
        m_Road->submit(modifyFileJob(m_Space, "/left/", "r.txt"));
        QVERIFY(m_Road->runNormal());
        QVERIFY(settle());
        QCOMPARE(liveEntryID(*m_Fixture, m_Space, "/", "left"), rightID);
        QCOMPARE(liveEntryID(*m_Fixture, m_Space, "/", "right"), leftID);
        QCOMPARE(liveEntryID(*m_Fixture, m_Space, "/left/", "r.txt"), rID);
        QCOMPARE(versionCount(*m_Fixture, m_Space, rID), versions);
        QCOMPARE(newestVersion(rID), expectedVersion);
    }
    QCOMPARE(m_Fixture->trashedEntries(m_Space), 0);
    m_Road.reset();
}

void TstFolderExchange::reportedAfterItMovedOn_data()
{
    // The name the folder was reported under ("%1": the folder's file-system id in hex), where the
    // rows put it when the reports arrive, where it stands on disk then, whether the report carries
    // the folder's own id (else the id of a folder the archive never knew), and whether a scan is
    // asked for.
    QTest::addColumn<QString>("reportedName");
    QTest::addColumn<QString>("recordedAt");
    QTest::addColumn<QString>("standsAt");
    QTest::addColumn<bool>("ownID");
    QTest::addColumn<bool>("scan");
    const QString staging = QStringLiteral("right.qvmove-%1");
    QTest::newRow("staging name gone, folder recorded where it stands")
        << staging << QStringLiteral("left") << QStringLiteral("left") << true << false;
    QTest::newRow("staging name still recorded")
        << staging << QStringLiteral("staging") << QStringLiteral("left") << true << true;
    QTest::newRow("folder stands where nothing records it")
        << staging << QStringLiteral("left") << QStringLiteral("away") << true << true;
    QTest::newRow("unknown folder vanished")
        << QStringLiteral("ghost") << QStringLiteral("left") << QStringLiteral("left") << false << true;
}

// The synchroniser applies a received rename through a staging name on disk: /right becomes
// /right.qvmove-<id>, then /left, each step through its folder outside the space, and records the
// rows. The watcher reports the staging folder as moved in and walks it; its reports reach the
// archiver once the folder has moved on. Where the rows record the folder, with its id, where it
// stands, the reports are done quietly (the move's own report carries the change); a folder that
// vanished for no reason the rows explain still asks for a scan.
void TstFolderExchange::reportedAfterItMovedOn()
{
    QFETCH(QString, reportedName);
    QFETCH(QString, recordedAt);
    QFETCH(QString, standsAt);
    QFETCH(bool, ownID);
    QFETCH(bool, scan);

    QVERIFY(newSpace());
    QVERIFY(m_Fixture->writeFile(m_Space, "/right/", "r.txt", "right"));
    QVERIFY(QDir().mkpath(m_Fixture->absolutePath(m_Space, "/right/", "inner")));
    m_Road->submit(createFolderJob(m_Space, "/", "right"));
    m_Road->submit(createFolderJob(m_Space, "/right/", "inner"));
    QVERIFY(m_Road->runNormal());
    m_Road->submit(createFileJob(m_Space, "/right/", "r.txt"));
    QVERIFY(m_Road->runNormal());
    QVERIFY(settle());
    const unsigned int rightID = liveEntryID(*m_Fixture, m_Space, "/", "right");
    QVERIFY(rightID && liveEntryID(*m_Fixture, m_Space, "/right/", "inner")
        && liveEntryID(*m_Fixture, m_Space, "/right/", "r.txt"));
    const quint64 rightFS = idOf("/", "right");
    const quint64 innerFS = idOf("/right/", "inner");
    const quint64 rFS = idOf("/right/", "r.txt");
    const QString staging = QStringLiteral("right.qvmove-%1").arg(rightFS, 0, 16);
    const QString name = reportedName.arg(rightFS, 0, 16);
    quint64 reportedFS = rightFS;
    if (!ownID) {
        // A folder made and removed again: its id is nowhere in the rows.
        const QString ghost = m_Fixture->absolutePath(m_Space, "/", "ghost.made");
        QVERIFY(QDir().mkdir(ghost));
        reportedFS = fsId(ghost);
        QVERIFY(QDir().rmdir(ghost));
        QVERIFY(reportedFS != rightFS && reportedFS != innerFS);
    }

    // The disk as the synchroniser left it; the rows as it recorded them (the scanner's renames
    // stand in for its moves of the rows).
    QVERIFY(QDir().rename(
        m_Fixture->absolutePath(m_Space, "/", "right"), m_Fixture->absolutePath(m_Space, "/", "left")));
    const bool stagingRecorded = recordedAt != QLatin1String("left");
    CArchiveJob *rename = CArchiveJob::mkRenameDirectoryJob(
        m_Space, rightFS, M::eScanner, "/", "right", stagingRecorded ? staging : recordedAt);
    rename->m_FileID = rightID;
    if (stagingRecorded) {
        rename->m_DiskPath = QStringLiteral("/");
        rename->m_DiskName = QStringLiteral("left");
    }
    m_Road->submit(rename);
    QVERIFY(m_Road->runNormal());
    QVERIFY(settle());
    if (standsAt != QLatin1String("left"))
        QVERIFY(QDir().rename(
            m_Fixture->absolutePath(m_Space, "/", "left"), m_Fixture->absolutePath(m_Space, "/", standsAt)));
    const QStringList before = rows();
    QCOMPARE(m_Fixture->trashedEntries(m_Space), 0);

    // The watcher's reports of the moved-in folder and what its walk found in it, then of the
    // folder leaving that place.
    m_Road->recorder().clear();
    auto log = std::make_unique<TestSupport::LogCapture>();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString inside = QLatin1Char('/') + name + QLatin1Char('/');
    m_Road->submit(CArchiveJob::mkCreateDirectoryJob(m_Space, reportedFS, M::eRuleEngine, "/", name, now));
    m_Road->submit(CArchiveJob::mkCreateDirectoryJob(m_Space, innerFS, M::eRuleEngine, inside, "inner", now));
    m_Road->submit(CArchiveJob::mkCreateFileJob(m_Space, rFS, M::eRuleEngine, inside, "r.txt", now, -1));
    m_Road->submit(CArchiveJob::mkDeleteDirectoryJob(m_Space, reportedFS, M::eRuleEngine, "/", name, now));
    QVERIFY(m_Road->runNormal());
    QVERIFY(settle());
    const QStringList scans = m_Road->recorder().scans();
    const QString vanished = QStringLiteral("path no longer exists in space");
    if (scan) {
        QVERIFY(!scans.isEmpty());
        QVERIFY2(log->contains(vanished), qPrintable(log->text()));
        m_Road.reset();
        return;
    }
    QVERIFY2(scans.isEmpty(), qPrintable(scans.join(QLatin1Char(',')) + QLatin1Char('\n') + log->text()));
    QCOMPARE(log->lines(QtCriticalMsg), QStringList());
    QCOMPARE(log->lines(QtWarningMsg), QStringList());
    log.reset();
    QCOMPARE(rows(), before);
    QCOMPARE(m_Fixture->trashedEntries(m_Space), 0);
    QCOMPARE(liveEntryID(*m_Fixture, m_Space, "/", "left"), rightID);
    QCOMPARE(versionCount(*m_Fixture, m_Space, liveEntryID(*m_Fixture, m_Space, "/left/", "r.txt")), 1);
    // Nothing new to tell the other device.
    QCOMPARE(m_Road->recorder().events(), QList<int>());
    m_Road.reset();
}

QTEST_MAIN(TstFolderExchange)
#include "tst_folderexchange.moc"
