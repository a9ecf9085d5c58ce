// The user and device consistency check of every start: spaces of another registration are
// reported once and drop the stored registration; every space without this device (and without
// a marker) gets this device as a member and one user-joined event queued for sending.
#include "CoreSlotsSupport.h"
#include "DBAPITestSupport.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "core/CCore.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

const QString cUser = QStringLiteral("alice");
const QString cRegServer = QStringLiteral("reg.example");
const QString cDeviceID = QStringLiteral("DEVICE-USERCHECK-1");

struct SBox
{
    QString title;
    QString text;
    int type = -1;
    int buttons = 0;
};

} // namespace

class TstCoreUserCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void userCheck_data();
    void userCheck();
    void deviceCheck();
    void deviceCheckAfterForeignRegistration();
    void failedSpaceDoesNotStopTheOthers();
    void announcedOnce();

private:
    // A space of the local user (name and registration server as given), in the database only.
    quint32 addSpace(const QString &name, const QString &user, const QString &regServer);
    void reloadModel() { CCoreTestAccess::spaceController(m_Core.get())->onInitModel(); }

    // Whether the shared user folder holds registration files that a foreign registration would
    // delete: then those cases are not run.
    bool registrationFilesInSharedHome() const;

    TestSupport::TempDir m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CCore> m_Core;
    QList<SBox> m_Boxes;
    int m_NextSpace = 0;
};

void TstCoreUserCheck::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("coreusercheck");
    QVERIFY(m_Fixture->isValid());
    // The settings of this run stay private to it: the fixture's home is shared.
    QVERIFY(m_Dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir.filePath(QStringLiteral("config"))));
    QVERIFY(CIniFileSettings::instance()->fileName().startsWith(m_Dir.path()));
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    CGlobalData *global = QV2GlobalData();
    global->setLocalUserName(cUser);
    global->setRegServerName(cRegServer);
    global->setRegServerUserID(41);
    global->setLocalDeviceName(QStringLiteral("laptop"));
    global->setRegServerDeviceID(42);
    global->setGlobalDeviceID(cDeviceID);
    global->setLocalUserEmail(QStringLiteral("alice@example.org"));
    // One core for the whole run, as in the program, on this test's database.
    m_Core = CCoreTestAccess::makeCore();
    CCoreTestAccess::setDataBase(
        m_Core.get(), new CDBSpaceModelAPI(QStringLiteral("Core"), m_Fixture->dataBaseName()));
    connect(m_Core.get(), &CCore::doShowMessageBox, this,
        [this](QString title, QString msg, int type, int buttons) -> int {
            m_Boxes.append({title, msg, type, buttons});
            return int(QMessageBox::Ok);
        });
}

void TstCoreUserCheck::cleanupTestCase()
{
    m_Core.reset();
    m_Fixture.reset();
}

void TstCoreUserCheck::init()
{
    QVERIFY(m_Fixture->clear());
    m_Boxes.clear();
}

quint32 TstCoreUserCheck::addSpace(const QString &name, const QString &user, const QString &regServer)
{
    WatchDogTest::SSpace s;
    s.name = name;
    s.globalId = "GSPACE-" + name.toLatin1() + QByteArray::number(++m_NextSpace);
    const quint32 id = WatchDogTest::addSpace(*m_Fixture, s);
    if (!id)
        return 0;
    QSqlQuery q(m_Fixture->admin());
    q.prepare(QStringLiteral("UPDATE tbl_user SET UserName = :u, RegServerName = :r WHERE SpaceID = :s"));
    q.bindValue(QStringLiteral(":u"), user);
    q.bindValue(QStringLiteral(":r"), regServer);
    q.bindValue(QStringLiteral(":s"), id);
    return q.exec() ? id : 0;
}

bool TstCoreUserCheck::registrationFilesInSharedHome() const
{
    const QString folder = QV2GlobalData()->getUserAppPath();
    for (const char *name : {"startUp.xml", "startUp.xml.old", "KVLM.Keys"}) {
        if (QFileInfo::exists(folder + QLatin1String(name)))
            return true;
    }
    return false;
}

void TstCoreUserCheck::userCheck_data()
{
    QTest::addColumn<QStringList>("users"); // per space: "user@regserver"
    QTest::addColumn<int>("foreign");
    QTest::addColumn<QString>("named"); // the user the message names; empty: no message

    QTest::newRow("no spaces") << QStringList() << 0 << QString();
    QTest::newRow("own spaces") << QStringList {"alice@reg.example", "alice@reg.example"} << 0 << QString();
    QTest::newRow("names differ in case only") << QStringList {"ALICE@Reg.Example"} << 0 << QString();
    QTest::newRow("same user, other server")
        << QStringList {"alice@other.example"} << 1 << QStringLiteral("alice");
    QTest::newRow("two foreign spaces, the later named") << QStringList {"bob@reg.example",
        "alice@reg.example", "carol@reg.example"} << 2 << QStringLiteral("carol");
}

