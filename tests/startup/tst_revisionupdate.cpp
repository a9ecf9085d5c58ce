// The version upgrade of an older installation on a real database server of
// the test's own: the version files decide whether and from where to upgrade,
// the steps bring an older schema, the space cookies and the update folder up
// to date, and a failing step gives back the data of the start together with
// its version.
#include "RevisionSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "IniFile/CVersionNumber.h"
#include "app/CRevisionUpdates.h"
#include "system/linux/CFSVolumeInformationLinux.h"

#include <QtTest>

using namespace RevisionTest;

namespace {

using Result = QFlags<CRevisionUpdates::_UpdateResult_>;

// What the start-up passes in: every bit set.
Result untouched()
{
    return Result(QFlag(-1));
}

const char *const cNoFile = "<none>";
const char *const cRunning = "<running>";
const char *const cSame = "<same>";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

class TestRevisionUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void versionFiles_data();
    void versionFiles();
    void upgradeOlderInstallation();
    void allStepsFromTheOldestVersion();
    void failedUpgrade_data();
    void failedUpgrade();
    void stepsRunTwice();
    void stepOfAnAccountWithoutSpaces();
    void stepWithoutServer_data();
    void stepWithoutServer();

private:
    QString lastVersionFile() const { return QV2GlobalData()->getOldVersionFile(); }
    QString backupArchive() const
    {
        return QV2GlobalData()->getMysqlDBBackupPath(true) + QStringLiteral("mysql.zip");
    }
    // A space with its folder, four file rows of each kind and three incoming events.
    unsigned int seedSpace(const QString &name, bool withFolder);
    QStringList directoryFsids(unsigned int spaceId);
    QStringList schemaSnapshot();

    CInstallation m_Install;
    CVersionNumber m_Running;
    // The schema of the running version.
    QStringList m_FreshSchema;
};

void TestRevisionUpdate::initTestCase()
{
    QVERIFY(m_Install.prepare());
    QVERIFY(m_Running.readFromFile(QV2GlobalData()->getVersionFile()));
    // The rows below take 1.x as older and 2.3 as newer than the running version.
    QVERIFY(m_Running >= CVersionNumber(2, 0, 0) && m_Running < CVersionNumber(2, 3, 0));
    QVERIFY(m_Install.resetSchema());
    m_FreshSchema = schemaSnapshot();
    QVERIFY(m_FreshSchema.size() > 100);
}

void TestRevisionUpdate::cleanupTestCase()
{
    m_Install.finish();
}

void TestRevisionUpdate::init()
{
    m_Install.clearUserFiles();
    CSingleton<CIniFileSettings>::instance()->setBackupDBAtRevisionUpdate(true);
    QVERIFY(m_Install.ensureRunning());
}

unsigned int TestRevisionUpdate::seedSpace(const QString &name, bool withFolder)
{
    SSpace space;
    space.name = name;
    space.globalId = "GS-" + name.toLatin1();
    space.root = m_Install.spacesFolder() + name + QLatin1Char('/');
    QDir(space.root).removeRecursively();
    if (withFolder)
        QDir().mkpath(space.root);
    const unsigned int id = m_Install.addSpace(space);
    if (!id)
        return 0;
    for (int flags : {0, 1, 3, 5, 7}) {
        if (!m_Install.exec(QStringLiteral("INSERT INTO qv2.tbl_file (SpaceID, Name, Path, Flags, "
                                           "CurrentVersionInFSID) VALUES (%1, 'n%2', 'p/', %2, 17)")
                                .arg(id)
                                .arg(flags)))
            return 0;
    }
    for (int status : {1, 6, 7}) {
        if (!m_Install.exec(
                QStringLiteral("INSERT INTO qv2.tbl_eventin (SpaceID, EventStatus) VALUES (%1, %2)")
                    .arg(id)
                    .arg(status)))
            return 0;
    }
    return id;
}

QStringList TestRevisionUpdate::directoryFsids(unsigned int spaceId)
{
    return m_Install.rows(
        QStringLiteral("SELECT Flags, CurrentVersionInFSID FROM qv2.tbl_file WHERE SpaceID = %1 "
                       "AND Name != '/' ORDER BY Flags")
            .arg(spaceId));
}

