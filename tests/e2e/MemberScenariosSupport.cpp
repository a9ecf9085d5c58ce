#include "MemberScenariosSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtTest>

namespace {

// Ten minutes a step: a slow machine waits longer, only a fault fails.
const int cMembersBoundMs = 600000;
// A device's state in the member lists once its leave was read.
const int cMembersDeviceLeft = 4;

// The lines of a device's log that tell why a member event was refused, and its member rows.
QString membersState(E2E::CDevice &device, const QString &who)
{
    QStringList lines;
    for (const QString &line : device.logText().split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("refused")) || line.contains(QLatin1String("not known yet")))
            lines << line.left(300);
    QString text;
    for (const QString &line : lines.mid(lines.size() - 12))
        text += who + QStringLiteral(": ") + line + QLatin1Char('\n');
    if (!device.isRunning())
        return text + who + QStringLiteral(" is not running\n");
    text += who + QStringLiteral(" devices: ")
        + device
              .rows(QStringLiteral(
                  "SELECT SpaceID, UserID, HEX(GlobalID), COALESCE(DeviceStatus, 'none') FROM tbl_device"))
              .join(QLatin1Char(';'))
        + QLatin1Char('\n');
    text += who + QStringLiteral(" members: ")
        + device.rows(QStringLiteral("SELECT SpaceID, ID, UserName, HEX(GlobalID), UserStatus FROM tbl_user"))
              .join(QLatin1Char(';'))
        + QLatin1Char('\n');
    return text;
}

} // namespace

namespace E2E {

int runMemberScenarios(ADepot &depot, int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    CMemberScenarios scenarios(depot);
    return runTwoDeviceTest(scenarios, argc, argv);
}

void CMemberScenarios::initTestCase()
{
    m_Clock.start();
    QString error;
    QVERIFY2(m_Depot.start(error), qPrintable(error));
    // One user with two devices: the second joins from the space access file.
    m_A.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annapc")));
    m_B.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annabook")));
    for (CDevice *device : {m_A.get(), m_B.get()})
        QVERIFY2(startDeviceOn(m_Depot, *device, error), qPrintable(error));
}

void CMemberScenarios::cleanupTestCase()
{
    m_Depot.endOutage();
    QString error;
    const bool stopped = stopDevices({m_A.get(), m_B.get()}, error);
    m_A.reset();
    m_B.reset();
    m_Depot.stop();
    QVERIFY2(stopped, qPrintable(error));
    qInfo("%s membership scenarios took %lld ms", qPrintable(m_Depot.name()), m_Clock.elapsed());
}

QByteArray CMemberScenarios::failureText(bool ok, const QString &why) const
{
    if (ok)
        return QByteArray();
    const QString text = why + QLatin1Char('\n') + membersState(*m_A, QStringLiteral("A"))
        + membersState(*m_B, QStringLiteral("B")) + m_A->diagnostics() + m_B->diagnostics();
    // A zero byte in a log would end the message early.
    return QString(text).remove(QChar(0)).toLocal8Bit();
}

quint32 CMemberScenarios::join(CDevice &device)
{
    QString error;
    const quint32 id = device.addSpace(false, m_Space, error);
    if (id == 0)
        qWarning("join refused: %s", qPrintable(error));
    return id;
}

bool CMemberScenarios::bothDevicesActive()
{
    const auto active = [](CDevice &device, quint32 space) {
        return device.count(
                   QStringLiteral("SELECT COUNT(*) FROM tbl_device d, tbl_user u WHERE d.UserID = u.ID "
                                  "AND u.SpaceID = %1 AND d.DeviceStatus = 0 AND u.UserStatus = 0")
                       .arg(space))
            == 2;
    };
    return waitUntil([&]() { return active(*m_A, m_SpaceA) && active(*m_B, m_SpaceB); }, cMembersBoundMs,
        {m_A.get(), m_B.get()});
}

bool CMemberScenarios::sameTrees(QString &why)
{
    return waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cMembersBoundMs, why);
}

