// Changed access data of a depot from the settings: every space here on that depot takes the new
// address and credentials (stored encrypted), every member who may still use the space is sent
// them, and the spaces' access files get the new address. Data for a depot nobody here uses, a
// depot type no space can have, an address that is none or credentials that cannot be decrypted
// change nothing; the password never reaches the log. A space reached with access details of its
// own (no depot key file here: they came with its access file) takes new ones alone: its record
// (encrypted), its access file and its remote key, and the transfers start again; one that follows
// a depot key file here changes only with that file.
#include "CoreSpacesSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "core/CCore.h"
#include "spaceFacts/CPSSManager.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TstCoreSpaceDepotChange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void refused_data();
    void refused();
    void spacesAndMembersFollow();
    void oneSpaceTakesItsOwnAccessDetails_data();
    void oneSpaceTakesItsOwnAccessDetails();

private:
    QString gid(const QString &name) const
    {
        return QStringLiteral("GDEP-%1-%2").arg(name).arg(QCoreApplication::applicationPid());
    }
    QString accessFile(const QString &name) const
    {
        return QV2GlobalData()->localPSSFileFolder(true) + gid(name) + QStringLiteral(".pss");
    }
    // A WebDAV space on the depot with the given members ("name=state") and its access file.
    unsigned int makeSpace(const QString &name, const QString &depot, const QStringList &members);
    QString accessURL(const QString &name) const;
    void change(const QByteArray &depot, const QString &url, quint32 type, const QByteArray &user,
        const QByteArray &password);

    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    QMap<QString, unsigned int> m_Spaces;
};

void TstCoreSpaceDepotChange::initTestCase()
{
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("corespacedepotchange");
    QVERIFY(m_F->isValid());
    QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
    QV2GlobalData()->setRegServerName(QStringLiteral("reg"));
    CNetworkSettings::registerMetaTypes();
    m_Spaces.insert(QStringLiteral("d1"),
        makeSpace(QStringLiteral("d1"), QStringLiteral("DEPOT-A"), {"bert=0", "carl=5", "dora=3", "emil=4"}));
    m_Spaces.insert(
        QStringLiteral("d2"), makeSpace(QStringLiteral("d2"), QStringLiteral("DEPOT-A"), {"erik=0"}));
    m_Spaces.insert(
        QStringLiteral("d3"), makeSpace(QStringLiteral("d3"), QStringLiteral("DEPOT-B"), {"fred=0"}));
    // Joined from its access file alone: no depot id here, a member beside the local user.
    m_Spaces.insert(QStringLiteral("own"), makeSpace(QStringLiteral("own"), QStringLiteral(""), {"gert=0"}));
    for (unsigned int id : qAsConst(m_Spaces))
        QVERIFY(id);
    m_F->reloadModel();
}

void TstCoreSpaceDepotChange::cleanupTestCase()
{
    for (const QString &name : m_Spaces.keys())
        QFile::remove(accessFile(name));
    m_F.reset();
}

unsigned int TstCoreSpaceDepotChange::makeSpace(
    const QString &name, const QString &depot, const QStringList &members)
{
    const unsigned int id = m_F->addSpace(name, gid(name).toLatin1());
    if (!id
        || !DBAPITest::execBound(m_F->db().admin(),
            QStringLiteral(
                "UPDATE tbl_space SET URL = :url, DepotType = 3, DepotGlobalID = :depot, DepotUserName = "
                ":user, DepotPassword = :password, OriginalName = :name WHERE ID = :id"),
            {{QStringLiteral(":url"), QStringLiteral("old.example/depot/") + name + QLatin1Char('/')},
                {QStringLiteral(":depot"), depot},
                {QStringLiteral(":user"), CoreSpacesTest::encryptedForLocalUser(QStringLiteral("olduser"))},
                {QStringLiteral(":password"),
                    CoreSpacesTest::encryptedForLocalUser(QStringLiteral("oldpass"))},
                {QStringLiteral(":name"), name}, {QStringLiteral(":id"), id}}))
        return 0;
    for (const QString &member : members) {
        const QStringList parts = member.split(QLatin1Char('='));
        if (!m_F->db().exec(
                QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                               "GlobalID, UserType, UserStatus) VALUES (%1, '%2', 'reg', 9, 'U-%2-%1', 1, "
                               "%3)")
                    .arg(id)
                    .arg(parts.at(0), parts.at(1))))
            return 0;
    }
    return CoreSpacesTest::writeAccessFile(accessFile(name), name,
               QStringLiteral("dav://olduser:oldpass@old.example/depot/") + name + QLatin1Char('/'),
               gid(name))
        ? id
        : 0;
}

QString TstCoreSpaceDepotChange::accessURL(const QString &name) const
{
    CPSSManager files;
    if (!files.loadInPSSFiles())
        return QStringLiteral("<not loaded>");
    for (const CPSSFile *file : files.files()) {
        if (file->m_GlobalSpaceID == gid(name))
            return file->m_SpaceURL;
    }
    return QStringLiteral("<none>");
}

