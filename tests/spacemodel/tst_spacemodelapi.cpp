// The space-model access object on the shared private server: the space
// list built from seeded rows (credentials decrypted with the real crypter),
// the per-space updates, the look-ups and counts, and the queue reads.
#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBTransferInEntry.h"
#include "dbapi/CSpaceEntry.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using DBAPITest::CFixture;
using TestSupport::LogCapture;
using TestSupport::thrown;

namespace {

const QString cUser = QStringLiteral("anna");
const QString cDevice = QStringLiteral("DEV-LOCAL");

QByteArray storedForm(const QByteArray &clear)
{
    CUserSpecificDataCrypter crypter(cUser, QV2GlobalData()->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray out;
    crypter.encrypt(clear, out);
    return out;
}

template <class T> struct SOwned
{
    QList<T *> list;
    ~SOwned() { qDeleteAll(list); }
};

} // namespace

class TestSpaceModelAPI : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBSpaceModelAPI> m_Api;

    // Runs a statement with named values on the test's own connection; the
    // new row's id (0 on failure, with a warning).
    unsigned int insert(const QString &text, const QVariantMap &values = QVariantMap())
    {
        QSqlQuery q(m_Fixture->admin());
        if (!q.prepare(text)) {
            qWarning() << q.lastError().text() << text;
            return 0;
        }
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            q.bindValue(it.key(), it.value());
        if (!q.exec()) {
            qWarning() << q.lastError().text() << text;
            return 0;
        }
        return q.lastInsertId().toUInt();
    }

