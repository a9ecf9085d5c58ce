#pragma once

// What the tests of rights, removals and received metadata share: a temporary folder, a private
// database, a core without GUI over it for the given local user, and member rows made directly.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include <QString>

#include <memory>

class CCore;
class CSpaceController;

namespace MemberRightsTest {

class CCoreOverDatabase
{
public:
    CCoreOverDatabase(const char *testName, const QString &localUser);
    ~CCoreOverDatabase();

    bool isValid() const { return m_Valid; }
    DBAPITest::CFixture &db() { return *m_Db; }
    CCore *core() { return m_Core.get(); }
    CSpaceController *spaceController() const { return m_Spaces; }
    const TestSupport::TempDir &dir() const { return m_Dir; }

    // A member row (registration server "reg") of the space; its row id, 0 on failure.
    unsigned int addMember(unsigned int spaceID, const QString &name, const QString &globalID, int rights, int status);

private:
    TestSupport::TempDir m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Db;
    std::unique_ptr<CCore> m_Core;
    CSpaceController *m_Spaces = nullptr;
    bool m_Valid = false;
};

} // namespace MemberRightsTest