void TstCoreUserCheck::userCheck()
{
    QFETCH(QStringList, users);
    QFETCH(int, foreign);
    QFETCH(QString, named);
    if (!named.isEmpty() && registrationFilesInSharedHome())
        QSKIP("the shared user folder holds registration files a foreign registration would delete");

    for (const QString &user : users)
        QVERIFY(addSpace(
            QStringLiteral("s"), user.section(QLatin1Char('@'), 0, 0), user.section(QLatin1Char('@'), 1)));
    // This device is known everywhere: only the user check speaks.
    QVERIFY(m_Fixture->exec(
        QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, "
                       "DeviceName, DeviceStatus) SELECT ID, LocalUser, 42, '%1', 'laptop', 1 "
                       "FROM tbl_space")
            .arg(cDeviceID)));
    reloadModel();
    QSignalSpy dropped(m_Core.get(), &CCore::doSystemDeviceNotFound);
    QSignalSpy exit(m_Core.get(), &CCore::doExit);
    QSignalSpy announced(m_Core.get(), &CCore::doEventOutStarted);
    TestSupport::LogCapture log({QtDebugMsg, QtWarningMsg});

    m_Core->UserAndDeviceConsistencyCheck();

    QCOMPARE(log.lines().filter(QStringLiteral("SpaceID: ")).size(), foreign);
    QCOMPARE(m_Boxes.size(), named.isEmpty() ? 0 : 1);
    QCOMPARE(dropped.count(), named.isEmpty() ? 0 : 1);
    QCOMPARE(exit.count(), named.isEmpty() ? 0 : 1);
    if (!named.isEmpty()) {
        QCOMPARE(m_Boxes.first().title, QStringLiteral("Registration"));
        QCOMPARE(m_Boxes.first().text,
            QStringLiteral(
                "You reregister this Quorvex installation with user alice, but at least one space in "
                "the database belongs to the user registration %1. Please register with the correct "
                "username!")
                .arg(named));
        QCOMPARE(m_Boxes.first().type, 1);
        QCOMPARE(m_Boxes.first().buttons, int(QMessageBox::Ok));
    }
    QCOMPARE(announced.count(), 0);
    if (users.isEmpty())
        QVERIFY2(log.lines().filter(QStringLiteral("UserAndDeviceConsistencyCheck")).isEmpty(),
            qPrintable(log.text()));
}

void TstCoreUserCheck::deviceCheck()
{
    const quint32 plain = addSpace(QStringLiteral("plain"), cUser, cRegServer);
    const quint32 known = addSpace(QStringLiteral("known"), cUser, cRegServer);
    const quint32 marked = addSpace(QStringLiteral("marked"), cUser, cRegServer);
    QVERIFY(plain && known && marked);
    QVERIFY(m_Fixture->exec(
        QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, "
                       "DeviceName, DeviceStatus) VALUES (%1, 1, 42, '%2', 'laptop', 1)")
            .arg(known)
            .arg(cDeviceID)));
    QVERIFY(
        m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET MarkerID = 'MARK' WHERE ID = %1").arg(marked)));
    reloadModel();
    // Not in the space model: announced without rights and global space id.
    const quint32 unknown = addSpace(QStringLiteral("unknown"), cUser, cRegServer);
    QVERIFY(unknown);
    QSignalSpy announced(m_Core.get(), &CCore::doEventOutStarted);

    m_Core->UserAndDeviceConsistencyCheck();

    QCOMPARE(m_Boxes.size(), 0);
    QCOMPARE(announced.count(), 2);
    QCOMPARE(announced.at(0).first().value<quint32>(), 13u);
    const QStringList rows = m_Fixture->rows(
        QStringLiteral("SELECT SpaceID, EventStatus, HEX(Event) FROM tbl_eventout ORDER BY SpaceID"));
    QCOMPARE(rows.size(), 2);

    struct SExpected
    {
        quint32 space;
        int rights;
        QString globalSpaceID;
    };
    QString plainGlobalID;
    QVERIFY(CExternalSpaceController::instance()->getGlobalIDForSpace(plain, plainGlobalID));
    const QList<SExpected> expected {{plain, 1 | 1024, plainGlobalID}, {unknown, 0, QString()}};
    for (int i = 0; i < 2; ++i) {
        const QStringList fields = rows.at(i).split(QLatin1Char('|'));
        QCOMPARE(fields.value(0).toUInt(), expected.at(i).space);
        QCOMPARE(fields.value(1), QStringLiteral("1"));
        // One guarded hold, released when this row is done.
        std::unique_ptr<CEventUserJoined, IGuardedEmit::Releaser> event(dynamic_cast<CEventUserJoined *>(
            ASerializeFactory().readFromByteArray(QByteArray::fromHex(fields.value(2).toLatin1()))));
        QVERIFY(event);
        QCOMPARE(event->getUserName(), cUser);
        QCOMPARE(event->getRegServerName(), cRegServer);
        QCOMPARE(event->getRegServerUserID(), 41);
        QCOMPARE(event->getDeviceName(), QStringLiteral("laptop"));
        QCOMPARE(event->getRegServerDeviceID(), 42);
        QCOMPARE(event->getGlobalDeviceID(), cDeviceID);
        QCOMPARE(event->getRegistrationEMail(), QStringLiteral("alice@example.org"));
        QCOMPARE(int(event->getUserType()), expected.at(i).rights);
        QCOMPARE(event->getGlobalSpaceID(), expected.at(i).globalSpaceID);
        QCOMPARE(event->getGlobalUserID(),
            m_Fixture
                ->rows(QStringLiteral("SELECT u.GlobalID FROM tbl_user u, tbl_space s WHERE "
                                      "s.LocalUser = u.ID AND s.ID = %1")
                           .arg(expected.at(i).space))
                .value(0));
    }
}

