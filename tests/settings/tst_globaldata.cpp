// The process-wide global data in normal mode: the user folder is ~/.qv2/ of a
// temporary home folder, the resources folder the build tree's Resources/.
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLStartupReaderWriter.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QCryptographicHash>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

using TestSupport::fileMode;

using PathGetter = std::function<QString(const CGlobalData *, bool)>;
// The queued values and QFETCH go through the meta-type system, so the function type has to be
// registered before a test column can hold it. The alias is needed as well: written out, the type
// contains a comma, which the macro would take as the start of a second argument.
Q_DECLARE_METATYPE(PathGetter)

class TestGlobalData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order they are declared, all on the one shared CGlobalData,
    // so a test sees what earlier ones left behind. passwordRetries counts from the first wrong
    // password of the process, mediaHashes expects the hash text from construction, and
    // startupFileMissing needs both start-up files left by the tests before it. Keep the order
    // when adding a test.
    void initTestCase();
    void cleanupTestCase();

    void baseFolders();
    void userPaths_data();
    void userPaths();
    void resourcePaths_data();
    void resourcePaths();
    void daemonPaths_data();
    void daemonPaths();
    void onEachCallVersusComposed();
    void transferFoldersPerSpace();
    void remoteKeyFolderReadme();
    void otherPaths();
    void names();
    void startupSettingsHash();
    void startupNumbers_data();
    void startupNumbers();
    void userNameAtRegServer();
    void mayAskServer_data();
    void mayAskServer();
    void passwordRetries();
    void mediaHashes();
    void systemUserName();
    void startupFileRoundTrip();
    void startupFileDamagedMain();
    void startupFileNewerBackupWins();
    void startupFileMissing();

private:
    // Ends in a slash, so that tests can append a relative path directly.
    QString user() const { return m_Home + QStringLiteral("/.qv2/"); }
    QString resources() const;

    // Holds the temporary folder that contains the home folder. It has to live until
    // cleanupTestCase(), because the global object keeps using paths below it.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    QString m_Home;
    // Only named here and never created by the tests; daemonPaths() relies on it being absent to
    // show that asking for a path makes no folder.
    QString m_Runtime;
    // Points to the process-wide object and does not own it, so nothing here deletes it.
    CGlobalData *m_Data = nullptr;
};

QString TestGlobalData::resources() const
{
    // absolutePath() resolves the ".." and returns no trailing slash, so one is added to match
    // what the getters return. With the test program in /b/bin this gives /b/Resources/.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources")).absolutePath()
        + QLatin1Char('/');
}

void TestGlobalData::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    m_Home = m_Dir->filePath(QStringLiteral("home"));
    m_Runtime = m_Dir->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(m_Home));
    // The environment must be complete before the first QV2GlobalData() call below, since
    // construction already creates folders below the home folder. Set later, it would leave the
    // object on the real user's files.
    qputenv("HOME", m_Home.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", m_Runtime.toLocal8Bit());
    // With this variable unset the job folder falls back to ~/.config, which is what baseFolders()
    // expects whatever the environment of the person running the test.
    qunsetenv("XDG_CONFIG_HOME");

    // The very first calls of the process, from several threads at once,
    // all get the one object.
    const int count = 8;
    // Sized once and never resized, so the slot addresses handed to the threads stay valid. Each
    // thread writes only its own slot, which is why no lock is needed.
    QVector<CGlobalData *> seen(count, nullptr);
    QList<QThread *> threads;
    for (int i = 0; i < count; ++i) {
        CGlobalData **slot = &seen[i];
        threads << QThread::create([slot] { *slot = QV2GlobalData(); });
    }
    // Threads are started in a loop of their own, after all of them have been created, so that
    // their first calls overlap as much as possible.
    for (QThread *t : threads)
        t->start();
    // A slot may be read only after its thread has ended, and destroying a QThread that is still
    // running is fatal, so the wait comes before both. The limit of 20 seconds turns a deadlock
    // during construction into a failed test instead of a hang.
    for (QThread *t : threads) {
        QVERIFY(t->wait(20000));
        delete t;
    }
    m_Data = QV2GlobalData();
    QVERIFY(m_Data);
    for (CGlobalData *d : seen)
        QCOMPARE(d, m_Data);
    // The static accessor has to lead to the same object as the free function, not to a second
    // one.
    QCOMPARE(CGlobalData::QV2InternalData(), m_Data);
}

void TestGlobalData::cleanupTestCase()
{
    m_Dir.reset();
}

// Runs first after initTestCase(), so the folders checked here come from construction and not from
// a path getter called by another test.
void TestGlobalData::baseFolders()
{
    QCOMPARE(m_Data->workingDirectory(), resources());
    QVERIFY(QFileInfo(m_Data->workingDirectory()).isDir());
    QCOMPARE(m_Data->getUserAppPath(), user());
    QCOMPARE(m_Data->dataDirectory(), user());
    QVERIFY(!m_Data->runsOnRemovableDevice());
    QVERIFY(QFileInfo(user()).isDir());
    // Octal mode: read, write and enter for the owner, nothing for group and others.
    QCOMPARE(fileMode(user()), 0700);
    // The install folder is the parent of the program's folder, not the resources folder. For a
    // program in /b/bin it is /b/, while workingDirectory() is /b/Resources/.
    QCOMPARE(m_Data->installDir(),
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath()
            + QLatin1Char('/'));
    // This one follows XDG_RUNTIME_DIR, while the job folder on the next line follows the home
    // folder, so the two stay apart even though both belong to the daemon.
    QCOMPARE(m_Data->getQuorvexApplicationSupportFolder(), m_Runtime + QStringLiteral("/quorvex/"));
    QCOMPARE(m_Data->getLaunchDaemonFolder(), m_Home + QStringLiteral("/.config/quorvex/jobs/"));
    // The install path reaches the settings file at construction.
    QCOMPARE(CSingleton<CIniFileSettings>::instance()
                 ->readSettings(QStringLiteral("paths"))
                 .value(QStringLiteral("instdir"))
                 .toString(),
        resources());
}

