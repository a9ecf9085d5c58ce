// An imported space access file of a space this device holds a file of already: it is judged by
// what the two files tell of the space's depot, not by the space's id alone. The same depot access
// is "there already"; other access details are told (what differs, the verdict whether they may
// replace the held ones) and never written over the held file by the import. The address of a
// space record or an access file names its depot's folder and login; a space is the local
// user's own account's by its owner's qualified name.
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/SpaceDepotAccess.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

using TVerdict = CPSSManager::EDepotVerdict;
Q_DECLARE_METATYPE(TVerdict)

namespace {

const char cUser[] = "relogin";

// A whole access file of the space, in this device's own format, at `path`.
bool writeAccessFile(
    const QString &path, const QString &globalID, const QString &url, quint32 authentication = 1)
{
    std::unique_ptr<CPSSFile> file(CPSSFile::newRecord(path));
    file->m_SpaceName = QStringLiteral("Shared");
    file->m_OriginalName = QStringLiteral("Shared");
    file->m_SpaceURL = url;
    file->m_GlobalSpaceID = globalID;
    file->m_GlobalOwnerID = QStringLiteral("OWNER");
    file->m_GlobalOwnerName = QStringLiteral("relogin::local");
    file->m_SpaceKey = "KEYKEYKEYKEYKEYKEYKEYKEYKEYKEYKE";
    file->m_SpacePassword = QStringLiteral("spacepw");
    file->m_SpaceType = QStringLiteral("STD");
    file->m_SpaceRights = 1;
    file->m_SpaceVersionRegular = 2;
    file->m_SpacePath = QStringLiteral("/home/a/Shared");
    file->m_GlobalDepotID = "DEPOT";
    file->m_VersionCount = 10;
    file->m_Authentication = authentication;
    file->m_LogPageSize = 2000;
    return file->saveToFile();
}

} // namespace

class TstAccessFileDepot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void verdicts_data();
    void verdicts();
    void depotOfAnAccessFile_data();
    void depotOfAnAccessFile();
    void differences_data();
    void differences();
    void importOfASpaceHeldHere_data();
    void importOfASpaceHeldHere();
    void depotOfASpaceRecord_data();
    void depotOfASpaceRecord();
    void ownAccount_data();
    void ownAccount();

private:
    QString folder() const { return QV2GlobalData()->localPSSFileFolder(true); }
    QStringList folderNames() const
    {
        return QDir(folder()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TstAccessFileDepot::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    QV2GlobalData()->setLocalUserName(QLatin1String(cUser));
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(QDir().mkpath(m_Dir->filePath(QStringLiteral("stick"))));
}

void TstAccessFileDepot::init()
{
    QDir own(folder());
    for (const QString &name : folderNames())
        own.remove(name);
}

void TstAccessFileDepot::verdicts_data()
{
    QTest::addColumn<bool>("differs");
    QTest::addColumn<bool>("spaceHere");
    QTest::addColumn<bool>("followsKeyFile");
    QTest::addColumn<bool>("loginRefused");
    QTest::addColumn<TVerdict>("verdict");
    QTest::newRow("same depot access") << false << true << false << true << CPSSManager::eSameDepot;
    QTest::newRow("space not joined here")
        << true << false << false << false << CPSSManager::eKeptSpaceNotHere;
    QTest::newRow("space follows a key file here")
        << true << true << true << true << CPSSManager::eKeptFollowsKeyFile;
    // No date in the file tells which details are newer: the depot's verdict does.
    QTest::newRow("the depot takes the login held")
        << true << true << false << false << CPSSManager::eKeptLoginWorks;
    QTest::newRow("the depot refuses the login held")
        << true << true << false << true << CPSSManager::eMayTake;
}

void TstAccessFileDepot::verdicts()
{
    QFETCH(bool, differs);
    QFETCH(bool, spaceHere);
    QFETCH(bool, followsKeyFile);
    QFETCH(bool, loginRefused);
    QFETCH(TVerdict, verdict);
    CPSSManager::TDepotDifference difference;
    difference.password = differs;
    QCOMPARE(CPSSManager::judgeDepotChange(difference, spaceHere, followsKeyFile, loginRefused), verdict);
}

void TstAccessFileDepot::depotOfAnAccessFile_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("depotType");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("WebDAV") << "dav://anna:geheim@127.0.0.1:8080/basic/spaces/Shared/" << true << 3u
                            << "127.0.0.1:8080/basic/spaces/"
                            << "anna"
                            << "geheim";
    QTest::newRow("WebDAVS, encoded login")
        << "davs://an%3Ana:p%40ss%2Fw@dav.example.org/Shared/" << true << 4u << "dav.example.org/"
        << "an:na"
        << "p@ss/w";
    QTest::newRow("a password as typed, with '@'")
        << "dav://anna:a@b@host:1/d/Shared/" << true << 3u << "host:1/d/"
        << "anna"
        << "a@b";
    QTest::newRow("own hosting server") << "qvp://anna:pw@host:1/Shared/" << false << 0u << ""
                                        << ""
                                        << "";
    QTest::newRow("no space folder") << "dav://anna:pw@host:1/" << false << 0u << ""
                                     << ""
                                     << "";
}

