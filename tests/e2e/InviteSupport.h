#pragma once

// A second user by invitation, through either depot and the fake registration
// server (hosted in the test process, apart from the depot): anna's device A
// creates a space and invites bert through the registration server; bert's
// device C accepts on its own (automatic acceptance), joins, and files flow
// both ways. Then A removes bert: the space goes from C, A's later changes do
// not reach it, and what C sent after the removal is refused by A.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "RegServerSupport.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

namespace E2E {

class CInviteScenarios : public QObject
{
    Q_OBJECT

public:
    explicit CInviteScenarios(ADepot &depot)
        : m_Depot(depot)
    {
    }

    // What the registration server handed out to a device.
    struct SAccount
    {
        const char *user;
        const char *device;
        int deviceID;
        int userID;
        const char *passwordHash;
    };

private slots:
    void initTestCase();
    void cleanupTestCase();

    void invitedUserJoins();
    void filesFlowBothWays();
    void removedMemberIsCutOff();

private:
    bool setUpDevice(CDevice &device, const SAccount &account, bool autoAccept, QString &error);
    QString failureText(const QString &why) const;
    qlonglong filesNamed(CDevice &device, quint32 spaceID, const QString &name);
    void syncFrom(CDevice &device, quint32 spaceID, const QString &relative, const QByteArray &content);

    ADepot &m_Depot;
    CFakeRegServer m_RegServer;
    std::unique_ptr<CDevice> m_A;
    std::unique_ptr<CDevice> m_C;
    quint32 m_SpaceA = 0;
    quint32 m_SpaceC = 0;
    QElapsedTimer m_Clock;
};

// Runs the invitation scenarios on the depot as a QtTest program.
int runInviteScenarios(ADepot &depot, int argc, char **argv);

} // namespace E2E
