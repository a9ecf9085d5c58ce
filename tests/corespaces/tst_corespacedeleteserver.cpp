// Deleting a space on its hosting server with a real space deleter: the members told, the owner's
// invitations revoked, the local copy removed, then the space's own folder renamed on a WebDAV
// depot (Apache with mod_dav) or its directory deleted on a server of our own protocol (its test
// server). The access file goes only when the server confirmed; several deletions at once each
// get their own answer; failures reach the user; no depot password reaches the log.
#include "CoreSpacesSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "OwnServerSupport.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "RegServerCom/CInvitationData.h"
#include "RegServerCom/CMemberInviteDataWrapper.h"
#include "WebDavSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CCore.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The own test server's space password (hexadecimal text).
const QByteArray cOwnPassword("5345435245543432");
// Writes on the own protocol name the space's restore id.
const qint64 cOwnRestoreID = 7;

} // namespace

class TstCoreSpaceDeleteServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void renameTarget_data();
    void renameTarget();
    void webDavDeletion_data();
    void webDavDeletion();
    void ownProtocolDeletion_data();
    void ownProtocolDeletion();
    void deletionsAtOnceKeepApart();
    void unusableAddressIsReported();
    void answerTexts_data();
    void answerTexts();

private:
    QString gid(const QString &name) const
    {
        return QStringLiteral("GSRV-%1-%2").arg(name).arg(QCoreApplication::applicationPid());
    }
    QString rootOf(const QString &name) const { return m_F->rootOf(name); }
    // A space with its local copy, two further members (one active, one kicked) and its access
    // file; stored address (without scheme and credentials), depot type and credentials.
    unsigned int makeSpace(const QString &name, const QString &address, unsigned int depotType,
        const QString &user, const QString &password, qint64 restoreID = 0);
    QString accessFile(const QString &name) const
    {
        return QV2GlobalData()->localPSSFileFolder(true) + gid(name) + QStringLiteral(".pss");
    }
    bool rowExists(unsigned int id) const
    {
        return m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(id)) == 1;
    }
    QString davFolder() const
    {
        return m_Apache->folder(QStringLiteral("basic")) + QStringLiteral("/depot/");
    }

    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<COwnServer> m_Own;
    QStringList m_Boxes;
    QStringList m_Notices;
    QStringList m_Names;
};

void TstCoreSpaceDeleteServer::initTestCase()
{
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("corespacedeleteserver");
    QVERIFY(m_F->isValid());
    m_F->signInAnna(QStringLiteral("DEVICE-SRVDEL-1"));

    m_Apache = std::make_unique<CApacheDav>();
    QVERIFY2(m_Apache->start(), qPrintable(m_Apache->errorText()));
    m_Own = std::make_unique<COwnServer>();
    QVERIFY(m_Own->start());

    // Stand in for the main controller's boxes and tray.
    m_F->recordBoxes(m_Boxes);
    connect(m_F->core(), &CCore::doShowMessage, this,
        [this](quint32 type, QString msg, quint32 spaceID, quint32 interval) {
            m_Notices << QStringLiteral("%1|%2|%3|%4").arg(type).arg(msg).arg(spaceID).arg(interval);
        });
}

void TstCoreSpaceDeleteServer::cleanupTestCase()
{
    for (const QString &name : qAsConst(m_Names)) {
        QFile::remove(accessFile(name));
        QDir(CArchiveManager::getLocalArchiveFolder(true, false) + gid(name)).removeRecursively();
    }
    m_F.reset();
    m_Own.reset();
    m_Apache.reset();
}

void TstCoreSpaceDeleteServer::init()
{
    m_Boxes.clear();
    m_Notices.clear();
}

unsigned int TstCoreSpaceDeleteServer::makeSpace(const QString &name, const QString &address,
    unsigned int depotType, const QString &user, const QString &password, qint64 restoreID)
{
    m_Names << name;
    const unsigned int id = m_F->addSpaceWithFiles(name, gid(name).toLatin1());
    if (!id)
        return 0;
    if (!DBAPITest::execBound(m_F->db().admin(),
            QStringLiteral(
                "UPDATE tbl_space SET URL = :url, DepotType = :type, DepotUserName = :user, DepotPassword = "
                ":password, OriginalName = :name, RestoreID = :restore WHERE ID = :id"),
            {{QStringLiteral(":url"), address}, {QStringLiteral(":type"), depotType},
                {QStringLiteral(":user"), CoreSpacesTest::encryptedForLocalUser(user)},
                {QStringLiteral(":password"), CoreSpacesTest::encryptedForLocalUser(password)},
                {QStringLiteral(":name"), name}, {QStringLiteral(":restore"), restoreID},
                {QStringLiteral(":id"), id}}))
        return 0;
    if (!m_F->db().exec(
            QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                           "GlobalID, UserType, UserStatus) VALUES (%1, 'bert', 'reg', 3, 'UB-%1', 1, 0), "
                           "(%1, 'carl', 'reg', 4, 'UC-%1', 1, 5)")
                .arg(id))
        || !m_F->db().exec(
            QStringLiteral("UPDATE tbl_space SET SpaceOwner = (SELECT ID FROM tbl_user WHERE SpaceID = "
                           "%1 AND UserName = 'bert') WHERE ID = %1")
                .arg(id)))
        return 0;
    if (!CoreSpacesTest::writeAccessFile(accessFile(name), name,
            QStringLiteral("dav://127.0.0.1/depot/") + name + QLatin1Char('/'), gid(name)))
        return 0;
    m_F->reloadModel();
    return id;
}