    // A space with every column set, its root folder row (unless noRoot) and
    // its local user's row (unless noUser).
    unsigned int addFullSpace(const QString &name, const QByteArray &globalID, int priority,
        bool noRoot = false, bool noUser = false)
    {
        const unsigned int id = insert(
            QStringLiteral(
                "INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, URL, GlobalID, LocalUser, "
                "SpaceRoot, "
                "SpaceOwner, LogPosition, PollInterval, Priority, SpaceKey, SpacePassword, SpaceVersion, "
                "SpaceType, TransferEnabled, DownloadContent, SyncStatus, SpaceStatus, SpaceError, Deleted, "
                "VersionCount, DepotType, RestoreID, DepotGlobalID, DepotUserName, DepotPassword) VALUES "
                "(:name, :orig, :local, :url, :gid, 0, :root, 0, 'LP', 45, :prio, :key, :pw, 3, 'shared', 0, "
                "260, 2, 7, 5, 1, 12, 4, :restore, :depot, :duser, :dpw)"),
            {{QStringLiteral(":name"), name}, {QStringLiteral(":orig"), name + QStringLiteral("-orig")},
                {QStringLiteral(":local"), name + QStringLiteral("-local")},
                {QStringLiteral(":url"), QStringLiteral("dav.example/") + name + QStringLiteral("/")},
                {QStringLiteral(":gid"), globalID},
                {QStringLiteral(":root"), QStringLiteral("/data/") + name},
                {QStringLiteral(":prio"), priority}, {QStringLiteral(":key"), QByteArray("k\xe9y\0z", 5)},
                {QStringLiteral(":pw"), QStringLiteral("space-pw")},
                {QStringLiteral(":restore"), Q_UINT64_C(5000000001)},
                {QStringLiteral(":depot"), QStringLiteral("DEPOT-") + name},
                {QStringLiteral(":duser"), storedForm("dav-" + name.toLatin1())},
                {QStringLiteral(":dpw"), storedForm("pw-" + name.toLatin1())}});
        if (!id)
            return 0;
        if (!noRoot) {
            m_Fixture->exec(
                QStringLiteral("INSERT INTO tbl_file (SpaceID, Name, Path, GlobalID, Flags) VALUES "
                               "(%1, '/', '', 'R%1', 1)")
                    .arg(id));
        }
        if (!noUser) {
            const unsigned int user = insert(
                QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, GlobalID, UserType, UserStatus) "
                               "VALUES (:sid, 'me', 'U1', 1025, 0)"),
                {{QStringLiteral(":sid"), id}});
            m_Fixture->exec(
                QStringLiteral("UPDATE tbl_space SET LocalUser = %1, SpaceOwner = %1 WHERE ID = %2")
                    .arg(user)
                    .arg(id));
        }
        return id;
    }
    unsigned int rootOf(unsigned int space)
    {
        return uint(m_Fixture->count(
            QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 AND Path = '' AND Name = '/'")
                .arg(space)));
    }
    void addHostMeta(unsigned int space, const char *name, const QString &value)
    {
        insert(QStringLiteral("INSERT INTO tbl_spacemeta (SpaceID, Type, Name, Value) VALUES (:s, "
                              "'QV2_INTERNAL_HOST', :n, :v)"),
            {{QStringLiteral(":s"), space}, {QStringLiteral(":n"), QByteArray(name)},
                {QStringLiteral(":v"), value}});
    }
    QStringList spaceRow(unsigned int id, const char *columns)
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT %1 FROM tbl_space WHERE ID = %2").arg(QLatin1String(columns)).arg(id));
    }
    static QStringList ids(const QList<CSpaceEntry *> &spaces)
    {
        QStringList out;
        for (const CSpaceEntry *s : spaces)
            out << s->getSpaceName();
        return out;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("spacemodelapi");
        QVERIFY(m_Fixture->isValid());
        QV2GlobalData()->setLocalUserName(cUser);
        QV2GlobalData()->setGlobalDeviceID(cDevice);
        m_Api = std::make_unique<CDBSpaceModelAPI>(QStringLiteral("SpaceModel"), m_Fixture->dataBaseName());
        m_Api->initialize();
    }
    void cleanupTestCase() { m_Api.reset(); }
    void init() { QVERIFY(m_Fixture->clear()); }
    void cleanup() { m_Api->dbConnection().setFaultHook(CDBConnection::FaultHook()); }

    // ---- the space list ------------------------------------------------------

    void emptyDatabase()
    {
        SOwned<CSpaceEntry> s;
        QCOMPARE(m_Api->getSpaces(s.list), 0);
        QCOMPARE(m_Api->getSpacesNoUserInfo(s.list), 0);
        QVERIFY(s.list.isEmpty());
        QList<quint32> spaceIDs {99};
        QCOMPARE(m_Api->getSpaceIDs(spaceIDs), 0);
        QCOMPARE(spaceIDs, QList<quint32> {99});
    }

    void spaceRecordFromRows()
    {
        const unsigned int id = addFullSpace(QStringLiteral("one"), QByteArray("G\xe9-1", 4), 1);
        QVERIFY(id);
        addHostMeta(id, "SPACE_STATUS", QStringLiteral("-3"));
        addHostMeta(id, "DEPOT_ID", QStringLiteral("ignored"));
        addHostMeta(id, "DEPOT_TRAFFIC_LIMIT", QStringLiteral("8000000000"));
        addHostMeta(id, "DEPOT_TRAFFIC_USED", QStringLiteral("11"));
        addHostMeta(id, "DEPOT_DISC_LIMIT", QStringLiteral("9000000000"));
        addHostMeta(id, "DEPOT_DISC_USED", QStringLiteral("13"));
        const unsigned int user = uint(m_Fixture->count(QStringLiteral("SELECT LocalUser FROM tbl_space")));

        SOwned<CSpaceEntry> s;
        QCOMPARE(m_Api->getSpaces(s.list), 1);
        const CSpaceEntry &e = *s.list.first();
        QCOMPARE(e.getSpaceID(), id);
        QCOMPARE(e.getSpaceName(), QStringLiteral("one"));
        QCOMPARE(e.getOrignalName(), QStringLiteral("one-orig"));
        QCOMPARE(e.getLocalName(), QStringLiteral("one-local"));
        QCOMPARE(e.getURL(), QStringLiteral("dav.example/one/"));
        // Bytes, one Latin-1 character each.
        QCOMPARE(e.getGlobalSpaceID(), QString::fromLatin1("G\xe9-1", 4));
        QCOMPARE(e.getLocalUser(), user);
        QCOMPARE(e.getSpaceOwner(), user);
        QCOMPARE(e.getSpaceRoot(), QStringLiteral("/data/one"));
        QCOMPARE(e.getPollInterval(), 45u);
        QCOMPARE(e.getPriority(), 1);
        QCOMPARE(e.getSpacekeyBytes(), QByteArray("k\xe9y\0z", 5));
        QCOMPARE(e.getSpacekey(), QString::fromLatin1("k\xe9y", 3));
        QCOMPARE(e.getSpacePassword(), QStringLiteral("space-pw"));
        QCOMPARE(e.getSpaceVersion(), 3u);
        QCOMPARE(e.getSpaceType(), QStringLiteral("shared"));
        QCOMPARE(int(e.getTransferEnabled()), 0);
        QCOMPARE(int(e.getDownloadContent()), 4);
        QCOMPARE(int(e.getSyncStatus()), 2);
        QCOMPARE(e.getSpaceStatus(), 7u);
        QCOMPARE(e.getSpaceError(), 5u);
        QCOMPARE(int(e.getDeleted()), 1);
        QCOMPARE(e.getVersionCount(), 12u);
        QCOMPARE(e.getDepotType(), 4u);
        QCOMPARE(e.getRestoreID(), Q_UINT64_C(5000000001));
        QCOMPARE(e.getDepotUserName(), QStringLiteral("dav-one"));
        QCOMPARE(e.getDepotPassword(), QStringLiteral("pw-one"));
        QCOMPARE(e.getDepotGlobalID(), QStringLiteral("DEPOT-one"));
        QCOMPARE(e.getLocalSpaceRootFileID(), rootOf(id));
        QCOMPARE(int(e.getLocalUserRights()), 1025);
        QCOMPARE(e.getDepotStatus(), -3);
        QCOMPARE(e.getDepotTrafficLimit(), Q_UINT64_C(8000000000));
        QCOMPARE(e.getDepotTrafficAct(), Q_UINT64_C(11));
        QCOMPARE(e.getDepotVolumeLimit(), Q_UINT64_C(9000000000));
        QCOMPARE(e.getDepotVolumeAct(), Q_UINT64_C(13));
        QCOMPARE(e.getCompleteURL(), QStringLiteral("davs://dav-one:pw-one@dav.example/one/"));

        // The reduced read: the same space, without rights and depot figures.
        SOwned<CSpaceEntry> n;
        QCOMPARE(m_Api->getSpacesNoUserInfo(n.list), 1);
        const CSpaceEntry &r = *n.list.first();
        QCOMPARE(r.getSpaceID(), id);
        QCOMPARE(r.getGlobalSpaceID(), e.getGlobalSpaceID());
        QCOMPARE(r.getSpacekeyBytes(), e.getSpacekeyBytes());
        QCOMPARE(r.getVersionCount(), 12u);
        QCOMPARE(r.getLocalSpaceRootFileID(), rootOf(id));
        QCOMPARE(r.getDepotType(), 4u);
        QCOMPARE(r.getRestoreID(), Q_UINT64_C(5000000001));
        QCOMPARE(r.getDepotUserName(), QStringLiteral("dav-one"));
        QCOMPARE(r.getDepotPassword(), QStringLiteral("pw-one"));
        QCOMPARE(r.getDepotGlobalID(), QStringLiteral("DEPOT-one"));
        QCOMPARE(int(r.getLocalUserRights()), 0);
        QCOMPARE(r.getDepotStatus(), 0);
        QCOMPARE(r.getDepotTrafficLimit(), quint64(0));
        QCOMPARE(r.getDepotVolumeAct(), quint64(0));
    }

    void whichSpacesAndTheirOrder()
    {
        const unsigned int a = addFullSpace(QStringLiteral("a"), "GA", 2);
        const unsigned int b = addFullSpace(QStringLiteral("b"), "GB", 1);
        const unsigned int c = addFullSpace(QStringLiteral("c"), "GC", 1);
        const unsigned int noRoot = addFullSpace(QStringLiteral("noroot"), "GN", 1, true);
        const unsigned int noUser = addFullSpace(QStringLiteral("nouser"), "GU", 3, false, true);
        QVERIFY(a && b && c && noRoot && noUser);

        SOwned<CSpaceEntry> s;
        // A space without host meta rows reads its depot figures as 0.
        QCOMPARE(m_Api->getSpaces(s.list), 3);
        QCOMPARE(ids(s.list), (QStringList {"c", "b", "a"}));
        QCOMPARE(s.list.at(0)->getDepotStatus(), 0);
        QCOMPARE(s.list.at(0)->getDepotTrafficLimit(), quint64(0));

        // Appended behind what the list holds; the count is this call's.
        QCOMPARE(m_Api->getSpacesNoUserInfo(s.list), 4);
        QCOMPARE(ids(s.list), (QStringList {"c", "b", "a", "c", "b", "a", "nouser"}));
        const CSpaceEntry &lone = *s.list.last();
        QCOMPARE(lone.getSpaceID(), noUser);
        QCOMPARE(lone.getLocalUser(), 0u);
        QCOMPARE(int(lone.getLocalUserRights()), 0);

        QList<quint32> spaceIDs;
        QCOMPARE(m_Api->getSpaceIDs(spaceIDs), 4);
        std::sort(spaceIDs.begin(), spaceIDs.end());
        QCOMPARE(spaceIDs, (QList<quint32> {a, b, c, noUser}));
    }

    void oddColumnValues()
    {
        const unsigned int id = addFullSpace(QStringLiteral("odd"), "GO", 1);
        // A zero inside the depot id, and a credential that is not the crypter's form.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_space SET DepotGlobalID = CONCAT('DEP', CHAR(0), 'X'), "
                           "DepotPassword = 'garbage' WHERE ID = %1")
                .arg(id)));
        SOwned<CSpaceEntry> s;
        LogCapture log;
        QCOMPARE(m_Api->getSpaces(s.list), 1);
        QCOMPARE(m_Api->getSpacesNoUserInfo(s.list), 1);
        for (const CSpaceEntry *e : s.list) {
            QCOMPARE(e->getDepotGlobalID(), QStringLiteral("DEP"));
            QCOMPARE(e->getDepotUserName(), QStringLiteral("dav-odd"));
            QVERIFY(e->getDepotPasswordBytes().isEmpty());
        }
        QCOMPARE(log.text().count(QStringLiteral("Could not decrypt!")), 2);
    }

    void aFailedReadPassesOnAndKeepsWhatWasRead()
    {
        addFullSpace(QStringLiteral("x"), "GX", 1);
        m_Api->dbConnection().setFaultHook([](const QString &statement, int) {
            if (statement.contains(QStringLiteral("tbl_space")))
                return QSqlError(QStringLiteral("injected"), QStringLiteral("refused"),
                    QSqlError::StatementError, QStringLiteral("1036"));
            return QSqlError();
        });
        SOwned<CSpaceEntry> s;
        s.list.append(new CSpaceEntry);
        LogCapture log;
        QVERIFY(thrown([&] { m_Api->getSpaces(s.list); }));
        QVERIFY(thrown([&] { m_Api->getSpacesNoUserInfo(s.list); }));
        QCOMPARE(s.list.size(), 1);
        m_Api->dbConnection().setFaultHook(CDBConnection::FaultHook());
        QCOMPARE(m_Api->getSpaces(s.list), 1);
    }

    void cleanUpRessources()
    {
        {
            // Never initialised: no valid connection, nothing done, nothing said.
            CDBSpaceModelAPI idle(QStringLiteral("Idle"), m_Fixture->dataBaseName());
            LogCapture log;
            idle.cleanUpRessources();
            QVERIFY(log.lines().isEmpty());
        }
        addFullSpace(QStringLiteral("x"), "GX", 1);
        SOwned<CSpaceEntry> s;
        QCOMPARE(m_Api->getSpaces(s.list), 1);
        m_Api->cleanUpRessources();
        // Prepared again on the next use.
        QCOMPARE(m_Api->getSpaces(s.list), 1);
    }

    // ---- per-space updates ---------------------------------------------------

    void depotDataByGlobalIDs()
    {
        const unsigned int one = m_Fixture->addSpace(QStringLiteral("one"), "SAME");
        const unsigned int two = m_Fixture->addSpace(QStringLiteral("two"), "SAME");
        const unsigned int other = m_Fixture->addSpace(QStringLiteral("other"), "OTHER");
        QVERIFY(one && two && other);
        const QByteArray user = storedForm("u");
        const QByteArray pw = storedForm("p");

        QVERIFY(m_Api->updateSpaceDepotDataByGlobalSpaceID("NOBODY", QStringLiteral("x/"), 3, user, pw));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE URL IS NOT NULL")), 0);

        QVERIFY(
            m_Api->updateSpaceDepotDataByGlobalSpaceID("SAME", QStringLiteral("https://dav/"), 3, user, pw));
        QCOMPARE(spaceRow(one, "URL, DepotType"), QStringList {"https://dav/one/|3"});
        QCOMPARE(spaceRow(two, "URL, DepotType"), QStringList {"https://dav/two/|3"});
        QCOMPARE(spaceRow(other, "URL IS NULL"), QStringList {"1"});
        // The stored form is written as given, byte for byte.
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE DepotUserName = 0x%1 AND "
                                            "DepotPassword = 0x%2")
                                 .arg(QString::fromLatin1(user.toHex()), QString::fromLatin1(pw.toHex()))),
            2);

        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET DepotGlobalID = 'DEP' WHERE ID IN (%1, %2)")
                                .arg(one)
                                .arg(other)));
        QVERIFY(m_Api->updateSpaceDepotDataByGlobalDepotID("DEP", QStringLiteral("h/"), 4, user, pw));
        QCOMPARE(spaceRow(one, "URL, DepotType"), QStringList {"h/one/|4"});
        QCOMPARE(spaceRow(other, "URL, DepotType"), QStringList {"h/other/|4"});
        QCOMPARE(spaceRow(two, "URL, DepotType"), QStringList {"https://dav/two/|3"});

        QVERIFY(m_Api->updateSpaceDepotURLByGlobalSpaceID("OTHER", 5, QStringLiteral("qvp.host/x")));
        QCOMPARE(spaceRow(other, "URL, DepotType"), QStringList {"qvp.host/x|5"});
    }

    void columnUpdates()
    {
        const unsigned int id = m_Fixture->addSpace(QStringLiteral("one"), "S1");
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET SpaceVersion = 5, SpaceError = 0, "
                                               "SpaceStatus = 0")));
        QVERIFY(m_Api->setSpaceTransferState(id, 0));
        QVERIFY(m_Api->setSpaceSyncStatus(id, 3));
        QVERIFY(m_Api->setDownloadContent(id, 260));
        QCOMPARE(spaceRow(id, "TransferEnabled, SyncStatus, DownloadContent"), QStringList {"0|3|260"});

        // Only ever raised; a lower or equal version still answers true.
        QVERIFY(m_Api->setSpaceVersion(id, 4));
        QVERIFY(m_Api->setSpaceVersion(id, 5));
        QCOMPARE(spaceRow(id, "SpaceVersion"), QStringList {"5"});
        QVERIFY(m_Api->setSpaceVersion(id, 6));
        QCOMPARE(spaceRow(id, "SpaceVersion"), QStringList {"6"});

        QVERIFY(m_Api->setSpaceError(id, 5));
        QVERIFY(m_Api->setSpaceError(id, 5));
        QVERIFY(m_Api->setSpaceState(id, 2));
        QVERIFY(m_Api->setSpaceState(id, 2));
        QCOMPARE(spaceRow(id, "SpaceError, SpaceStatus"), QStringList {"5|2"});
        QVERIFY(!m_Api->setSpaceError(id + 100, 1));
        QVERIFY(!m_Api->setSpaceState(id + 100, 1));
    }

    // ---- look-ups and counts ---------------------------------------------------

    void lookUpsAndCounts()
    {
        const DBAPITest::SSeeded seeded
            = m_Fixture->seed({DBAPITest::file(QStringLiteral("/"), QStringLiteral("f"), "F1"),
                DBAPITest::version("F1", "V1", 1)});
        const unsigned int id = seeded.spaceId;
        const unsigned int other = m_Fixture->addSpace(QStringLiteral("other"), "S9");
        QVERIFY(id && other);
        QCOMPARE(m_Api->getSpaceIDForGlobalVersionID(QStringLiteral("V1")), id);
        QCOMPARE(m_Api->getSpaceIDForGlobalVersionID(QStringLiteral("V-none")), 0u);

        QCOMPARE(m_Api->getTransferOutCountBySpaceID(id), 0);
        QVERIFY(!m_Api->uploadPackageExists(id, QStringLiteral("pkg1")));
        const QString out
            = QStringLiteral("INSERT INTO tbl_transferout (SpaceID, Position, ParentGlobalID, Type, "
                             "File, Status, Flags, EventCount) VALUES (%1, 0, '', 1, '%2', %3, 0, %4)");
        QVERIFY(m_Fixture->exec(out.arg(id).arg(QStringLiteral("pkg1")).arg(42).arg(3)));
        QVERIFY(m_Fixture->exec(out.arg(id).arg(QStringLiteral("pkg2")).arg(43).arg(4)));
        QVERIFY(m_Fixture->exec(out.arg(id).arg(QStringLiteral("pkg3")).arg(1).arg(5)));
        QVERIFY(m_Fixture->exec(out.arg(other).arg(QStringLiteral("pkg1")).arg(42).arg(100)));
        QVERIFY(m_Api->uploadPackageExists(id, QStringLiteral("pkg1")));
        QVERIFY(!m_Api->uploadPackageExists(id, QStringLiteral("pkg9")));
        QCOMPARE(m_Api->getTransferOutCountBySpaceID(id), 12);
        QCOMPARE(m_Api->getMessagesUploadCountBySpaceID(id), 2);

        const QString eout
            = QStringLiteral("INSERT INTO tbl_eventout (SpaceID, EventStatus) VALUES (%1, %2)");
        for (int status : {0, 1, 2})
            QVERIFY(m_Fixture->exec(eout.arg(id).arg(status)));
        QVERIFY(m_Fixture->exec(eout.arg(other).arg(0)));
        QCOMPARE(m_Api->getEventsOutCountBySpaceID(id), 2);

        // Counted: status 1, flags without bit 2, and not this device's own
        // event when bit 1 is set.
        const QString ein = QStringLiteral(
            "INSERT INTO tbl_eventin (SpaceID, EventStatus, Flags, CreatorID) VALUES (%1, %2, %3, '%4')");
        QVERIFY(m_Fixture->exec(ein.arg(id).arg(1).arg(0).arg(cDevice)));
        QVERIFY(m_Fixture->exec(ein.arg(id).arg(1).arg(1).arg(QStringLiteral("DEV-OTHER"))));
        QVERIFY(m_Fixture->exec(ein.arg(id).arg(1).arg(1).arg(cDevice)));
        QVERIFY(m_Fixture->exec(ein.arg(id).arg(1).arg(2).arg(QStringLiteral("DEV-OTHER"))));
        QVERIFY(m_Fixture->exec(ein.arg(id).arg(0).arg(0).arg(QStringLiteral("DEV-OTHER"))));
        QVERIFY(m_Fixture->exec(ein.arg(other).arg(1).arg(0).arg(QStringLiteral("DEV-OTHER"))));
        QCOMPARE(m_Api->getEventsInCountBySpaceID(id), 2);
    }

    // ---- queue reads ------------------------------------------------------------

    void messageDownloadsAndDeletes()
    {
        QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_transferin (SpaceID, File, Status) VALUES "
                                               "(1, 'm1', 42), (2, 'm2', 3), (1, 'm3', 42)")));
        CDBTransferInEntry stale;
        QList<CDBTransferInEntry *> in {&stale};
        QCOMPARE(m_Api->getNewMessagesDownload(in, 42), 2);
        QCOMPARE(in.size(), 2);
        QCOMPARE(in.at(0)->File, QStringLiteral("m1"));
        QCOMPARE(in.at(1)->File, QStringLiteral("m3"));
        QCOMPARE(in.at(1)->SpaceID, 1u);
        QVERIFY(in.at(0)->ID < in.at(1)->ID);
        QCOMPARE(in.at(0)->Status, 0u);
        qDeleteAll(in);
        in.clear();

        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_transferdelete (SpaceID, Created, GlobalID, Status, "
                           "Flags) VALUES (4, '2024-05-06 07:08:09', 0x47e9, 1, 1)")));
        CDBTransferDeleteEntry staleDelete;
        QList<CDBTransferDeleteEntry *> deletes {&staleDelete};
        QCOMPARE(m_Api->getAllDeletes(deletes), 1);
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.at(0)->getSpaceID(), 4u);
        QCOMPARE(deletes.at(0)->getGlobalID(), QByteArray("G\xe9", 2));
        QCOMPARE(deletes.at(0)->getCreated(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
        QCOMPARE(deletes.at(0)->getFlags(), 1u);
        qDeleteAll(deletes);

        // A failing statement still leaves the list emptied.
        m_Api->dbConnection().setFaultHook([](const QString &statement, int) {
            if (statement.contains(QStringLiteral("tbl_transferin")))
                return QSqlError(QStringLiteral("injected"), QStringLiteral("refused"),
                    QSqlError::StatementError, QStringLiteral("1036"));
            return QSqlError();
        });
        in.append(&stale);
        LogCapture log;
        QVERIFY(thrown([&] { m_Api->getNewMessagesDownload(in, 42); }));
        QVERIFY(in.isEmpty());
    }

    void downloadsAppendAndLogFailures()
    {
        QVERIFY(insert(
            QStringLiteral("INSERT INTO tbl_transferload (SpaceID, GlobalID, Priority, FileName, Size) "
                           "VALUES (1, 'V2', 2, :name, 7), (1, 'V1', 1, 'a.txt', 5000000000)"),
            {{QStringLiteral(":name"), QString::fromUtf8("b\xc3\xa4r.txt")}}));
        SOwned<CDBDownloadEntry> d;
        d.list.append(new CDBDownloadEntry);
        QVERIFY(m_Api->getAllDownloads(d.list));
        QCOMPARE(d.list.size(), 3);
        QCOMPARE(d.list.at(1)->getGlobalID(), QByteArray("V1"));
        QCOMPARE(d.list.at(1)->getSize(), Q_INT64_C(5000000000));
        QCOMPARE(d.list.at(2)->getFileName(), QByteArray("b\xc3\xa4r.txt"));
        QVERIFY(d.list.at(2)->getTimeStamp().isNull());

        m_Api->dbConnection().setFaultHook([](const QString &statement, int) {
            if (statement.contains(QStringLiteral("tbl_transferload")))
                return QSqlError(QStringLiteral("injected"), QStringLiteral("refused"),
                    QSqlError::StatementError, QStringLiteral("1036"));
            return QSqlError();
        });
        LogCapture log;
        auto e = thrown([&] { m_Api->getAllDownloads(d.list); });
        QVERIFY(e);
        QCOMPARE(d.list.size(), 3);
        QVERIFY(log.contains(QStringLiteral("Failed to getAllDownloads failed.")));
        QVERIFY(log.contains(QStringLiteral("getAllDownloads")));
        QVERIFY(log.contains(QString::fromLatin1(e->what()).section(QLatin1Char('\n'), 0, 0)));
    }

    void notificationMessages()
    {
        QVERIFY(insert(
            QStringLiteral("INSERT INTO tbl_notificationmessage (SpaceID, FileID, VersionID, Type, Status, "
                           "Created, Subject, MessageText, Receivers) VALUES (1, 2, 3, 4, 5, "
                           "'2024-01-02 03:04:05', :subject, 'text', 'a@b')"),
            {{QStringLiteral(":subject"),
                QString::fromUtf8("Änderung") + QChar(0) + QStringLiteral("tail")}}));
        QVERIFY(m_Fixture->exec(
            QStringLiteral("INSERT INTO tbl_notificationmessage (SpaceID, Type, Status, Subject) "
                           "VALUES (1, 4, 6, 'other status')")));
        SOwned<CDBNotificationMessageEntry> m;
        m.list.append(new CDBNotificationMessageEntry);
        QVERIFY(m_Api->getNotificationMessagesByTypeAndStatus(4, 5, m.list));
        QCOMPARE(m.list.size(), 2);
        const CDBNotificationMessageEntry &e = *m.list.at(1);
        QCOMPARE(e.getFileID(), 2u);
        QCOMPARE(e.getVersionID(), 3u);
        QCOMPARE(e.getStatus(), 5u);
        QCOMPARE(e.getCreated(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QCOMPARE(e.getSubject(), QString::fromUtf8("Änderung"));
        QCOMPARE(e.getMessageText(), QStringLiteral("text"));
        QCOMPARE(e.getReceivers(), QStringLiteral("a@b"));
    }
};

QTEST_GUILESS_MAIN(TestSpaceModelAPI)
#include "tst_spacemodelapi.moc"
