/*
 * Runs CIniFileSettings against a real ini file and checks both what its getters return and what
 * ends up on disk. init() gives each run a fresh home and points HOME at it, make() opens a store
 * there, and raw() and setRaw() reach the same file through a separate QSettings. A test therefore
 * prepares the file before make(), and calls flushSettings() or destroys the store before it looks
 * at the file. Later tests add file modes, ownership, symbolic links and the backup key, which
 * lives in a folder handed over by setBackupKeyFolder().
 */
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSettingsSecret.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "cryptography/CStaticDataCrypter.h"
#include "cryptography/keystore/KVLM.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSettings>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Every test works on its own home folder and resources folder, so the
// per-user settings file is private to it.
class TestIniFileSettings : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after each test function and each of its data rows,
    // so no row sees the file another one left.
    void init();
    void cleanup();

    void defaults_data();
    void defaults();
    void gettersWriteBack();
    void setByUser_data();
    void setByUser();
    void roundTrip_data();
    void roundTrip();
    void raisedValues_data();
    void raisedValues();
    void checkStateKeepsStoredValue();
    void depotAndPssPaths_data();
    void depotAndPssPaths();
    void updateUrlEmptyRemovesKey();
    void disabledUpdateVersion();
    void defaultDepotFile();
    void proxyPasswordIsEncrypted();
    void proxyLegacyBase64_data();
    void proxyLegacyBase64();
    void uncheckedSecretsOpenOnlyToText();
    void proxyEmptyGroup();
    void proxyUnknownType();
    void sideWindowPages();
    void groups();
    void secretsAndLogins();
    void databasePasswordNeverStaysInClear();
    void keyStorePassPhrases();
    void location_data();
    void location();
    void concurrentUse();
    void generalGroupAcrossRestarts_data();
    void generalGroupAcrossRestarts();
    void settingsArePrivate_data();
    void settingsArePrivate();
    void foreignSettingsRefused_data();
    void foreignSettingsRefused();
    void backupKeyBesideTheAccessFiles();
    void earlierBackupKeyMoved_data();
    void earlierBackupKeyMoved();
    void earlierBackupKeyThatCannotMoveStaysInUse_data();
    void earlierBackupKeyThatCannotMoveStaysInUse();
    void aCopyOfTheSettingsOpensNoBackup();

private:
    // Opens a new store over whatever the file holds at that moment. Tests call it more than once
    // to play a program restart, which only works when the earlier store has flushed or is gone.
    std::unique_ptr<CIniFileSettings> make();
    // Both go past the store: raw() shows what reached the disk, setRaw() plants what a store will
    // find. An invalid QVariant from raw() means the key is absent.
    QVariant raw(const QString &key);
    void setRaw(const QString &key, const QVariant &value);
    QString iniPath() const;

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    QString m_Home;
    QString m_Resources;
};

void TestIniFileSettings::init()
{
    m_Dir.reset(new TestSupport::TempDir);
    m_Home = m_Dir->filePath(QStringLiteral("home"));
    m_Resources = m_Dir->filePath(QStringLiteral("app/Resources/"));
    QDir().mkpath(m_Home);
    QDir().mkpath(m_Resources);
    // Must come before make(): the store finds its per-user file through the home folder.
    // XDG_CONFIG_HOME could move the configuration folder away from ~/.config, where iniPath()
    // expects it, so it is removed.
    qputenv("HOME", m_Home.toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
}

void TestIniFileSettings::cleanup()
{
    m_Dir.reset();
}

std::unique_ptr<CIniFileSettings> TestIniFileSettings::make()
{
    return std::unique_ptr<CIniFileSettings>(new CIniFileSettings(m_Resources));
}

// Built from m_Home and not from HOME, so it still names the first file after
// aCopyOfTheSettingsOpensNoBackup() has switched HOME to another folder.
QString TestIniFileSettings::iniPath() const
{
    return m_Home + QStringLiteral("/.config/Quorvex/Quorvex.ini");
}

QVariant TestIniFileSettings::raw(const QString &key)
{
    // The file's own form of the "general" group: what a restart reads back.
    QSettings s(iniPath(), QSettings::IniFormat);
    // QSettings writes a group named general as [%General], because [General] is its name for keys
    // without a group, and reads it back with a capital G. So general/online has to be asked for
    // as General/online, while a key such as sync/liveFileEvents passes unchanged.
    QString stored = key;
    if (stored.startsWith(QLatin1String("general/")))
        stored.replace(0, 1, QLatin1Char('G'));
    return s.value(stored);
}

void TestIniFileSettings::setRaw(const QString &key, const QVariant &value)
{
    // The local QSettings writes its change when it is destroyed at the end of the function, so
    // the value is on disk by the time the caller makes a store.
    QSettings s(iniPath(), QSettings::IniFormat);
    s.setValue(key, value);
}

using Getter = std::function<QVariant(CIniFileSettings &)>;
// QtTest keeps row values by metatype, so the std::function has to be declared as one before
// addColumn<Getter>() and QFETCH can use it.
Q_DECLARE_METATYPE(Getter)

void TestIniFileSettings::defaults_data()
{
    QTest::addColumn<Getter>("get");
    QTest::addColumn<QVariant>("expected");

    // A streamed value must have exactly the column's type. Passing through the Getter and
    // QVariant parameters converts the lambdas and plain numbers before they reach the row.
    auto row = [](const char *name, Getter g, const QVariant &v) { QTest::newRow(name) << g << v; };
    // 2 is Qt::Checked; this option holds a check state and not a bool, so the default is compared
    // as a number.
    row(
        "isScannOnStart", [](CIniFileSettings &s) { return QVariant(s.isScannOnStart()); }, 2);
    row(
        "isScanOnFailure", [](CIniFileSettings &s) { return QVariant(s.isScanOnFailure()); }, 2);
    row(
        "useLiveFileEvents", [](CIniFileSettings &s) { return QVariant(s.useLiveFileEvents()); }, true);
    row(
        "scanIntervalSeconds", [](CIniFileSettings &s) { return QVariant(s.getScanIntervalSeconds()); }, 600);
    row(
        "isAlwaysCreateVersion",
        [](CIniFileSettings &s) { return QVariant(s.isAlwaysCreateVersionForReplacedFiles()); }, 2);
    row(
        "doHashCompareBlobs", [](CIniFileSettings &s) { return QVariant(s.doHashCompareBlobs()); }, 2);
    row(
        "isAutoStart", [](CIniFileSettings &s) { return QVariant(s.isAutoStart()); }, 2);
    row(
        "showTrayMessages", [](CIniFileSettings &s) { return QVariant(s.showTrayMessages()); }, 2);
    row(
        "isUpdateCheckActive", [](CIniFileSettings &s) { return QVariant(s.isUpdateCheckActive()); }, true);
    row(
        "getDisabledUpdateVersion",
        [](CIniFileSettings &s) { return QVariant(s.getDisabledUpdateVersion().toString()); }, QString());
    row(
        "getOnlineState", [](CIniFileSettings &s) { return QVariant(s.getOnlineState()); }, true);
    row(
        "startGUI", [](CIniFileSettings &s) { return QVariant(s.startGUI()); }, true);
    row(
        "backupDBAtStartUp", [](CIniFileSettings &s) { return QVariant(s.backupDBAtStartUp()); }, false);
    row(
        "backupDBAtRevisionUpdate",
        [](CIniFileSettings &s) { return QVariant(s.backupDBAtRevisionUpdate()); }, true);
    row(
        "checkForMultipleDataBaseXTRs",
        [](CIniFileSettings &s) { return QVariant(s.checkForMultipleDataBaseXTRs()); }, true);
    row(
        "getDefaultArchivGroupPath",
        [](CIniFileSettings &s) { return QVariant(s.getDefaultArchivGroupPath()); }, QString());
    row(
        "getDepotFilesPath", [](CIniFileSettings &s) { return QVariant(s.getDepotFilesPath()); }, QString());
    row(
        "getPSSFilesPath", [](CIniFileSettings &s) { return QVariant(s.getPSSFilesPath()); }, QString());
    row(
        "doBackupSpaceFiles", [](CIniFileSettings &s) { return QVariant(s.doBackupSpaceFiles()); }, false);
    row(
        "getArchiveCacheSize", [](CIniFileSettings &s) { return QVariant(s.getArchiveCacheSize()); },
        qint64(524288000));
    row(
        "isArchiveCacheEnabled", [](CIniFileSettings &s) { return QVariant(s.isArchiveCacheEnabled()); },
        true);
    row(
        "getArchiveCacheCleanupInterval",
        [](CIniFileSettings &s) { return QVariant(s.getArchiveCacheCleanupInterval()); }, quint32(3600000));
    row(
        "getPollIntervall", [](CIniFileSettings &s) { return QVariant(s.getPollIntervall()); }, 300);
    row(
        "isVersionExpired", [](CIniFileSettings &s) { return QVariant(s.isVersionExpired()); }, false);
    row(
        "getVersionUpdateURL", [](CIniFileSettings &s) { return QVariant(s.getVersionUpdateURL()); },
        QString());
    row(
        "getUseBlocks", [](CIniFileSettings &s) { return QVariant(s.getUseBlocks()); }, false);
    row(
        "parseQV1LogStrict", [](CIniFileSettings &s) { return QVariant(s.parseQV1LogStrict()); }, true);
    row(
        "userAgent", [](CIniFileSettings &s) { return QVariant(s.userAgent()); }, QByteArray());
    row(
        "startDBWithPort", [](CIniFileSettings &s) { return QVariant(s.startDBWithPort()); }, false);
    row(
        "autoAcceptInvitations", [](CIniFileSettings &s) { return QVariant(s.autoAcceptInvitations()); },
        false);
    row(
        "showDlgStopAtPathToLong", [](CIniFileSettings &s) { return QVariant(s.showDlgStopAtPathToLong()); },
        true);
    row(
        "showDlgPathWarning", [](CIniFileSettings &s) { return QVariant(s.showDlgPathWarning()); }, true);
    row(
        "syncStopOnFailure", [](CIniFileSettings &s) { return QVariant(s.syncStopOnFailure()); }, true);
    row(
        "getShowInFileSys", [](CIniFileSettings &s) { return QVariant(s.getShowInFileSys()); }, true);
    row(
        "getDBUserName", [](CIniFileSettings &s) { return QVariant(s.getDBUserName()); },
        QStringLiteral("root"));
    row(
        "getDBPassword", [](CIniFileSettings &s) { return QVariant(s.getDBPassword()); }, QString());
    row(
        "readUserProfile", [](CIniFileSettings &s) { return QVariant(s.readUserProfile().size()); }, 0);
    row(
        "getFirstWidgetNames", [](CIniFileSettings &s) { return QVariant(s.getFirstWidgetNames().size()); },
        0);
}

void TestIniFileSettings::defaults()
{
    QFETCH(Getter, get);
    QFETCH(QVariant, expected);
    auto settings = make();
    QCOMPARE(get(*settings), expected);
    // Flushing first makes the check count: a value the getter had only queued would reach the
    // disk here and create the file. Getters that store their default belong in
    // gettersWriteBack().
    settings->flushSettings();
    // Plain getters leave no file behind.
    QVERIFY(!QFileInfo::exists(iniPath()));
}

// isSetByUser() has to tell an address the user entered from one the program stored itself. An
// invalid QVariant in the stored column leaves the key out of the file, and readFirst calls
// getPingURL() before the question is asked.
void TestIniFileSettings::setByUser_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("readFirst");
    QTest::addColumn<bool>("expected");

    const QString update = QStringLiteral("communication/updateServer");
    const QString ping = QStringLiteral("communication/pingurl");
    QTest::newRow("absent") << update << QVariant() << false << false;
    QTest::newRow("blank") << update << QVariant(QStringLiteral("  ")) << false << false;
    QTest::newRow("own address") << update << QVariant(QStringLiteral("http://127.0.0.1:9")) << false << true;
    QTest::newRow("registration host") << QStringLiteral("communication/defaultRegServerUrl")
                                       << QVariant(QStringLiteral("reg.example.org")) << false << true;
    // The getter writes the built-in ping address back: still not the user's.
    QTest::newRow("ping written back") << ping << QVariant() << true << false;
    QTest::newRow("own ping address")
        << ping << QVariant(QStringLiteral("http://127.0.0.1:9/ping.xml")) << true << true;
}