// Each row wraps one getter so that userPaths() can call them all alike; the bool is passed
// through and chooses between the relative and the full path.
void TestGlobalData::userPaths_data()
{
    QTest::addColumn<PathGetter>("get");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("isFolder");

    // Taking a PathGetter parameter converts the lambda before it reaches the row. Streamed
    // directly, a lambda would have its own type and not match the column. The folder flag comes
    // from the trailing slash: "logs/" gives true, "data.bin" gives false.
    auto row = [](const char *name, PathGetter g, const char *rel) {
        QTest::newRow(name) << g << QString::fromLatin1(rel)
                            << QString::fromLatin1(rel).endsWith(QLatin1Char('/'));
    };
    row(
        "localLogsFolder", [](const CGlobalData *d, bool a) { return d->localLogsFolder(a); }, "logs/");
    row(
        "getLogsBackupFolder", [](const CGlobalData *d, bool a) { return d->getLogsBackupFolder(a); },
        "logs_backup/");
    row(
        "localLogsForSend", [](const CGlobalData *d, bool a) { return d->localLogsForSend(a); },
        "logsForSend/");
    row(
        "localTempFolder", [](const CGlobalData *d, bool a) { return d->localTempFolder(a); }, "temp/");
    row(
        "localPidFolder", [](const CGlobalData *d, bool a) { return d->localPidFolder(a); }, "pid/");
    row(
        "localTransferOutFolder", [](const CGlobalData *d, bool a) { return d->localTransferOutFolder(a); },
        "transferOut/");
    row(
        "localTransferInFolder", [](const CGlobalData *d, bool a) { return d->localTransferInFolder(a); },
        "transferIn/");
    row(
        "getLocalSAKFileFolder", [](const CGlobalData *d, bool a) { return d->getLocalSAKFileFolder(a); },
        "server_access_keys/");
    row(
        "getLocalRemoteSAKFileFolder",
        [](const CGlobalData *d, bool a) { return d->getLocalRemoteSAKFileFolder(a); },
        "remote_server_access_keys/");
    row(
        "localPSSFileFolder", [](const CGlobalData *d, bool a) { return d->localPSSFileFolder(a); }, "pss/");
    // The middle part is the distributor code, so this row holds only while the code is LEER.
    // startupSettingsHash() sets the same code and checks that others are refused, which keeps the
    // path stable for mediaHashes() too.
    row(
        "localMediaFileFolder", [](const CGlobalData *d, bool a) { return d->localMediaFileFolder(a); },
        "media/LEER/");
    row(
        "localRuleEngineBinaryDataFile",
        [](const CGlobalData *d, bool a) { return d->localRuleEngineBinaryDataFile(a); }, "data.bin");
    row(
        "getMysqlFolderUser", [](const CGlobalData *d, bool a) { return d->getMysqlFolderUser(a); },
        "mysql/");
    row(
        "getMysqlDataPathUser", [](const CGlobalData *d, bool a) { return d->getMysqlDataPathUser(a); },
        "mysql/data/");
    row(
        "getMysqlQV2DataFolderUser",
        [](const CGlobalData *d, bool a) { return d->getMysqlQV2DataFolderUser(a); }, "mysql/data/qv2/");
    row(
        "getMysqlDBBackupPath", [](const CGlobalData *d, bool a) { return d->getMysqlDBBackupPath(a); },
        "dbBackup/");
    // The comparison is case-sensitive: this name has a capital B in "DataBase", while the pid
    // file in the next row is spelled "Database". On a case-sensitive file system the two
    // spellings are different names, so do not unify them here alone.
    row(
        "getMysqlDataBaseServerLogFilePath",
        [](const CGlobalData *d, bool a) { return d->getMysqlDataBaseServerLogFilePath(a); },
        "mysql/data/Quorvex2DataBase.err");
    row(
        "getMysqlPIDFile", [](const CGlobalData *d, bool a) { return d->getMysqlPIDFile(a); },
        "mysql/data/Quorvex2Database.pid");
    row(
        "getMysqlRecoveryFile", [](const CGlobalData *d, bool a) { return d->getMysqlRecoveryFile(a); },
        "mysql/data/recovery-progress");
}

void TestGlobalData::userPaths()
{
    QFETCH(PathGetter, get);
    QFETCH(QString, relative);
    QFETCH(bool, isFolder);
    // The full path must be exactly the user folder followed by the relative form: "logs/" becomes
    // ~/.qv2/logs/. The row's text therefore serves for both checks.
    QCOMPARE(get(m_Data, false), relative);
    QCOMPARE(get(m_Data, true), user() + relative);
    // Folders of the user folder exist once asked for (most at construction);
    // the database folders are the server's to make.
    if (isFolder && !relative.startsWith(QLatin1String("mysql/")))
        QVERIFY2(QFileInfo(user() + relative).isDir(), qPrintable(relative));
}

