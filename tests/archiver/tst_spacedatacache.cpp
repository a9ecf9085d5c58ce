// A worker's cache of each space's root folder, key and FAT flag: asked once per space and run,
// refused for an unknown space or a root that has gone, and emptied by reset().
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBSpaceMetaEntry.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceDataCache.h"

#include <QDir>
#include <QtTest>

#include <memory>

namespace {

// Log text that marks a look-up the cache could not answer by itself. The tests count the lines
// holding it: 0 means the stored entry was used, 1 means one fill, however many values were then
// read from it.
const QString C_MISS = QStringLiteral("space data not found in cache for SpaceID:");

// With the default empty value the result only names the row to delete; with a value it is the row
// to insert. setFileSystem() uses both forms.
CDBSpaceMetaEntry fileSystemMeta(unsigned int spaceID, const QString &value = QString())
{
    CDBSpaceMetaEntry e;
    e.setSpaceID(spaceID);
    e.setType("QV2_INTERNAL_FILESYSTEM");
    e.setName("SPACE_FS");
    e.setValue(value);
    return e;
}

} // namespace

// The fixture and the controller live for the whole run, while each test builds its own
// CSpaceDataCache. Rows, folders and observer entries are made by space(); init() clears the
// fixture and cleanup() empties the observer, which is a process-wide object and would carry
// entries over to the next test.
class TstSpaceDataCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void missThenHitThenReset();
    void fatFlag_data();
    void fatFlag();
    void rootGoneOnHit();
    void rootMovedOnHit();
    void rootGoneOnMiss_data();
    void rootGoneOnMiss();
    void unknownSpace();

private:
    // A space row with its key and root folder (holding the hidden folder), known to the space
    // facade and observed; its file-system name is recorded when given.
    unsigned int space(const QString &name, const QByteArray &key, const QString &fileSystem = QString());
    // The trailing slash matters: this same string goes into the space row and the observer and is
    // later compared with what the cache returns.
    QString root(const QString &name) const { return m_Dir->filePath(name) + QLatin1Char('/'); }
    bool setFileSystem(unsigned int spaceID, const QString &name);

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    // IDs that space() added to the observer and cleanup() has to take out again.
    QList<unsigned int> m_Observed;
};

bool TstSpaceDataCache::setFileSystem(unsigned int spaceID, const QString &name)
{
    CDBAPI &db = m_Fixture->api();
    // Deleting first leaves a single row when the name changes from vfat to ext4. The result is
    // ignored, as a new space has nothing to delete. An empty name stops here and counts as
    // success: nothing recorded.
    db.deleteSpaceMetaByName(fileSystemMeta(spaceID));
    return name.isEmpty() || db.insertSpaceMeta(fileSystemMeta(spaceID, name));
}

// Returns 0 when a step fails, and callers check the ID with QVERIFY. That macro returns without a
// value, so it cannot be used in here.
unsigned int TstSpaceDataCache::space(const QString &name, const QByteArray &key, const QString &fileSystem)
{
    const QString path = root(name);
    // mkpath() creates missing parents too, so this one call makes both the root and its hidden
    // folder.
    if (!QDir().mkpath(path + QLatin1String(CSpacePathGuard::C_SPACE_MARKER_FOLDER)))
        return 0;
    const unsigned int id = m_Fixture->addSpace(name, "G" + name.toLatin1(), path);
    // The key is bound as a QByteArray and not written into the SQL text, so a key with a zero
    // byte arrives whole.
    if (!id
        || !DBAPITest::execBound(m_Fixture->admin(),
            QStringLiteral("UPDATE tbl_space SET SpaceKey = :k WHERE ID = :id"),
            {{QStringLiteral(":k"), key}, {QStringLiteral(":id"), id}})
        || !setFileSystem(id, fileSystem))
        return 0;
    // Runs after the key and the file-system name are written, so that whatever the controller
    // reads here already includes them.
    m_Controller->onInitModel();
    if (!CFSSpaceObserver::instance()->addSpace(id, path))
        return 0;
    m_Observed << id;
    return id;
}

void TstSpaceDataCache::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    m_Fixture = std::make_unique<DBAPITest::CFixture>("spacedatacache");
    QVERIFY(m_Fixture->isValid());
    // The external space controller is a singleton; it is pointed at the test database before
    // CSpaceController is built.
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
}

void TstSpaceDataCache::init()
{
    // Qt Test calls this before every data row as well, so the rows of fatFlag() can all create a
    // space named "fat". Folders are not removed here: rows that damage theirs put the change into
    // the name.
    QVERIFY(m_Fixture->clear());
}

void TstSpaceDataCache::cleanup()
{
    // The result is ignored because a test may have removed its space already, as the "unobserve"
    // row does. A leftover entry would do harm: adding an observed ID again keeps the first root.
    for (unsigned int id : qAsConst(m_Observed))
        CFSSpaceObserver::instance()->removeSpace(id);
    m_Observed.clear();
}