void TestIniFileSettings::setByUser()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(bool, readFirst);
    QFETCH(bool, expected);
    if (stored.isValid())
        setRaw(key, stored);
    auto settings = make();
    // getPingURL() stores its built-in address when the file has none. For the row without a
    // stored value the key thus exists by the time isSetByUser() runs, and the answer must still
    // be false; with the user's own address in the file it is true.
    if (readFirst)
        QVERIFY(!settings->getPingURL().isEmpty());
    QCOMPARE(settings->isSetByUser(key), expected);
}

// These getters store their default on first use, in contrast to those in defaults(), so a later
// start finds the same number or address in the file.
void TestIniFileSettings::gettersWriteBack()
{
    auto settings = make();
    QCOMPARE(settings->getPorts(), 3u);
    QCOMPARE(settings->getBlocksize(), quint64(256000));
    QCOMPARE(settings->getTimeOut(), quint64(60000));
    const QString ping = settings->getPingURL();
    QVERIFY(ping.endsWith(QLatin1String("/ping.xml")));
    // Asking for the path also creates the folder, and the path ends with a slash. Both hold on a
    // home that has no Documents folder yet.
    const QString spaces = settings->getDefaultSpacesPath();
    QCOMPARE(spaces, m_Home + QStringLiteral("/Documents/Quorvex Spaces/"));
    QVERIFY(QFileInfo(spaces).isDir());
    settings->flushSettings();

    QCOMPARE(raw(QStringLiteral("communication/ports")).toUInt(), 3u);
    QCOMPARE(raw(QStringLiteral("communication/blocksize")).toULongLong(), quint64(256000));
    QCOMPARE(raw(QStringLiteral("communication/timeout")).toULongLong(), quint64(60000));
    QCOMPARE(raw(QStringLiteral("communication/pingurl")).toString(), ping);
    QCOMPARE(raw(QStringLiteral("paths/defaultSpacesFolder")).toString(), spaces);
}

using Setter = std::function<void(CIniFileSettings &)>;
Q_DECLARE_METATYPE(Setter)