// The same scheme as userPaths_data() for paths below the resources folder. There is no folder
// column, because resourcePaths() looks only at the text.
void TestGlobalData::resourcePaths_data()
{
    QTest::addColumn<PathGetter>("get");
    QTest::addColumn<QString>("relative");

    auto row = [](const char *name, PathGetter g, const char *rel) {
        QTest::newRow(name) << g << QString::fromLatin1(rel);
    };
    row(
        "localRuleEngineConfigFolder",
        [](const CGlobalData *d, bool a) { return d->localRuleEngineConfigFolder(a); }, "engine/");
    row(
        "localRuleEngineConstructsFile",
        [](const CGlobalData *d, bool a) { return d->localRuleEngineConstructsFile(a); },
        "engine/constructs.clp");
    row(
        "localRuleEngineRulesFile",
        [](const CGlobalData *d, bool a) { return d->localRuleEngineRulesFile(a); }, "engine/rules.clp");
    // This file lies with the resources, whereas localRuleEngineBinaryDataFile() leads to data.bin
    // in the user folder. The two are easily mixed up, and only the base folder and the name tell
    // them apart.
    row(
        "localRuleEngineBinaryB64CompressedDataFile",
        [](const CGlobalData *d, bool a) { return d->localRuleEngineBinaryB64CompressedDataFile(a); },
        "engine/data.b64c");
    row(
        "getDefaultFsFileTypesFolder",
        [](const CGlobalData *d, bool a) { return d->getDefaultFsFileTypesFolder(a); },
        "fsConfig/fileTypes/");
    row(
        "getDefaultFsFileTypesFile",
        [](const CGlobalData *d, bool a) { return d->getDefaultFsFileTypesFile(a); },
        "fsConfig/fileTypes/default.ini");
    row(
        "localCompressionFilterFile",
        [](const CGlobalData *d, bool a) { return d->localCompressionFilterFile(a); }, "compFilters.txt");
    row(
        "localOne2OneTool", [](const CGlobalData *d, bool a) { return d->localOne2OneTool(a); },
        "one2one/QuorvexRemoteSupport.exe");
    // The database paths are split over both bases: programs, share folder and data template below
    // the resources folder, the data itself below the user folder. Both use a "mysql/" prefix, so
    // the relative forms alone do not show which base applies.
    row(
        "getMysqlPathToBin", [](const CGlobalData *d, bool a) { return d->getMysqlPathToBin(a); },
        "mysql/bin/");
    row(
        "getMysqlPathToShare", [](const CGlobalData *d, bool a) { return d->getMysqlPathToShare(a); },
        "mysql/share/");
    row(
        "getMysqlDataTemplateZip", [](const CGlobalData *d, bool a) { return d->getMysqlDataTemplateZip(a); },
        "mysql/data_template.zip");
    row(
        "getStyleSheetFile", [](const CGlobalData *d, bool a) { return d->getStyleSheetFile(a); },
        "mac_ZEKR.css");
}

// Compares strings only and does not look for the files, so the test does not depend on which of
// them the build tree contains.
void TestGlobalData::resourcePaths()
{
    QFETCH(PathGetter, get);
    QFETCH(QString, relative);
    QCOMPARE(get(m_Data, false), relative);
    QCOMPARE(get(m_Data, true), resources() + relative);
}

// The base column is a key that daemonPaths() turns into a folder: "runtime" stands for the
// support folder, anything else for the job folder. The explicit PathGetter is needed here because
// no helper converts the lambda.
void TestGlobalData::daemonPaths_data()
{
    QTest::addColumn<PathGetter>("get");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("base");
    QTest::newRow("touch") << PathGetter([](const CGlobalData *d, bool a) {
        return d->getFSEventsDaemonTouchFile(a);
    }) << "fsdaemonTouch"
                           << "runtime";
    QTest::newRow("pid") << PathGetter([](const CGlobalData *d, bool a) {
        return d->getFSEventsDaemonPidFile(a);
    }) << "fsd.pid"
                         << "runtime";
    QTest::newRow("job") << PathGetter([](const CGlobalData *d, bool a) {
        return d->getFSEventsDaemonPlistFile(a);
    }) << "com.quorvex.fseventsdaemon.plist"
                         << "jobs";
}

void TestGlobalData::daemonPaths()
{
    QFETCH(PathGetter, get);
    QFETCH(QString, relative);
    QFETCH(QString, base);
    // For the "pid" row this picks the runtime folder, so the expected full path is the runtime
    // folder plus "quorvex/fsd.pid".
    const QString folder = base == QLatin1String("runtime") ? m_Data->getQuorvexApplicationSupportFolder()
                                                            : m_Data->getLaunchDaemonFolder();
    QCOMPARE(get(m_Data, false), relative);
    QCOMPARE(get(m_Data, true), folder + relative);
    QVERIFY(!QFileInfo::exists(folder)); // nothing is created
}

// Shows the two kinds of getter side by side. One makes its folder again on each call; the other
// only puts the path together, so a folder deleted while the program runs stays missing.
void TestGlobalData::onEachCallVersusComposed()
{
    // Deleting the folder first is what gives the check its meaning, since construction has
    // already made it. removeRecursively() also succeeds when there is nothing to remove.
    QVERIFY(QDir(user() + QStringLiteral("logs/")).removeRecursively());
    QCOMPARE(m_Data->localLogsFolder(true), user() + QStringLiteral("logs/"));
    QVERIFY(QFileInfo(user() + QStringLiteral("logs/")).isDir());

    QVERIFY(QDir(user() + QStringLiteral("transferOut/")).removeRecursively());
    QCOMPARE(m_Data->localTransferOutFolder(true), user() + QStringLiteral("transferOut/"));
    QVERIFY(!QFileInfo::exists(user() + QStringLiteral("transferOut/")));
    // Puts back the folder that the composing getter left missing, so that later tests find the
    // user folder as construction made it.
    QVERIFY(QDir().mkpath(user() + QStringLiteral("transferOut/")));
}

