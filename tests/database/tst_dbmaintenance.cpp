// Maintenance of a real server of the test's own: backup and restore round
// trip, restores that fail and leave the previous folder, a backup that fails
// and leaves no partial archive, the repair of a damaged table through the
// engine's repair marker, the recovery wait, whole-database table operations
// (repair of every table, engine conversion, profile conversion) and the row
// files of the old engine.
//
// The test functions run in order and share the one server.
#include "IniFile/CIniFileSettings.h"
#include "PrivateServer.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBSchema.h"

#include <quazip.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QtTest>

#include <thread>
#include <unistd.h>

namespace {

const char *const cConnection = "tst_dbmaintenance";
const char *const cArchive = "mysql.zip";

QStringList listTree(const QString &root)
{
    QStringList entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

} // namespace

class TestDBMaintenance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void backupWritesPrivateArchive();
    void backupDoesNotOverwriteUnlessAsked();
    void failedBackupLeavesNoPartialArchive();
    void restoreRoundTrip();
    void failedRestoreKeepsTheFolder_data();
    void failedRestoreKeepsTheFolder();
    void restoredServerHasTheOldRows();
    void damagedTableIsRepaired();
    void repairProgressCounts();
    void emptyRepairMarkerFails();
    void repairTablesTriesEveryTable();
    void recoveryWait();
    void enginesAreConverted();
    void userProfilesAreConverted();
    void oldRowFilesAreGrouped();
    void dataFolderIsKept();
    void newDataFolderAppearsComplete();
    void backupAtStartUpOncePerRun();

private:
    QSqlDatabase connection();
    QStringList rows(const QString &statement);
    bool exec(const QString &statement);

    PrivateServer m_Server;
    CDataBase *m_DB = nullptr;
};

void TestDBMaintenance::initTestCase()
{
    QVERIFY(m_Server.prepare());
    m_DB = CDataBase::instance();
    QVERIFY(m_Server.start());
    QVERIFY(exec(QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('kept')")));
}

void TestDBMaintenance::cleanupTestCase()
{
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));
    if (m_DB && !m_Server.stop())
        qWarning() << "orderly stop failed";
    if (!m_Server.processes().isEmpty())
        m_Server.killAll();
}

// The test's own connection to the server, opened again after a restart.
QSqlDatabase TestDBMaintenance::connection()
{
    QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(cConnection), false);
    if (!db.isValid())
        db = m_Server.open(QString::fromLatin1(cConnection));
    return db;
}

QStringList TestDBMaintenance::rows(const QString &statement)
{
    return TestDatabase::rows(connection(), statement);
}

bool TestDBMaintenance::exec(const QString &statement)
{
    return TestDatabase::exec(connection(), statement);
}

void TestDBMaintenance::backupWritesPrivateArchive()
{
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));
    {
        TestDatabase::OutputToFile output(m_Server.logFile());
        QVERIFY(m_DB->backupDB(QString::fromLatin1(cArchive), true));
    }
    // The server was stopped for a consistent copy and is not started again.
    QVERIFY(!m_DB->isRunning());
    const QString archive = m_Server.backupFolder() + QLatin1String(cArchive);
    QVERIFY(QFileInfo::exists(archive));
    QCOMPARE(QFileInfo(archive).permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                | QFileDevice::WriteOther),
        QFileDevice::Permissions());
    // Nothing but the archive: no temporary or "old_" copy.
    QCOMPARE(QDir(m_Server.backupFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList() << QString::fromLatin1(cArchive));

    // The archive holds the option file and the data folder, without the link
    // to the server program.
    QuaZip zip(archive);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    const QStringList names = zip.getFileNameList();
    QVERIFY(names.contains(QStringLiteral("qvstart.ini")));
    QVERIFY(names.contains(QStringLiteral("data/qv2/tbl_file.ibd")));
    QVERIFY(!names.contains(QV2GlobalData()->getMysqlExeName(false)));
}