void TestIniFileSettings::roundTrip_data()
{
    QTest::addColumn<Setter>("set");
    QTest::addColumn<Getter>("get");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("key");

    // The key is the full path in the file, group first. It is checked besides the getter, because
    // a setter and getter that agreed on a wrong key would pass on their own.
    auto row = [](const char *name, Setter s, Getter g, const QVariant &v, const char *key) {
        QTest::newRow(name) << s << g << v << QString::fromLatin1(key);
    };
    row(
        "scannStart", [](CIniFileSettings &s) { s.setScannOnStart(0); },
        [](CIniFileSettings &s) { return QVariant(s.isScannOnStart()); }, 0, "general/scannStart");
    row(
        "liveFileEvents", [](CIniFileSettings &s) { s.setUseLiveFileEvents(false); },
        [](CIniFileSettings &s) { return QVariant(s.useLiveFileEvents()); }, false, "sync/liveFileEvents");
    row(
        "scanIntervalSeconds", [](CIniFileSettings &s) { s.setScanIntervalSeconds(45); },
        [](CIniFileSettings &s) { return QVariant(s.getScanIntervalSeconds()); }, 45,
        "sync/scanIntervalSeconds");
    // The interval is kept between 10 and 86400 seconds: 0 comes back as 10 and, in the next row,
    // 1000000 comes back as 86400. roundTrip() compares only what the getter returns, so the limit
    // may be applied by the setter or by the getter.
    row(
        "scanIntervalSeconds too short", [](CIniFileSettings &s) { s.setScanIntervalSeconds(0); },
        [](CIniFileSettings &s) { return QVariant(s.getScanIntervalSeconds()); }, 10,
        "sync/scanIntervalSeconds");
    row(
        "scanIntervalSeconds too long", [](CIniFileSettings &s) { s.setScanIntervalSeconds(1000000); },
        [](CIniFileSettings &s) { return QVariant(s.getScanIntervalSeconds()); }, 86400,
        "sync/scanIntervalSeconds");
    row(
        "scanOnFailure", [](CIniFileSettings &s) { s.setScanOnFailure(0); },
        [](CIniFileSettings &s) { return QVariant(s.isScanOnFailure()); }, 0, "general/scanOnFailure");
    row(
        "alwaysCreateVersion", [](CIniFileSettings &s) { s.setAlwaysCreateVersionForReplacedFiles(0); },
        [](CIniFileSettings &s) { return QVariant(s.isAlwaysCreateVersionForReplacedFiles()); }, 0,
        "general/alwaysCreateVersionForReplacedFiles");
    row(
        "autoStart", [](CIniFileSettings &s) { s.setAutoStart(0); },
        [](CIniFileSettings &s) { return QVariant(s.isAutoStart()); }, 0, "general/autoStart");
    row(
        "trayMessages", [](CIniFileSettings &s) { s.setShowTrayMessages(0); },
        [](CIniFileSettings &s) { return QVariant(s.showTrayMessages()); }, 0, "general/trayMessages");
    row(
        "showWelcome", [](CIniFileSettings &s) { s.setShowWelcome(0); },
        [](CIniFileSettings &s) {
            return s.readSettings(QStringLiteral("hints/startup")).value(QStringLiteral("showWelcome"));
        },
        0, "hints/startup/showWelcome");
    row(
        "online", [](CIniFileSettings &s) { s.setOnlineState(false); },
        [](CIniFileSettings &s) { return QVariant(s.getOnlineState()); }, false, "general/online");
    row(
        "backupDBAtRevisionUpdate", [](CIniFileSettings &s) { s.setBackupDBAtRevisionUpdate(false); },
        [](CIniFileSettings &s) { return QVariant(s.backupDBAtRevisionUpdate()); }, false,
        "general/backupDBAtRevisionUpdate");
    row(
        "instdir",
        [](CIniFileSettings &s) { s.setInstallationPath(QStringLiteral("/opt/quorvex/Resources/")); },
        [](CIniFileSettings &s) {
            return s.readSettings(QStringLiteral("paths")).value(QStringLiteral("instdir"));
        },
        QStringLiteral("/opt/quorvex/Resources/"), "paths/instdir");
    // The path comes back exactly as given, without the closing slash that setDepotFilesPath()
    // adds.
    row(
        "defaultSpacesFolder",
        [](CIniFileSettings &s) { s.setDefaultSpacesPath(QStringLiteral("/data/sp")); },
        [](CIniFileSettings &s) { return QVariant(s.getDefaultSpacesPath()); }, QStringLiteral("/data/sp"),
        "paths/defaultSpacesFolder");
    row(
        "defaultArchivGroup",
        [](CIniFileSettings &s) { s.setDefaultArchivGroupPath(QStringLiteral("/arch/")); },
        [](CIniFileSettings &s) { return QVariant(s.getDefaultArchivGroupPath()); }, QStringLiteral("/arch/"),
        "paths/defaultArchivGroup");
    // The folder and user passed to the getter have no effect once a file is stored; without one
    // they form the name, as defaultDepotFile() shows.
    row(
        "defaultAccessKey", [](CIniFileSettings &s) { s.setDefaultDepotFile(QStringLiteral("/k/x.sakh")); },
        [](CIniFileSettings &s) {
            return QVariant(s.getDefaultDepotFile(QStringLiteral("/f/"), QStringLiteral("u")));
        },
        QStringLiteral("/k/x.sakh"), "server/defaultAccessKey");
    // 6000000000 is above 4294967295, so it would come back changed if any step between setter,
    // file and getter held it in 32 bits.
    row(
        "archivCacheSize", [](CIniFileSettings &s) { s.setArchiveCacheSize(Q_INT64_C(6000000000)); },
        [](CIniFileSettings &s) { return QVariant(s.getArchiveCacheSize()); }, Q_INT64_C(6000000000),
        "archiv/archivCacheSize");
    row(
        "archivCacheEnabled", [](CIniFileSettings &s) { s.setArchiveCacheEnabled(false); },
        [](CIniFileSettings &s) { return QVariant(s.isArchiveCacheEnabled()); }, false,
        "archiv/archivCacheEnabled");
    row(
        "pollIntervall", [](CIniFileSettings &s) { s.setPollIntervall(600); },
        [](CIniFileSettings &s) { return QVariant(s.getPollIntervall()); }, 600,
        "communication/pollIntervall");
    row(
        "versionExpired", [](CIniFileSettings &s) { s.setVersionExpired(true); },
        [](CIniFileSettings &s) { return QVariant(s.isVersionExpired()); }, true,
        "communication/versionExpired");
    row(
        "updateUrl", [](CIniFileSettings &s) { s.setVersionUpdateURL(QStringLiteral("https://x/y")); },
        [](CIniFileSettings &s) { return QVariant(s.getVersionUpdateURL()); }, QStringLiteral("https://x/y"),
        "communication/updateUrl");
    row(
        "ports", [](CIniFileSettings &s) { s.setPorts(7); },
        [](CIniFileSettings &s) { return QVariant(s.getPorts()); }, 7u, "communication/ports");
    row(
        "blocksize", [](CIniFileSettings &s) { s.setBlocksize(300000); },
        [](CIniFileSettings &s) { return QVariant(s.getBlocksize()); }, quint64(300000),
        "communication/blocksize");
    row(
        "parseQV1LogStrict", [](CIniFileSettings &s) { s.setParseQV1LogStrict(false); },
        [](CIniFileSettings &s) { return QVariant(s.parseQV1LogStrict()); }, false,
        "communication/parseQV1LogStrict");
    row(
        "dlgStopAtPathToLong", [](CIniFileSettings &s) { s.setShowDlgStopAtPathToLong(false); },
        [](CIniFileSettings &s) { return QVariant(s.showDlgStopAtPathToLong()); }, false,
        "dialogs/dlgStopAtPathToLong");
    row(
        "dlgDlgPathWarning", [](CIniFileSettings &s) { s.setShowDlgPathWarning(false); },
        [](CIniFileSettings &s) { return QVariant(s.showDlgPathWarning()); }, false,
        "dialogs/dlgDlgPathWarning");
    row(
        "syncStopOnFailure", [](CIniFileSettings &s) { s.setSyncStopOnFailure(false); },
        [](CIniFileSettings &s) { return QVariant(s.syncStopOnFailure()); }, false, "sync/syncStopOnFailure");
}

void TestIniFileSettings::roundTrip()
{
    QFETCH(Setter, set);
    QFETCH(Getter, get);
    QFETCH(QVariant, expected);
    QFETCH(QString, key);
    {
        // The first store is destroyed with this block, so the second can get the value from the
        // file alone and not from the memory of the first.
        auto settings = make();
        set(*settings);
        settings->flushSettings();
    }
    QVERIFY(raw(key).isValid());
    auto again = make();
    QCOMPARE(get(*again), expected);
}

// Two ways to treat a value that is too low. Block size, ports and timeout are replaced by their
// default and the file is corrected as well; the poll interval is raised to 60 only in what the
// getter returns, and the file keeps the user's number. The fileAfter column holds that
// difference.
void TestIniFileSettings::raisedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Getter>("get");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QVariant>("fileAfter");

    Getter block = [](CIniFileSettings &s) { return QVariant(s.getBlocksize()); };
    Getter poll = [](CIniFileSettings &s) { return QVariant(s.getPollIntervall()); };
    Getter ports = [](CIniFileSettings &s) { return QVariant(s.getPorts()); };
    Getter timeout = [](CIniFileSettings &s) { return QVariant(s.getTimeOut()); };
    const QString b = QStringLiteral("communication/blocksize");
    const QString p = QStringLiteral("communication/pollIntervall");
    const QString n = QStringLiteral("communication/ports");
    const QString t = QStringLiteral("communication/timeout");
    QTest::newRow("blocksize 1000") << b << QVariant(1000) << block << QVariant(quint64(256000))
                                    << QVariant(256000);
    QTest::newRow("blocksize 300000")
        << b << QVariant(300000) << block << QVariant(quint64(300000)) << QVariant(300000);
    // Text that is no number converts to 0, which is below the limit, and so it ends as 256000
    // like a number that is too small.
    QTest::newRow("blocksize text") << b << QVariant(QStringLiteral("big")) << block
                                    << QVariant(quint64(256000)) << QVariant(256000);
    QTest::newRow("poll 30") << p << QVariant(30) << poll << QVariant(60) << QVariant(30);
    QTest::newRow("poll 0") << p << QVariant(0) << poll << QVariant(60) << QVariant(0);
    QTest::newRow("poll 60") << p << QVariant(60) << poll << QVariant(60) << QVariant(60);
    QTest::newRow("ports 0") << n << QVariant(0) << ports << QVariant(3u) << QVariant(3);
    QTest::newRow("timeout 0") << t << QVariant(0) << timeout << QVariant(quint64(60000)) << QVariant(60000);
}

void TestIniFileSettings::raisedValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(Getter, get);
    QFETCH(QVariant, expected);
    QFETCH(QVariant, fileAfter);
    setRaw(key, stored);
    {
        auto settings = make();
        QCOMPARE(get(*settings), expected);
        settings->flushSettings();
    }
    QCOMPARE(raw(key).toLongLong(), fileAfter.toLongLong());
}

void TestIniFileSettings::checkStateKeepsStoredValue()
{
    // The settings window shows only 2 as checked; every other reader takes
    // any non-zero value as on. The store keeps what was written.
    setRaw(QStringLiteral("general/scanOnFailure"), 1);
    auto settings = make();
    QCOMPARE(settings->isScanOnFailure(), 1);
    settings->setScanOnFailure(2);
    QCOMPARE(settings->isScanOnFailure(), 2);
    settings->setScanOnFailure(0);
    settings->flushSettings();
    QCOMPARE(raw(QStringLiteral("general/scanOnFailure")).toInt(), 0);
}

// Both setters close a path with a slash, so that a name can be appended to it. An empty path
// removes the key, which the rows express by an invalid QVariant.
void TestIniFileSettings::depotAndPssPaths_data()
{
    QTest::addColumn<bool>("pss");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("depot /a") << false << "/a" << QVariant(QStringLiteral("/a/"));
    QTest::newRow("depot /a/") << false << "/a/" << QVariant(QStringLiteral("/a/"));
    QTest::newRow("depot empty") << false << "" << QVariant();
    QTest::newRow("pss /a") << true << "/a" << QVariant(QStringLiteral("/a/"));
    // One '/' at the end, however the folder was given (a chooser's path with one made "/a//").
    QTest::newRow("pss /a/") << true << "/a/" << QVariant(QStringLiteral("/a/"));
    QTest::newRow("pss /a//") << true << "/a//" << QVariant(QStringLiteral("/a/"));
    QTest::newRow("pss empty") << true << "" << QVariant();
}