void TstSpaceDataCache::cleanupTestCase()
{
    // The controller is finalized and destroyed while the fixture with its database still exists.
    m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

void TstSpaceDataCache::missThenHitThenReset()
{
    // The length is given because the key has a zero byte inside: five characters, the zero and
    // the x make 7. Without it QByteArray would stop after "key-1".
    const unsigned int id = space("run", QByteArray("key-1\0x", 7), "vfat");
    QVERIFY(id);
    CSpaceDataCache cache;
    TestSupport::LogCapture log;
    QString path;
    QByteArray key;
    bool fat = false;
    QVERIFY(cache.getSpaceData(id, path, key, fat, &m_Fixture->api()));
    QCOMPARE(path, root("run"));
    QCOMPARE(key, QByteArray("key-1\0x", 7));
    QVERIFY(fat);
    QCOMPARE(log.lines().filter(C_MISS).size(), 1);

    // Changed behind the cache's back: the rest of the run keeps what it read, and asks nobody.
    QVERIFY(DBAPITest::execBound(m_Fixture->admin(),
        QStringLiteral("UPDATE tbl_space SET SpaceKey = 'key-2' WHERE ID = :id"),
        {{QStringLiteral(":id"), id}}));
    QVERIFY(setFileSystem(id, QStringLiteral("ext4")));
    m_Controller->onInitModel();
    log.clear();
    QVERIFY(cache.getSpaceData(id, path, key, fat, &m_Fixture->api()));
    QCOMPARE(key, QByteArray("key-1\0x", 7));
    QVERIFY(fat);
    // No database object is passed from here on, so the right answers can only come from the
    // stored entry.
    QVERIFY(cache.getSpaceKey(id, key, nullptr));
    QVERIFY(cache.isFat32(id, fat, nullptr));
    QVERIFY(fat);
    QVERIFY(cache.getSpacePath(id, path, nullptr));
    QCOMPARE(path, root("run"));
    QCOMPARE(log.lines().filter(C_MISS).size(), 0);

    // The next run reads afresh.
    cache.reset();
    QVERIFY(log.contains(QStringLiteral("clearing cache ...")));
    // A look-up of the key alone fills the whole entry: the flag is then answered without a
    // database object, and both calls together log one miss.
    QVERIFY(cache.getSpaceKey(id, key, &m_Fixture->api()));
    QCOMPARE(key, QByteArray("key-2"));
    QVERIFY(cache.isFat32(id, fat, nullptr));
    QVERIFY(!fat);
    QCOMPARE(log.lines().filter(C_MISS).size(), 1);
}

void TstSpaceDataCache::fatFlag_data()
{
    QTest::addColumn<QString>("fileSystem");
    QTest::addColumn<bool>("withDataBase");
    QTest::addColumn<bool>("fat");
    QTest::newRow("FAT32") << "FAT32" << true << true;
    QTest::newRow("fat") << "fat" << true << true;
    QTest::newRow("vfat") << "vfat" << true << true;
    QTest::newRow("exfat") << "exfat" << true << true;
    QTest::newRow("msdos") << "msdos" << true << true;
    QTest::newRow("fuseblk") << "fuseblk" << true << true;
    QTest::newRow("ext4") << "ext4" << true << false;
    QTest::newRow("NTFS") << "NTFS" << true << false;
    QTest::newRow("nothing recorded") << "" << true << false;
    // With no database object the look-up still succeeds, but the recorded "vfat" is not seen and
    // the flag is false.
    QTest::newRow("no database object on the first look-up") << "vfat" << false << false;
}

void TstSpaceDataCache::fatFlag()
{
    QFETCH(QString, fileSystem);
    QFETCH(bool, withDataBase);
    QFETCH(bool, fat);
    const unsigned int id = space("fat", "k", fileSystem);
    QVERIFY(id);
    CDBAPI *db = withDataBase ? &m_Fixture->api() : nullptr;
    // Two ways to make the first look-up, through getSpaceData() and through isFat32(). Each gets
    // a new cache, otherwise the second would only be a hit.
    for (int op = 0; op < 2; ++op) {
        CSpaceDataCache cache;
        // Starts as the opposite of the expected value, so a flag that was never written fails the
        // comparison.
        bool flag = !fat;
        if (op == 0) {
            QString path;
            QByteArray key;
            QVERIFY(cache.getSpaceData(id, path, key, flag, db));
        } else {
            QVERIFY(cache.isFat32(id, flag, db));
        }
        QCOMPARE(flag, fat);
        // Whatever the first look-up found holds for the run.
        QVERIFY(cache.isFat32(id, flag, &m_Fixture->api()));
        QCOMPARE(flag, fat);
    }
}

void TstSpaceDataCache::rootGoneOnHit()
{
    const unsigned int id = space("gone", "k", "vfat");
    QVERIFY(id);
    CSpaceDataCache cache;
    QString path;
    // Fills the cache while the root is still there, which makes every later look-up in this test
    // a hit.
    QVERIFY(cache.getSpacePath(id, path, &m_Fixture->api()));
    QVERIFY(QDir().rename(root("gone"), m_Dir->filePath("gone-elsewhere")));

    TestSupport::LogCapture log;
    // Key and flag need no folder.
    QByteArray key;
    bool fat = false;
    QVERIFY(cache.getSpaceKey(id, key, nullptr));
    QVERIFY(cache.isFat32(id, fat, nullptr));
    QVERIFY(fat);
    QVERIFY(!log.contains(QStringLiteral("lost space root path")));
    // The root is never handed out while it is gone.
    QVERIFY(!cache.getSpacePath(id, path, &m_Fixture->api()));
    QVERIFY(!cache.getSpaceData(id, path, key, fat, &m_Fixture->api()));
    // A root away is the person's doing: a Warning, told once a spell however many look-ups meet it.
    QCOMPARE(
        log.lines(QtWarningMsg).filter(QStringLiteral("lost space root path - searching ...")).size(), 1);
    QCOMPARE(
        log.lines(QtWarningMsg).filter(QStringLiteral("failed to find space space root path")).size(), 1);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QVERIFY(log.contains(root("gone")));

    // Back in place: the same run goes on with it.
    QVERIFY(QDir().rename(m_Dir->filePath("gone-elsewhere"), root("gone")));
    log.clear();
    QVERIFY(cache.getSpacePath(id, path, &m_Fixture->api()));
    QCOMPARE(path, root("gone"));
    // No new miss: the entry outlived the time its root was away.
    QCOMPARE(log.lines().filter(C_MISS).size(), 0);
}

void TstSpaceDataCache::rootMovedOnHit()
{
    const unsigned int id = space("moved", "k");
    QVERIFY(id);
    CSpaceDataCache cache;
    QString path;
    QVERIFY(cache.getSpacePath(id, path, &m_Fixture->api()));
    QCOMPARE(path, root("moved"));
    // Relocated elsewhere during the run: the cache follows the observer, never the old place.
    QVERIFY(QDir().rename(root("moved"), root("moved-new")));
    // Removing comes first, since addSpace() on an observed ID returns true but keeps the old
    // root.
    QVERIFY(CFSSpaceObserver::instance()->removeSpace(id));
    QVERIFY(CFSSpaceObserver::instance()->addSpace(id, root("moved-new")));
    QVERIFY(cache.getSpacePath(id, path, &m_Fixture->api()));
    QCOMPARE(path, root("moved-new"));
    QByteArray key;
    bool fat = false;
    QVERIFY(cache.getSpaceData(id, path, key, fat, &m_Fixture->api()));
    QCOMPARE(path, root("moved-new"));
}

void TstSpaceDataCache::rootGoneOnMiss_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("folder removed") << "remove";
    // The root itself remains here, so a plain test for the folder's existence would pass; the
    // missing hidden folder alone must refuse it.
    QTest::newRow("hidden folder gone (empty mount point)") << "unmark";
    QTest::newRow("space not observed") << "unobserve";
}