void TstAccessFileDepot::depotOfAnAccessFile()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QFETCH(quint32, depotType);
    QFETCH(QString, location);
    QFETCH(QString, user);
    QFETCH(QString, password);
    std::unique_ptr<CPSSFile> file(CPSSFile::newRecord(QString()));
    file->m_SpaceURL = url;
    CPSSManager::TDepotDetails details;
    QCOMPARE(CPSSManager::depotDetailsOf(*file, details), valid);
    QCOMPARE(details.depotType, depotType);
    QCOMPARE(details.location, location);
    QCOMPARE(details.user, user);
    QCOMPARE(details.password, password);
}

void TstAccessFileDepot::differences_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("carried");
    QTest::addColumn<quint32>("carriedAuthentication");
    QTest::addColumn<QString>("differs");
    const QString held = QStringLiteral("dav://anna:old@Host:1/d/Shared/");
    QTest::newRow("same") << held << held << 1u << "";
    QTest::newRow("host name in other case") << held << "dav://anna:old@host:1/d/Shared/" << 1u << "";
    QTest::newRow("encoded the same") << held << "dav://an%6Ea:old@Host:1/d/Shared/" << 1u << "";
    QTest::newRow("new password") << held << "dav://anna:new@Host:1/d/Shared/" << 1u << "password";
    QTest::newRow("new user") << held << "dav://bert:old@Host:1/d/Shared/" << 1u << "user";
    QTest::newRow("other port") << held << "dav://anna:old@Host:2/d/Shared/" << 1u << "server";
    QTest::newRow("other folder") << held << "dav://anna:old@Host:1/D/Shared/" << 1u << "server";
    QTest::newRow("over TLS") << held << "davs://anna:old@Host:1/d/Shared/" << 1u << "server";
    QTest::newRow("other authentication") << held << held << 0u << "options";
}

void TstAccessFileDepot::differences()
{
    QFETCH(QString, held);
    QFETCH(QString, carried);
    QFETCH(quint32, carriedAuthentication);
    QFETCH(QString, differs);
    std::unique_ptr<CPSSFile> a(CPSSFile::newRecord(QString()));
    std::unique_ptr<CPSSFile> b(CPSSFile::newRecord(QString()));
    a->m_SpaceURL = held;
    a->m_Authentication = 1;
    b->m_SpaceURL = carried;
    b->m_Authentication = carriedAuthentication;
    const CPSSManager::TDepotDifference difference = CPSSManager::depotDifference(*a, *b);
    QStringList found;
    if (difference.server)
        found << QStringLiteral("server");
    if (difference.user)
        found << QStringLiteral("user");
    if (difference.password)
        found << QStringLiteral("password");
    if (difference.options)
        found << QStringLiteral("options");
    QCOMPARE(found.join(QLatin1Char(',')), differs);
    QCOMPARE(difference.any(), !differs.isEmpty());
}

void TstAccessFileDepot::importOfASpaceHeldHere_data()
{
    QTest::addColumn<QString>("heldName");
    QTest::addColumn<QString>("carriedUrl");
    QTest::addColumn<int>("outcome");
    const QString url = QStringLiteral("dav://anna:old@host:1/d/Shared/");
    QTest::newRow("same depot access, same name")
        << "anna_Shared_01.01.2026.pss" << url << int(CPSSManager::TImport::eAlreadyThere);
    QTest::newRow("new password, same name")
        << "anna_Shared_01.01.2026.pss"
        << "dav://anna:new@host:1/d/Shared/" << int(CPSSManager::TImport::eDepotDiffers);
    // The held file of the space is found whatever its name: no second file of one space.
    QTest::newRow("new password, held under another name")
        << "older.pss"
        << "dav://anna:new@host:1/d/Shared/" << int(CPSSManager::TImport::eDepotDiffers);
}