void TstCoreSpaceDeleteServer::renameTarget_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");

    QTest::newRow("space folder") << "dav://u:p@dav.example/depot/Mine/"
                                  << "/depot/Mine_deleted/";
    // Only the last folder moves, whatever the folders above it are called.
    QTest::newRow("name twice") << "dav://u:p@dav.example/Mine/a/Mine/"
                                << "/Mine/a/Mine_deleted/";
    QTest::newRow("no closing slash") << "dav://u:p@dav.example/depot/Mine"
                                      << "/depot/Mine_deleted/";
    QTest::newRow("another case") << "davs://u:p@dav.example/depot/mINE/"
                                  << "/depot/mINE_deleted/";
    // The depot root is no folder of the space's own.
    QTest::newRow("depot root") << "dav://u:p@dav.example/" << QString();
    QTest::newRow("no path") << "dav://u:p@dav.example" << QString();
}

void TstCoreSpaceDeleteServer::renameTarget()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    const CTransferUrl2 from(source);
    CTransferUrl2 to;
    QCOMPARE(CCore::deletedSpaceFolderUrl(from, to), !target.isEmpty());
    if (target.isEmpty())
        return;
    QCOMPARE(to.getPathText(), target);
    QCOMPARE(to.getHost(), from.getHost());
    QCOMPARE(to.getUserName(), from.getUserName());
}

void TstCoreSpaceDeleteServer::webDavDeletion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QStringList>("depotLeft");

    const QString failure
        = QStringLiteral("Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten!");
    QTest::newRow("renamed") << "davok" << false << CApacheDav::cPassword
                             << QStringLiteral(
                                    "Space geloescht|Ihr Space wurde auf dem Server umbenannt in "
                                    "SpaceName_deleted. Um die Daten physikalisch zu entfernen, muessen "
                                    "Sie den Ordner loeschen.|0")
                             << QString()
                             << QStringList {"davok_deleted/", "davok_deleted/data/", "davok_deleted/data/b"};
    // An earlier deleted copy is never overwritten.
    QTest::newRow("target exists") << "davtaken" << true << CApacheDav::cPassword
                                   << QStringLiteral("Fehler|") + failure + "|1" << QString()
                                   << QStringList {"davtaken/", "davtaken/data/", "davtaken/data/b",
                                          "davtaken_deleted/"};
    QTest::newRow("refused login") << "davrefused" << false << "wrong-pw-0815" << QString()
                                   << QStringLiteral("3|") + failure
            + QStringLiteral(" Autorisierung fehlgeschlagen.|0|5000")
                                   << QStringList {"davrefused/", "davrefused/data/", "davrefused/data/b"};
}

