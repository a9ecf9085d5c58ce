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

// What the registration server handed out to a device.
struct SRegisteredAccount
{
    const char *user;
    const char *device;
    int deviceID;
    int userID;
    const char *passwordHash;
};

// Prepares the device as registered at the fake registration server with the account (the
// server's address and pinned key in its settings, its ids, password hash and key pair in its
// user folder, its key and the user's device on the server) and starts it. `autoAccept`: the
// device answers invitations at once. `pollSeconds`: how often the device asks the registration
// server for its messages on its own (by default only rarely: it reads when a step asks, or after
// an upload). False with the reason.
bool startRegisteredDevice(CFakeRegServer &server, CDevice &device, const SRegisteredAccount &account,
    bool autoAccept, QString &error, int pollSeconds = 3600);

class CInviteScenarios : public QObject
{
    Q_OBJECT

public:
    explicit CInviteScenarios(ADepot &depot)
        : m_Depot(depot)
    {
    }

    using SAccount = SRegisteredAccount;

private slots:
    void initTestCase();
    void cleanupTestCase();

    void invitedUserJoins();
    void filesFlowBothWays();
    void removedMemberIsCutOff();

private:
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