// Getters that add a number as the last folder. Unlike localTransferOutFolder() they create what
// they return: 7 leads to transferOut/7/, which exists afterwards.
void TestGlobalData::transferFoldersPerSpace()
{
    QCOMPARE(m_Data->getLocalTransferOutFolder(7, false), QStringLiteral("transferOut/7/"));
    QCOMPARE(m_Data->getLocalTransferOutFolder(7, true), user() + QStringLiteral("transferOut/7/"));
    QVERIFY(QFileInfo(user() + QStringLiteral("transferOut/7/")).isDir());
    // The largest 32-bit unsigned number. Handled as a signed int on the way to text it would come
    // out as -1 and give transferIn/-1/.
    QCOMPARE(m_Data->getLocalTransferInFolder(4294967295u, false), QStringLiteral("transferIn/4294967295/"));
    QCOMPARE(m_Data->getLocalTransferInFolder(12, true), user() + QStringLiteral("transferIn/12/"));
    QVERIFY(QFileInfo(user() + QStringLiteral("transferIn/12/")).isDir());
    // The flag does not select a relative form here as it does in the getters above: false still
    // returns the full path, and the folder exists after the call.
    QCOMPARE(m_Data->getPath2TempUpdate(false), user() + QStringLiteral("update/"));
    QVERIFY(QFileInfo(user() + QStringLiteral("update/")).isDir());
}

void TestGlobalData::remoteKeyFolderReadme()
{
    const QString folder = user() + QStringLiteral("remote_server_access_keys/");
    // The getter writes the README only while making the folder, so the folder has to go first; on
    // an existing one nothing would be written.
    QVERIFY(QDir(folder).removeRecursively());
    QCOMPARE(m_Data->getLocalRemoteSAKFileFolder(true), folder);
    // Compared byte for byte, so the text must match in spelling and spacing and has no line break
    // at its end.
    QCOMPARE(TestSupport::readFile(folder + QStringLiteral("README.TXT")),
        QByteArray(
            "Finger weg sonst Finger ab! Hier was Loeschen steht unter Todesstrafe und wird im Support "
            "ausgelacht!!!"));
    // Only a newly made folder gets the file.
    QVERIFY(QFile::remove(folder + QStringLiteral("README.TXT")));
    // The folder exists now but its README was deleted. The call must leave it that way, or a user
    // could never get rid of the file.
    m_Data->getLocalRemoteSAKFileFolder(true);
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("README.TXT")));
}

void TestGlobalData::otherPaths()
{
    // The short form is the bare file name here, without the "mysql/" part. The full path is
    // therefore not simply the user folder plus the short form, as it is in userPaths(). The
    // client library below follows the same pattern with "mysql/lib/".
    QCOMPARE(m_Data->getMysqlIniFileName(false), QStringLiteral("qvstart.ini"));
    QCOMPARE(m_Data->getMysqlIniFileName(true), user() + QStringLiteral("mysql/qvstart.ini"));
    QCOMPARE(m_Data->getMysqlClientLib(false), QStringLiteral("libmysqlclient_r"));
    QCOMPARE(m_Data->getMysqlClientLib(true), resources() + QStringLiteral("mysql/lib/libmysqlclient_r"));
    // This getter and those after it down to the HTML paths take no flag and return the full path.
    // Some lie in the user folder and some with the resources, so check the base when adding one.
    QCOMPARE(m_Data->getMysqlRepairFile(), user() + QStringLiteral("mysql/data/pbxt/repair-pending"));
    QCOMPARE(m_Data->getOldVersionFile(), user() + QStringLiteral("LAST_VERSION"));
    QCOMPARE(m_Data->getRestoreDBFile(), user() + QStringLiteral("RESTORE_DB"));
    QCOMPARE(m_Data->getVersionFile(), resources() + QStringLiteral("VERSION"));
    QCOMPARE(m_Data->getApplicationIconPath(), resources() + QStringLiteral("quorvex.icns"));
    QCOMPARE(m_Data->getMacFolderIconPath(), resources() + QStringLiteral("folderMac.icns"));
    QCOMPARE(m_Data->getMacFolderReadOnlyIconPath(), resources() + QStringLiteral("folderMacReadOnly.icns"));
    QCOMPARE(m_Data->getMacFolderMetaIconPath(), resources() + QStringLiteral("folderMacMeta.icns"));
    QCOMPARE(m_Data->getPathForBannerMain(), user() + QStringLiteral("media/LEER/BannerQVMain.png"));
    QCOMPARE(m_Data->getPathForHTMLMain(), user() + QStringLiteral("media/LEER/BannerQVMain.html"));
    QCOMPARE(m_Data->getPathForBannerWizard(), user() + QStringLiteral("media/LEER/BannerQVWizard.png"));
    QCOMPARE(m_Data->getPathForHTMLWizard(), user() + QStringLiteral("media/LEER/BannerQVWizard.html"));
    // The exchange and cookie getters return only relative parts; the caller has to join them to a
    // folder of its own.
    QCOMPARE(m_Data->localXChangeFolder(), QStringLiteral(".quorvex/"));
    QCOMPARE(m_Data->localXChangeOutFolder(), QStringLiteral(".quorvex/.xchgOut/"));
    QCOMPARE(m_Data->localXChangeInFolder(), QStringLiteral(".quorvex/.xchgIn/"));
    QCOMPARE(m_Data->getDefaultSpaceCookieFilePath(), QStringLiteral(".quorvex/"));
    QCOMPARE(m_Data->getDefaultSpaceCookieFileName(), QStringLiteral(".quorvex.spacecookie"));
    // A set, so the order does not matter. The entries have no trailing slash, unlike the other
    // folder paths of this class, so a caller must add the separator.
    QCOMPARE(m_Data->getSocketApiConfigDirs(),
        QSet<QString>({resources() + QStringLiteral("api"), user() + QStringLiteral("api")}));

    // Filled through the reference parameter; the return value tells only whether the call
    // succeeded.
    QString spaces;
    QVERIFY(m_Data->localSpaceDefaultFolder(spaces, true));
    QCOMPARE(spaces, m_Home + QStringLiteral("/Documents/Quorvex Spaces/"));

    // The build tree's version file.
    QCOMPARE(m_Data->getProgramVersion(), QStringLiteral("2.0.000"));
}

