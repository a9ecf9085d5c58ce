// The key manager over real key folders in a temporary user folder: empty and
// mixed remote folders, broken keys, tie-breaks and what is never listed.
#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyManager.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "threading/LogMessageTemplate.h"

#include <QtTest>

#include <memory>

// Runs against the one process-wide manager that instance() returns. What it loaded in one test
// stays in memory for the next until loadFiles() is called again, so a test first writes its keys,
// then loads, then asks. init() clears the disk only, never the manager.
class TestServerAccessKeyManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Has to stay the first test. QtTest runs the slots in the order they are declared, and this
    // one needs a manager on which loadFiles() has never been called.
    void beforeFirstLoad();
    void emptyRemoteFolderIsNormal();
    void emptyLocalFolder();
    void unusableFolderIsAWarning();
    void mixedRemoteFolder();
    void brokenLocalKeySkipped();
    void sameDepotIdTieBreak();
    void notListed();
    void copiesCarryNoCredentials();

private:
    // Asking for the path also makes the folder if it is absent; unusableFolderIsAWarning() relies
    // on that to get it back. The path ends in a separator, so file names are appended directly.
    QString local() const { return QV2GlobalData()->getLocalSAKFileFolder(true); }
    QString remote() const { return QV2GlobalData()->getLocalRemoteSAKFileFolder(true); }
    static void emptyFolder(const QString &folder);
    // The result is that of the save, so callers wrap it in QVERIFY; a key that was not written
    // would otherwise show up later as a puzzling failure of the manager.
    bool writeKey(const QString &path, CServerAccessKeyFile::_SpaceServerType_ type,
        const QByteArray &depotID, CServerAccessKeyFile::_SakhType_ kind, bool userSpecific = true);
    CServerAccessKeyManager *manager() const { return CServerAccessKeyManager::instance(); }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestServerAccessKeyManager::initTestCase()
{
    // The home is redirected before the global data is asked for any folder, so that the key
    // folders come to lie under the temporary one.
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
    // Guards the user's real keys: emptyFolder() deletes nearly everything it finds. If this check
    // fails, QtTest skips all the tests, and init() never gets to delete anything.
    QVERIFY(local().startsWith(m_Dir->path()));
    // Merely asking for the remote folder puts a README.TXT there. It stays for all the tests, so
    // the lists they compare also show that it is not taken for a key.
    QVERIFY(QFileInfo::exists(remote() + QStringLiteral("README.TXT")));
}

void TestServerAccessKeyManager::emptyFolder(const QString &folder)
{
    QDir dir(folder);
    // Hidden is needed for names such as ".sakw" and ".hidden.sakh", which would otherwise leak
    // into the next test. System also brings in links whose target is gone. The list is complete
    // before the first deletion, so link.sakh is still removed after real.sakh; removing a link
    // leaves its target alone.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() != QLatin1String("README.TXT"))
            QFile::remove(entry.absoluteFilePath());
    }
}

void TestServerAccessKeyManager::init()
{
    // QtTest calls this before each test, so a test finds no keys of the one before, even if that
    // one stopped halfway at a failed check.
    emptyFolder(local());
    emptyFolder(remote());
}

bool TestServerAccessKeyManager::writeKey(const QString &path, CServerAccessKeyFile::_SpaceServerType_ type,
    const QByteArray &depotID, CServerAccessKeyFile::_SakhType_ kind, bool userSpecific)
{
    CServerAccessKeyFile key(path);
    key.setType(type);
    key.setVersion(QV2GlobalData()->getSAKFileVersion());
    key.setGlobalDepotID(depotID);
    key.setSakhType(kind);
    key.setHostUrl(QStringLiteral("https://") + QFileInfo(path).fileName());
    key.setHostName(QFileInfo(path).fileName());
    key.setPassword(QStringLiteral("pw"));
    key.setOwnerName(QStringLiteral("owner"));
    key.setUserName(QStringLiteral("dav"));
    key.setStartDir(QStringLiteral("/"));
    // User name and pass phrase must be set before save(), which encrypts with them. A key saved
    // with userSpecific false reports isLoadedWithStaticCrypter() once the manager has loaded it.
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    return key.save(userSpecific, true);
}