void TestDBMaintenance::backupDoesNotOverwriteUnlessAsked()
{
    const QString archive = m_Server.backupFolder() + QLatin1String(cArchive);
    const QByteArray before = TestSupport::readFile(archive);
    QVERIFY(!m_DB->backupDB(QString::fromLatin1(cArchive), false));
    QCOMPARE(TestSupport::readFile(archive), before);

    // Asked to, it replaces the archive: one archive afterwards, no "old_" copy.
    QVERIFY(m_DB->backupDB(QString::fromLatin1(cArchive), true));
    QCOMPARE(QDir(m_Server.backupFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList() << QString::fromLatin1(cArchive));
}

void TestDBMaintenance::failedBackupLeavesNoPartialArchive()
{
    // The archive's name is taken by a folder that cannot be set aside (its
    // "old_" name is taken by a folder with content): the new archive cannot
    // be placed.
    const QString blocked = m_Server.backupFolder() + QStringLiteral("blocked.zip");
    const QString oldBlocked = m_Server.backupFolder() + QStringLiteral("old_blocked.zip");
    QVERIFY(QDir().mkpath(blocked));
    QVERIFY(TestSupport::writeFile(oldBlocked + QStringLiteral("/keep"), "x"));
    QVERIFY(!m_DB->backupDB(QStringLiteral("blocked.zip"), true));
    QVERIFY(QFileInfo(blocked).isDir());
    // Nothing else appeared: no partial or temporary archive.
    QCOMPARE(QDir(m_Server.backupFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList() << QStringLiteral("blocked.zip") << QString::fromLatin1(cArchive)
                      << QStringLiteral("old_blocked.zip"));
    QVERIFY(QDir(blocked).removeRecursively());
    QVERIFY(QDir(oldBlocked).removeRecursively());

    // Names that are not plain file names are refused.
    QVERIFY(!m_DB->backupDB(QStringLiteral("../escape.zip"), true));
    QVERIFY(!QFileInfo::exists(m_Server.home() + QStringLiteral("/.qv2/escape.zip")));
}

void TestDBMaintenance::restoreRoundTrip()
{
    // Change the data after the backup...
    QVERIFY(m_Server.start());
    QVERIFY(exec(QStringLiteral("DELETE FROM tbl_apiconfig WHERE ConfigFile = 'kept'")));
    QVERIFY(exec(QStringLiteral("INSERT INTO tbl_apiconfig (ConfigFile) VALUES ('after backup')")));
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));

    // ...and restore it: the server is stopped, the folder replaced, the archive used up.
    {
        TestDatabase::OutputToFile output(m_Server.logFile());
        QVERIFY(m_DB->restoreDB(QString::fromLatin1(cArchive), true));
    }
    QVERIFY(!m_DB->isRunning());
    QVERIFY(!QFileInfo::exists(m_Server.backupFolder() + QLatin1String(cArchive)));
    const QString mysql = QDir::cleanPath(m_Server.mysqlFolder());
    QVERIFY(!QFileInfo::exists(mysql + QStringLiteral("_original")));
    QVERIFY(!QFileInfo::exists(mysql + QStringLiteral("_restore")));
    QVERIFY(QFileInfo(m_Server.qv2Folder()).isDir());
    // A private folder again.
    QCOMPARE(
        QFileInfo(m_Server.dataFolder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther),
        QFileDevice::Permissions());
}

void TestDBMaintenance::failedRestoreKeepsTheFolder_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a zip archive") << QByteArray("this is no archive") << "bytes";
    QTest::newRow("entry outside the folder") << QByteArray("../../escaped.txt") << "entry";
    QTest::newRow("absolute entry") << QByteArray("/tmp/qvdb-escaped.txt") << "entry";
    QTest::newRow("no data folder") << QByteArray("qvstart.ini") << "nodata";
}