QStringList TestRevisionUpdate::schemaSnapshot()
{
    return m_Install.rows(
               QStringLiteral("SELECT TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, SUB_PART FROM "
                              "INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA = 'qv2' ORDER BY 1, 2, 3"))
        + m_Install.rows(QStringLiteral(
            "SELECT TABLE_NAME, ORDINAL_POSITION, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, "
            "COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = 'qv2' ORDER BY 1, 2"));
}

void TestRevisionUpdate::versionFiles_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("storedAfter");

    const QString none = QLatin1String(cNoFile);
    const QString running = QLatin1String(cRunning);
    const QString same = QLatin1String(cSame);
    // Nothing to upgrade in these rows: no backup, no step, no server stop.
    QTest::newRow("first start") << none << true << -1 << running;
    QTest::newRow("empty file") << QString() << false << -1 << QString();
    QTest::newRow("no version in the file")
        << QStringLiteral("0.0.0") << false << -1 << QStringLiteral("0.0.0");
    QTest::newRow("same version, not written") << same << true << -1 << same;
    QTest::newRow("downgrade refused") << QStringLiteral("2.3.000") << true << -1 << running;
    QTest::newRow("too old") << QStringLiteral("1.2.050") << false << int(CRevisionUpdates::eVersionTooOld)
                             << QStringLiteral("1.2.050");
}

void TestRevisionUpdate::versionFiles()
{
    QFETCH(QString, stored);
    QFETCH(bool, ok);
    QFETCH(int, result);
    QFETCH(QString, storedAfter);
    // The running version without the zero padding: only a rewrite would add it.
    const QString same = QStringLiteral("%1.%2.%3")
                             .arg(m_Running.getMajor())
                             .arg(m_Running.getMinor())
                             .arg(m_Running.getBuild());
    for (QString *text : {&stored, &storedAfter}) {
        if (*text == QLatin1String(cSame))
            *text = same;
        else if (*text == QLatin1String(cRunning))
            *text = m_Running.toString();
    }
    if (stored != QLatin1String(cNoFile))
        QVERIFY(writeText(lastVersionFile(), stored.toLatin1()));

    CRevisionUpdates updates;
    Result flags = untouched();
    QCOMPARE(m_Install.serverSafe([&] { return updates.executeVersionUpdate(false, flags); }), ok);
    QCOMPARE(int(flags), result);
    QCOMPARE(QString::fromLatin1(readAll(lastVersionFile())), storedAfter);
    QVERIFY(!updates.upgradeDone());
    QVERIFY(!QFileInfo::exists(backupArchive()));
    QVERIFY(CDataBase::instance()->isRunning());
}

void TestRevisionUpdate::upgradeOlderInstallation()
{
    // An installation of 2.2.071: the 2.2.099 and 2.3.001 steps are due.
    QVERIFY(m_Install.makeOlderSchema(eBefore23001));
    QVERIFY(seedSpace(QStringLiteral("A"), true));
    QVERIFY(seedSpace(QStringLiteral("D"), false));
    setSetting(QStringLiteral("GUI/mainWindowGeometry"), QByteArray("old"));
    QVERIFY(setting(QStringLiteral("GUI/mainWindowGeometry")).isValid());
    const QString update = QV2GlobalData()->getPath2TempUpdate(true);
    QVERIFY(writeText(update + QStringLiteral("old-updater"), "x"));
    QVERIFY(writeText(update + QStringLiteral(".hidden"), "x"));
    QVERIFY(writeText(update + QStringLiteral("keep/inner"), "x"));
    const QString outside = m_Install.server().home() + QStringLiteral("/outside");
    QVERIFY(writeText(outside, "kept"));
    QVERIFY(QFile::link(outside, update + QStringLiteral("link")));
    QVERIFY(writeText(lastVersionFile(), "1.2.071"));

    CRevisionUpdates updates;
    Result flags = untouched();
    QVERIFY(m_Install.serverSafe([&] { return updates.executeVersionUpdate(false, flags); }));
    QCOMPARE(int(flags), 0);
    QVERIFY(updates.upgradeDone());
    QCOMPARE(QString::fromLatin1(readAll(lastVersionFile())), m_Running.toString());
    QVERIFY(QFileInfo::exists(backupArchive()));
    QVERIFY(!QFileInfo::exists(QV2GlobalData()->getRestoreDBFile()));
    // The upgrade leaves the server stopped; the start-up starts it next.
    QVERIFY(!CDataBase::instance()->isRunning());
    QVERIFY(!setting(QStringLiteral("GUI/mainWindowGeometry")).isValid());
    // Files of the update folder go; its sub-folders and links stay, and
    // nothing a link points to is touched.
    QCOMPARE(QDir(update).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList({QStringLiteral("keep"), QStringLiteral("link")}));
    QCOMPARE(readAll(outside), QByteArray("kept"));

    QVERIFY(m_Install.ensureRunning());
    QCOMPARE(schemaSnapshot(), m_FreshSchema);
    QCOMPARE(m_Install.rows(QStringLiteral("SELECT DISTINCT RestoreID FROM qv2.tbl_space")),
        QStringList({QStringLiteral("1")}));
}

