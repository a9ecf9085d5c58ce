#pragma once

// Membership scenarios of one user's two devices on one depot; each depot's
// test runs the same list. B joins before A's own join is on the depot (A
// made the space while the depot was away and stopped), and both end as the
// same member, and B's file made at once after its join, before A read that
// join, reaches A; B leaves the space, which goes from B while A stays a member
// and goes on alone; B joins again from the access file and makes a file at
// once, which reaches A, and catches up. Every step waits (bounded) for the
// devices' folders, queues or rows.

#include "DepotSupport.h"
#include "DeviceSupport.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

namespace E2E {

class CMemberScenarios : public QObject
{
    Q_OBJECT

public:
    explicit CMemberScenarios(ADepot &depot)
        : m_Depot(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void joinBeforeTheFirstJoinIsOnTheDepot();
    void leftDeviceStopsReceiving();
    void rejoinedDeviceCatchesUp();

private:
    // Empty when `ok`; else why, with both devices' refusals, member rows and diagnostics.
    QByteArray failureText(bool ok, const QString &why) const;
    quint32 join(CDevice &device);
    // Both devices active members on both devices (bounded wait).
    bool bothDevicesActive();
    bool sameTrees(QString &why);

    ADepot &m_Depot;
    QJsonObject m_Space;
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_B;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceB = 0;
    QElapsedTimer m_Clock;
};

// Runs the membership scenarios on the depot as a QtTest program.
int runMemberScenarios(ADepot &depot, int argc, char **argv);

} // namespace E2E