void TestDBMaintenance::failedRestoreKeepsTheFolder()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, kind);
    const QString path = m_Server.backupFolder() + QStringLiteral("broken.zip");
    if (kind == QLatin1String("bytes"))
        QVERIFY(TestSupport::writeFile(path, archive));
    else if (kind == QLatin1String("nodata"))
        QVERIFY(TestSupport::buildArchive(path, {{QString::fromLatin1(archive), QByteArray("[mysqld]\n")}}));
    else
        QVERIFY(TestSupport::buildArchive(path,
            {{QStringLiteral("data/qv2/db.opt"), QByteArray("x")},
                {QString::fromLatin1(archive), QByteArray("payload")}}));

    const QStringList before = listTree(m_Server.mysqlFolder());
    QVERIFY(!before.isEmpty());

    QVERIFY(!m_DB->restoreDB(QStringLiteral("broken.zip"), true));

    QCOMPARE(listTree(m_Server.mysqlFolder()), before);
    const QString mysql = QDir::cleanPath(m_Server.mysqlFolder());
    QVERIFY(!QFileInfo::exists(mysql + QStringLiteral("_original")));
    QVERIFY(!QFileInfo::exists(mysql + QStringLiteral("_restore")));
    QVERIFY(!QFileInfo::exists(m_Server.home() + QStringLiteral("/.qv2/escaped.txt")));
    QVERIFY(!QFileInfo::exists(m_Server.home() + QStringLiteral("/escaped.txt")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/qvdb-escaped.txt")));
    // A failed restore uses nothing up.
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(QFile::remove(path));
}

void TestDBMaintenance::restoredServerHasTheOldRows()
{
    QVERIFY(m_Server.start());
    QCOMPARE(
        rows(QStringLiteral("SELECT ConfigFile FROM tbl_apiconfig ORDER BY ID")), QStringList() << "kept");
}

void TestDBMaintenance::damagedTableIsRepaired()
{
    QVERIFY(exec(QStringLiteral(
        "CREATE TABLE qv2.tst_damaged (ID INT PRIMARY KEY, Value VARCHAR(100)) ENGINE=MyISAM")));
    QVERIFY(
        exec(QStringLiteral("INSERT INTO qv2.tst_damaged SELECT seq, REPEAT('x', 50) FROM seq_1_to_200")));
    QVERIFY(exec(QStringLiteral("FLUSH TABLES qv2.tst_damaged")));
    // Cut the data file: the rows behind the cut are lost, the table is damaged.
    QVERIFY(::truncate(
                QFile::encodeName(m_Server.qv2Folder() + QStringLiteral("tst_damaged.MYD")).constData(), 3000)
        == 0);
    QVERIFY(!exec(QStringLiteral("SELECT SUM(LENGTH(Value)) FROM qv2.tst_damaged")));

    // The engine lists the table in its repair marker; the check repairs it.
    QVERIFY(TestSupport::writeFile(QV2GlobalData()->getMysqlRepairFile(), "tst_damaged\n"));
    QSignalSpy progress(m_DB, &CDataBase::repairProgress);
    QVERIFY(m_DB->checkForRepairPending());
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0).at(0).toString(), QStringLiteral("repairing table: tst_damaged [1/1] 0%"));
    // The engine did not empty the marker: it stays for the next start.
    QVERIFY(QFileInfo::exists(QV2GlobalData()->getMysqlRepairFile()));

    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*), SUM(LENGTH(Value)) FROM qv2.tst_damaged")),
        QStringList() << "50|2500");
}

void TestDBMaintenance::repairProgressCounts()
{
    QVERIFY(TestSupport::writeFile(
        QV2GlobalData()->getMysqlRepairFile(), "tst_damaged  tbl_file\n\ttbl_version \n"));
    QSignalSpy progress(m_DB, &CDataBase::repairProgress);
    QVERIFY(m_DB->checkForRepairPending());
    QStringList texts;
    for (const QList<QVariant> &signal : progress)
        texts << signal.at(0).toString();
    QCOMPARE(texts,
        QStringList() << "repairing table: tst_damaged [1/3] 0%"
                      << "repairing table: tbl_file [2/3] 33%"
                      << "repairing table: tbl_version [3/3] 66%");
}

void TestDBMaintenance::emptyRepairMarkerFails()
{
    // Only white space: one empty table name, whose repair fails.
    const QString marker = QV2GlobalData()->getMysqlRepairFile();
    QVERIFY(TestSupport::writeFile(marker, " \n "));
    QSignalSpy progress(m_DB, &CDataBase::repairProgress);
    QVERIFY(!m_DB->checkForRepairPending());
    QCOMPARE(progress.count(), 1);
    QVERIFY(QFileInfo::exists(marker));
    QFile::remove(marker);
    QDir().rmdir(QFileInfo(marker).absolutePath());
    // No marker, nothing to do.
    QVERIFY(m_DB->checkForRepairPending());
}

void TestDBMaintenance::repairTablesTriesEveryTable()
{
    CDBAPI api(QStringLiteral("tst_repair"), QString());
    QVERIFY(api.repairTables());
    QVERIFY(api.repairTable(QStringLiteral("tst_damaged")));
    QVERIFY(api.repairTable(QStringLiteral("tbl_file")));
    // A table the server cannot repair is a failure, not a success.
    QVERIFY(!api.repairTable(QStringLiteral("no_such_table")));
    QVERIFY(!api.repairTable(QString()));
    QVERIFY(!api.repairTable(QStringLiteral("tbl_file` ; DROP TABLE tbl_file ; `")));
    QCOMPARE(
        rows(QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = 'qv2' AND "
                            "TABLE_NAME = 'tbl_file'")),
        QStringList() << "1");

    // With a table that cannot be repaired, every table is still tried.
    QVERIFY(exec(QStringLiteral("CREATE TABLE qv2.tst_gone (ID INT) ENGINE=MyISAM")));
    QVERIFY(exec(QStringLiteral("FLUSH TABLES qv2.tst_gone")));
    QVERIFY(QFile::remove(m_Server.qv2Folder() + QStringLiteral("tst_gone.MYI")));
    QVERIFY(!api.repairTables());
    QVERIFY(exec(QStringLiteral("DROP TABLE IF EXISTS qv2.tst_gone")));
}