void TestGlobalData::names()
{
    // The flag switches between two names: false gives the renamed server program, true the
    // standard start script of MySQL.
    QCOMPARE(m_Data->getMysqlExeName(false), QStringLiteral("Quorvex2Database"));
    QCOMPARE(m_Data->getMysqlExeName(true), QStringLiteral("mysqld_safe"));
    // Two getters return the same tag, DEVICEID, while cXMLIniTagGlobalDevice() returns a
    // different one. Both keys appear in the settings hash of startupSettingsHash(), so mixing
    // them up would put one identifier in the other's place.
    QCOMPARE(m_Data->cXMLIniTagGlobalDeviceID(), QStringLiteral("DEVICEID"));
    QCOMPARE(m_Data->cXMLIniTagDeviceID(), QStringLiteral("DEVICEID"));
    QCOMPARE(m_Data->cXMLIniTagGlobalDevice(), QStringLiteral("GlobalDeviceID"));
    QCOMPARE(m_Data->getPlatform(), QStringLiteral("Linux"));
    QCOMPARE(m_Data->m_VersionLimits, QList<int>({-1, 10, 5, 3, 1}));
    QCOMPARE(m_Data->DBUserName(), QStringLiteral("root"));
    QCOMPARE(m_Data->DBPassword(), QString());
    QCOMPARE(m_Data->DBPort(), 3333);
    QCOMPARE(m_Data->DBType(), 1);
    // With automatic reconnect the client library can replace a lost connection unnoticed, and
    // session state such as an open transaction is gone. The option must therefore stay out of the
    // connect string.
    QVERIFY(!m_Data->DBConnectOptions().contains(QLatin1String("MYSQL_OPT_RECONNECT")));
    QCOMPARE(m_Data->getHttpSAKFileExtension(), QStringLiteral(".sakh"));
    QCOMPARE(m_Data->getSAKFileVersion(), QStringLiteral("2.0"));
    QCOMPARE(m_Data->getRegServerUsernameDivider(), QStringLiteral("::"));
    // 35 characters, one per byte of the phrase.
    const QString phrase = m_Data->getQuorvexMasterPassPhrase();
    QCOMPARE(phrase.size(), 35);
    // Latin-1 turns each character from 0 to 255 into exactly one byte. With UTF-8 a value above
    // 127 would become two bytes and the comparison with the settings file object would fail.
    QCOMPARE(phrase.toLatin1(), CSingleton<CIniFileSettings>::instance()->getMasterPassPhrase());
    QVERIFY(!m_Data->getMediaServerUrl().isEmpty());
    QVERIFY(!m_Data->getNotificationUrl().isEmpty());
}

// The hash is the form in which the start-up values enter and leave the object. Setting it changes
// the single members, and reading it builds a new hash from them.
void TestGlobalData::startupSettingsHash()
{
    // Thirteen keys go in, and the same thirteen must come out. Hashes are equal only when keys
    // and values both match, so a key that getStartupSettings() adds or drops fails the test, as
    // does a changed number format.
    QHash<QString, QString> in;
    in.insert(QStringLiteral("DEVICENAME"), QStringLiteral("laptop"));
    in.insert(QStringLiteral("USERNAME"), QStringLiteral("anna"));
    in.insert(QStringLiteral("USEREMAIL"), QStringLiteral("anna@example.org"));
    in.insert(QStringLiteral("MD5PASSWD"), QStringLiteral("0123"));
    in.insert(QStringLiteral("SHA256PASSWD"), QStringLiteral("4567"));
    in.insert(QStringLiteral("GlobalDeviceID"), QStringLiteral("ABC"));
    in.insert(QStringLiteral("REGSERVERNAME"), QStringLiteral("reg1"));
    in.insert(QStringLiteral("REGSERVERURL"), QStringLiteral("https://reg"));
    in.insert(QStringLiteral("REGSERVERPATH"), QStringLiteral("/api"));
    in.insert(QStringLiteral("DISTRIBUTOR"), QStringLiteral("LEER"));
    in.insert(QStringLiteral("DEVICEID"), QStringLiteral("17"));
    in.insert(QStringLiteral("USERID"), QStringLiteral("23"));
    in.insert(QStringLiteral("UPDATEAVAILABLE"), QStringLiteral("1"));
    m_Data->setStartupSettings(in);
    QCOMPARE(m_Data->getStartupSettings(), in);
    QCOMPARE(m_Data->getLocalUserNameAtRegserver(), QStringLiteral("anna::reg1"));

    // Missing and empty values leave the members alone.
    QHash<QString, QString> partial;
    // Covers both ways a value can be absent: USEREMAIL is present but empty, USERNAME is not in
    // the hash at all. Neither may erase what the first call stored, while REGSERVERNAME still
    // changes.
    partial.insert(QStringLiteral("USEREMAIL"), QString());
    partial.insert(QStringLiteral("REGSERVERNAME"), QStringLiteral("reg2"));
    m_Data->setStartupSettings(partial);
    QCOMPARE(m_Data->getLocalUserEmail(), QStringLiteral("anna@example.org"));
    QCOMPARE(m_Data->getLocalUserName(), QStringLiteral("anna"));
    QCOMPARE(m_Data->getLocalUserNameAtRegserver(), QStringLiteral("anna::reg2"));

    // A distributor that would leave the media folder is refused.
    partial.clear();
    // The code becomes part of a path, and media/../../ below the user folder would end up in the
    // folder above it. Since mediaHashes() shows that files in the media folder can be deleted,
    // such a code must never get in.
    partial.insert(QStringLiteral("DISTRIBUTOR"), QStringLiteral("../.."));
    m_Data->setStartupSettings(partial);
    QCOMPARE(m_Data->getDistributor(), QStringLiteral("LEER"));
    // The direct setter applies the same check, so the hash is not the only guarded way in.
    m_Data->setDistributor(QStringLiteral("a/b"));
    QCOMPARE(m_Data->getDistributor(), QStringLiteral("LEER"));
}