void TestRevisionUpdate::allStepsFromTheOldestVersion()
{
    QVERIFY(m_Install.makeOlderSchema(eBefore22071));
    const unsigned int a = seedSpace(QStringLiteral("A"), true);
    const unsigned int b = seedSpace(QStringLiteral("B"), true);
    const unsigned int c = seedSpace(QStringLiteral("C"), true);
    const unsigned int d = seedSpace(QStringLiteral("D"), false);
    QVERIFY(a && b && c && d);
    const QString rootA = m_Install.spacesFolder() + QStringLiteral("A/");
    const QString rootC = m_Install.spacesFolder() + QStringLiteral("C/");
    // A has a cookie of the old version, B none at all (its folder lost it),
    // C one of a newer version, and D's folder is not there.
    QVERIFY(writeCookie(rootA, QStringLiteral("GS-A"), 1, 0));
    QVERIFY(writeCookie(rootC, QStringLiteral("GS-C"), 1, 1));
    const QByteArray cookieC = readAll(cookiePath(rootC));

    CRevisionUpdates updates;
    Result flags = untouched();
    QVERIFY(m_Install.serverSafe(
        [&] { return updates.processUpdate(CVersionNumber(1, 2, 70), m_Running, false, flags); }));
    QCOMPARE(int(flags), 0);
    QCOMPARE(QString::fromLatin1(readAll(lastVersionFile())), m_Running.toString());
    QVERIFY(!CDataBase::instance()->isRunning());

    QVERIFY(m_Install.ensureRunning());
    // The schema is the running version's, down to index prefixes and collations.
    QCOMPARE(schemaSnapshot(), m_FreshSchema);
    // Folders have no content of their own in the folder.
    QCOMPARE(directoryFsids(a),
        QStringList({QStringLiteral("0|17"), QStringLiteral("1|4294967295"), QStringLiteral("3|17"),
            QStringLiteral("5|4294967295"), QStringLiteral("7|17")}));
    QCOMPARE(m_Install.rows(QStringLiteral("SELECT DISTINCT RestoreID FROM qv2.tbl_space")),
        QStringList({QStringLiteral("1")}));
    // Delayed and skipped incoming events are gone, in every space.
    QCOMPARE(
        m_Install.rows(QStringLiteral("SELECT SpaceID, EventStatus FROM qv2.tbl_eventin ORDER BY SpaceID")),
        QStringList({QStringLiteral("%1|1").arg(a), QStringLiteral("%1|1").arg(b),
            QStringLiteral("%1|1").arg(c), QStringLiteral("%1|1").arg(d)}));

    // A's cookie has the facts of its volume; B, C and D held nothing up.
    CSpaceCookie cookie;
    QVERIFY(readCookie(rootA, QStringLiteral("GS-A"), cookie));
    CFSVolumeInformationLinux volume;
    QCOMPARE(cookie.m_VersionMajor, 2u);
    QCOMPARE(cookie.m_VersionMinor, 0u);
    QCOMPARE(cookie.m_VolumeDescription.m_FileSystem, volume.getFileSystemName(rootA));
    QCOMPARE(cookie.m_VolumeDescription.m_SerialNumber,
        quint64(qint64(qint32(volume.getFileSystemNumber(rootA)))));
    QVERIFY(!QFileInfo::exists(cookiePath(m_Install.spacesFolder() + QStringLiteral("B/"))));
    QCOMPARE(readAll(cookiePath(rootC)), cookieC);
}