void TestIniFileSettings::depotAndPssPaths()
{
    QFETCH(bool, pss);
    QFETCH(QString, path);
    QFETCH(QVariant, stored);
    auto settings = make();
    if (pss)
        settings->setPSSFilesPath(path);
    else
        settings->setDepotFilesPath(path);
    settings->flushSettings();
    QCOMPARE(
        raw(pss ? QStringLiteral("paths/PSSFilesPath") : QStringLiteral("paths/depotFilesPath")), stored);

    // With both folders set the answer is true, and taking the PSS folder away is enough to make
    // it false.
    settings->setDepotFilesPath(QStringLiteral("/d"));
    settings->setPSSFilesPath(QStringLiteral("/p"));
    QVERIFY(settings->doBackupSpaceFiles());
    settings->setPSSFilesPath(QString());
    QVERIFY(!settings->doBackupSpaceFiles());
}

void TestIniFileSettings::updateUrlEmptyRemovesKey()
{
    auto settings = make();
    settings->setVersionUpdateURL(QStringLiteral("https://update"));
    settings->setVersionUpdateURL(QString());
    settings->flushSettings();
    QVERIFY(!raw(QStringLiteral("communication/updateUrl")).isValid());
    QCOMPARE(settings->getVersionUpdateURL(), QString());
}

void TestIniFileSettings::disabledUpdateVersion()
{
    // Two numbers are no complete version, so this text reads as a null version and not as 1.2.0.
    setRaw(QStringLiteral("general/disabledUpdateVersion"), QStringLiteral("1.2"));
    auto settings = make();
    QVERIFY(settings->getDisabledUpdateVersion().isNull());
    settings->setDisabledUpdateVersion(CVersionNumber(2, 1, 5));
    settings->flushSettings();
    // The last number is padded to three digits, so 2, 1, 5 is written as 2.1.005 and reads back
    // equal to the same three numbers.
    QCOMPARE(raw(QStringLiteral("general/disabledUpdateVersion")).toString(), QStringLiteral("2.1.005"));
    QCOMPARE(settings->getDisabledUpdateVersion(), CVersionNumber(2, 1, 5));
    settings->setDisabledUpdateVersion(CVersionNumber());
    QCOMPARE(settings->getDisabledUpdateVersion(), CVersionNumber());
}

void TestIniFileSettings::defaultDepotFile()
{
    auto settings = make();
    QCOMPARE(
        settings->getDefaultDepotFile(QStringLiteral("/h/.qv2/server_access_keys/"), QStringLiteral("anna")),
        QStringLiteral("/h/.qv2/server_access_keys/Default_anna.sakh"));
}

void TestIniFileSettings::proxyPasswordIsEncrypted()
{
    // Bytes are written as escapes because the texts hold characters outside ASCII, and a round
    // trip must keep them. A hex escape swallows any hex digit that follows it, so the next letter
    // has to be one like t, not a to f.
    const QString password = QString::fromUtf8("s3cr\xc3\xa9t pass");
    const QString user = QString::fromUtf8("J\xc3\xbcrgen \xe6\x9d\x8e");
    {
        auto settings = make();
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.local"), 8080, user, password);
        settings->writeProxySettings(proxy, CIniFileSettings::eManualProxy);
        settings->flushSettings();
    }
    const QByteArray file = TestSupport::readFile(iniPath());
    QVERIFY(!file.isEmpty());
    // Neither the password nor its base64 form may appear in the file bytes. The user name is
    // merely encoded: it is stored as the base64 of its UTF-8 form.
    QVERIFY(!file.contains(password.toUtf8()));
    QVERIFY(!file.contains(password.toUtf8().toBase64()));
    QVERIFY(raw(QStringLiteral("ProxySettings/PassW")).toString().startsWith(QLatin1String("enc2:")));
    QCOMPARE(raw(QStringLiteral("ProxySettings/UserName")).toByteArray(), user.toUtf8().toBase64());

    auto settings = make();
    QNetworkProxy proxy;
    QCOMPARE(settings->readIncompleteProxySettings(proxy), int(CIniFileSettings::eManualProxy));
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxy.hostName(), QStringLiteral("proxy.local"));
    QCOMPARE(proxy.port(), quint16(8080));
    QCOMPARE(proxy.user(), user);
    QCOMPARE(proxy.password(), password);

    // The stored text is encrypted afresh every time (a new IV).
    const QString first = raw(QStringLiteral("ProxySettings/PassW")).toString();
    settings->writeProxySettings(proxy, CIniFileSettings::eManualProxy);
    settings->flushSettings();
    QVERIFY(raw(QStringLiteral("ProxySettings/PassW")).toString() != first);
}

// Older forms of the password that reading must still accept. A base64 value can come as a byte
// array, which QSettings marks with @ByteArray, or as plain text; a value with an enc1: or enc2:
// mark that cannot be decrypted gives an empty password and is not passed on as text.
void TestIniFileSettings::proxyLegacyBase64_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("password");
    const QString pw = QString::fromUtf8("p\xc3\xa4ss");
    QTest::newRow("byte array") << QVariant(pw.toUtf8().toBase64()) << pw;
    QTest::newRow("text") << QVariant(QString::fromLatin1(pw.toUtf8().toBase64())) << pw;
    // The length 5 is needed for the array to keep the bytes after the zero. The decoded value has
    // all five, and the password ends before the zero: ab.
    QTest::newRow("cut at zero byte") << QVariant(QByteArray("ab\0cd", 5).toBase64()) << QStringLiteral("ab");
    QTest::newRow("damaged encrypted") << QVariant(QStringLiteral("enc1:AAAA")) << QString();
    QTest::newRow("damaged checked") << QVariant(QStringLiteral("enc2:AAAA")) << QString();
}

void TestIniFileSettings::proxyLegacyBase64()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, password);
    setRaw(QStringLiteral("ProxySettings/Host"), QStringLiteral("h"));
    setRaw(QStringLiteral("ProxySettings/PassW"), stored);
    setRaw(QStringLiteral("ProxySettings/Type"), 0);
    auto settings = make();
    QNetworkProxy proxy;
    QCOMPARE(settings->readIncompleteProxySettings(proxy), 0);
    QCOMPARE(proxy.password(), password);
    QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
}

// An "enc1:" secret of an earlier version carries no check: a pass phrase that is not the one it was
// written under (another master pass phrase in the file) opens nothing, though the padding of the
// decryption passes for some of thousands of them.
void TestIniFileSettings::uncheckedSecretsOpenOnlyToText()
{
    const QByteArray phrase = "the master pass phrase of the file";
    CStaticDataCrypter writer(QString::fromLatin1(phrase), CEncryptionSettings());
    QByteArray encrypted;
    QByteArray key;
    QByteArray iv = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QString secret = QString::fromUtf8("db p\xc3\xa4ssword");
    // The value is built by hand, since the store writes the enc2: form. The right phrase has to
    // open it first; only then do the refusals below say something about the wrong ones.
    QVERIFY(writer.encrypt(secret.toUtf8(), encrypted, key, iv));
    const QByteArray stored = "enc1:" + encrypted.toBase64();
    QCOMPARE(CSettingsSecret::unprotect(stored, phrase), secret);

    // padded counts the wrong phrases whose decryption goes through without an error; opened
    // collects what unprotect() returned as text. The test needs the first above zero and the
    // second empty.
    int padded = 0;
    QStringList opened;
    {
        // Thousands of refusals: kept out of the output.
        const TestSupport::LogCapture log;
        CStaticDataCrypter bare(QString::fromLatin1(phrase), CEncryptionSettings());
        for (int i = 0; i < 5000; ++i) {
            // Two kinds of wrong phrase: an odd i appends the number to the right phrase, and an
            // even i takes the 32 hex digits of an MD5 sum, which has nothing in common with it.
            const QByteArray wrong = i % 2
                ? phrase + QByteArray::number(i)
                : QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5).toHex();
            QByteArray plain;
            if (bare.setPassPhrase(QString::fromLatin1(wrong)) && bare.decrypt(encrypted, plain))
                ++padded;
            const QString read = CSettingsSecret::unprotect(stored, wrong);
            if (!read.isEmpty())
                opened << read;
        }
        QCOMPARE(log.lines(QtCriticalMsg), QStringList());
    }
    // Without a phrase that gets past the padding, an empty opened list would prove nothing about
    // the check that follows it.
    QVERIFY2(padded > 0, "no wrong pass phrase of the list passes the padding");
    QCOMPARE(opened, QStringList());
}

void TestIniFileSettings::proxyEmptyGroup()
{
    auto settings = make();
    // The proxy goes in with old values in its fields. With no ProxySettings group in the file,
    // reading has to clear them, or a caller would go on with a host and password that are not in
    // the settings.
    QNetworkProxy proxy(
        QNetworkProxy::HttpProxy, QStringLiteral("old"), 1, QStringLiteral("u"), QStringLiteral("p"));
    QCOMPARE(settings->readIncompleteProxySettings(proxy), 0);
    QCOMPARE(proxy.hostName(), QString());
    QCOMPARE(proxy.port(), quint16(0));
    QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
    QCOMPARE(proxy.user(), QString());
    QCOMPARE(proxy.password(), QString());
}

