#pragma once

// What the tests of received member events share: a private database, a core without GUI over
// it, spaces with their local user, members with devices, and received events stored as
// incoming rows and handed to the core as the supervisor hands them.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class AEvent;
class CCore;
class CSpaceController;

namespace MemberEventsTest {

const char *const cLocalUser = "Evt-Me";
const char *const cLocalDevice = "DEV-EVT-ME";

class CMemberEventsFixture
{
public:
    explicit CMemberEventsFixture(const char *testName);
    ~CMemberEventsFixture();

    bool isValid() const { return m_Valid; }
    DBAPITest::CFixture &db() { return *m_Db; }
    CCore *core() { return m_Core.get(); }
    CSpaceController *spaceController();
    const TestSupport::TempDir &dir() const { return m_Dir; }

    // A space with its root folder (and hidden folder) and, unless localRights is negative, the
    // local user as an active member of it with this device ("U-ME-<space>").
    unsigned int addSpace(const QString &name, int localRights = 2047, unsigned int syncStatus = 0);
    QString rootOf(const QString &name) const;
    QString globalIDOf(const QString &name) const;
    QString localGlobalUserID(unsigned int spaceID) const { return QStringLiteral("U-ME-%1").arg(spaceID); }
    // A member row ("U-<name>") with one device per id given, all in `status`; its row id.
    unsigned int addMember(unsigned int spaceID, const QString &name, unsigned int rights,
        const QStringList &devices, unsigned int status = 0);
    // Stores the event as an incoming row (its event id set) and hands it to the core, which
    // takes the hold.
    void deliver(AEvent *event);
    // Incoming rows of the space still stored.
    int eventRows(unsigned int spaceID) const;
    // One column of one member ("" when there is none).
    QString memberColumn(unsigned int spaceID, const QString &name, const QString &column) const;

private:
    TestSupport::TempDir m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Db;
    std::unique_ptr<CCore> m_Core;
    bool m_Valid = false;
};

} // namespace MemberEventsTest