void TstCoreSpaceDeleteServer::webDavDeletion()
{
    QFETCH(QString, name);
    QFETCH(bool, targetExists);
    QFETCH(QString, password);
    QFETCH(QString, box);
    QFETCH(QString, notice);
    QFETCH(QStringList, depotLeft);

    m_Apache->clean();
    QVERIFY(TestSupport::writeFile(davFolder() + name + QStringLiteral("/data/b"), "blob"));
    if (targetExists)
        QVERIFY(QDir().mkpath(davFolder() + name + QStringLiteral("_deleted")));
    QVERIFY(m_Apache->handOver(m_Apache->folder(QStringLiteral("basic"))));
    const QString address = QStringLiteral("127.0.0.1:%1/basic/depot/%2/").arg(m_Apache->port()).arg(name);
    const unsigned int id = makeSpace(name, address, 3, QString::fromLatin1(CApacheDav::cUser), password);
    QVERIFY(id);

    QSignalSpy deletedNotices(
        m_F->core(), SIGNAL(doSendSpaceDeletedToThread(QString, quint32, QString, QString)));
    QSignalSpy revocations(m_F->core(), SIGNAL(doSendUserKickedToThread(CInvitationData, bool)));
    QSignalSpy done(m_F->core(), SIGNAL(spaceDeletedForUsers()));
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg});

    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onDeleteSpaceOnServer", Qt::DirectConnection,
        Q_ARG(quint32, id), Q_ARG(bool, true), Q_ARG(bool, true), Q_ARG(bool, true)));
    // At once: the members told, the owner's invitations revoked, the space marked, the user told.
    QCOMPARE(deletedNotices.count(), 1);
    QCOMPARE(deletedNotices.at(0).at(0).toString(), QStringLiteral("bert::reg"));
    QCOMPARE(deletedNotices.at(0).at(3).toString(), gid(name));
    QCOMPARE(revocations.count(), 1);
    const CInvitationData revocation = revocations.at(0).at(0).value<CInvitationData>();
    QCOMPARE(int(revocation.getInvitationType()), int(INV_TYPE_KICK));
    QCOMPARE(revocation.getMembers().size(), 1);
    QCOMPARE(revocation.getMembers().first().getUserName(), QStringLiteral("bert"));
    QVERIFY(revocations.at(0).at(1).toBool());
    QCOMPARE(m_F->column(id, QStringLiteral("Deleted")), QStringLiteral("4"));
    QCOMPARE(m_Notices, QStringList {QStringLiteral("1|Der Space wird auf dem Server geloescht.|0|10000")});
    m_Notices.clear();

    QVERIFY(done.wait(30000));
    QTRY_COMPARE_WITH_TIMEOUT(m_F->core()->pendingServerDeletionCount(), 0, 30000);
    QCOMPARE(m_Boxes, box.isEmpty() ? QStringList() : QStringList {box});
    QCOMPARE(m_Notices, notice.isEmpty() ? QStringList() : QStringList {notice});
    QCOMPARE(WebDavTest::tree(davFolder()), depotLeft);
    // The local copy went first, whatever the server answered.
    QVERIFY(!rowExists(id));
    QVERIFY(!QFileInfo::exists(rootOf(name)));
    // Only a confirmed deletion takes the access file.
    QCOMPARE(QFileInfo::exists(accessFile(name)), !box.startsWith(QLatin1String("Space geloescht")));
    QVERIFY2(!log.contains(password), qPrintable(log.text()));
    QTRY_COMPARE(m_F->core()->spaceDeleterCount(), 0);
}

void TstCoreSpaceDeleteServer::ownProtocolDeletion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("notice");

    QTest::newRow("deleted") << "ownok" << -1 << "1|Space deleted successfully.|0|10000";
    QTest::newRow("refused")
        << "ownrefused" << int(COwnServer::e403)
        << "3|Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten!|0|5000";
}

void TstCoreSpaceDeleteServer::ownProtocolDeletion()
{
    QFETCH(QString, name);
    QFETCH(int, fault);
    QFETCH(QString, notice);

    m_Own->addSpace(name, cOwnPassword, cOwnRestoreID);
    QVERIFY(m_Own->putFile(name, QStringLiteral("log/1.log"), "log"));
    const QString address = QStringLiteral("127.0.0.1:%1/%2/").arg(m_Own->port()).arg(name);
    const unsigned int id = makeSpace(
        name, address, 2, QStringLiteral("user"), QString::fromLatin1(cOwnPassword), cOwnRestoreID);
    QVERIFY(id);
    // The login is the first request, the deletion the second.
    if (fault >= 0)
        m_Own->addFault(m_Own->requestCount() + 1, COwnServer::EFault(fault));
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg});

    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onDeleteSpaceOnServer", Qt::DirectConnection,
        Q_ARG(quint32, id), Q_ARG(bool, false), Q_ARG(bool, true), Q_ARG(bool, true)));
    QTRY_COMPARE_WITH_TIMEOUT(m_Notices.size(), 2, 30000);
    QCOMPARE(m_Notices.last(), notice);
    QTRY_COMPARE(m_F->core()->pendingServerDeletionCount(), 0);
    QCOMPARE(m_Own->spaceExists(name), fault >= 0);
    QVERIFY(!rowExists(id));
    // The folder stays as the user chose; only the hidden folder went.
    QVERIFY(QFileInfo(rootOf(name) + QStringLiteral("sub/a.txt")).isFile());
    QVERIFY(!QFileInfo::exists(rootOf(name) + QStringLiteral(".quorvex")));
    QCOMPARE(QFileInfo::exists(accessFile(name)), fault >= 0);
    QVERIFY2(!log.contains(QString::fromLatin1(cOwnPassword)), qPrintable(log.text()));
}