void TestIniFileSettings::proxyUnknownType()
{
    setRaw(QStringLiteral("ProxySettings/Type"), 99);
    setRaw(QStringLiteral("ProxySettings/Port"), 70000);
    auto settings = make();
    QNetworkProxy proxy;
    QCOMPARE(settings->readIncompleteProxySettings(proxy), 99);
    QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
    // The port is cut to 16 bits: 70000 - 65536 = 4464.
    QCOMPARE(proxy.port(), quint16(70000 & 0xFFFF));
}

void TestIniFileSettings::sideWindowPages()
{
    auto settings = make();
    settings->setSideWindowViews(QStringLiteral("Spaces"), QStringLiteral("wdgMembers"));
    settings->setSideWindowViews(QStringLiteral("Files"), QStringLiteral("wdgVersions"));
    // The width is an entry of gui/sideWindow that names no page, so getFirstWidgetNames() has to
    // leave it out.
    settings->writeUiSettings(QStringLiteral("gui/sideWindow"), {{QStringLiteral("sideWindowWidth"), 200}});
    QMap<QString, QString> expected;
    expected.insert(QStringLiteral("Spaces"), QStringLiteral("wdgMembers"));
    expected.insert(QStringLiteral("Files"), QStringLiteral("wdgVersions"));
    QCOMPARE(settings->getFirstWidgetNames(), expected);
}

void TestIniFileSettings::groups()
{
    auto settings = make();
    QMap<QString, QVariant> ui;
    ui.insert(QStringLiteral("stckdWidgetMainWindow"), 2);
    ui.insert(QStringLiteral("mainWindowSize"), QSize(800, 600));
    settings->writeUiSettings(QStringLiteral("gui/general"), ui);
    // A subgroup of the group read next. readSettings() returns the group's own entries only, so
    // deep must not turn up under gui/general.
    settings->writeUiSettings(QStringLiteral("gui/general/sub"), {{QStringLiteral("deep"), 1}});
    QCOMPARE(settings->readSettings(QStringLiteral("gui/general")), ui);

    QMap<QString, QVariant> profile;
    profile.insert(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME, QStringLiteral("Anna"));
    profile.insert(CIniFileSettings::C_GROUP_USER_PROFILE_SETTINGS_EMAIL, QStringLiteral("anna@example.org"));
    settings->writeUserProfile(profile);
    QCOMPARE(settings->readUserProfile(), profile);

    const QStringList rights = {QStringLiteral("read"), QStringLiteral("write")};
    settings->writeRightSettings(QStringLiteral("userRights"), QStringLiteral("rightsAndFlags"), rights);
    QCOMPARE(settings->readSettings(QStringLiteral("userRights"))
                 .value(QStringLiteral("rightsAndFlags"))
                 .toStringList(),
        rights);

    settings->setDepotFilesPath(QStringLiteral("/d"));
    // Removing a section takes its keys and subgroups with it: gui/general goes with gui. The user
    // profile is read last to show that another group is left alone.
    settings->removeSection(QStringLiteral("paths"));
    settings->removeSection(QStringLiteral("gui"));
    QCOMPARE(settings->getDepotFilesPath(), QString());
    QVERIFY(settings->readSettings(QStringLiteral("gui/general")).isEmpty());
    QCOMPARE(settings->readUserProfile(), profile);
}

void TestIniFileSettings::secretsAndLogins()
{
    {
        auto settings = make();
        // With no phrase in the file the built-in one is returned. Its byte and character counts
        // differ, so it holds characters outside ASCII and must be handled as bytes or UTF-8, not
        // as Latin-1.
        const QByteArray phrase = settings->getMasterPassPhrase();
        // The installation's phrase: 35 bytes, the UTF-8 form of 32 characters.
        QCOMPARE(phrase.size(), 35);
        QCOMPARE(QString::fromUtf8(phrase).size(), 32);
    }
    // Values in the file take the place of the built-in phrase, the user name root and the empty
    // password. The database password is planted in clear text and is read as such.
    setRaw(QStringLiteral("security/masterPassPhrase"), QByteArray("\xC3\xA4other"));
    setRaw(QStringLiteral("database/userName"), QStringLiteral("qv"));
    setRaw(QStringLiteral("database/password"), QStringLiteral("pw"));
    auto settings = make();
    QCOMPARE(settings->getMasterPassPhrase(), QByteArray("\xC3\xA4other"));
    QCOMPARE(settings->getDBUserName(), QStringLiteral("qv"));
    QCOMPARE(settings->getDBPassword(), QStringLiteral("pw"));
}

void TestIniFileSettings::databasePasswordNeverStaysInClear()
{
    // A password typed into the file is used, then kept encrypted.
    const QString password = QStringLiteral("s\u00e9cret \U0001F511");
    setRaw(QStringLiteral("database/password"), password);
    {
        // Reading the password is what replaces it in the file: after this block it is stored
        // under the enc2: mark, without any call of a setter.
        auto settings = make();
        QCOMPARE(settings->getDBPassword(), password);
    }
    const QByteArray stored = raw(QStringLiteral("database/password")).toByteArray();
    QVERIFY2(stored.startsWith("enc2:"), stored.constData());
    QVERIFY(!stored.contains("cret"));
    // The store made here is a temporary and is destroyed at the end of the statement, so whatever
    // it still had to write is on disk before the next line runs.
    QCOMPARE(make()->getDBPassword(), password);

    // Set through the settings: encrypted at once; empty clears it.
    make()->setDBPassword(QStringLiteral("other"));
    QVERIFY(raw(QStringLiteral("database/password")).toByteArray().startsWith("enc2:"));
    QCOMPARE(make()->getDBPassword(), QStringLiteral("other"));
    make()->setDBPassword(QString());
    QCOMPARE(make()->getDBPassword(), QString());

    // Under another master pass phrase the stored value does not read.
    make()->setDBPassword(QStringLiteral("third"));
    // The stored text is unchanged and still marked enc2:, but it was encrypted under the former
    // phrase, so the getter gives an empty password and not the encrypted text.
    setRaw(QStringLiteral("security/masterPassPhrase"), QByteArray("another phrase"));
    QCOMPARE(make()->getDBPassword(), QString());
}

void TestIniFileSettings::keyStorePassPhrases()
{
    // The settings only report what the file sets; the key store keeps its own
    // built-in value, and opening the settings leaves the key store alone (the
    // start-up hands the value over).
    KVLM::setDefaultPrivatePassPhrase("set before");
    {
        auto settings = make();
        QCOMPARE(settings->getKeyStorePrivatePassPhrase(), QByteArray());
        QCOMPARE(settings->getKeyStoreBlockPassPhrase().size(), 26);
    }
    setRaw(QStringLiteral("security/keyStorePrivatePassPhrase"), QByteArray("local private phrase"));
    setRaw(QStringLiteral("security/keyStoreBlockPassPhrase"), QByteArray("local block phrase"));
    {
        auto settings = make();
        QCOMPARE(settings->getKeyStorePrivatePassPhrase(), QByteArray("local private phrase"));
        QCOMPARE(settings->getKeyStoreBlockPassPhrase(), QByteArray("local block phrase"));
    }
    QCOMPARE(KVLM::getDefaultPrivatePassPhrase(), std::string("set before"));
    // The default belongs to the whole process, so it is reset here; the tests that run next would
    // otherwise still find "set before" in it.
    KVLM::setDefaultPrivatePassPhrase(nullptr);
}

void TestIniFileSettings::location_data()
{
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<QString>("expected"); // relative to the test folder
    QTest::addColumn<bool>("portable");
    QTest::addColumn<bool>("portableApps");
    // Marker files in the resources folder decide where the settings go: none for the home folder,
    // USB for a folder inside the resources, PORTABLE_APPS for Data beside the app folder.
    // PORTABLE_APPS also counts as portable, and it wins when both are there.
    QTest::newRow("none") << QStringList() << "home/.config/Quorvex/Quorvex.ini" << false << false;
    QTest::newRow("usb") << QStringList {QStringLiteral("USB")} << "app/Resources/QuorvexData/Quorvex.ini"
                         << true << false;
    QTest::newRow("portable apps") << QStringList {QStringLiteral("PORTABLE_APPS")} << "Data/Quorvex.ini"
                                   << true << true;
    QTest::newRow("both: portable apps wins")
        << QStringList {QStringLiteral("USB"), QStringLiteral("PORTABLE_APPS")} << "Data/Quorvex.ini" << true
        << true;
}

