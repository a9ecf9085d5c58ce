#include "InviteSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

const int cInviteStepBoundMs = 600000;
// What the registration server handed out to each device (device id, user id, password hash).
const E2E::CInviteScenarios::SAccount cAnna
    = {"anna", "annapc", 5101, 51, "0123456789abcdef0123456789abcdef"};
const E2E::CInviteScenarios::SAccount cBert
    = {"bert", "bertpc", 6101, 61, "fedcba9876543210fedcba9876543210"};
// A plain member's rights: see members, publish versions, restore and change files.
const int cInviteMemberRights = 1 | 64 | 512 | 1024;
const int cInviteMemberKicked = 5;

bool writeInviteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// A failed step tells the devices' member rows and log lines; they are gathered only then.
#define QV_INVITE_VERIFY(condition, why)                                                                     \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            QFAIL(qPrintable(failureText(why)));                                                             \
    } while (false)

namespace E2E {

int runInviteScenarios(ADepot &depot, int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    CInviteScenarios scenarios(depot);
    return runTwoDeviceTest(scenarios, argc, argv);
}

bool startRegisteredDevice(CFakeRegServer &server, CDevice &device, const SRegisteredAccount &account,
    bool autoAccept, QString &error, int pollSeconds)
{
    // The registration server's address: plain http to the test's server.
    const QByteArray depot
        = "[communication]\nregServerScheme=http\ndefaultRegServerUrl=" + server.host().toLatin1()
        + "\ndefaultRegServerPath=" + CFakeRegServer::servicePath().toLatin1() + "\n";
    const auto writeDepot = [&](bool append) {
        QDir().mkpath(QFileInfo(device.settingsFile()).absolutePath());
        QFile file(device.settingsFile());
        return file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write("\n" + depot) == depot.size() + 1;
    };
    // The registration host goes in before the local account is written (it is taken from there).
    if (!writeDepot(false) || !device.prepare(error) || !writeDepot(true)) {
        error = QStringLiteral("settings or account not written: ") + error;
        return false;
    }
    // The registration server's key is the pinned one.
    QVariantMap values {{QStringLiteral("security/regServerMasterKey"), server.serverKey().publicBlock()},
        {QStringLiteral("communication/pollIntervall"), pollSeconds}};
    if (autoAccept)
        values.insert(QStringLiteral("dialogs/autoAcceptInvitations"), true);
    if (!E2E::appendDeviceSettings(device, values)) {
        error = QStringLiteral("settings not written");
        return false;
    }
    const int registered = device.runHelper(QStringLiteral("QuorvexTestRegistration"),
        {QString::number(account.deviceID), QString::number(account.userID),
            QLatin1String(account.passwordHash)});
    if (registered != 0) {
        error = QStringLiteral("the device was not registered: ") + device.diagnostics();
        return false;
    }
    if (server.deviceKey(account.deviceID).isEmpty()) {
        error = QStringLiteral("the registration server has no key of the device");
        return false;
    }
    server.addDevice(QLatin1String(account.user), account.deviceID);
    return device.start(error);
}

void CInviteScenarios::initTestCase()
{
    m_Clock.start();
    QString error;
    QVERIFY2(m_Depot.start(error), qPrintable(error));
    QVERIFY(m_RegServer.start());
    m_RegServer.setDeliverSentMessages(true);
    m_A.reset(new CDevice(QLatin1String(cAnna.user), QLatin1String(cAnna.device)));
    m_C.reset(new CDevice(QLatin1String(cBert.user), QLatin1String(cBert.device)));
    QVERIFY2(startRegisteredDevice(m_RegServer, *m_A, cAnna, false, error), qPrintable(error));
    QVERIFY2(startRegisteredDevice(m_RegServer, *m_C, cBert, true, error), qPrintable(error));
}

void CInviteScenarios::cleanupTestCase()
{
    for (CDevice *device : {m_A.get(), m_C.get()})
        if (device && device->isRunning())
            QVERIFY2(device->stop(), qPrintable(device->diagnostics()));
    m_A.reset();
    m_C.reset();
    m_Depot.stop();
    qInfo("invitation scenarios through %s took %lld ms", qPrintable(m_Depot.name()), m_Clock.elapsed());
}

QString CInviteScenarios::failureText(const QString &why) const
{
    QString text = why;
    for (CDevice *device : {m_A.get(), m_C.get()}) {
        QStringList lines;
        for (const QString &line : device->logText().split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("refused")) || line.contains(QLatin1String("REG SERVER"))
                || line.contains(QLatin1String("invitation"), Qt::CaseInsensitive))
                lines << line.left(300);
        text += QStringLiteral("\n--- %1: members %2; lines:\n%3")
                    .arg(device->user(),
                        device->rows("SELECT SpaceID, ID, UserName, UserStatus FROM tbl_user").join(';'),
                        lines.mid(lines.size() - 15).join(QLatin1Char('\n')));
        text += device->diagnostics();
    }
    // A zero byte in a log would end the message early.
    return text.remove(QChar(0));
}