// Device numbers are unsigned in memory but travel as signed 32-bit text. A row gives the text,
// the number expected in memory and the text written back; the preset 5 marks input that was
// rejected.
void TestGlobalData::startupNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("deviceID");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "42" << 42u << "42";
    QTest::newRow("not a number") << "x1" << 5u << "5";
    // One more than the largest signed 32-bit number, 2147483647. The text is refused, although
    // the value would fit the unsigned member, and the old number stays.
    QTest::newRow("beyond int") << "2147483648" << 5u << "5";
    // -1 is accepted and wraps to 2^32 - 1, which is 4294967295. Written back as signed it is -1
    // again, so the round trip loses nothing.
    QTest::newRow("negative") << "-1" << 4294967295u << "-1";
    // The smallest signed number has only the top bit set, which read as unsigned is 2147483648.
    // This is the text form for the value that the row "beyond int" refuses.
    QTest::newRow("high bit") << "-2147483648" << 2147483648u << "-2147483648";
}

void TestGlobalData::startupNumbers()
{
    QFETCH(QString, text);
    QFETCH(uint, deviceID);
    QFETCH(QString, written);
    // A known start value, so that a refused text shows as an unchanged 5 and not as whatever the
    // previous row left.
    m_Data->setRegServerDeviceID(5);
    QHash<QString, QString> in;
    in.insert(QStringLiteral("DEVICEID"), text);
    m_Data->setStartupSettings(in);
    QCOMPARE(m_Data->getRegServerDeviceID(), deviceID);
    QCOMPARE(m_Data->getStartupSettings().value(QStringLiteral("DEVICEID")), written);
}

void TestGlobalData::mayAskServer_data()
{
    QTest::addColumn<uint>("device");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("expected");

    // A local account (no device at a registration server) asks only an address the user set;
    // a registered device asks as it always did, at the built-in address too.
    QTest::newRow("local, built-in address") << 0u << QString() << false;
    QTest::newRow("local, own address") << 0u << QStringLiteral("http://127.0.0.1:9") << true;
    QTest::newRow("registered, built-in address") << 23u << QString() << true;
    QTest::newRow("registered, own address") << 23u << QStringLiteral("http://127.0.0.1:9") << true;
}

void TestGlobalData::mayAskServer()
{
    QFETCH(uint, device);
    QFETCH(QString, address);
    QFETCH(bool, expected);
    // Names the setting whose address is asked about; it matches the update server address that is
    // set below.
    const QString key = QStringLiteral("communication/updateServer");
    // Remembered because the device number lives in the shared object and later tests would
    // otherwise run with the row's number.
    const unsigned int before = m_Data->getRegServerDeviceID();
    CIniFileSettings::instance()->setUpdateServerURL(address);
    m_Data->setRegServerDeviceID(device);
    // The answer is stored first and compared last. A failing QCOMPARE leaves the function at
    // once, and the lines that restore the shared state would be skipped.
    const bool asked = m_Data->mayAskServer(key);
    m_Data->setRegServerDeviceID(before);
    CIniFileSettings::instance()->setUpdateServerURL(QString());
    QCOMPARE(asked, expected);
}

void TestGlobalData::userNameAtRegServer()
{
    // The name contains %1, the place marker of QString::arg(). Filling "%1::%2" with two chained
    // arg() calls would first give "100%1 sure::%2" and then put the server name into the user's
    // own marker, giving "100eu sure::%2".
    m_Data->setLocalUserName(QStringLiteral("100%1 sure"));
    m_Data->setRegServerName(QStringLiteral("eu"));
    QCOMPARE(m_Data->getLocalUserNameAtRegserver(), QStringLiteral("100%1 sure::eu"));
    // The mail address plays no part in the composed name, so changing it must leave the result as
    // it was.
    m_Data->setLocalUserEmail(QStringLiteral("x@y"));
    QCOMPARE(m_Data->getLocalUserNameAtRegserver(), QStringLiteral("100%1 sure::eu"));
    // The composed name follows a later change of the user name, so it must not be kept from the
    // first call.
    m_Data->setLocalUserName(QStringLiteral("anna"));
    QCOMPARE(m_Data->getLocalUserNameAtRegserver(), QStringLiteral("anna::eu"));
}