// A makes the space while the depot is away and stops before anything of it is on the depot; B
// joins meanwhile, so its join is in the log before A's. A starts again: each device takes the
// other's join as a device of the same member, and what each sends reaches the other.
void CMemberScenarios::joinBeforeTheFirstJoinIsOnTheDepot()
{
    m_Space = m_Depot.createSpaceBeforeOutage(QStringLiteral("Shared"));
    m_Depot.beginOutage(ADepot::e503);
    QString error;
    m_SpaceA = m_A->addSpace(true, m_Space, error);
    QVERIFY2(m_SpaceA != 0, qPrintable(error));
    QVERIFY2(m_A->stop(), qPrintable(m_A->diagnostics()));
    m_Depot.endOutage();

    m_SpaceB = join(*m_B);
    QVERIFY(m_SpaceB != 0);
    // B makes a file at once: A, not even running, has read nothing of B's join yet.
    QVERIFY(writeUserFile(m_B->spaceRoot(m_SpaceB) + QStringLiteral("/early.txt"), "joined early\n"));
    const QString ownMember
        = QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1 AND UserStatus = 0").arg(m_SpaceB);
    bool ok = waitUntil([&]() { return m_B->count(ownMember) == 1 && m_B->queuesEmpty(m_SpaceB); },
        cMembersBoundMs, {m_B.get()});
    QVERIFY2(ok, failureText(ok, m_B->queueSummary(m_SpaceB)).constData());

    QVERIFY2(m_A->start(error), qPrintable(error));
    // A makes a file at once too. What B made before A had read B's join waits on A for that
    // join; each device takes the other's join as a device of the same member.
    QVERIFY(writeUserFile(m_A->spaceRoot(m_SpaceA) + QStringLiteral("/before.txt"), "before the leave\n"));
    QString why;
    ok = sameTrees(why);
    QVERIFY2(ok, failureText(ok, why).constData());
    ok = bothDevicesActive();
    QVERIFY2(ok, failureText(ok, QStringLiteral("the devices do not know each other")).constData());
    QVERIFY(QFileInfo::exists(m_B->spaceRoot(m_SpaceB) + QStringLiteral("/before.txt")));
    QVERIFY(QFileInfo::exists(m_A->spaceRoot(m_SpaceA) + QStringLiteral("/early.txt")));
    // One member on each side.
    QCOMPARE(m_A->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1").arg(m_SpaceA)), 1);
    QCOMPARE(m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE SpaceID = %1").arg(m_SpaceB)), 1);
}

// B leaves: the space goes from B once B read its own leave back; A marks B's device as gone and
// stays an active member itself; what A sends meanwhile does not reach B.
void CMemberScenarios::leftDeviceStopsReceiving()
{
    const QString rootB = m_B->spaceRoot(m_SpaceB);
    QVERIFY(m_B->command({{"command", "leave"}, {"spaceID", qint64(m_SpaceB)}, {"deleteFolder", true}})
                .value("ok")
                .toBool());
    const QString spaceRow = QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(m_SpaceB);
    const QString leftDevices
        = QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1 AND DeviceStatus = %2")
              .arg(m_SpaceA)
              .arg(cMembersDeviceLeft);
    bool ok = waitUntil([&]() { return m_B->count(spaceRow) == 0 && m_A->count(leftDevices) == 1; },
        cMembersBoundMs, {m_A.get(), m_B.get()});
    QVERIFY2(
        ok, failureText(ok, QStringLiteral("B's space not gone or B's device not gone on A")).constData());
    QVERIFY(!QFileInfo::exists(rootB + QStringLiteral("/before.txt")));
    QCOMPARE(m_A->rows(QStringLiteral("SELECT UserStatus FROM tbl_user WHERE SpaceID = %1").arg(m_SpaceA)),
        QStringList({QStringLiteral("0")}));

    QVERIFY(writeUserFile(m_A->spaceRoot(m_SpaceA) + QStringLiteral("/after.txt"), "after the leave\n"));
    const QString sent
        = QStringLiteral("SELECT COUNT(*) FROM tbl_version v, tbl_file f WHERE v.FileID = f.ID "
                         "AND f.SpaceID = %1 AND f.Name = 'after.txt'")
              .arg(m_SpaceA);
    ok = waitUntil([&]() { return m_A->count(sent) == 1 && m_A->queuesEmpty(m_SpaceA); }, cMembersBoundMs,
        {m_A.get(), m_B.get()});
    QVERIFY2(ok, failureText(ok, m_A->queueSummary(m_SpaceA)).constData());
    QCOMPARE(m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE Name = 'after.txt'")), 0);
    QCOMPARE(m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")), 0);
}

// B joins again from the access file: it gets everything, including what A made while B was
// away, and what B sends reaches A again.
void CMemberScenarios::rejoinedDeviceCatchesUp()
{
    m_SpaceB = join(*m_B);
    QVERIFY(m_SpaceB != 0);
    // B makes a file at once, while A's row of B's device still says it left: it waits on A for
    // B's new join.
    const QString rootB = m_B->spaceRoot(m_SpaceB);
    QVERIFY(writeUserFile(rootB + QStringLiteral("/back.txt"), "back again\n"));
    QString why;
    bool ok = sameTrees(why);
    QVERIFY2(ok, failureText(ok, why).constData());
    QVERIFY(QFileInfo::exists(rootB + QStringLiteral("/before.txt")));
    QVERIFY(QFileInfo::exists(rootB + QStringLiteral("/after.txt")));
    QVERIFY(QFileInfo::exists(m_A->spaceRoot(m_SpaceA) + QStringLiteral("/back.txt")));
    ok = bothDevicesActive();
    QVERIFY2(ok, failureText(ok, QStringLiteral("the rejoined device is not active on both")).constData());
    // Both devices active again on both, the member too (B read its own earlier leave on the way).
    for (CDevice *device : {m_A.get(), m_B.get()}) {
        const quint32 space = device == m_A.get() ? m_SpaceA : m_SpaceB;
        QCOMPARE(device->rows(
                     QStringLiteral("SELECT COALESCE(d.DeviceStatus, 'none'), u.UserStatus FROM tbl_device "
                                    "d, tbl_user u WHERE d.UserID = u.ID AND u.SpaceID = %1 ORDER BY d.ID")
                         .arg(space)),
            QStringList({QStringLiteral("0|0"), QStringLiteral("0|0")}));
    }
}

} // namespace E2E