qlonglong CInviteScenarios::filesNamed(CDevice &device, quint32 spaceID, const QString &name)
{
    return device.count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Name = '%2'")
                            .arg(spaceID)
                            .arg(name));
}

void CInviteScenarios::syncFrom(
    CDevice &device, quint32 spaceID, const QString &relative, const QByteArray &content)
{
    QVERIFY(writeInviteFile(device.spaceRoot(spaceID) + QLatin1Char('/') + relative, content));
    QString why;
    QV_INVITE_VERIFY(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_C, m_SpaceC, cInviteStepBoundMs, why), why);
}

void CInviteScenarios::invitedUserJoins()
{
    QJsonObject access = m_Depot.createSpace(QStringLiteral("Shared"));
    access.insert("owner", "anna::QuorvexMaster");
    QString error;
    m_SpaceA = m_A->addSpace(true, access, error);
    QVERIFY2(m_SpaceA != 0, qPrintable(error));
    QVERIFY(writeInviteFile(
        m_A->spaceRoot(m_SpaceA) + QStringLiteral("/welcome.txt"), "before the invitation\n"));

    QVERIFY(m_A->command({{"command", "invite"}, {"spaceID", qint64(m_SpaceA)}, {"userName", "bert"},
                             {"rights", cInviteMemberRights}, {"message", "Come in"}})
                .value("ok")
                .toBool());
    // A records bert as an invited member; C takes the invitation from the registration server,
    // accepts it on its own and joins the space.
    const QString invited
        = QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserName = 'bert'")
              .arg(m_SpaceA);
    const QString spaces = QStringLiteral("SELECT ID FROM tbl_space");
    QV_INVITE_VERIFY(
        E2E::waitUntil([&]() { return m_A->count(invited) == 1 && m_C->rows(spaces).size() == 1; },
            cInviteStepBoundMs, {m_A.get(), m_C.get()}),
        QStringLiteral("no invitation taken"));
    m_SpaceC = m_C->rows(spaces).value(0).toUInt();
    QVERIFY(m_SpaceC != 0);
    QString why;
    QV_INVITE_VERIFY(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_C, m_SpaceC, cInviteStepBoundMs, why), why);
    QVERIFY(QFileInfo::exists(m_C->spaceRoot(m_SpaceC) + QStringLiteral("/welcome.txt")));
    // Each device knows the other user as an active member once it has read the other's join.
    const QString bertActive
        = QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserName = 'bert' "
                         "AND UserStatus = 0")
              .arg(m_SpaceA);
    const QString annaActive
        = QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserName = 'anna' "
                         "AND UserStatus = 0")
              .arg(m_SpaceC);
    QV_INVITE_VERIFY(
        E2E::waitUntil([&]() { return m_A->count(bertActive) == 1 && m_C->count(annaActive) == 1; },
            cInviteStepBoundMs, {m_A.get(), m_C.get()}),
        QStringLiteral("the members are not active on both devices"));
    // One member row each: the invitation's row became the member's.
    const QString rowsOf
        = QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserName = '%2'");
    QCOMPARE(m_A->count(rowsOf.arg(m_SpaceA).arg(QStringLiteral("bert"))), 1);
    QCOMPARE(m_C->count(rowsOf.arg(m_SpaceC).arg(QStringLiteral("bert"))), 1);
}

void CInviteScenarios::filesFlowBothWays()
{
    QVERIFY(m_SpaceC != 0);
    syncFrom(*m_A, m_SpaceA, QStringLiteral("from-anna/notes.txt"), "written by anna\n");
    syncFrom(*m_C, m_SpaceC, QStringLiteral("from-bert/reply.txt"), "written by bert\n");
    QVERIFY(QFileInfo::exists(m_A->spaceRoot(m_SpaceA) + QStringLiteral("/from-bert/reply.txt")));
    // An edit by the invited member reaches the owner.
    syncFrom(*m_C, m_SpaceC, QStringLiteral("from-anna/notes.txt"), "written by anna, answered by bert\n");
}