void TestServerAccessKeyManager::beforeFirstLoad()
{
    QMap<QString, CServerAccessKeyFile> files;
    // The stale entry shows that the getter replaces the content of the map instead of adding to
    // it. Having nothing to hand out still counts as success; only the look-ups by id below return
    // false.
    files.insert(QStringLiteral("stale"), CServerAccessKeyFile());
    QVERIFY(manager()->getLocalFiles(files));
    QVERIFY(files.isEmpty());
    QVERIFY(manager()->getRemoteFiles(files));
    QVERIFY(files.isEmpty());
    CServerAccessKeyFile key;
    QVERIFY(!manager()->getLocalFileByGlobalDepotID(QByteArray("X"), key));
    QVERIFY(!manager()->getRemoteFileByGlobalSpaceID(QByteArray("X"), key));
}

void TestServerAccessKeyManager::emptyRemoteFolderIsNormal()
{
    QVERIFY(writeKey(local() + QStringLiteral("one.sakh"), CServerAccessKeyFile::eHttp, "D1",
        CServerAccessKeyFile::eLocalDepot));
    QVERIFY(writeKey(local() + QStringLiteral("two.sakws"), CServerAccessKeyFile::eWebDavs, "D2",
        CServerAccessKeyFile::eLocalDepot, false));
    QVERIFY(manager()->loadFiles());

    QMap<QString, CServerAccessKeyFile> files;
    QVERIFY(manager()->getLocalFiles(files));
    // QMap keeps its keys sorted, so the expected names must be in sorted order here and in the
    // other tests. Comparing the whole list also catches a key too many.
    QCOMPARE(files.keys(), QStringList({QStringLiteral("one.sakh"), QStringLiteral("two.sakws")}));
    QVERIFY(files.value(QStringLiteral("two.sakws")).isLoadedWithStaticCrypter());
    // The map still holds the two local keys at this point, so an empty result means that they
    // were cleared.
    QVERIFY(manager()->getRemoteFiles(files));
    QVERIFY(files.isEmpty());

    CServerAccessKeyFile key;
    QVERIFY(manager()->getLocalFileByGlobalDepotID(QByteArray("D2"), key));
    QCOMPARE(key.getHostName(), QStringLiteral("two.sakws"));
    QCOMPARE(key.getType(), CServerAccessKeyFile::eWebDavs);
    QVERIFY(!manager()->getLocalFileByGlobalDepotID(QByteArray("D3"), key));
    // A failed look-up leaves the caller's key as it was: it still holds the D2 key from the
    // successful call above.
    QCOMPARE(key.getHostName(), QStringLiteral("two.sakws"));
}

void TestServerAccessKeyManager::emptyLocalFolder()
{
    QVERIFY(writeKey(remote() + QStringLiteral("S1.sakw"), CServerAccessKeyFile::eWebDav, "D1",
        CServerAccessKeyFile::eRemoteDepot));
    // No depot of the user's own: usual on a device whose spaces lie on another member's
    // depot, and at every start before the first depot. Said at the debug level only.
    const int level = QVLogGate::level();
    // The level is global, so the old value is kept and put back once the capture has ended.
    QVLogGate::setLevel(4);
    {
        TestSupport::LogCapture log;
        // False although the remote key is good: one half without keys is enough for that. The
        // result does not tell whether anything was loaded, as the look-up at the end shows.
        QVERIFY(!manager()->loadFiles());
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        QVERIFY2(log.lines(QtWarningMsg).isEmpty(), qPrintable(log.text()));
        // The text speaks of remote key files, but it is also logged for the local folder; the
        // path in it tells the two apart, hence the check for local() below.
        const QStringList said
            = log.lines(QtDebugMsg).filter(QStringLiteral("no remote server access key files found"));
        // The count comes before first(): QCOMPARE leaves the test on a mismatch, so first() is
        // never called on an empty list.
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(local()), qPrintable(said.first()));
    }
    QVLogGate::setLevel(level);
    // The remote half loads all the same.
    CServerAccessKeyFile key;
    QVERIFY(manager()->getRemoteFileByGlobalSpaceID(QByteArray("S1"), key));
}

void TestServerAccessKeyManager::unusableFolderIsAWarning()
{
    // A file where the key folder belongs: the folder cannot be made. The disk's state, not a fault
    // of the program: a Warning, and no Critical line.
    const QString folder = local();
    QVERIFY(QDir(folder).removeRecursively());
    QString asFile = folder;
    // Cuts off the trailing separator, because a path that ends in one cannot name a plain file.
    asFile.chop(1);
    QVERIFY(TestSupport::writeFile(asFile, "not a folder"));
    {
        TestSupport::LogCapture log;
        QVERIFY(!manager()->loadFiles());
        // The same text as for an empty folder, but one level up: the state of the folder decides
        // between debug and warning.
        QCOMPARE(
            log.lines(QtWarningMsg).filter(QStringLiteral("no remote server access key files found")).size(),
            1);
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    }
    QVERIFY(QFile::remove(asFile));
    // With the file out of the way, the call to local() makes the folder anew. The tests that
    // follow write their keys into it.
    QVERIFY(QFileInfo(local()).isDir());
}