void TstSpaceDataCache::rootGoneOnMiss()
{
    QFETCH(QString, change);
    const unsigned int id = space("miss-" + change, "k");
    QVERIFY(id);
    const QString path = root("miss-" + change);
    if (change == "remove")
        QVERIFY(QDir(path).removeRecursively());
    else if (change == "unmark")
        QVERIFY(QDir(path + QLatin1String(CSpacePathGuard::C_SPACE_MARKER_FOLDER)).removeRecursively());
    else
        QVERIFY(CFSSpaceObserver::instance()->removeSpace(id));

    CSpaceDataCache cache;
    TestSupport::LogCapture log;
    QString out;
    QByteArray key;
    // Starts true to show that a failed look-up sets the flag to false.
    bool fat = true;
    QVERIFY(!cache.getSpaceData(id, out, key, fat, &m_Fixture->api()));
    QVERIFY(!fat);
    QVERIFY(log.contains(QStringLiteral("failed to find space space root path")));
    // Nothing was stored: the next look-up tries again from the start.
    log.clear();
    QVERIFY(!cache.getSpaceKey(id, key, nullptr));
    // A stored entry would have answered the key without a miss, as in rootGoneOnHit().
    QCOMPARE(log.lines().filter(C_MISS).size(), 1);
}

void TstSpaceDataCache::unknownSpace()
{
    CSpaceDataCache cache;
    TestSupport::LogCapture log;
    QString path;
    QByteArray key;
    bool fat = true;
    QVERIFY(!cache.getSpaceData(4242, path, key, fat, &m_Fixture->api()));
    QVERIFY(!fat);
    QVERIFY(log.contains(QStringLiteral("Could not get SpacePath For Space ")));
    QVERIFY(!cache.getSpacePath(4242, path, nullptr));
    QVERIFY(!cache.getSpaceKey(4242, key, nullptr));
    QVERIFY(!cache.isFat32(4242, fat, nullptr));
    // Four look-ups, four misses: a failure is not remembered either.
    QCOMPARE(log.lines().filter(C_MISS).size(), 4);
}

QTEST_GUILESS_MAIN(TstSpaceDataCache)
#include "tst_spacedatacache.moc"