void CInviteScenarios::removedMemberIsCutOff()
{
    QVERIFY(m_SpaceC != 0);
    const QString rootC = m_C->spaceRoot(m_SpaceC);
    const QString bertID
        = m_A->rows(QStringLiteral("SELECT ID FROM tbl_user WHERE SpaceID = %1 AND UserName = 'bert'")
                        .arg(m_SpaceA))
              .value(0);
    QVERIFY(!bertID.isEmpty());
    // C is not to hear of its removal before it has sent a change of its own: it reads neither
    // the space's log nor its messages until the test lets it.
    m_RegServer.holdMessages(cBert.deviceID, true);
    QVERIFY(
        m_C->command({{"command", "stopLogPolling"}, {"spaceID", qint64(m_SpaceC)}}).value("ok").toBool());
    QVERIFY(
        m_A->command({{"command", "kick"}, {"spaceID", qint64(m_SpaceA)}, {"userID", bertID.toLongLong()}})
            .value("ok")
            .toBool());
    // A reads its own removal back from the log and marks bert as removed.
    const QString kicked
        = QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserName = 'bert' "
                         "AND UserStatus = %2")
              .arg(m_SpaceA)
              .arg(cInviteMemberKicked);
    QV_INVITE_VERIFY(E2E::waitUntil([&]() { return m_A->count(kicked) == 1 && m_A->queuesEmpty(m_SpaceA); },
                         cInviteStepBoundMs, {m_A.get(), m_C.get()}),
        QStringLiteral("the removal was not recorded"));
    QVERIFY(m_RegServer.queuedMessages(cBert.deviceID) > 0);

    // C, not aware yet, sends a new file: it is on the depot, after the removal, once C's queues
    // are empty.
    QVERIFY(writeInviteFile(rootC + QStringLiteral("/from-bert/late.txt"), "sent after the removal\n"));
    QV_INVITE_VERIFY(E2E::waitUntil(
                         [&]() {
                             return filesNamed(*m_C, m_SpaceC, QStringLiteral("late.txt")) == 1
                                 && m_C->queuesEmpty(m_SpaceC);
                         },
                         cInviteStepBoundMs, {m_A.get(), m_C.get()}),
        QStringLiteral("C did not send its late change: ") + m_C->queueSummary(m_SpaceC));
    // A reads it and refuses it: nothing of it is stored. Data the depot brings from a removed
    // member is refused with a warning (a refusal the program handles, no critical line).
    const QString refusal = QStringLiteral("belongs to a member who left, declined or was removed");
    QV_INVITE_VERIFY(E2E::waitUntil([&]() { return m_A->logText().contains(refusal); }, cInviteStepBoundMs,
                         {m_A.get(), m_C.get()}),
        QStringLiteral("A did not refuse C's late change"));
    QCOMPARE(filesNamed(*m_A, m_SpaceA, QStringLiteral("late.txt")), 0);
    QVERIFY(!QFileInfo::exists(m_A->spaceRoot(m_SpaceA) + QStringLiteral("/from-bert/late.txt")));

    // A goes on: a change of A's after the removal.
    QVERIFY(writeInviteFile(m_A->spaceRoot(m_SpaceA) + QStringLiteral("/after.txt"), "after the removal\n"));
    // C now takes its messages: the removal notice of the registration server takes the space
    // from C with its folder.
    m_RegServer.holdMessages(cBert.deviceID, false);
    const QString spaceRow = QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(m_SpaceC);
    const QString sent
        = QStringLiteral("SELECT COUNT(*) FROM tbl_version v, tbl_file f WHERE v.FileID = f.ID "
                         "AND f.SpaceID = %1 AND f.Name = 'after.txt'")
              .arg(m_SpaceA);
    QV_INVITE_VERIFY(E2E::waitUntil(
                         [&]() {
                             return m_C->count(spaceRow) == 0
                                 && !QFileInfo::exists(rootC + QStringLiteral("/welcome.txt"))
                                 && m_A->count(sent) == 1 && m_A->queuesEmpty(m_SpaceA);
                         },
                         cInviteStepBoundMs, {m_A.get(), m_C.get()}),
        QStringLiteral("the space did not go from C"));
    // Nothing of A's later change reached C.
    QCOMPARE(m_C->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE Name = 'after.txt'")), 0);
    QCOMPARE(m_C->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")), 0);
}

} // namespace E2E

#undef QV_INVITE_VERIFY