void TestServerAccessKeyManager::mixedRemoteFolder()
{
    QVERIFY(writeKey(local() + QStringLiteral("own.sakh"), CServerAccessKeyFile::eHttp, "D1",
        CServerAccessKeyFile::eLocalDepot));
    QVERIFY(writeKey(remote() + QStringLiteral("A.sakw"), CServerAccessKeyFile::eWebDav, "D2",
        CServerAccessKeyFile::eRemoteDepot));
    // A key of the wrong kind, listed between the two good ones.
    QVERIFY(writeKey(remote() + QStringLiteral("B.sakw"), CServerAccessKeyFile::eWebDav, "D3",
        CServerAccessKeyFile::eLocalDepot));
    QVERIFY(writeKey(remote() + QStringLiteral("C.sakw"), CServerAccessKeyFile::eWebDav, "D4",
        CServerAccessKeyFile::eRemoteDepot));
    QVERIFY(writeKey(remote() + QStringLiteral("E.sakws"), CServerAccessKeyFile::eWebDavs, "D5",
        CServerAccessKeyFile::eRemoteDepot));
    // Nothing before the first dot: listed by name, found by no space id.
    QVERIFY(writeKey(remote() + QStringLiteral(".sakw"), CServerAccessKeyFile::eWebDav, "D6",
        CServerAccessKeyFile::eRemoteDepot));

    // Files of the disk's that are not what the folder holds: skipped with Warnings, never a
    // Critical line.
    TestSupport::LogCapture log;
    // False because of B.sakw and .sakw, yet the load goes on past them: C and E come after B and
    // are still found below.
    QVERIFY(!manager()->loadFiles());
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QCOMPARE(log.lines(QtWarningMsg)
                 .filter(QRegularExpression(
                     QStringLiteral("skipping server access key file of a local depot \".*/B.sakw\"")))
                 .size(),
        1);
    QCOMPARE(log.lines(QtWarningMsg)
                 .filter(QRegularExpression(QStringLiteral(
                     "server access key file without a global space id in its name \".*/.sakw\"")))
                 .size(),
        1);

    QMap<QString, CServerAccessKeyFile> files;
    QVERIFY(manager()->getRemoteFiles(files));
    // B.sakw is missing, being a key of a local depot. The dot sorts before the letters, so
    // ".sakw" comes first.
    QCOMPARE(files.keys(),
        QStringList({QStringLiteral(".sakw"), QStringLiteral("A.sakw"), QStringLiteral("C.sakw"),
            QStringLiteral("E.sakws")}));
    CServerAccessKeyFile key;
    // The space id is the part of the file name before the first dot, "E.sakws" giving "E"; the
    // depot ids D2 to D5 play no part. The id doubles as the failure message, to tell which round
    // of the loop failed.
    for (const char *id : {"A", "C", "E"})
        QVERIFY2(manager()->getRemoteFileByGlobalSpaceID(QByteArray(id), key), id);
    QVERIFY(!manager()->getRemoteFileByGlobalSpaceID(QByteArray("B"), key));
    // An empty id would be just what ".sakw" yields, so this shows that the file was not entered
    // under an empty id.
    QVERIFY(!manager()->getRemoteFileByGlobalSpaceID(QByteArray(), key));
    QVERIFY(manager()->getLocalFileByGlobalDepotID(QByteArray("D1"), key));
}

void TestServerAccessKeyManager::brokenLocalKeySkipped()
{
    QVERIFY(writeKey(local() + QStringLiteral("good.sakh"), CServerAccessKeyFile::eHttp, "D1",
        CServerAccessKeyFile::eLocalDepot));
    // The name has a key suffix, so the manager does try to load it and fails on the content,
    // unlike other.key in notListed(), which is passed over by its name.
    QVERIFY(TestSupport::writeFile(local() + QStringLiteral("broken.sakp"), QByteArray(200, 'z')));
    // Must be set up before the load. It also is a check: QtTest fails the test if the message
    // never comes.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("error loading server access key file \".*broken.sakp\"")));
    QVERIFY(!manager()->loadFiles());
    QMap<QString, CServerAccessKeyFile> files;
    QVERIFY(manager()->getLocalFiles(files));
    QCOMPARE(files.keys(), QStringList({QStringLiteral("good.sakh")}));
}