void TestIniFileSettings::location()
{
    QFETCH(QStringList, markers);
    QFETCH(QString, expected);
    QFETCH(bool, portable);
    QFETCH(bool, portableApps);
    for (const QString &m : markers)
        QVERIFY(TestSupport::writeFile(m_Resources + m, QByteArray()));

    // Markers in the working directory count for nothing.
    const QString cwd = QDir::currentPath();
    const QString decoy = m_Dir->filePath(QStringLiteral("decoy"));
    QVERIFY(TestSupport::writeFile(decoy + QStringLiteral("/PORTABLE_APPS"), QByteArray()));
    QVERIFY(QDir::setCurrent(decoy));
    auto settings = make();
    // Back in the old folder before the checks, as the current folder belongs to the process and
    // would carry over to later rows.
    QVERIFY(QDir::setCurrent(cwd));

    QCOMPARE(settings->isPortable(), portable);
    QCOMPARE(settings->isPortableApps(), portableApps);
    const QString file = QFileInfo(settings->fileName()).absoluteFilePath();
    const QString want = QFileInfo(m_Dir->filePath(expected)).absoluteFilePath();
    // The folders are compared in canonical form, in case one path runs through a symbolic link.
    // The file name is added afterwards because canonicalFilePath() gives an empty string for a
    // file that does not exist yet.
    QCOMPARE(QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath() + QLatin1Char('/')
            + QFileInfo(file).fileName(),
        QFileInfo(QFileInfo(want).absolutePath()).canonicalFilePath() + QLatin1Char('/')
            + QFileInfo(want).fileName());
    settings->setOnlineState(false);
    settings->flushSettings();
    QVERIFY(QFileInfo::exists(want));
}

void TestIniFileSettings::concurrentUse()
{
    auto settings = make();
    CIniFileSettings *s = settings.get();
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([s, t] {
            // Each thread has a group of its own, where a and b are written in one call with one
            // value. All four also set the same pollIntervall key, so the calls meet on shared
            // data.
            const QString group = QStringLiteral("gui/t%1").arg(t);
            for (int i = 0; i < 200; ++i) {
                s->writeUiSettings(group, {{QStringLiteral("a"), i}, {QStringLiteral("b"), i}});
                const QMap<QString, QVariant> back = s->readSettings(group);
                // a and b can differ only if the group call was broken up by another thread.
                // QVERIFY would merely return from the lambda, so qFatal ends the program.
                if (back.value(QStringLiteral("a")) != back.value(QStringLiteral("b")))
                    qFatal("group operation interleaved");
                s->setPollIntervall(100 + i);
                s->getPollIntervall();
            }
        });
    }
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        // The limit of 20 seconds turns a deadlock between the calls into a failed test instead of
        // a hang.
        QVERIFY(t->wait(20000));
        delete t;
    }
    for (int t = 0; t < 4; ++t)
        QCOMPARE(s->readSettings(QStringLiteral("gui/t%1").arg(t)).value(QStringLiteral("a")).toInt(), 199);
}

void TestIniFileSettings::generalGroupAcrossRestarts_data()
{
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<bool>("online");

    QTest::newRow("none") << QByteArray() << true;
    // QSettings takes [general] in any letter case as its section for keys without a group, so
    // online arrives with no group name at all and the store has to look there too.
    QTest::newRow("hand-written [general]") << QByteArray("[general]\nonline=false\n") << false;
    QTest::newRow("written by the program") << QByteArray("[%General]\nonline=false\n") << false;
    // %67 is the escape for g, so this section reads as general in lower case, a third spelling
    // beside the two above.
    QTest::newRow("escaped lower case") << QByteArray("[%67eneral]\nonline=false\n") << false;
    QTest::newRow("other group only") << QByteArray("[gui]\nonline=false\n") << true;
}

void TestIniFileSettings::generalGroupAcrossRestarts()
{
    QFETCH(QByteArray, fileText);
    QFETCH(bool, online);

    // No store has run yet in this home, so the folder has to be made by hand. Without text in the
    // row the file stays absent.
    QDir().mkpath(QFileInfo(iniPath()).absolutePath());
    if (!fileText.isEmpty()) {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileText);
    }
    {
        // Three starts in a row: the first reads the planted form and writes the opposite value,
        // the second reads that and writes the first value back, the third reads it again. An old
        // entry left beside a new one under another spelling could win on one of these readings.
        auto settings = make();
        QCOMPARE(settings->getOnlineState(), online);
        // Written back, the value must survive the next start whatever form it was read from.
        settings->setOnlineState(!online);
        settings->flushSettings();
    }
    auto settings = make();
    QCOMPARE(settings->getOnlineState(), !online);
    settings->setOnlineState(online);
    settings->flushSettings();
    QCOMPARE(make()->getOnlineState(), online);
}

namespace {

const char cCarryPhrase[] = "the person's own pass phrase";

CPassPhraseSeal::TKey carryKey()
{
    // Uses the smallest iteration count the class names, so making a key takes little time. Two
    // calls share phrase and count, so only the salt and the key derived with it can tell their
    // results apart, as in earlierBackupKeyMoved().
    return CPassPhraseSeal::newKey(QLatin1String(cCarryPhrase), CPassPhraseSeal::cMinimumIterations);
}

// The backup's key as an earlier version kept it in the settings file.
QByteArray earlierKeyValue(const CPassPhraseSeal::TKey &key, const QByteArray &master)
{
    // The key goes through two layers: its bytes as base64 text, then that text encrypted under
    // the master pass phrase. Reading undoes them in the reverse order, as the loop in
    // aCopyOfTheSettingsOpensNoBackup() does.
    return CSettingsSecret::protect(QString::fromLatin1(CPassPhraseSeal::keyToBytes(key).toBase64()), master)
        .toLatin1();
}

bool sameKey(const CPassPhraseSeal::TKey &a, const CPassPhraseSeal::TKey &b)
{
    // isValid() keeps two empty keys from counting as the same, so a getter that filled in nothing
    // cannot pass.
    return a.isValid() && a.key == b.key && a.salt == b.salt && a.iterations == b.iterations;
}

} // namespace

void TestIniFileSettings::settingsArePrivate_data()
{
    // What stood there before: nothing, or an earlier version's folder and file open to everybody;
    // and the umask the store makes its folders and file under (that of a usual login, or none).
    QTest::addColumn<int>("folderBefore");
    QTest::addColumn<int>("fileBefore");
    QTest::addColumn<int>("mask");
    // -1 stands for not there; the other numbers are octal modes. Under umask 022 a new folder
    // would by default get 0755 and a new file 0644, with umask 0 even 0777 and 0666, so the
    // expected 0700 and 0600 cannot come from the umask.
    QTest::newRow("nothing there") << -1 << -1 << 022;
    QTest::newRow("nothing there, umask 000") << -1 << -1 << 0;
    QTest::newRow("an earlier version's 0755 folder") << 0755 << -1 << 022;
    QTest::newRow("an earlier version's 0644 file in a 0755 folder") << 0755 << 0644 << 022;
    QTest::newRow("a 0666 file in a 0777 folder") << 0777 << 0666 << 022;
    QTest::newRow("a 0666 file in a 0777 folder, umask 000") << 0777 << 0666 << 0;
    QTest::newRow("private already") << 0700 << 0600 << 022;
}

// The settings file and its folder are the user's alone after the store opens and after every
// write, whatever an earlier version left and whatever the umask; a ~/.config the store makes is
// the user's alone too.
void TestIniFileSettings::settingsArePrivate()
{
    QFETCH(int, folderBefore);
    QFETCH(int, fileBefore);
    QFETCH(int, mask);
    const QString folder = QFileInfo(iniPath()).absolutePath();
    const QString config = QFileInfo(folder).absolutePath();
    if (folderBefore >= 0) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderBefore)) == 0);
    }
    if (fileBefore >= 0) {
        QVERIFY(TestSupport::writeFile(iniPath(), "[communication]\npollIntervall=120\n"));
        QVERIFY(::chmod(QFile::encodeName(iniPath()).constData(), mode_t(fileBefore)) == 0);
    }
    // The umask belongs to the whole process. The guard puts it back on leaving the function, also
    // when a failed check returns early.
    const mode_t before = ::umask(mode_t(mask));
    const auto restore = qScopeGuard([before] { ::umask(before); });
    auto settings = make();
    // Checked straight after opening, before any write: an existing folder or file has to be
    // narrowed by the opening itself.
    QCOMPARE(TestSupport::fileMode(folder), 0700);
    // The .config folder is judged only when the store created it; in the other rows mkpath()
    // above made it.
    if (folderBefore < 0)
        QCOMPARE(TestSupport::fileMode(config), 0700);
    if (fileBefore >= 0)
        QCOMPARE(TestSupport::fileMode(iniPath()), 0600);
    settings->setPollIntervall(300);
    settings->flushSettings();
    QCOMPARE(TestSupport::fileMode(iniPath()), 0600);
    QCOMPARE(TestSupport::fileMode(folder), 0700);
    // The store's own write on its destruction too.
    settings->setTimeOut(1234);
    // No flush this time: destroying the store has to write the timeout, and the file must keep
    // its mode.
    settings.reset();
    QCOMPARE(raw(QStringLiteral("communication/timeout")).toInt(), 1234);
    QCOMPARE(TestSupport::fileMode(iniPath()), 0600);
}

