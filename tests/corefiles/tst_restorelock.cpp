// A version restored into a folder holds that folder for the whole write: the platform's delete
// lock always, and the space's lock (as the archive manager, so the scanner and the synchroniser
// are refused) when the folder lies inside a space. Both are released however the restore ends.
#include "CoreFilesSupport.h"
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "archiveManager/CFileVersionControler.h"
#include "core/CWatchDog.h"
#include "core/CWatchDogSpace.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/IFSLock.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

// The space row and the archived blob are both given this key, so the restore can turn the blob
// back into the plain text that the test compares.
const QByteArray cRestoreKey("0123456789abcdef0123456789ABCDEF");

typedef CModuleTypes M;

// What the folder lock saw, shared by every lock the factory hands out.
struct SLockWatch
{
    // Becomes the return value of every lock attempt; false plays a folder that cannot be locked.
    bool grant = true;
    quint32 spaceID = 0;
    QStringList lockedPaths;
    int releases = 0;
    // The module holding the space's lock, and what the synchroniser and the scanner were told,
    // while the folder was being locked and when it was released.
    int holderAtLock = -1;
    // Stays -1 if the lock is never released. A free space reads as 0 in these tests, so "not
    // observed" and "not held" remain distinct.
    int holderAtRelease = -1;
    // Starts as the opposite of the eRefused expected inside a space, so a probe that never ran
    // fails those rows instead of passing by default.
    CWatchDog::TLockOutcome synchronizerAtLock = CWatchDog::eLocked;
    CWatchDog::TLockOutcome scannerAtRelease = CWatchDog::eLocked;
};

// Gives -1 when the supervisor has no record of the space, otherwise the locking module, which the
// tests expect to be 0 once nobody holds it.
int lockHolder(quint32 spaceID)
{
    CWatchDogSpace record(spaceID);
    return CWatchDog::instance()->getSpaceRecord(spaceID, record) ? record.getLockingModule() : -1;
}

// Probes whether a module could lock the space at this moment. A lock that is won is given back at
// once, because a lingering one would upset the later holder and user-count checks; a refusal
// leaves nothing to undo.
CWatchDog::TLockOutcome requestAs(int module, quint32 spaceID)
{
    const int value = IStatusInfoProducer::moduleToInt(CModuleTypes::_ModuleType_(module));
    const CWatchDog::TLockOutcome outcome = CWatchDog::instance()->lockSpace(value, spaceID, 0);
    if (outcome == CWatchDog::eLocked)
        CWatchDog::instance()->unlock(value, spaceID);
    return outcome;
}

// Takes no real lock. Every kind of request goes through getDeleteLock, so whichever one is made
// leaves its trace in the shared SLockWatch.
class CWatchingFolderLock : public IFSLock
{
public:
    // Only a reference is kept, so the watch must outlive the lock.
    explicit CWatchingFolderLock(SLockWatch &watch)
        : m_Watch(watch)
    {
    }
    bool getExclusiveLock(const QString &path) override { return getDeleteLock(path); }
    bool getWriteLock(const QString &path) override { return getDeleteLock(path); }
    bool getReadWriteLock(const QString &path) override { return getDeleteLock(path); }
    bool getDeleteLock(const QString &path) override
    {
        // Recorded before the answer is given, so a refused attempt shows up in lockedPaths as
        // well.
        m_Watch.lockedPaths << path;
        m_Watch.holderAtLock = lockHolder(m_Watch.spaceID);
        m_Watch.synchronizerAtLock = requestAs(M::eSynchronizer, m_Watch.spaceID);
        return m_Watch.grant;
    }
    bool releaseLock() override
    {
        ++m_Watch.releases;
        // Sampled from inside the release call: had the space's lock been dropped before the
        // folder's, this would read 0 and the in-space rows would fail.
        m_Watch.holderAtRelease = lockHolder(m_Watch.spaceID);
        m_Watch.scannerAtRelease = requestAs(M::eScanner, m_Watch.spaceID);
        return true;
    }
    bool isLocked() override { return false; }

private:
    SLockWatch &m_Watch;
};

} // namespace

Q_DECLARE_METATYPE(CWatchDog::TLockOutcome)

class TstRestoreLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void restoreHoldsItsFolder_data();
    void restoreHoldsItsFolder();
    void busySpaceRefusesTheRestore();
    void foldersOfSpaces_data();
    void foldersOfSpaces();

