// Membership through a depot of our own hosting protocol (the protocol's test
// server and the fake registration server, hosted in this test process): the
// user's second device leaves a shared space, the space goes from that device
// and the other device records the leave; changes made meanwhile do not reach
// the device that left; it joins again from the access file and ends with the
// same folder as the device that stayed.

#include "DeviceSupport.h"
#include "OwnDepotSupport.h"

#include <QElapsedTimer>
#include <QtTest>

using E2E::CDevice;

namespace {

const int cMembersSyncBoundMs = 240000;
// A device's status in the member lists once its own leave was read back.
const int cMembersDeviceLeft = 4;

} // namespace

class TstE2EMembers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void createAndJoin();
    void leftDeviceStopsReceiving();
    void rejoinedDeviceCatchesUp();

private:
    QString failureText(const QString &why) const;
    quint32 join(CDevice &device);
    QJsonObject accessFile() const;

    COwnDepot m_Depot;
    COwnDepot::SSpace m_Created;
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_B;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    QElapsedTimer m_Clock;
};

void TstE2EMembers::initTestCase()
{
    m_Clock.start();
    QVERIFY(m_Depot.start());
    m_A.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annapc")));
    m_B.reset(new CDevice(QStringLiteral("anna"), QStringLiteral("annabook")));
    for (CDevice *device : {m_A.get(), m_B.get()}) {
        QVERIFY(E2E::writeDeviceSettings(*device, m_Depot.deviceSettings(), false));
        QString error;
        QVERIFY2(device->prepare(error), qPrintable(error));
        QVERIFY(E2E::writeDeviceSettings(*device, m_Depot.deviceSettings(), true));
        QVERIFY2(device->start(error), qPrintable(error));
    }
}

void TstE2EMembers::cleanupTestCase()
{
    for (CDevice *device : {m_A.get(), m_B.get()})
        if (device && device->isRunning())
            QVERIFY2(device->stop(), qPrintable(device->diagnostics()));
    m_A.reset();
    m_B.reset();
    qInfo("membership scenarios took %lld ms", m_Clock.elapsed());
}

// The lines of a device's logs that tell why a member event was refused, and its member rows,
// printed one by one (a failure message is cut short).
void printMembersState(CDevice &device, const QString &who)
{
    QStringList lines;
    for (const QString &line : device.logText().split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("refused")) || line.contains(QLatin1String("not known yet")))
            lines << line.left(300);
    for (const QString &line : lines.mid(lines.size() - 12))
        qInfo("%s: %s", qPrintable(who), qPrintable(line));
    qInfo("%s devices: %s", qPrintable(who),
        qPrintable(device.rows("SELECT SpaceID, UserID, HEX(GlobalID), DeviceStatus FROM tbl_device").join(';')));
    qInfo("%s members: %s", qPrintable(who),
        qPrintable(device.rows("SELECT SpaceID, ID, UserName, HEX(GlobalID), UserStatus FROM tbl_user").join(';')));
}

QString TstE2EMembers::failureText(const QString &why) const
{
    printMembersState(*m_A, QStringLiteral("A"));
    printMembersState(*m_B, QStringLiteral("B"));
    const QString text = why + m_A->diagnostics() + m_B->diagnostics();
    // A zero byte in a log would end the message early.
    return QString(text).remove(QChar(0));
}

QJsonObject TstE2EMembers::accessFile() const
{
    return QJsonObject {{"name", "Shared"}, {"url", m_Created.url}, {"globalID", m_Created.globalID},
        {"key", QString::fromLatin1(m_Created.key)}, {"password", QString::fromLatin1(m_Created.passwordHex)},
        {"owner", "anna::QuorvexMaster"}};
}

quint32 TstE2EMembers::join(CDevice &device)
{
    QString error;
    const quint32 id = device.addSpace(false, accessFile(), error);
    if (id == 0)
        qWarning("join refused: %s", qPrintable(error));
    return id;
}