// Follows the retry counter through four wrong passwords with a good one in between. The counter
// starts at zero, so no earlier test may report a wrong password.
void TestGlobalData::passwordRetries()
{
    QVERIFY(m_Data->isAccountActive());
    QVERIFY(!m_Data->isPasswordWrong());
    // Returns true while another try is allowed. The first three wrong passwords return true with
    // counts 1, 2 and 3; the good one in between returns false and leaves the count at 2.
    QVERIFY(m_Data->setPasswordWrong(true));
    QVERIFY(m_Data->setPasswordWrong(true));
    QVERIFY(!m_Data->setPasswordWrong(false)); // a good password does not reset the count
    QVERIFY(!m_Data->isPasswordWrong());
    QVERIFY(m_Data->setPasswordWrong(true));
    // The fourth wrong password is over the limit, so the answer turns to false. False alone is
    // ambiguous, since a good password returns it too; isPasswordWrong() tells the two cases
    // apart.
    QVERIFY(!m_Data->setPasswordWrong(true));
    QVERIFY(m_Data->isPasswordWrong());
    QCOMPARE(m_Data->getPasswordRetryCount(), 4u);
    m_Data->setAccountActive(false);
    QVERIFY(!m_Data->isAccountActive());
    // Restores the shared flag, so that later tests work with an active account.
    m_Data->setAccountActive(true);
}

// Follows the hash text through its life: kept from construction, computed again after a reset,
// and finally computed with the flag that deletes the files.
void TestGlobalData::mediaHashes()
{
    const QString media = m_Data->localMediaFileFolder(true);
    QCOMPARE(media, user() + QStringLiteral("media/LEER/"));
    // Construction saw an empty folder; the text stays until reset.
    QCOMPARE(m_Data->getMD5MediaHashes(false), QStringLiteral("empty"));

    QVERIFY(TestSupport::writeFile(media + QStringLiteral("BannerQVMain.png"), QByteArray("png")));
    // A leading dot makes the file hidden on Unix and a plain directory listing leaves it out. Its
    // hash is expected all the same, so the listing has to ask for hidden files.
    QVERIFY(TestSupport::writeFile(media + QStringLiteral(".hidden.html"), QByteArray("html")));
    QVERIFY(QDir().mkpath(media + QStringLiteral("sub")));
    QVERIFY(QFile::link(media + QStringLiteral("BannerQVMain.png"), media + QStringLiteral("link.png")));
    // Files are there now, but the kept text is returned. Code that changes the media folder has
    // to call resetMD5MediaHashes(), or callers go on seeing the old state.
    QCOMPARE(m_Data->getMD5MediaHashes(false), QStringLiteral("empty"));
    m_Data->resetMD5MediaHashes();

    const QString hashes = m_Data->getMD5MediaHashes(false);
    const QStringList parts = hashes.split(QLatin1Char(';'));
    // Compared as a set, because the order of the parts follows the directory listing and is not
    // promised.
    const QSet<QString> got(parts.begin(), parts.end());
    const QString a = QString::fromLatin1(QCryptographicHash::hash("png", QCryptographicHash::Md5).toHex());
    const QString b = QString::fromLatin1(QCryptographicHash::hash("html", QCryptographicHash::Md5).toHex());
    QCOMPARE(got, QSet<QString>({a, b}));
    // The result is the lower-case hex text of 32 characters and not the 16 raw bytes; a file that
    // does not exist gives an empty result instead of an error.
    QCOMPARE(CGlobalData::md5Hash(media + QStringLiteral("BannerQVMain.png")), a.toLatin1());
    QCOMPARE(CGlobalData::md5Hash(media + QStringLiteral("missing")), QByteArray());

    // With true the call deletes the regular files, hidden ones included, and returns no hashes.
    // The subfolder and the link stay.
    QCOMPARE(m_Data->getMD5MediaHashes(true), QString());
    QVERIFY(!QFileInfo::exists(media + QStringLiteral("BannerQVMain.png")));
    QVERIFY(!QFileInfo::exists(media + QStringLiteral(".hidden.html")));
    QVERIFY(QFileInfo(media + QStringLiteral("sub")).isDir());
    // The link's target has just been deleted. exists() follows links and would report false here,
    // so the check asks for the link itself.
    QVERIFY(QFileInfo(media + QStringLiteral("link.png")).isSymLink());
    QVERIFY(QFile::remove(media + QStringLiteral("link.png")));
    // With no regular file left the answer is the text "empty" again, unlike the call above that
    // had files to delete.
    QCOMPARE(m_Data->getMD5MediaHashes(true), QStringLiteral("empty"));
}

void TestGlobalData::systemUserName()
{
    const QString name = m_Data->getSystemUserName();
    QVERIFY(!name.isEmpty());
    // The name of the account running the test is unknown, so only the absence of blanks can be
    // checked.
    QVERIFY(!m_Data->getSystemUserNameNoWhiteSpace().contains(QLatin1Char(' ')));
    qputenv("QV_TEST_VALUE", QByteArray("abc"));
    QCOMPARE(CGlobalData::getEnvironment(QStringLiteral("QV_TEST_VALUE")), QStringLiteral("abc"));
    QCOMPARE(CGlobalData::getEnvironment(QStringLiteral("QV_TEST_UNSET_VALUE")), QString());
}