void TstCoreSpaceDeleteServer::deletionsAtOnceKeepApart()
{
    // Both results arrive before either server has answered: each deletion keeps its own
    // address and protocol object.
    const QStringList names {QStringLiteral("twin1"), QStringLiteral("twin2")};
    QList<unsigned int> ids;
    for (const QString &name : names) {
        m_Own->addSpace(name, cOwnPassword, cOwnRestoreID);
        const QString address = QStringLiteral("127.0.0.1:%1/%2/").arg(m_Own->port()).arg(name);
        ids << makeSpace(
            name, address, 2, QStringLiteral("user"), QString::fromLatin1(cOwnPassword), cOwnRestoreID);
        QVERIFY(ids.last());
    }
    for (int i = 0; i < names.size(); ++i) {
        QString url;
        QVERIFY(CExternalSpaceController::instance()->getSpaceURLForSpace(ids.at(i), url));
        QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSpaceDeleteFinished", Qt::DirectConnection,
            Q_ARG(quint32, ids.at(i)), Q_ARG(quint32, 4211u), Q_ARG(QString, names.at(i)),
            Q_ARG(QString, url)));
    }
    QCOMPARE(m_F->core()->pendingServerDeletionCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_Notices.size(), 2, 30000);
    const QString deletedNotice = QStringLiteral("1|Space deleted successfully.|0|10000");
    QCOMPARE(m_Notices, QStringList({deletedNotice, deletedNotice}));
    QCOMPARE(m_F->core()->pendingServerDeletionCount(), 0);
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY(!m_Own->spaceExists(names.at(i)));
        QVERIFY(!QFileInfo::exists(accessFile(names.at(i))));
        QVERIFY(!rowExists(ids.at(i)));
    }
}

void TstCoreSpaceDeleteServer::unusableAddressIsReported()
{
    const unsigned int id = makeSpace(QStringLiteral("noaddress"), QString(), 3, QString(), QString());
    QVERIFY(id);
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSpaceDeleteFinished", Qt::DirectConnection,
        Q_ARG(quint32, id), Q_ARG(quint32, 4711u), Q_ARG(QString, QStringLiteral("noaddress")),
        Q_ARG(QString, QStringLiteral("dav://"))));
    QCOMPARE(m_Notices,
        QStringList {
            QStringLiteral("3|Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten!|0|5000")});
    QCOMPARE(m_F->core()->pendingServerDeletionCount(), 0);
    // The local copy is gone already: the space leaves the model; its access file stays.
    QVERIFY(!rowExists(id));
    QVERIFY(QFileInfo::exists(accessFile(QStringLiteral("noaddress"))));
}

void TstCoreSpaceDeleteServer::answerTexts_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("notice");

    const QString failure
        = QStringLiteral("Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten!");
    QTest::newRow("move failed") << "onMoveFailed" << -1 << QStringLiteral("Fehler|") + failure + "|1"
                                 << QString();
    QTest::newRow("traffic") << "onInternalError" << int(AProtocol::eRepositoryTrafficLimitReached)
                             << QString()
                             << QStringLiteral("3|") + failure
            + QStringLiteral(" Traffic Limit erreicht.|0|5000");
    QTest::newRow("authentication") << "onInternalError" << int(AProtocol::eAuthenticationFailed) << QString()
                                    << QStringLiteral("3|") + failure
            + QStringLiteral(" Autorisierung fehlgeschlagen.|0|5000");
    QTest::newRow("conflict") << "onInternalError" << int(AProtocol::eConflict) << QString()
                              << QStringLiteral("3|") + failure + QStringLiteral("|0|5000");
    QTest::newRow("proxy") << "onProxyAuthenticationFailedSpaceDelete" << -1 << QString()
                           << QStringLiteral("3|") + failure
            + QStringLiteral(" Proxy Autorisierung fehlgeschlagen.|0|5000");
    QTest::newRow("time-out") << "onTimeOut" << -1 << QString()
                              << QStringLiteral("3|") + failure + QStringLiteral(" TimeOut.|0|5000");
}

void TstCoreSpaceDeleteServer::answerTexts()
{
    QFETCH(QString, slot);
    QFETCH(int, error);
    QFETCH(QString, box);
    QFETCH(QString, notice);
    const QByteArray method = slot.toLatin1();
    if (error >= 0)
        QVERIFY(QMetaObject::invokeMethod(m_F->core(), method.constData(), Qt::DirectConnection,
            Q_ARG(AProtocol::TInternalErrorType, AProtocol::TInternalErrorType(error))));
    else
        QVERIFY(QMetaObject::invokeMethod(m_F->core(), method.constData(), Qt::DirectConnection));
    QCOMPARE(m_Boxes, box.isEmpty() ? QStringList() : QStringList {box});
    QCOMPARE(m_Notices, notice.isEmpty() ? QStringList() : QStringList {notice});
}

QTEST_MAIN(TstCoreSpaceDeleteServer)
#include "tst_corespacedeleteserver.moc"
