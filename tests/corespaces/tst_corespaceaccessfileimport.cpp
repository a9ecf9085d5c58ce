// A space access file carried to this device for a space joined here already, over the space
// model the program reads: an import judges the depot access it carries by the depot's verdict on
// the login held here (the file carries no date), and a carried copy given to "Join Space again"
// never writes over this device's own file of the space (which names its folder and depot access
// here). A depot key file imported for the space's depot gives its login to the space where the
// depot refuses the one held, and says the space keeps its own otherwise.
#include "CoreSpacesSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "gui/dialogs/CImportedDepotKey.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

using TVerdict = CPSSManager::EDepotVerdict;
Q_DECLARE_METATYPE(TVerdict)

namespace {

const char cHeldURL[] = "dav://olduser:oldpass@old.example/depot/shared/";
const char cCarriedURL[] = "dav://olduser:newpass@old.example/depot/shared/";

} // namespace

class TstCoreSpaceAccessFileImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void verdictOfTheDepot_data();
    void verdictOfTheDepot();
    void rejoinCopyKeepsTheFileHere();
    void importedKeyFollows_data();
    void importedKeyFollows();

private:
    QString gid() const { return QStringLiteral("GIMPORT-%1").arg(QCoreApplication::applicationPid()); }
    QString held() const { return QV2GlobalData()->localPSSFileFolder(true) + QStringLiteral("shared.pss"); }
    QString carried() const { return m_F->dir().filePath(QStringLiteral("stick/shared.pss")); }
    QString heldURL() const
    {
        std::unique_ptr<CPSSFile> file(CPSSFile::readFromFile(held()));
        return file ? file->m_SpaceURL : QString();
    }

    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    unsigned int m_Space = 0;
};

void TstCoreSpaceAccessFileImport::initTestCase()
{
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("corespaceaccessfileimport");
    QVERIFY(m_F->isValid());
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
    m_Space = m_F->addSpace(QStringLiteral("shared"), gid().toLatin1());
    QVERIFY(m_Space);
    QVERIFY(QDir().mkpath(QV2GlobalData()->localPSSFileFolder(true)));
    QVERIFY(QDir().mkpath(m_F->dir().filePath(QStringLiteral("stick"))));
    QVERIFY(
        CoreSpacesTest::writeAccessFile(held(), QStringLiteral("shared"), QLatin1String(cHeldURL), gid()));
    QVERIFY(CoreSpacesTest::writeAccessFile(
        carried(), QStringLiteral("shared"), QLatin1String(cCarriedURL), gid()));
}

void TstCoreSpaceAccessFileImport::cleanupTestCase()
{
    QFile::remove(held());
    m_F.reset();
}

void TstCoreSpaceAccessFileImport::verdictOfTheDepot_data()
{
    QTest::addColumn<QString>("depotID");
    QTest::addColumn<bool>("loginRefused");
    QTest::addColumn<TVerdict>("verdict");
    QTest::newRow("the depot takes the login held") << "" << false << CPSSManager::eKeptLoginWorks;
    QTest::newRow("the depot refuses the login held") << "" << true << CPSSManager::eMayTake;
    QTest::newRow("follows a depot key file here") << "DEPOT-A" << true << CPSSManager::eKeptFollowsKeyFile;
}

void TstCoreSpaceAccessFileImport::verdictOfTheDepot()
{
    QFETCH(QString, depotID);
    QFETCH(bool, loginRefused);
    QFETCH(TVerdict, verdict);
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_space SET DepotType = 3, DepotGlobalID = '%1' WHERE ID = %2")
            .arg(depotID)
            .arg(m_Space)));
    m_F->reloadModel();
    // What the core's relay carries into the space model from the transfers' verdict.
    m_F->spaceController()->onDepotStates({}, loginRefused ? QSet<quint32> {m_Space} : QSet<quint32> {}, {});
    const CPSSManager::TImport imported
        = CPSSManager::importFile(carried(), []() -> std::optional<QString> { return std::nullopt; });
    QCOMPARE(imported.outcome, CPSSManager::TImport::eDepotDiffers);
    QCOMPARE(imported.verdict, verdict);
    QCOMPARE(imported.spaceName, QStringLiteral("shared"));
    QCOMPARE(imported.target, held());
    QVERIFY(imported.difference.password && !imported.difference.user && !imported.difference.server);
    // The import writes nothing: taking the details is the core's, after the person said so.
    QCOMPARE(heldURL(), QLatin1String(cHeldURL));
}