void TstCoreUserCheck::deviceCheckAfterForeignRegistration()
{
    if (registrationFilesInSharedHome())
        QSKIP("the shared user folder holds registration files a foreign registration would delete");
    const quint32 foreign = addSpace(QStringLiteral("foreign"), QStringLiteral("bob"), cRegServer);
    QVERIFY(foreign);
    reloadModel();
    QSignalSpy announced(m_Core.get(), &CCore::doEventOutStarted);

    m_Core->UserAndDeviceConsistencyCheck();

    QCOMPARE(m_Boxes.size(), 1);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(foreign)),
        1);
}

void TstCoreUserCheck::failedSpaceDoesNotStopTheOthers()
{
    const quint32 first = addSpace(QStringLiteral("first"), cUser, cRegServer);
    const quint32 second = addSpace(QStringLiteral("second"), cUser, cRegServer);
    QVERIFY(first && second);
    reloadModel();
    // No outgoing queue: storing each space's announcement fails.
    QVERIFY(m_Fixture->exec(QStringLiteral("RENAME TABLE tbl_eventout TO tbl_eventout_away")));
    QSignalSpy announced(m_Core.get(), &CCore::doEventOutStarted);
    TestSupport::LogCapture log({QtDebugMsg, QtWarningMsg});

    m_Core->UserAndDeviceConsistencyCheck();

    QVERIFY(m_Fixture->exec(QStringLiteral("RENAME TABLE tbl_eventout_away TO tbl_eventout")));
    // Both spaces were tried, each failure logged under the check's name.
    QCOMPARE(log.lines()
                 .filter(QRegularExpression(QStringLiteral("Failed to\\s+UserAndDeviceConsistencyCheck")))
                 .size(),
        2);
    QCOMPARE(announced.count(), 0);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 0);

    // What the member step recorded stays: the next start has nothing more to announce.
    QCOMPARE(m_Fixture->count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE GlobalID = '%1'").arg(cDeviceID)),
        2);
    m_Core->UserAndDeviceConsistencyCheck();
    QCOMPARE(announced.count(), 0);
}

void TstCoreUserCheck::announcedOnce()
{
    const quint32 space = addSpace(QStringLiteral("joined"), cUser, cRegServer);
    QVERIFY(space);
    reloadModel();
    QSignalSpy announced(m_Core.get(), &CCore::doEventOutStarted);

    // First start after a new device registration: one announcement, this device a member.
    m_Core->UserAndDeviceConsistencyCheck();
    QCOMPARE(announced.count(), 1);
    QCOMPARE(
        m_Fixture->rows(QStringLiteral("SELECT SpaceID, RegServerDeviceID, DeviceName FROM tbl_device WHERE "
                                       "GlobalID = '%1'")
                            .arg(cDeviceID)),
        QStringList {QStringLiteral("%1|42|laptop").arg(space)});

    // Second start: nothing more.
    m_Core->UserAndDeviceConsistencyCheck();
    QCOMPARE(announced.count(), 1);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout")), 1);
}

QTEST_MAIN(TstCoreUserCheck)
#include "tst_coreusercheck.moc"
