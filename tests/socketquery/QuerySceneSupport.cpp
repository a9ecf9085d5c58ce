#include "QuerySceneSupport.h"

#include "QV2DataModules/CApiMemberSnapshot.h"
#include "SpaceFacadeTestSupport.h"

#include <QtDebug>

namespace QueryScene {

namespace {

CApiMemberSnapshot::SMember member(
    unsigned int id, unsigned int spaceID, const QString &name, const QString &globalID, unsigned int rights, int status)
{
    CApiMemberSnapshot::SMember m;
    m.user.setID(id);
    m.user.setSpaceID(spaceID);
    m.user.setUserName(name);
    m.user.setGlobalID(globalID);
    m.user.setRegServName(QStringLiteral("reg"));
    m.user.setRegServUserID(id + 100);
    m.user.setUserRights(CRightMap::ERightFlags(int(rights)));
    m.user.setUserStatus(status);
    return m;
}

CDeviceEntry device(unsigned int id, unsigned int spaceID, unsigned int userID, const QString &globalID,
    const QString &name, double lastOnline, unsigned int status)
{
    CDeviceEntry d;
    d.setID(id);
    d.setSpaceID(spaceID);
    d.setUserID(userID);
    d.setGlobalID(globalID);
    d.setDeviceName(name);
    d.setLastOnline(lastOnline);
    d.setDeviceStatus(status);
    return d;
}

CUserMetaEntry meta(const QString &type, const QString &name, const QString &value)
{
    CUserMetaEntry m;
    m.setType(type);
    m.setName(name);
    m.setValue(value);
    return m;
}

} // namespace

CScene::CScene(const char *testName)
    : m_Fixture(std::make_unique<DBAPITest::CFixture>(testName))
{
    m_Valid = m_Fixture->isValid() && build();
}

CScene::~CScene()
{
    CApiMemberSnapshot::setMembers({});
    if (m_Controller)
        m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

bool CScene::build()
{
    using namespace DBAPITest;
    using SpaceFacadeTest::SSpace;
    if (!m_Fixture->clear())
        return false;
    SSpace a;
    a.name = QStringLiteral("A");
    a.globalId = "SPACEA";
    a.columns.insert(QStringLiteral("SpaceOwner"), 11);
    a.columns.insert(QStringLiteral("URL"), QStringLiteral("https://depot.example/a"));
    const unsigned int spaceA = SpaceFacadeTest::addSpace(*m_Fixture, a);
    SSpace b;
    b.name = QStringLiteral("B");
    b.globalId = "SPACEB";
    b.columns.insert(QStringLiteral("Deleted"), 1);
    m_SpaceB = SpaceFacadeTest::addSpace(*m_Fixture, b);
    SSpace c;
    c.name = QStringLiteral("C");
    c.globalId = "SPACEC";
    m_SpaceC = SpaceFacadeTest::addSpace(*m_Fixture, c);
    if (!spaceA || !m_SpaceB || !m_SpaceC)
        return false;
    // The local user of A is alice.
    if (!SpaceFacadeTest::setSpaceColumn(*m_Fixture, spaceA, QStringLiteral("LocalUser"), 11))
        return false;
    // The root folder is named by the space's id, as the program names it.
    if (!m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET GlobalID = 'SPACEA' WHERE SpaceID = %1 AND Name = '/'").arg(spaceA)))
        return false;
    m_A = m_Fixture->seed({dir("/", "docs", "D1"), dir("/docs/", "sub", "D2"), dir("/docs/", "zz", "D3", 4),
                              dir("/docs/", "trash", "D4", 2), file("/docs/", "a.txt", "F1"),
                              file("/docs/", "b.txt", "F2", 4), file("/docs/", "t.txt", "F4", 2),
                              file("/docs/sub/", "deep.txt", "F6"), file("/", "top.txt", "F7"),
                              version("F1", "V1", 1, 0, 10), version("F1", "V2", 2, 8, 20),
                              version("F2", "V4", 1, 0, 5), version("F2", "V5", 2, 0, 6),
                              version("F2", "V6", 3, 0, 7), version("F4", "V7", 1), version("F6", "V8", 1),
                              version("F7", "V9", 1), parent("V1", ""), parent("V2", "V1", 0, "V1"),
                              parent("V4", ""), parent("V5", "V4", 0, "V4"), parent("V6", "V4", 0, "V4"),
                              current("F1", "V2"), current("F2", "V6"), current("F4", "V7"),
                              current("F6", "V8"), current("F7", "V9")},
        spaceA);
    if (m_A.spaceId != spaceA)
        return false;
    // Version metadata: M1 and M2 on V1, MD on two rows.
    for (const auto &row : {qMakePair(QByteArray("M1"), QByteArray("V1")), qMakePair(QByteArray("M2"), QByteArray("V1")),
             qMakePair(QByteArray("MD"), QByteArray("V2")), qMakePair(QByteArray("MD"), QByteArray("V2"))}) {
        if (!execBound(m_Fixture->admin(),
                QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, VersionID, FileID, Type, Name, Value, "
                               "Created, CreatorID, GlobalID) VALUES (:sid, :vid, :fid, 'comment', :name, "
                               ":value, 1600000000000, 'DEVICE', :gid)"),
                {{QStringLiteral(":sid"), spaceA}, {QStringLiteral(":vid"), m_A.versionId(row.second)},
                    {QStringLiteral(":fid"), m_A.fileId("F1")}, {QStringLiteral(":name"), row.first},
                    {QStringLiteral(":value"), QStringLiteral("Grüße %1").arg(QString::fromLatin1(row.first))},
                    {QStringLiteral(":gid"), row.first}}))
            return false;
    }

    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
    m_Controller->onInitModel();
    // Z exists only in the database, not in the space model.
    m_SpaceZ = m_Fixture->seed({file("/", "z.txt", "FZ"), version("FZ", "VZ", 1), current("FZ", "VZ")}).spaceId;
    if (!m_SpaceZ)
        return false;

    QList<CApiMemberSnapshot::SMember> members;
    auto alice = member(11, spaceA, QStringLiteral("alice"), QStringLiteral("UA"), 1 | 8, 0);
    alice.devices << device(1, spaceA, 11, QStringLiteral("DA1"), QStringLiteral("laptop"), 1600000000123.0, 0)
                  << device(2, spaceA, 11, QStringLiteral("DA2"), QStringLiteral("phone"), 0, 1);
    alice.metas << meta(QStringLiteral("mail"), QStringLiteral("address"), QStringLiteral("alice@example.org"))
                << meta(QStringLiteral("profile"), QStringLiteral("city"), QStringLiteral("Zürich"));
    alice.user.setIsLocalUser(true);
    auto bob = member(12, spaceA, QStringLiteral("bob"), QStringLiteral("UB"), 1, 11);
    auto carol = member(13, spaceA, QStringLiteral("carol@mail"), QStringLiteral("UC"), 1, 7);
    carol.devices << device(3, spaceA, 13, QStringLiteral("DC1"), QStringLiteral("desk"), 0, 0);
    auto dave = member(21, m_SpaceB, QStringLiteral("dave"), QStringLiteral("UD"), 1, 0);
    dave.devices << device(4, m_SpaceB, 21, QStringLiteral("DD1"), QStringLiteral("dd"), 0, 0);
    auto xavier = member(31, m_SpaceC, QStringLiteral("x@y"), QStringLiteral("UX"), 1, 0);
    members << alice << bob << carol << dave << xavier;
    CApiMemberSnapshot::setMembers(members);
    setRightsInA(1 | 1024);
    return true;
}

void CScene::setRightsInA(unsigned int rights)
{
    m_Controller->updateLocalUserRights(m_A.spaceId, CRightMap::ERightFlags(int(rights)));
}

} // namespace QueryScene
