#pragma once

// The scene of the socket API's query tests: a database of the program's schema with
// three spaces in the space model (A with a file tree, B, C whose members all have
// "@" names), one space only in the database (Z), and their members, devices and member
// metadata as database rows, loaded into the members tree by its controller.
#include "DBAPITestSupport.h"
#include "QV2DataModules/CUserModelController.h"
#include "spaceFacts/CSpaceController.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

namespace QueryScene {

class CScene
{
public:
    // Builds everything; check isValid().
    explicit CScene(const char *testName);
    ~CScene();

    bool isValid() const { return m_Valid; }
    DBAPITest::CFixture &fixture() { return *m_Fixture; }
    CDBAPI *dataBase() { return &m_Fixture->api(); }

    unsigned int spaceA() const { return m_A.spaceId; }
    unsigned int spaceB() const { return m_SpaceB; }
    unsigned int spaceZ() const { return m_SpaceZ; }
    unsigned int fileId(const QByteArray &globalId) const { return m_A.fileId(globalId); }
    unsigned int versionId(const QByteArray &globalId) const { return m_A.versionId(globalId); }

    // The local user's rights in space A (through the space model, as the GUI sets them).
    void setRightsInA(unsigned int rights);

private:
    bool build();

    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    std::unique_ptr<CUserModelController> m_Members;
    DBAPITest::SSeeded m_A;
    unsigned int m_SpaceB = 0;
    unsigned int m_SpaceC = 0;
    unsigned int m_SpaceZ = 0;
    bool m_Valid = false;
};

} // namespace QueryScene