void TstCoreSpaceDepotChange::change(const QByteArray &depot, const QString &url, quint32 type,
    const QByteArray &user, const QByteArray &password)
{
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onDepotDataChanged", Qt::DirectConnection,
        Q_ARG(QByteArray, depot), Q_ARG(QString, url), Q_ARG(quint32, type), Q_ARG(QByteArray, user),
        Q_ARG(QByteArray, password),
        Q_ARG(CNetworkSettings::TAuthentication, CNetworkSettings::eAuthenticationDefault),
        Q_ARG(quint32, 50u)));
}

void TstCoreSpaceDepotChange::refused_data()
{
    QTest::addColumn<QByteArray>("depot");
    QTest::addColumn<QString>("url");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<bool>("garbledPassword");

    const QString url = QStringLiteral("new.example:8443/store/");
    QTest::newRow("unknown depot") << QByteArray("DEPOT-X") << url << 3u << false;
    QTest::newRow("no depot id") << QByteArray() << url << 3u << false;
    QTest::newRow("no depot type") << QByteArray("DEPOT-A") << url << 0u << false;
    QTest::newRow("own protocol type") << QByteArray("DEPOT-A") << url << 2u << false;
    QTest::newRow("unknown type") << QByteArray("DEPOT-A") << url << 6u << false;
    QTest::newRow("no address") << QByteArray("DEPOT-A") << QString() << 3u << false;
    QTest::newRow("password not ours") << QByteArray("DEPOT-A") << url << 3u << true;
}

void TstCoreSpaceDepotChange::refused()
{
    QFETCH(QByteArray, depot);
    QFETCH(QString, url);
    QFETCH(quint32, type);
    QFETCH(bool, garbledPassword);
    QSignalSpy notices(m_F->core(),
        SIGNAL(doSendDepotDataChanged(quint32, quint32, quint32, QString, QString, QString,
            CNetworkSettings::TAuthentication, quint32)));
    change(depot, url, type, CoreSpacesTest::encryptedForLocalUser(QStringLiteral("newuser")),
        garbledPassword ? QByteArray(32, 'x')
                        : CoreSpacesTest::encryptedForLocalUser(QStringLiteral("newpass")));
    QCOMPARE(notices.count(), 0);
    QCOMPARE(m_F->column(m_Spaces.value(QStringLiteral("d1")), QStringLiteral("URL")),
        QStringLiteral("old.example/depot/d1/"));
    QCOMPARE(accessURL(QStringLiteral("d1")), QStringLiteral("dav://olduser:oldpass@old.example/depot/d1/"));
}

void TstCoreSpaceDepotChange::spacesAndMembersFollow()
{
    QSignalSpy notices(m_F->core(),
        SIGNAL(doSendDepotDataChanged(quint32, quint32, quint32, QString, QString, QString,
            CNetworkSettings::TAuthentication, quint32)));
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg});
    const QString url = QStringLiteral("new.example:8443/store/");
    const QByteArray user = CoreSpacesTest::encryptedForLocalUser(QStringLiteral("newuser"));
    const QByteArray password = CoreSpacesTest::encryptedForLocalUser(QStringLiteral("newpass"));
    change("DEPOT-A", url, 3, user, password);

    // Every member who may still use the space, the local user among them; not those who
    // declined, left or were kicked.
    QStringList got;
    for (const QList<QVariant> &notice : qAsConst(notices)) {
        QCOMPARE(notice.at(2).toUInt(), 3u);
        QCOMPARE(notice.at(3).toString(), url);
        QCOMPARE(notice.at(4).toString(), QStringLiteral("newuser"));
        QCOMPARE(notice.at(5).toString(), QStringLiteral("newpass"));
        QCOMPARE(notice.at(7).toUInt(), 50u);
        got << m_F->db()
                   .rows(QStringLiteral("SELECT CONCAT(SpaceID, ':', UserName) FROM tbl_user WHERE ID = %1")
                             .arg(notice.at(0).toUInt()))
                   .value(0);
    }
    got.sort();
    const unsigned int d1 = m_Spaces.value(QStringLiteral("d1"));
    const unsigned int d2 = m_Spaces.value(QStringLiteral("d2"));
    QStringList expected {QStringLiteral("%1:bert").arg(d1), QStringLiteral("%1:me").arg(d1),
        QStringLiteral("%1:erik").arg(d2), QStringLiteral("%1:me").arg(d2)};
    expected.sort();
    QCOMPARE(got, expected);

    // The spaces of the depot follow (credentials stored encrypted), the other depot's does not.
    QCOMPARE(m_F->column(d1, QStringLiteral("URL")), QStringLiteral("new.example:8443/store/d1/"));
    QCOMPARE(m_F->column(d2, QStringLiteral("URL")), QStringLiteral("new.example:8443/store/d2/"));
    QCOMPARE(m_F->column(m_Spaces.value(QStringLiteral("d3")), QStringLiteral("URL")),
        QStringLiteral("old.example/depot/d3/"));
    QCOMPARE(m_F->db().rows(QStringLiteral("SELECT HEX(DepotPassword) FROM tbl_space WHERE ID = %1").arg(d1)),
        QStringList {QString::fromLatin1(password.toHex().toUpper())});
    QCOMPARE(
        accessURL(QStringLiteral("d1")), QStringLiteral("dav://newuser:newpass@new.example:8443/store/d1/"));
    QCOMPARE(
        accessURL(QStringLiteral("d2")), QStringLiteral("dav://newuser:newpass@new.example:8443/store/d2/"));
    QCOMPARE(accessURL(QStringLiteral("d3")), QStringLiteral("dav://olduser:oldpass@old.example/depot/d3/"));
    QVERIFY2(!log.contains(QStringLiteral("newpass")), qPrintable(log.text()));
}