private:
    bool restore(const QString &versionGlobalID, const QString &folder, SLockWatch &watch, QString &restored);

    // Declared first and therefore destroyed last, after the members that may still use files
    // below it.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CDBSpaceModelAPI> m_DataBase;
    std::unique_ptr<CSpaceController> m_Spaces;
    QString m_Root;
    quint32 m_Space = 0;
    DBAPITest::SSeeded m_Seeded;
};

// Builds one space with one file in two versions. The steps depend on each other: the space's id
// is needed for seeding, and the seeded rows and the supervisor's record come before the space
// model is read.
void TstRestoreLock::initTestCase()
{
    QVERIFY(CoreFilesTest::prepareRun(m_Dir, m_Fixture, "restorelock"));

    WatchDogTest::SSpace space;
    space.name = QStringLiteral("restore");
    space.globalId = "GRESTORESPACE";
    m_Root = m_Dir->filePath(QStringLiteral("space/"));
    space.root = m_Root;
    space.columns.insert(QStringLiteral("SpaceKey"), cRestoreKey);
    QVERIFY(QDir().mkpath(m_Root + QStringLiteral(".quorvex")));
    m_Space = WatchDogTest::addSpace(*m_Fixture, space);
    QVERIFY(m_Space);
    using namespace DBAPITest;
    // GV2 is the current version, but only GV1 gets a blob below; asking for GV2 is what produces
    // the "blob missing" row.
    m_Seeded = m_Fixture->seed({file("/", "report.txt", "GF1"), version("GF1", "GV1", 1, 8),
                                   version("GF1", "GV2", 2, 8), current("GF1", "GV2")},
        m_Space);
    QVERIFY(CoreFilesTest::writeArchivedBlob(*m_Fixture, m_Dir->filePath(QStringLiteral("plain")),
        QStringLiteral("GRESTORESPACE"), QStringLiteral("GV1"), cRestoreKey, "version one\n"));

    // A record in the supervisor makes the space lockable; it is made before the space model is
    // read, so the supervisor starts no observing of its own.
    CWatchDog::instance()->onTryJoinSpace(m_Space);
    m_Spaces = std::make_unique<CSpaceController>();
    m_Spaces->onInitModel();
    QString root;
    // Only the success of the lookup counts: it shows that the model now knows the space, and the
    // path itself is not compared.
    QVERIFY(CExternalSpaceController::instance()->getSpacePathForSpace(m_Space, root));
    m_DataBase = std::make_unique<CDBSpaceModelAPI>(QStringLiteral("restorelock"), m_Fixture->dataBaseName());
}

void TstRestoreLock::cleanupTestCase()
{
    // The database API and the space controller go before the fixture that supplies their
    // database.
    m_DataBase.reset();
    m_Spaces.reset();
    m_Fixture.reset();
}

// Runs one restore with the watching lock in place of the platform's. The controller is local, so
// the factory's reference to the caller's watch stays valid for as long as the factory exists.
bool TstRestoreLock::restore(
    const QString &versionGlobalID, const QString &folder, SLockWatch &watch, QString &restored)
{
    // Must be set before the restore starts, since the lock's probes ask about this space even
    // when the folder lies outside it.
    watch.spaceID = m_Space;
    CFileVersionControler controler(m_DataBase.get());
    controler.setFolderLockFactory([&watch]() { return new CWatchingFolderLock(watch); });
    return controler.restoreFileVersionFromArchive(m_Space, m_Seeded.versionId(versionGlobalID.toLatin1()),
        m_Seeded.fileId("GF1"), QStringLiteral("GRESTORESPACE"), restored, folder, QString(), false, true);
}

void TstRestoreLock::restoreHoldsItsFolder_data()
{
    QTest::addColumn<bool>("inSpace");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("grant");
    QTest::addColumn<bool>("restores");
    QTest::newRow("into the space") << true << "GV1" << true << true;
    // The folder lock is granted and the failure comes from the missing blob, which covers release
    // after a failed restore.
    QTest::newRow("into the space, blob missing") << true << "GV2" << true << false;
    QTest::newRow("into the space, folder lock refused") << true << "GV1" << false << false;
    QTest::newRow("outside any space") << false << "GV1" << true << true;
    QTest::newRow("outside, folder lock refused") << false << "GV1" << false << false;
}