void TstAccessFileDepot::importOfASpaceHeldHere()
{
    QFETCH(QString, heldName);
    QFETCH(QString, carriedUrl);
    QFETCH(int, outcome);
    const QString held = folder() + heldName;
    QVERIFY(
        writeAccessFile(held, QStringLiteral("GSHARED"), QStringLiteral("dav://anna:old@host:1/d/Shared/")));
    const QString chosen = m_Dir->filePath(QStringLiteral("stick/anna_Shared_01.01.2026.pss"));
    QFile::remove(chosen);
    QVERIFY(writeAccessFile(chosen, QStringLiteral("GSHARED"), carriedUrl));

    const CPSSManager::TImport imported
        = CPSSManager::importFile(chosen, []() -> std::optional<QString> { return std::nullopt; });
    QCOMPARE(int(imported.outcome), outcome);
    QCOMPARE(imported.target, held);
    // Nothing is written by the import: the held file keeps what this device holds.
    QCOMPARE(folderNames(), QStringList {heldName});
    std::unique_ptr<CPSSFile> read(CPSSFile::readFromFile(held));
    QVERIFY(read);
    QCOMPARE(read->m_SpaceURL, QStringLiteral("dav://anna:old@host:1/d/Shared/"));
    if (outcome != int(CPSSManager::TImport::eDepotDiffers))
        return;
    QVERIFY(imported.difference.password);
    QVERIFY(!imported.difference.server && !imported.difference.user);
    // No space of it is joined here (no space model in this test): nothing tells which is newer.
    QCOMPARE(imported.verdict, CPSSManager::eKeptSpaceNotHere);
    QVERIFY(imported.carried && imported.held);
    QCOMPARE(imported.carried->m_SpaceURL, carriedUrl);
    QCOMPARE(imported.held->m_SpaceURL, QStringLiteral("dav://anna:old@host:1/d/Shared/"));
}

void TstAccessFileDepot::depotOfASpaceRecord_data()
{
    QTest::addColumn<quint32>("depotType");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("serverUrl");
    QTest::newRow("WebDAV") << 3u << "127.0.0.1:8080/basic/spaces/Shared/" << true << "127.0.0.1:8080"
                            << "basic/spaces"
                            << "http://127.0.0.1:8080/";
    QTest::newRow("WebDAVS, host in upper case")
        << 4u << "DAV.example.org/Shared/" << true << "dav.example.org"
        << ""
        << "https://dav.example.org/";
    QTest::newRow("own hosting server") << 5u << "host:1/Shared/anna/" << false << ""
                                        << ""
                                        << "";
    QTest::newRow("no space folder") << 3u << "host:1/" << false << ""
                                     << ""
                                     << "";
    QTest::newRow("credentials in the address") << 3u << "anna:pw@host:1/d/Shared/" << false << ""
                                                << ""
                                                << "";
}

void TstAccessFileDepot::depotOfASpaceRecord()
{
    QFETCH(quint32, depotType);
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(QString, folder);
    QFETCH(QString, serverUrl);
    CSpaceEntry entry;
    entry.setDepotType(depotType);
    entry.setURL(url);
    const SpaceDepotAccess::TOwnDepot depot = SpaceDepotAccess::ownDepotOf(entry);
    QCOMPARE(depot.valid, valid);
    QCOMPARE(depot.host, host);
    QCOMPARE(depot.folder, folder);
    QCOMPARE(depot.serverUrl, serverUrl);
    // One login per depot folder and user; the host compares without regard to case.
    SpaceDepotAccess::TOwnDepot other = SpaceDepotAccess::ownDepotOf(depotType, url, QString());
    QCOMPARE(depot.sameLogin(other), valid);
    other.user = QStringLiteral("bert");
    QVERIFY(!depot.sameLogin(other));
}

void TstAccessFileDepot::ownAccount_data()
{
    QTest::addColumn<QString>("ownerName");
    QTest::addColumn<bool>("own");
    QTest::newRow("qualified name of the local user") << "relogin::local" << true;
    QTest::newRow("the user part alone") << "relogin" << true;
    QTest::newRow("another user") << "bert::local" << false;
    QTest::newRow("a user whose name starts alike") << "relogin2::local" << false;
    QTest::newRow("no owner known") << "" << false;
}

void TstAccessFileDepot::ownAccount()
{
    QFETCH(QString, ownerName);
    QFETCH(bool, own);
    QCOMPARE(SpaceDepotAccess::isOwnAccount(ownerName, QLatin1String(cUser)), own);
}

QTEST_GUILESS_MAIN(TstAccessFileDepot)
#include "tst_accessfiledepot.moc"