void TstE2EMembers::createAndJoin()
{
    m_Created = m_Depot.createSpace(4712);
    QString error;
    m_SpaceA = m_A->addSpace(true, accessFile(), error);
    QVERIFY2(m_SpaceA != 0, qPrintable(error));
    m_SpaceB = join(*m_B);
    QVERIFY(m_SpaceB != 0);
    QVERIFY(E2E::writeUserFile(m_A->spaceRoot(m_SpaceA) + QStringLiteral("/before.txt"), "before the leave\n"));
    QVERIFY(m_A->requestScan(m_SpaceA));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cMembersSyncBoundMs, why),
        qPrintable(failureText(why)));
    QVERIFY(QFileInfo::exists(m_B->spaceRoot(m_SpaceB) + QStringLiteral("/before.txt")));
}

void TstE2EMembers::leftDeviceStopsReceiving()
{
    const QString rootB = m_B->spaceRoot(m_SpaceB);
    QVERIFY(m_B->command({{"command", "leave"}, {"spaceID", qint64(m_SpaceB)}, {"deleteFolder", true}})
                .value("ok")
                .toBool());
    // B removes the space once it has read its own leave back; A marks B's device as gone.
    const QString spaceRow = QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(m_SpaceB);
    const QString leftDevices
        = QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1 AND DeviceStatus = %2")
              .arg(m_SpaceA)
              .arg(cMembersDeviceLeft);
    QVERIFY2(E2E::waitUntil([&]() { return m_B->count(spaceRow) == 0 && m_A->count(leftDevices) == 1; },
                 cMembersSyncBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(m_A->rows("SELECT SpaceID, DeviceStatus FROM tbl_device").join(';') + " / "
            + m_B->rows("SELECT ID, Deleted FROM tbl_space").join(';'))));
    QVERIFY(!QFileInfo::exists(rootB + QStringLiteral("/before.txt")));

    // A goes on alone: its change is sent, and nothing of it arrives on B.
    QVERIFY(E2E::writeUserFile(m_A->spaceRoot(m_SpaceA) + QStringLiteral("/after.txt"), "after the leave\n"));
    QVERIFY(m_A->requestScan(m_SpaceA));
    const QString sent = QStringLiteral("SELECT COUNT(*) FROM tbl_version v, tbl_file f WHERE v.FileID = f.ID "
                                        "AND f.SpaceID = %1 AND f.Name = 'after.txt'")
                             .arg(m_SpaceA);
    QVERIFY2(E2E::waitUntil([&]() { return m_A->count(sent) == 1 && m_A->queuesEmpty(m_SpaceA); },
                 cMembersSyncBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(m_A->queueSummary(m_SpaceA))));
    QCOMPARE(m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE Name = 'after.txt'")), 0);
    QCOMPARE(m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")), 0);
}

void TstE2EMembers::rejoinedDeviceCatchesUp()
{
    m_SpaceB = join(*m_B);
    QVERIFY(m_SpaceB != 0);
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cMembersSyncBoundMs, why),
        qPrintable(failureText(why)));
    const QString rootB = m_B->spaceRoot(m_SpaceB);
    QVERIFY(QFileInfo::exists(rootB + QStringLiteral("/before.txt")));
    QVERIFY(QFileInfo::exists(rootB + QStringLiteral("/after.txt")));
    // The rejoined device sends again.
    QVERIFY(E2E::writeUserFile(rootB + QStringLiteral("/back.txt"), "back again\n"));
    QVERIFY(m_B->requestScan(m_SpaceB));
    // Known fault: the other device marked the whole member (its own too) as gone when one of its
    // devices left, and refuses what the rejoined device sends.
    QEXPECT_FAIL("", "a device's leave marks its whole member as gone on the other devices", Abort);
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cMembersSyncBoundMs, why),
        qPrintable(failureText(why)));
}

QTEST_GUILESS_MAIN(TstE2EMembers)
#include "tst_e2emembers.moc"