void TstCoreSpaceDepotChange::oneSpaceTakesItsOwnAccessDetails_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("url");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<bool>("taken");
    const QString url = QStringLiteral("new.example:8443/store/");
    QTest::newRow("follows a depot key file here") << "d3" << url << 4u << false;
    QTest::newRow("own protocol type") << "own" << url << 5u << false;
    QTest::newRow("no address") << "own" << QString() << 4u << false;
    QTest::newRow("its own access details") << "own" << url << 4u << true;
}

void TstCoreSpaceDepotChange::oneSpaceTakesItsOwnAccessDetails()
{
    QFETCH(QString, space);
    QFETCH(QString, url);
    QFETCH(quint32, type);
    QFETCH(bool, taken);
    const unsigned int id = m_Spaces.value(space);
    const QString before = m_F->column(id, QStringLiteral("URL"));
    const QString accessBefore = accessURL(space);
    QSignalSpy notices(m_F->core(),
        SIGNAL(doSendDepotDataChanged(quint32, quint32, quint32, QString, QString, QString,
            CNetworkSettings::TAuthentication, quint32)));
    QSignalSpy aborts(m_F->core(), SIGNAL(doAbortTransfers()));
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg});
    const QByteArray password = CoreSpacesTest::encryptedForLocalUser(QStringLiteral("newpass"));
    const QString key
        = QV2GlobalData()->getLocalRemoteSAKFileFolder(true) + gid(space) + QStringLiteral(".sakws");
    QFile::remove(key);
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSpaceDepotDataChanged", Qt::DirectConnection,
        Q_ARG(QByteArray, gid(space).toLatin1()), Q_ARG(QString, url), Q_ARG(quint32, type),
        Q_ARG(QByteArray, CoreSpacesTest::encryptedForLocalUser(QStringLiteral("newuser"))),
        Q_ARG(QByteArray, password),
        Q_ARG(CNetworkSettings::TAuthentication, CNetworkSettings::TAuthentication(0)),
        Q_ARG(quint32, 999u)));
    // No member is told: the space's depot is not this account's to hand out from here.
    QCOMPARE(notices.count(), 0);
    QVERIFY2(!log.contains(QStringLiteral("newpass")), qPrintable(log.text()));
    if (!taken) {
        QCOMPARE(m_F->column(id, QStringLiteral("URL")), before);
        QCOMPARE(accessURL(space), accessBefore);
        QCOMPARE(aborts.count(), 0);
        QVERIFY(!QFile::exists(key));
        return;
    }
    QCOMPARE(m_F->column(id, QStringLiteral("URL")), QStringLiteral("new.example:8443/store/own/"));
    QCOMPARE(m_F->column(id, QStringLiteral("DepotType")), QStringLiteral("4"));
    QCOMPARE(m_F->db().rows(QStringLiteral("SELECT HEX(DepotPassword) FROM tbl_space WHERE ID = %1").arg(id)),
        QStringList {QString::fromLatin1(password.toHex().toUpper())});
    QCOMPARE(accessURL(space), QStringLiteral("davs://newuser:newpass@new.example:8443/store/own/"));
    CPSSManager files;
    QVERIFY(files.loadInPSSFiles());
    const CPSSFile *file = files.fileOf(gid(space));
    QVERIFY(file);
    QCOMPARE(file->m_Authentication, 0u);
    QCOMPARE(file->m_LogPageSize, 999u);
    // The remote key of the space carries the depot's options; the transfers start again.
    CServerAccessKeyFile remote;
    remote.setCryptUserName(QV2GlobalData()->getLocalUserName());
    remote.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    QVERIFY(remote.load(key));
    QCOMPARE(remote.getLogPageSize(), 999u);
    QCOMPARE(remote.getSakhType(), CServerAccessKeyFile::eRemoteDepot);
    QCOMPARE(aborts.count(), 1);
}

QTEST_MAIN(TstCoreSpaceDepotChange)
#include "tst_corespacedepotchange.moc"