void TestDBMaintenance::recoveryWait()
{
    const QString marker = QV2GlobalData()->getMysqlRecoveryFile(true);
    QVERIFY(TestSupport::writeFile(marker, " 42 \n"));
    QSignalSpy progress(m_DB, &CDataBase::recoveryProgress);

    // A bounded wait ends at its deadline while the marker stays.
    QElapsedTimer timer;
    timer.start();
    m_DB->checkForRecovery(300);
    QVERIFY(timer.elapsed() >= 300);
    QVERIFY(progress.count() >= 1);
    QCOMPARE(progress.at(0).at(0).toString(), QStringLiteral("recovering database: 42%"));

    // An unbounded wait ends when the engine removes the marker.
    progress.clear();
    std::thread engine([marker]() {
        QThread::msleep(400);
        QFile::remove(marker);
    });
    m_DB->checkForRecovery(-1);
    engine.join();
    QVERIFY(!QFileInfo::exists(marker));
    QVERIFY(progress.count() >= 1);
}

void TestDBMaintenance::enginesAreConverted()
{
    QVERIFY(exec(QStringLiteral("CREATE TABLE qv2.tst_aria (ID INT) ENGINE=Aria")));
    CDBAPI api(QStringLiteral("tst_engines"), QString());
    QVERIFY(api.engineTypePBXT());
    QVERIFY(api.getAlterColumns());
    QCOMPARE(rows(QStringLiteral(
                 "SELECT DISTINCT ENGINE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = 'qv2'")),
        QStringList() << CDBSchema::storageEngine());
    QVERIFY(exec(QStringLiteral("DROP TABLE qv2.tst_aria")));
    QVERIFY(exec(QStringLiteral("DROP TABLE qv2.tst_damaged")));
}

void TestDBMaintenance::userProfilesAreConverted()
{
    CDBAPI api(QStringLiteral("tst_profiles"), QString());
    // An older user table with the profile columns.
    QVERIFY(api.alterTableAddColumn(
        QStringLiteral("tbl_user"), QStringLiteral("FirstName"), QStringLiteral("VARCHAR(100) NULL")));
    QVERIFY(api.alterTableAddColumn(
        QStringLiteral("tbl_user"), QStringLiteral("LastName"), QStringLiteral("VARCHAR(100) NULL")));
    QVERIFY(api.alterTableAddColumn(
        QStringLiteral("tbl_user"), QStringLiteral("Email"), QStringLiteral("VARCHAR(100) NULL")));
    QVERIFY(
        exec(QStringLiteral("INSERT INTO tbl_user (ID, SpaceID, UserName, FirstName, LastName, Email) VALUES "
                            "(101, 7, 'ann', 'Ann', 'Lee', 'ann@example.org'), "
                            "(102, 7, 'bob', '', NULL, 'bob@example.org'), "
                            "(103, 8, 'cid', NULL, NULL, NULL)")));

    QVERIFY(api.convertUserProfileData());
    QCOMPARE(rows(QStringLiteral(
                 "SELECT UserID, SpaceID, Type, Name, Value FROM tbl_usermeta ORDER BY UserID, Name")),
        QStringList() << "101|7|QV_USERPROFILE|Email|ann@example.org"
                      << "101|7|QV_USERPROFILE|Firstname|Ann"
                      << "101|7|QV_USERPROFILE|Lastname|Lee"
                      << "102|7|QV_USERPROFILE|Email|bob@example.org");

    QVERIFY(api.alterTableDropColumn(QStringLiteral("tbl_user"), QStringLiteral("FirstName")));
    QVERIFY(api.alterTable(
        QStringLiteral("tbl_user"), QStringLiteral("DROP COLUMN LastName, DROP COLUMN Email")));
    QVERIFY(!api.columnExists(QStringLiteral("tbl_user"), QStringLiteral("Email")));
}