void TestServerAccessKeyManager::sameDepotIdTieBreak()
{
    for (const char *name : {"a.sakh", "b.sakh"})
        QVERIFY(writeKey(local() + QLatin1String(name), CServerAccessKeyFile::eHttp, "X",
            CServerAccessKeyFile::eLocalDepot));
    QVERIFY(writeKey(local() + QStringLiteral("z.sakh"), CServerAccessKeyFile::eHttp, "Y",
        CServerAccessKeyFile::eLocalDepot));
    QVERIFY(writeKey(local() + QStringLiteral("a.sakw"), CServerAccessKeyFile::eWebDav, "Y",
        CServerAccessKeyFile::eLocalDepot));
    QVERIFY(manager()->loadFiles());
    CServerAccessKeyFile key;
    QVERIFY(manager()->getLocalFileByGlobalDepotID(QByteArray("X"), key));
    QCOMPARE(QFileInfo(key.getFilePath()).fileName(), QStringLiteral("a.sakh"));
    QVERIFY(manager()->getLocalFileByGlobalDepotID(QByteArray("Y"), key));
    QCOMPARE(QFileInfo(key.getFilePath()).fileName(), QStringLiteral("z.sakh"));
}

void TestServerAccessKeyManager::notListed()
{
    QVERIFY(writeKey(local() + QStringLiteral("real.sakh"), CServerAccessKeyFile::eHttp, "D1",
        CServerAccessKeyFile::eLocalDepot));
    QVERIFY(writeKey(local() + QStringLiteral(".hidden.sakh"), CServerAccessKeyFile::eHttp, "D2",
        CServerAccessKeyFile::eLocalDepot));
    // A complete and valid key, so nothing but its suffix can keep it off the list. The link below
    // likewise points to a good key and is left out for being a link.
    QVERIFY(writeKey(local() + QStringLiteral("other.key"), CServerAccessKeyFile::eHttp, "D3",
        CServerAccessKeyFile::eLocalDepot));
    QVERIFY(QFile::link(local() + QStringLiteral("real.sakh"), local() + QStringLiteral("link.sakh")));
    // The kind is right for the remote folder, but a .sakh key is not taken there.
    QVERIFY(writeKey(remote() + QStringLiteral("S.sakh"), CServerAccessKeyFile::eHttp, "D4",
        CServerAccessKeyFile::eRemoteDepot));
    // True: files that are passed over by name or as links do not count as failures, unlike the
    // broken or misplaced keys in the tests above.
    QVERIFY(manager()->loadFiles());

    QMap<QString, CServerAccessKeyFile> files;
    QVERIFY(manager()->getLocalFiles(files));
    QCOMPARE(files.keys(), QStringList({QStringLiteral(".hidden.sakh"), QStringLiteral("real.sakh")}));
    QVERIFY(manager()->getRemoteFiles(files));
    QVERIFY(files.isEmpty());
}

// The manager hands out copies, and they lack the user name and pass phrase that writeKey() set
// for the encryption. Code that wants to save such a copy has to set both again.
void TestServerAccessKeyManager::copiesCarryNoCredentials()
{
    QVERIFY(writeKey(local() + QStringLiteral("k.sakh"), CServerAccessKeyFile::eHttp, "D1",
        CServerAccessKeyFile::eLocalDepot));
    QVERIFY(writeKey(remote() + QStringLiteral("S.sakw"), CServerAccessKeyFile::eWebDav, "D2",
        CServerAccessKeyFile::eRemoteDepot));
    QVERIFY(manager()->loadFiles());

    QMap<QString, CServerAccessKeyFile> files;
    QVERIFY(manager()->getLocalFiles(files));
    QCOMPARE(files.value(QStringLiteral("k.sakh")).getCryptUserName(), QString());
    QVERIFY(!files.value(QStringLiteral("k.sakh")).hasCryptPassPhrase());
    CServerAccessKeyFile key;
    // Filled in beforehand so that the empty name below shows that the look-up overwrote it, and
    // not just that a new key starts out empty.
    key.setCryptUserName(QStringLiteral("someone"));
    QVERIFY(manager()->getRemoteFileByGlobalSpaceID(QByteArray("S"), key));
    QCOMPARE(key.getCryptUserName(), QString());
    QVERIFY(key.getSaveUserSpecific());
    QCOMPARE(key.getSakhType(), CServerAccessKeyFile::eRemoteDepot);
}

// Runs on a QCoreApplication, so no display is needed. The .moc file has to be included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServerAccessKeyManager)
#include "tst_serveraccesskeymanager.moc"