void TestRevisionUpdate::failedUpgrade_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("blockRestore");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<bool>("restorePending");
    QTest::addColumn<bool>("changesKept");

    // The 2.3.001 step fails after 2.2.099 completed and after it changed
    // the schema. Restored data goes with the version of the start, also
    // when the restore has to wait for the next start; data that could not
    // be restored keeps the version of the last completed step, so that the
    // failing step runs again.
    QTest::newRow("restored") << true << false << int(CRevisionUpdates::eRestartUpdate)
                              << QStringLiteral("1.2.071") << false << false;
    QTest::newRow("restore fails, waits for the next start")
        << true << true << int(CRevisionUpdates::eContactSupport) << QStringLiteral("1.2.071") << true
        << true;
    QTest::newRow("no backup") << false << false << int(CRevisionUpdates::eRestartUpdate)
                               << QStringLiteral("1.3.000") << false << true;
}

void TestRevisionUpdate::failedUpgrade()
{
    QFETCH(bool, backup);
    QFETCH(bool, blockRestore);
    QFETCH(int, result);
    QFETCH(QString, storedAfter);
    QFETCH(bool, restorePending);
    QFETCH(bool, changesKept);

    QVERIFY(m_Install.makeOlderSchema(eBefore23001));
    QVERIFY(seedSpace(QStringLiteral("A"), true));
    QVERIFY(m_Install.breakSchema(eNoUserType));
    QVERIFY(writeText(lastVersionFile(), "1.2.071"));
    CSingleton<CIniFileSettings>::instance()->setBackupDBAtRevisionUpdate(backup);
    // A file where the restore unpacks the archive makes it fail before it
    // touches the database folder.
    QString mysqlFolder = QV2GlobalData()->getMysqlFolderUser(true);
    mysqlFolder.chop(1);
    const QString restoreBlock = mysqlFolder + QStringLiteral("_restore");
    auto unblock = qScopeGuard([&] { QFile::remove(restoreBlock); });
    if (blockRestore)
        QVERIFY(writeText(restoreBlock, "in the way"));

    {
        CRevisionUpdates updates;
        Result flags = untouched();
        QVERIFY(!m_Install.serverSafe([&] { return updates.executeVersionUpdate(false, flags); }));
        QCOMPARE(int(flags), result);
        QVERIFY(!updates.upgradeDone());
    }
    QCOMPARE(QString::fromLatin1(readAll(lastVersionFile())), storedAfter);
    // A restore that went through leaves no marker and uses up its archive;
    // one that failed keeps both for the next start.
    QCOMPARE(QFileInfo::exists(QV2GlobalData()->getRestoreDBFile()), restorePending);
    QCOMPARE(QFileInfo::exists(backupArchive()), restorePending);

    const auto schemaChanged = [&]() -> bool {
        const qlonglong restoreIds = m_Install.count(
            QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = "
                           "'qv2' AND TABLE_NAME = 'tbl_space' AND COLUMN_NAME = 'RestoreID'"));
        const qlonglong defaults = m_Install.count(
            QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = "
                           "'qv2' AND TABLE_NAME = 'tbl_transferin' AND COLUMN_NAME = 'Status' AND "
                           "COLUMN_DEFAULT IS NOT NULL"));
        return restoreIds == 1 && defaults == 0;
    };
    QVERIFY(m_Install.ensureRunning());
    QCOMPARE(schemaChanged(), changesKept);

    if (restorePending) {
        // The next start performs the waiting restore first: the data then
        // match the version "LAST_VERSION" names.
        unblock.dismiss();
        QVERIFY(QFile::remove(restoreBlock));
        QVERIFY(m_Install.serverSafe(
            [&] { return CDataBase::instance()->restoreDB(QStringLiteral("mysql.zip"), true); }));
        QVERIFY(QFile::remove(QV2GlobalData()->getRestoreDBFile()));
        QVERIFY(m_Install.ensureRunning());
        QVERIFY(!schemaChanged());
    }

    // Once its schema lets the step through, the next start upgrades the
    // installation from the version it names.
    QVERIFY(m_Install.exec(
        QStringLiteral("ALTER TABLE qv2.tbl_user ADD COLUMN UserType INT UNSIGNED NULL AFTER GlobalID")));
    CSingleton<CIniFileSettings>::instance()->setBackupDBAtRevisionUpdate(true);
    CRevisionUpdates updates;
    Result flags = untouched();
    QVERIFY(m_Install.serverSafe([&] { return updates.executeVersionUpdate(false, flags); }));
    QCOMPARE(QString::fromLatin1(readAll(lastVersionFile())), m_Running.toString());
    QVERIFY(m_Install.ensureRunning());
    QCOMPARE(schemaSnapshot(), m_FreshSchema);
}