void TstCoreSpaceAccessFileImport::rejoinCopyKeepsTheFileHere()
{
    // The rejoin's own copy of a carried file is this device's file of the space, as it was.
    QCOMPARE(CPSSManager::ownCopyOf(carried()), held());
    QCOMPARE(heldURL(), QLatin1String(cHeldURL));
    QCOMPARE(
        QDir(QV2GlobalData()->localPSSFileFolder(true)).entryList(QDir::Files), QStringList {"shared.pss"});
}

void TstCoreSpaceAccessFileImport::importedKeyFollows_data()
{
    QTest::addColumn<bool>("loginRefused");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("taking");
    QTest::addColumn<QString>("text");
    QTest::newRow("the depot refuses the space's login")
        << true << "olduser" << true << "The spaces shared reach the depot with its login now.";
    QTest::newRow("the depot takes the space's login")
        << false << "olduser" << false
        << "The spaces shared reach the depot with access details of their own, which the depot takes: they "
           "keep them.";
    QTest::newRow("another user of the depot") << true << "bert" << false << "";
}

void TstCoreSpaceAccessFileImport::importedKeyFollows()
{
    QFETCH(bool, loginRefused);
    QFETCH(QString, user);
    QFETCH(bool, taking);
    QFETCH(QString, text);
    QVERIFY(DBAPITest::execBound(m_F->db().admin(),
        QStringLiteral(
            "UPDATE tbl_space SET URL = 'old.example/depot/shared/', DepotType = 3, DepotGlobalID = '', "
            "DepotUserName = :user WHERE ID = :id"),
        {{QStringLiteral(":user"), CoreSpacesTest::encryptedForLocalUser(QStringLiteral("olduser"))},
            {QStringLiteral(":id"), m_Space}}));
    m_F->reloadModel();
    m_F->spaceController()->onDepotStates({}, loginRefused ? QSet<quint32> {m_Space} : QSet<quint32> {}, {});
    // The depot's key file as the first device wrote it after the change: the folder above the
    // space's own, the new login.
    const QString keyFile = m_F->dir().filePath(QStringLiteral("team.sakw"));
    CServerAccessKeyFile key(keyFile);
    key.setType(CServerAccessKeyFile::eWebDav);
    key.setVersion(QV2GlobalData()->getSAKFileVersion());
    key.setGlobalDepotID("DEPOT-TEAM");
    key.setHostUrl(QStringLiteral("http://OLD.example/"));
    key.setStartDir(QStringLiteral("depot"));
    key.setUserName(user);
    key.setPassword(QStringLiteral("newpass"));
    key.setLogPageSize(2000);
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    QVERIFY(key.save(true, true));
    CImportedDepotKey::TFollow follow;
    QVERIFY(CImportedDepotKey::followOf(keyFile, follow));
    QCOMPARE(follow.access.url, QStringLiteral("OLD.example/depot/"));
    QCOMPARE(follow.access.depotType, 3u);
    QCOMPARE(follow.access.globalID, QByteArray("DEPOT-TEAM"));
    QCOMPARE(follow.taking, taking ? QStringList {gid()} : QStringList());
    QCOMPARE(follow.text, text);
}

QTEST_MAIN(TstCoreSpaceAccessFileImport)
#include "tst_corespaceaccessfileimport.moc"