namespace {

uint nobody()
{
    const struct passwd *entry = ::getpwnam("nobody");
    // 65534 is used when the system has no such account. foreignSettingsRefused() takes the number
    // as user and as group id.
    return entry ? uint(entry->pw_uid) : 65534u;
}

// What a planted settings file holds: a master pass phrase of the stranger's choice.
const QByteArray cPlanted = "[security]\nmasterPassPhrase=the stranger's phrase\n"
                            "[communication]\npollIntervall=4321\n";

// A folder's names and each file's bytes, owner and mode: what must stay as it was.
QMap<QString, QString> snapshot(const QString &folder)
{
    QMap<QString, QString> found;
    // Hidden and System bring in the .config folder and broken links. Subdirectories does not
    // follow links to folders, so a linked folder is listed as a link and its contents are covered
    // by the snapshot of elsewhere.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info;
        // lstat() describes a link itself where stat() would describe its target, so a link
        // replaced by a file shows up as a change.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        // The mode is written in octal with the type bits: a plain file of mode 0600 owned by root
        // gives 0 100600 followed by its bytes in hex.
        found.insert(path,
            QStringLiteral("%1 %2 %3")
                .arg(info.st_uid)
                .arg(info.st_mode, 0, 8)
                .arg(QString::fromLatin1(TestSupport::readFile(path).toHex())));
    }
    return found;
}

} // namespace

void TestIniFileSettings::foreignSettingsRefused_data()
{
    // What stands where the settings should be; whether it needs root (to give it to another user).
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<QString>("refused"); // relative to the home; empty: used
    // The control row: the same planted file, but owned by the user, has to be read. It shows that
    // the planted values do take effect when nothing is refused.
    QTest::newRow("the user's own") << "own" << false << "";
    QTest::newRow("a folder of another user") << "foreign folder" << true << ".config/Quorvex";
    QTest::newRow("a file of another user") << "foreign file" << true << ".config/Quorvex/Quorvex.ini";
    QTest::newRow("a symbolic link as the file") << "file link" << false << ".config/Quorvex/Quorvex.ini";
    QTest::newRow("a symbolic link as the folder") << "folder link" << false << ".config/Quorvex";
    // The folder and file inside still belong to the user; the refusal names .config, since
    // whoever owns it or may write there can exchange what it holds.
    QTest::newRow("~/.config of another user, open to all") << "foreign config" << true << ".config";
}