void TestGlobalData::startupFileRoundTrip()
{
    const QString main = user() + QStringLiteral("startUp.xml");
    const QString backup = user() + QStringLiteral("startUp.xml.old");
    // The results are ignored because neither file has to exist yet. Starting without them makes
    // sure that what is read below was written by this test.
    QFile::remove(main);
    QFile::remove(backup);

    m_Data->setLocalUserName(QStringLiteral("anna"));
    m_Data->setLocalUserEmail(QStringLiteral("anna@example.org"));
    m_Data->setRegServerUserID(99);
    QVERIFY(m_Data->saveStartupSettings());
    const QByteArray bytes = TestSupport::readFile(main);
    QVERIFY(!bytes.isEmpty());
    // The address must not be readable in the file, so the values are not stored as plain text.
    QVERIFY(!bytes.contains("anna@example.org"));
    QCOMPARE(fileMode(main), 0600);

    // Memory now differs from the file. Without this a load that did nothing would pass the checks
    // below.
    m_Data->setLocalUserEmail(QStringLiteral("other@example.org"));
    m_Data->setRegServerUserID(1);
    QVERIFY(m_Data->loadStartupSettings());
    QVERIFY(m_Data->isStartUpXmlLoaded());
    QCOMPARE(m_Data->getLocalUserEmail(), QStringLiteral("anna@example.org"));
    QCOMPARE(m_Data->getRegServerUserID(), 99u);
    // The backup is a byte copy of the main file, private as well.
    QCOMPARE(TestSupport::readFile(backup), bytes);
    // The backup holds the same personal data as the main file, so it needs the same owner-only
    // mode; a plain copy could get wider rights from the umask.
    QCOMPARE(fileMode(backup), 0600);
}

void TestGlobalData::startupFileDamagedMain()
{
    const QString main = user() + QStringLiteral("startUp.xml");
    const QString backup = user() + QStringLiteral("startUp.xml.old");
    // Three states are told apart by their address: good@ is in both files, the main file is then
    // damaged, and memory@ exists only in the object. The address after loading shows which source
    // was used.
    m_Data->setLocalUserEmail(QStringLiteral("good@example.org"));
    QVERIFY(m_Data->saveStartupSettings());
    QVERIFY(m_Data->loadStartupSettings()); // backup := main
    const QByteArray good = TestSupport::readFile(main);

    // Half the file, as after a write that was cut short. The file exists and is not empty, so
    // testing for presence alone would not notice the damage.
    QVERIFY(TestSupport::writeFile(main, good.left(good.size() / 2)));
    m_Data->setLocalUserEmail(QStringLiteral("memory@example.org"));
    QVERIFY(m_Data->loadStartupSettings());
    QCOMPARE(m_Data->getLocalUserEmail(), QStringLiteral("good@example.org"));
    // Loading also repairs: the main file is written again from the backup, and the damaged
    // content must not have replaced the good backup.
    QCOMPARE(TestSupport::readFile(main), good);
    QCOMPARE(TestSupport::readFile(backup), good);
}

void TestGlobalData::startupFileNewerBackupWins()
{
    const QString main = user() + QStringLiteral("startUp.xml");
    const QString backup = user() + QStringLiteral("startUp.xml.old");
    m_Data->setLocalUserEmail(QStringLiteral("old@example.org"));
    QVERIFY(m_Data->saveStartupSettings());
    QVERIFY(m_Data->loadStartupSettings());
    // Kept in memory because the main file is removed next and has to come back later with this
    // old content.
    const QByteArray older = TestSupport::readFile(main);

    // The main file cannot be written (a folder stands in its way that cannot be set aside either:
    // a mount point): the save lands in the backup file and reports failure.
    QVERIFY(QFile::remove(main));
    {
        // The mount makes the main path a busy folder that can be neither replaced nor renamed.
        // The inner block ends the mount before the path is used again; where mounting is
        // impossible the test is skipped.
        TestSupport::SmallDisk obstacle(main, 1024 * 1024);
        if (!obstacle.isValid())
            QSKIP(qPrintable(obstacle.skipReason()));
        m_Data->setLocalUserEmail(QStringLiteral("new@example.org"));
        // False although the new values were written to the backup. The return value speaks for
        // the main file only, so a caller must not conclude that nothing was saved.
        QVERIFY(!m_Data->saveStartupSettings());
    }
    // Removes the folder that served as mount point, since the path has to be free for a regular
    // file.
    QVERIFY(QDir(main).removeRecursively());

    // The older main file comes back (as after a crash), dated before the backup.
    QVERIFY(TestSupport::writeFile(main, older));
    QFile f(main);
    // setFileTime() needs an open file. ReadWrite keeps the content, whereas WriteOnly alone would
    // truncate it.
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Measured from the backup's own time and not from the clock, so that a minute lies between
    // the two whatever the speed of the test or the resolution of the file system.
    QVERIFY(f.setFileTime(QFileInfo(backup).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    f.close();

    m_Data->setLocalUserEmail(QStringLiteral("memory@example.org"));
    // Both files are readable here, so the choice rests on their dates: the newer backup wins over
    // the intact but older main file and is then copied over it.
    QVERIFY(m_Data->loadStartupSettings());
    QCOMPARE(m_Data->getLocalUserEmail(), QStringLiteral("new@example.org"));
    QCOMPARE(TestSupport::readFile(main), TestSupport::readFile(backup));
}

void TestGlobalData::startupFileMissing()
{
    // Both removals must succeed, so this test depends on the earlier ones having left both files
    // in place.
    QVERIFY(QFile::remove(user() + QStringLiteral("startUp.xml")));
    QVERIFY(QFile::remove(user() + QStringLiteral("startUp.xml.old")));
    m_Data->setLocalUserEmail(QStringLiteral("kept@example.org"));
    // A failed load reports false and clears the loaded flag that earlier loads had set, but it
    // leaves the values in memory untouched.
    QVERIFY(!m_Data->loadStartupSettings());
    QVERIFY(!m_Data->isStartUpXmlLoaded());
    QCOMPARE(m_Data->getLocalUserEmail(), QStringLiteral("kept@example.org"));
}

// Creates a QCoreApplication and needs no display. The application object must exist before the
// tests run, because resources() asks it for the program's folder.
QTEST_GUILESS_MAIN(TestGlobalData)
#include "tst_globaldata.moc"