void TstRestoreLock::restoreHoldsItsFolder()
{
    QFETCH(bool, inSpace);
    QFETCH(QString, version);
    QFETCH(bool, grant);
    QFETCH(bool, restores);
    // The row's name becomes the last folder, as in "space/restored/into the space/", so no row
    // sees another's files. The closing slash is needed for the file name appended further down.
    const QString folder
        = (inSpace ? m_Root + QStringLiteral("restored/") : m_Dir->filePath(QStringLiteral("outside/")))
        + QTest::currentDataTag() + QLatin1Char('/');
    SLockWatch watch;
    watch.grant = grant;
    QString restored;
    QCOMPARE(restore(version, folder, watch, restored), restores);

    // Exactly one attempt, on the folder as it was passed in.
    QCOMPARE(watch.lockedPaths, QStringList() << folder);
    // Released once when taken, never when refused.
    QCOMPARE(watch.releases, grant ? 1 : 0);
    const int manager = IStatusInfoProducer::moduleToInt(M::eArchiveManager);
    if (inSpace) {
        // The space stays locked from before the folder lock until after its release: the
        // synchroniser and the scanner are refused meanwhile.
        QCOMPARE(watch.holderAtLock, manager);
        QCOMPARE(watch.synchronizerAtLock, CWatchDog::eRefused);
        // A refused lock is never released, so the values sampled at release exist only for
        // granted rows.
        if (grant) {
            QCOMPARE(watch.holderAtRelease, manager);
            QCOMPARE(watch.scannerAtRelease, CWatchDog::eRefused);
        }
    } else {
        QCOMPARE(watch.holderAtLock, 0);
        QCOMPARE(watch.synchronizerAtLock, CWatchDog::eLocked);
    }
    // Released on every path.
    QCOMPARE(lockHolder(m_Space), 0);
    QCOMPARE(CWatchDog::instance()->getLockUsers(m_Space), 0);
    QCOMPARE(requestAs(M::eSynchronizer, m_Space), CWatchDog::eLocked);

    // Hidden files are listed too, so a leftover dot file fails the row. A folder that was never
    // created lists as empty.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    if (restores) {
        // The version number goes before the suffix: version 1 of report.txt becomes
        // report[1].txt.
        QCOMPARE(restored, folder + QStringLiteral("report[1].txt"));
        QCOMPARE(TestSupport::readFile(restored), QByteArray("version one\n"));
        QCOMPARE(left, QStringList() << QStringLiteral("report[1].txt"));
    } else {
        QVERIFY(restored.isEmpty());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
}

void TstRestoreLock::busySpaceRefusesTheRestore()
{
    // The synchroniser works in the space: the restore into it waits its bounded while, then
    // gives up without touching the folder.
    const int synchronizer = IStatusInfoProducer::moduleToInt(M::eSynchronizer);
    QVERIFY(CWatchDog::instance()->lock(synchronizer, m_Space, 0));
    const QString folder = m_Root + QStringLiteral("busy/");
    SLockWatch watch;
    QString restored;
    const bool result = restore(QStringLiteral("GV1"), folder, watch, restored);
    // Unlocked before any check on the result, because a failing QVERIFY leaves the function and
    // would keep the space locked for the tests that follow.
    QVERIFY(CWatchDog::instance()->unlock(synchronizer, m_Space));
    QVERIFY(!result);
    // The space's lock comes first, so once it is refused the folder lock is not even requested.
    QVERIFY(watch.lockedPaths.isEmpty());
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(CWatchDog::instance()->getLockUsers(m_Space), 0);
}

void TstRestoreLock::foldersOfSpaces_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inSpace");
    QTest::newRow("root itself") << "space" << true;
    QTest::newRow("below, not made yet") << "space/a/b/" << true;
    // Resolves to "space/c", so the answer must follow the cleaned path and not its first
    // component.
    QTest::newRow("dot-dot back in") << "outside/../space/c" << true;
    QTest::newRow("dot-dot out") << "space/../outside" << false;
    // Begins with the same letters as "space" but is a different folder; a bare prefix comparison
    // would wrongly match it.
    QTest::newRow("name sharing the prefix") << "space-other/x" << false;
    QTest::newRow("link into the space") << "into-space/d" << true;
    QTest::newRow("sibling") << "group" << false;
}

void TstRestoreLock::foldersOfSpaces()
{
    QFETCH(QString, folder);
    QFETCH(bool, inSpace);
    const QString link = m_Dir->filePath(QStringLiteral("into-space"));
    // The first row creates the link and later rows reuse it, as QFile::link fails when the name
    // already exists.
    if (!QFileInfo(link).isSymLink())
        QVERIFY(QFile::link(m_Root, link));
    // The lookup yields the id of the holding space, or 0 when the folder belongs to none.
    QCOMPARE(CFileVersionControler::spaceHoldingFolder(m_Dir->filePath(folder), 0), inSpace ? m_Space : 0u);
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstRestoreLock)
#include "tst_restorelock.moc"