// A settings folder or file another user made, or a link where either should be, gives the
// store nothing: its values are not taken, nothing is written there (nor to a link's target),
// and the refusal names what was refused.
void TestIniFileSettings::foreignSettingsRefused()
{
    QFETCH(QString, kind);
    QFETCH(bool, asRoot);
    QFETCH(QString, refused);
    // Only root may give a file to another user, so these rows are skipped in an ordinary run.
    if (asRoot && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    const QString folder = QFileInfo(iniPath()).absolutePath();
    const QString config = QFileInfo(folder).absolutePath();
    const QString elsewhere = m_Dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QByteArray strangerUid = QByteArray::number(nobody());
    const auto give = [](const QString &path) {
        return ::lchown(QFile::encodeName(path).constData(), nobody(), nobody()) == 0;
    };
    if (kind == QLatin1String("own") || kind == QLatin1String("foreign folder")
        || kind == QLatin1String("foreign file") || kind == QLatin1String("foreign config")) {
        QVERIFY(TestSupport::writeFile(iniPath(), cPlanted));
        // Strict modes on the folder and the file leave ownership as the only reason for a refusal
        // in the foreign folder and foreign file rows.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(iniPath()).constData(), 0600) == 0);
    }
    if (kind == QLatin1String("foreign folder")) {
        QVERIFY(give(folder));
        QVERIFY(give(iniPath()));
    } else if (kind == QLatin1String("foreign file")) {
        QVERIFY(give(iniPath()));
    } else if (kind == QLatin1String("foreign config")) {
        QVERIFY(::chmod(QFile::encodeName(config).constData(), 0777) == 0);
        QVERIFY(give(config));
    } else if (kind == QLatin1String("file link")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(TestSupport::writeFile(elsewhere + QStringLiteral("/target.ini"), cPlanted));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/target.ini"), iniPath()));
    } else if (kind == QLatin1String("folder link")) {
        QVERIFY(QDir().mkpath(config));
        QVERIFY(TestSupport::writeFile(elsewhere + QStringLiteral("/Quorvex.ini"), cPlanted));
        // Through the link, .config/Quorvex/Quorvex.ini leads to a readable file in elsewhere, so
        // a store that only asked whether the file exists would take it.
        QVERIFY(QFile::link(elsewhere, folder));
    }
    const QMap<QString, QString> homeBefore = snapshot(m_Home);
    const QMap<QString, QString> elsewhereBefore = snapshot(elsewhere);

    auto settings = make();
    if (refused.isEmpty()) {
        QVERIFY2(settings->refusal().isEmpty(), qPrintable(settings->refusal()));
        QCOMPARE(settings->getMasterPassPhrase(), QByteArray("the stranger's phrase"));
        QCOMPARE(settings->getPollIntervall(), 4321);
        return;
    }
    QCOMPARE(settings->refusedPath(), m_Home + QLatin1Char('/') + refused);
    QVERIFY(!settings->refusal().isEmpty());
    QVERIFY(settings->refusalText().contains(settings->refusedPath()));
    if (asRoot && kind != QLatin1String("foreign config"))
        QVERIFY2(
            settings->refusal().contains(QString::fromLatin1(strangerUid)), qPrintable(settings->refusal()));
    QVERIFY(settings->getMasterPassPhrase() != QByteArray("the stranger's phrase"));
    QCOMPARE(settings->getPollIntervall(), 300);
    // What this run sets is kept for the run and written nowhere the stranger chose.
    settings->setPollIntervall(777);
    settings->flushSettings();
    QCOMPARE(settings->getPollIntervall(), 777);
    // Destroying the store is its last chance to write, so the snapshots are compared after it.
    // They include modes and owners, which catches a refused path being narrowed or taken over.
    settings.reset();
    QCOMPARE(snapshot(m_Home), homeBefore);
    QCOMPARE(snapshot(elsewhere), elsewhereBefore);
}

void TestIniFileSettings::backupKeyBesideTheAccessFiles()
{
    const QString userFolder = m_Home + QStringLiteral("/.qv2/");
    QVERIFY(QDir().mkpath(userFolder));
    QVERIFY(::chmod(QFile::encodeName(userFolder).constData(), 0755) == 0);
    auto settings = make();
    // The store learns the place of the key from this call, and backupKeyFile() is a fixed name
    // within it. A new store needs the call again, as further down.
    settings->setBackupKeyFolder(userFolder);
    QCOMPARE(settings->backupKeyFile(), userFolder + QStringLiteral("backup_seal.key"));
    CPassPhraseSeal::TKey none;
    QVERIFY(!settings->getPSSBackupKey(none));
    const CPassPhraseSeal::TKey key = carryKey();
    settings->setPSSFilesPath(QStringLiteral("/media/stick/carry"));
    settings->setPSSBackupKey(key);
    settings->flushSettings();
    // In a file of its own, the user's alone in the user folder, and not in the settings file.
    QCOMPARE(TestSupport::fileMode(settings->backupKeyFile()), 0600);
    QCOMPARE(TestSupport::fileMode(userFolder), 0700);
    QVERIFY(!TestSupport::readFile(iniPath()).contains("PSSBackupKey"));
    QVERIFY(!TestSupport::readFile(settings->backupKeyFile())
                 .contains(CPassPhraseSeal::keyToBytes(key).toBase64()));
    CPassPhraseSeal::TKey read;
    QVERIFY(settings->getPSSBackupKey(read));
    QVERIFY(sameKey(read, key));
    // Read again by a new store over the same files.
    settings = make();
    // make() builds the new store before the assignment destroys the old one, so the two exist
    // side by side for a moment. What the new one reads from the settings file was put there by
    // the flush above.
    settings->setBackupKeyFolder(userFolder);
    QVERIFY(settings->getPSSBackupKey(read));
    QVERIFY(sameKey(read, key));
    // The backup ends: its key goes.
    settings->setPSSFilesPath(QString());
    // Clearing the folder path removes the key file along with it, and from then on the reason
    // given is that no pass phrase was chosen.
    QVERIFY(!QFileInfo::exists(settings->backupKeyFile()));
    QVERIFY(!settings->getPSSBackupKey(read));
    QCOMPARE(settings->missingBackupKeyReason(),
        QStringLiteral("no pass phrase chosen for the backup folder yet"));
    // A damaged key file opens nothing, and the log says so rather than that none was chosen.
    QVERIFY(TestSupport::writeFile(settings->backupKeyFile(), "enc2:AAAA"));
    // A file that is there but cannot be read is a different case from no file: the getter fails
    // in both, and only the reason tells them apart.
    QVERIFY(!settings->getPSSBackupKey(read));
    QCOMPARE(settings->missingBackupKeyReason(),
        QStringLiteral("the backup key %1 cannot be read: it holds no key this program can read")
            .arg(settings->backupKeyFile()));
    settings->setPSSBackupKey(CPassPhraseSeal::TKey());
    QVERIFY(!QFileInfo::exists(settings->backupKeyFile()));
}

void TestIniFileSettings::earlierBackupKeyMoved_data()
{
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("moved into the user folder") << true << false;
    QTest::newRow("its own file there already: the file wins") << true << true;
    // The value carries the enc2: mark but gives no key, so there is nothing to move; it still has
    // to leave the settings file.
    QTest::newRow("an unreadable value is dropped") << false << false;
}

// An earlier version kept the backup's key in the settings file, protected only by the master pass
// phrase built into the program: at the start it moves to the user folder and leaves the file.
void TestIniFileSettings::earlierBackupKeyMoved()
{
    QFETCH(bool, readable);
    QFETCH(bool, fileThere);
    const QString userFolder = m_Home + QStringLiteral("/.qv2/");
    QVERIFY(QDir().mkpath(userFolder));
    // Taken from a store of its own, which is gone by the end of the line. The file is written
    // afterwards, so that store cannot overwrite it.
    const QByteArray master = make()->getMasterPassPhrase();
    const CPassPhraseSeal::TKey earlier = carryKey();
    const CPassPhraseSeal::TKey own = carryKey();
    const QByteArray value = readable ? earlierKeyValue(earlier, master) : QByteArray("enc2:bm90IGEga2V5");
    QVERIFY(TestSupport::writeFile(iniPath(),
        "[paths]\nPSSFilesPath=/media/stick/carry/\nPSSBackupKey=" + value
            + "\n[communication]\npollIntervall=120\n"));
    QVERIFY(::chmod(QFile::encodeName(iniPath()).constData(), 0644) == 0);
    // Left readable by everybody: mended too.
    if (fileThere)
        QVERIFY(TestSupport::writeFile(
            userFolder + QStringLiteral("backup_seal.key"), earlierKeyValue(own, master)));
    auto settings = make();
    // This call does the moving: the constructor does not know the user folder yet. The file is
    // read right after it without a flush, so the changed settings have to be on disk when it
    // returns.
    settings->setBackupKeyFolder(userFolder);
    const QByteArray text = TestSupport::readFile(iniPath());
    QVERIFY2(!text.contains("PSSBackupKey"), text.constData());
    QVERIFY(text.contains("PSSFilesPath"));
    QVERIFY(text.contains("pollIntervall=120"));
    QCOMPARE(TestSupport::fileMode(iniPath()), 0600);
    CPassPhraseSeal::TKey read;
    QCOMPARE(settings->getPSSBackupKey(read), readable || fileThere);
    if (readable || fileThere) {
        QVERIFY(sameKey(read, fileThere ? own : earlier));
        QCOMPARE(TestSupport::fileMode(settings->backupKeyFile()), 0600);
    }
}

void TestIniFileSettings::earlierBackupKeyThatCannotMoveStaysInUse_data()
{
    // blocked says which place is taken, cause is the piece of text the warning has to contain.
    // "Not a directory" is the system's message for a path that runs through a plain file.
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QString>("cause");
    // Running as root, no mode refuses the write: the key file's place is taken instead.
    QTest::newRow("a folder where the key file goes") << "file"
                                                      << "it is no file";
    QTest::newRow("a file where the user folder goes") << "folder"
                                                       << "Not a directory";
}

// The key an earlier version kept in the settings file cannot be moved to its own file: the warning
// says why, and the key stays in the settings file and in use (backups go on) until a later start
// moves it.
void TestIniFileSettings::earlierBackupKeyThatCannotMoveStaysInUse()
{
    QFETCH(QString, blocked);
    QFETCH(QString, cause);
    const QString userFolder = m_Home + QStringLiteral("/.qv2/");
    const QString keyFile = userFolder + QStringLiteral("backup_seal.key");
    const QByteArray master = make()->getMasterPassPhrase();
    const CPassPhraseSeal::TKey earlier = carryKey();
    QVERIFY(TestSupport::writeFile(iniPath(),
        "[paths]\nPSSFilesPath=/media/stick/carry/\ndepotFilesPath=/media/stick/depots/\nPSSBackupKey="
            + earlierKeyValue(earlier, master) + "\n"));
    if (blocked == QLatin1String("file"))
        QVERIFY(QDir().mkpath(keyFile));
    else
        QVERIFY(TestSupport::writeFile(m_Home + QStringLiteral("/.qv2"), "not a folder"));

    {
        auto settings = make();
        TestSupport::LogCapture log({QtWarningMsg});
        settings->setBackupKeyFolder(userFolder);
        // The entry may leave the settings file only once the key is stored elsewhere; otherwise
        // the key of the existing backups would be lost.
        QVERIFY(TestSupport::readFile(iniPath()).contains("PSSBackupKey"));
        // Still the key of the backup: the backups go on, nothing says no pass phrase was chosen.
        CPassPhraseSeal::TKey read;
        QVERIFY(settings->getPSSBackupKey(read));
        QVERIFY(sameKey(read, earlier));
        QCOMPARE(settings->missingBackupKeyReason(), QString());
        const QStringList warnings = log.lines(QtWarningMsg);
        QVERIFY2(log.contains(QStringLiteral("the backup key cannot be moved from the settings file to"))
                && log.contains(cause) && log.contains(QStringLiteral("using it from the settings file")),
            qPrintable(warnings.join(QLatin1Char('\n'))));
        // What stands in the way is left as it was.
        QCOMPARE(
            QFileInfo(blocked == QLatin1String("file") ? keyFile : m_Home + QStringLiteral("/.qv2")).isDir(),
            blocked == QLatin1String("file"));
    }

    // Once the way is free, a later start moves it.
    QVERIFY(blocked == QLatin1String("file") ? QDir(keyFile).removeRecursively()
                                             : QFile::remove(m_Home + QStringLiteral("/.qv2")));
    auto settings = make();
    settings->setBackupKeyFolder(userFolder);
    QVERIFY(!TestSupport::readFile(iniPath()).contains("PSSBackupKey"));
    QVERIFY(QFileInfo(keyFile).isFile());
    CPassPhraseSeal::TKey read;
    QVERIFY(settings->getPSSBackupKey(read));
    QVERIFY(sameKey(read, earlier));
}

// A stranger holding a copy of the settings file alone opens no sealed copy with it, whatever pass
// phrase he types.
void TestIniFileSettings::aCopyOfTheSettingsOpensNoBackup()
{
    const QString userFolder = m_Home + QStringLiteral("/.qv2/");
    auto settings = make();
    settings->setBackupKeyFolder(userFolder);
    const CPassPhraseSeal::TKey key = carryKey();
    settings->setPSSFilesPath(QStringLiteral("/media/stick/carry"));
    settings->setPSSBackupKey(key);
    // A second encrypted value in the settings file, so the loop below has something to look at
    // that is no backup key.
    settings->setDBPassword(QStringLiteral("db secret"));
    settings->flushSettings();
    QByteArray sealed;
    // Sealed under the real key while it is at hand; opening this text is what the copy has to
    // fail at.
    QVERIFY(CPassPhraseSeal::seal("<document/>", key, sealed));
    settings.reset();

    // The copy in a home of its own, without the user folder.
    const QString strangerHome = m_Dir->filePath(QStringLiteral("stranger"));
    QVERIFY(QDir().mkpath(strangerHome + QStringLiteral("/.config/Quorvex")));
    QVERIFY(QFile::copy(iniPath(), strangerHome + QStringLiteral("/.config/Quorvex/Quorvex.ini")));
    // HOME has to change before make(), so that the next store opens the copied file.
    qputenv("HOME", QFile::encodeName(strangerHome));
    auto copy = make();
    // This folder does not exist, as only the settings file was copied; the key file stayed behind
    // in the first home.
    copy->setBackupKeyFolder(strangerHome + QStringLiteral("/.qv2/"));
    CPassPhraseSeal::TKey fromCopy;
    QVERIFY(!copy->getPSSBackupKey(fromCopy));
    // Nor does any value of the file, read as the build's master pass phrase opens them.
    QSettings raw(strangerHome + QStringLiteral("/.config/Quorvex/Quorvex.ini"), QSettings::IniFormat);
    for (const QString &name : raw.allKeys()) {
        const QByteArray stored = raw.value(name).toByteArray();
        CPassPhraseSeal::TKey known;
        // Takes each value apart as an earlier key was stored: decrypt with the master pass
        // phrase, decode the base64, parse a key. Values that fail at one of the steps are no key
        // and are passed over; one that yields a key is tried on the sealed text and must not open
        // it.
        if (!CSettingsSecret::isProtected(stored)
            || !CPassPhraseSeal::keyFromBytes(
                QByteArray::fromBase64(
                    CSettingsSecret::unprotect(stored, copy->getMasterPassPhrase()).toLatin1()),
                known))
            continue;
        QByteArray content;
        QVERIFY2(CPassPhraseSeal::open(sealed, QStringLiteral("a guess"), 1 << 20, content, &known)
                != CPassPhraseSeal::eOpened,
            qPrintable(name));
    }
    // If a check fails earlier this line is not reached; init() sets HOME again before the next
    // test.
    qputenv("HOME", QFile::encodeName(m_Home));
}

QTEST_GUILESS_MAIN(TestIniFileSettings)
#include "tst_inifilesettings.moc"