void TestDBMaintenance::oldRowFilesAreGrouped()
{
    const QString folder = m_Server.qv2Folder();
    // Row files of the old engine, oldest first.
    const QStringList files = {QStringLiteral("tbl_a-1.xtr"), QStringLiteral("tbl_a-2.xtr"),
        QStringLiteral("tbl_a-3.xtr"), QStringLiteral("tbl_b-1.xtr"), QStringLiteral("tbl_c.xtr")};
    QDateTime time = QDateTime::currentDateTimeUtc().addSecs(-100);
    for (const QString &file : files) {
        QVERIFY(TestSupport::writeFile(folder + file, "rows"));
        QFile f(folder + file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
        time = time.addSecs(10);
    }
    QMap<QString, QStringList> expected;
    expected[QStringLiteral("tbl_a")] = QStringList() << "tbl_a-3.xtr"
                                                      << "tbl_a-2.xtr"
                                                      << "tbl_a-1.xtr";
    expected[QStringLiteral("tbl_b")] = QStringList() << "tbl_b-1.xtr";
    expected[QStringLiteral("tbl_c.xtr")] = QStringList() << "tbl_c.xtr";
    QCOMPARE(m_DB->groupXTRsByTable(), expected);
    QVERIFY(m_DB->hasMultipleDataBaseXTRs());

    QVERIFY(m_DB->deleteOldDataBaseXTRs());
    QVERIFY(!m_DB->hasMultipleDataBaseXTRs());
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("tbl_a-3.xtr")));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("tbl_a-2.xtr_dup")));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("tbl_a-1.xtr_dup")));

    for (const QString &file : QDir(folder).entryList(QStringList() << "tbl_*.xtr*", QDir::Files))
        QVERIFY(QFile::remove(folder + file));
    // With the current engine there are none.
    QVERIFY(m_DB->groupXTRsByTable().isEmpty());
    QVERIFY(!m_DB->hasMultipleDataBaseXTRs());
}

void TestDBMaintenance::dataFolderIsKept()
{
    const QStringList before = listTree(m_Server.qv2Folder());
    QVERIFY(m_DB->checkDataBaseInit());
    QCOMPARE(listTree(m_Server.qv2Folder()), before);
}

void TestDBMaintenance::newDataFolderAppearsComplete()
{
    // A first start killed half-way leaves its unfinished folder beside the
    // data folder, never as the data folder: the next start builds anew.
    QVERIFY(m_Server.stop());
    const QString data = m_Server.dataFolder().chopped(1);
    const QString kept = data + QStringLiteral(".kept");
    QVERIFY(QDir().rename(data, kept));
    QVERIFY(QDir().mkpath(data + QStringLiteral(".new/mysql")));
    QVERIFY(TestSupport::writeFile(data + QStringLiteral(".new/half-written"), "x"));

    const bool created = m_DB->checkDataBaseInit();
    const bool complete = QFileInfo(m_Server.qv2Folder()).isDir();
    const bool leftOver = QFileInfo::exists(data + QStringLiteral(".new"));
    QVERIFY(QDir(data).removeRecursively());
    QVERIFY(QDir().rename(kept, data));
    QVERIFY(created);
    QVERIFY(complete);
    QVERIFY(!leftOver);
    QVERIFY(m_Server.start());
}

void TestDBMaintenance::backupAtStartUpOncePerRun()
{
    QSqlDatabase::removeDatabase(QString::fromLatin1(cConnection));
    QMap<QString, QVariant> general;
    general.insert(QStringLiteral("backupDBAtStartUp"), true);
    CSingleton<CIniFileSettings>::instance()->writeUiSettings(QStringLiteral("general"), general);
    const QString archive = m_Server.backupFolder() + QLatin1String(cArchive);
    QFile::remove(archive);

    // The server runs: the start stops it for the backup and starts it again.
    QVERIFY(m_DB->isRunning());
    QVERIFY(m_Server.start());
    QVERIFY(m_DB->isRunning());
    QVERIFY(QFileInfo::exists(archive));

    // Once per run of the server: no second backup until it was stopped.
    QVERIFY(QFile::remove(archive));
    QVERIFY(m_Server.start());
    QVERIFY(!QFileInfo::exists(archive));

    QVERIFY(m_Server.stop());
    QVERIFY(m_Server.start());
    QVERIFY(QFileInfo::exists(archive));

    general.insert(QStringLiteral("backupDBAtStartUp"), false);
    CSingleton<CIniFileSettings>::instance()->writeUiSettings(QStringLiteral("general"), general);
}

QTEST_GUILESS_MAIN(TestDBMaintenance)
#include "tst_dbmaintenance.moc"