void TestRevisionUpdate::stepsRunTwice()
{
    QVERIFY(m_Install.makeOlderSchema(eBefore22071));
    QVERIFY(seedSpace(QStringLiteral("A"), true));
    QVERIFY(writeCookie(m_Install.spacesFolder() + QStringLiteral("A/"), QStringLiteral("GS-A"), 1, 0));

    for (int run = 0; run < 2; ++run) {
        CRevisionUpdates updates;
        bool running = true;
        Result flags = untouched();
        QVERIFY(updates.updateTo22071(running, flags));
        QCOMPARE(int(flags), 0);
        flags = untouched();
        QVERIFY(updates.updateTo23001(running, flags));
        QCOMPARE(int(flags), 0);
        QVERIFY(running);
        updates.cleanUpDataBase();
        QCOMPARE(schemaSnapshot(), m_FreshSchema);
    }

    // The 2.2.099 step needs no server and starts none.
    QVERIFY(m_Install.server().stop());
    CRevisionUpdates updates;
    bool running = false;
    Result flags = untouched();
    QVERIFY(updates.updateTo22099(running, flags));
    QCOMPARE(int(flags), 0);
    QVERIFY(!running);
    QVERIFY(!CDataBase::instance()->isRunning());
}

// An account without a space upgrades as quietly as one with spaces: no space is no failure.
void TestRevisionUpdate::stepOfAnAccountWithoutSpaces()
{
    QVERIFY(m_Install.makeOlderSchema(eBefore23001));
    CRevisionUpdates updates;
    bool running = true;
    Result flags = untouched();
    TestSupport::LogCapture log;
    QVERIFY(updates.updateTo23001(running, flags));
    QCOMPARE(int(flags), 0);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

void TestRevisionUpdate::stepWithoutServer_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("2.2.071") << 22071;
    QTest::newRow("2.3.001") << 23001;
}

void TestRevisionUpdate::stepWithoutServer()
{
    QFETCH(int, step);
    QVERIFY(m_Install.makeOlderSchema(eBefore22071));
    const QStringList before = schemaSnapshot();
    QVERIFY(m_Install.server().stop());

    // The server refuses to start: the settings ask for a backup at start-up,
    // and the backup's name is taken by a folder that cannot be set aside.
    const QString backups = QV2GlobalData()->getMysqlDBBackupPath(true);
    auto cleanUp = qScopeGuard([&] {
        setSetting(QStringLiteral("general/backupDBAtStartUp"), false);
        QDir(backups + QStringLiteral("mysql.zip")).removeRecursively();
        QDir(backups + QStringLiteral("old_mysql.zip")).removeRecursively();
    });
    QVERIFY(QDir().mkpath(backups + QStringLiteral("mysql.zip")));
    QVERIFY(writeText(backups + QStringLiteral("old_mysql.zip/keep"), "x"));
    setSetting(QStringLiteral("general/backupDBAtStartUp"), true);

    CRevisionUpdates updates;
    bool running = false;
    Result flags = untouched();
    const bool ok = m_Install.serverSafe([&] {
        return step == 22071 ? updates.updateTo22071(running, flags) : updates.updateTo23001(running, flags);
    });
    QVERIFY(!ok);
    QCOMPARE(int(flags), int(CRevisionUpdates::eDataBaseNotStarted));
    QVERIFY(!running);
    QVERIFY(!CDataBase::instance()->isRunning());

    cleanUp.dismiss();
    setSetting(QStringLiteral("general/backupDBAtStartUp"), false);
    QVERIFY(QDir(backups + QStringLiteral("mysql.zip")).removeRecursively());
    QVERIFY(QDir(backups + QStringLiteral("old_mysql.zip")).removeRecursively());
    // Nothing was changed.
    QVERIFY(m_Install.ensureRunning());
    QCOMPARE(schemaSnapshot(), before);
}

QTEST_GUILESS_MAIN(TestRevisionUpdate)
#include "tst_revisionupdate.moc"
