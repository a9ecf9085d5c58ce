/*
 * Seeds a database with known spaces, members, devices, metadata and a file tree, then loads it
 * through the program's own controllers. The order in build() matters: rows are written first,
 * because the controllers read them when they are initialised, and space Z is added only after the
 * space model has been read. A step that fails ends the build, and isValid() stays false. The
 * destructor finalizes the controllers before the fixture goes.
 */
#include "QuerySceneSupport.h"

#include "QV2DataModules/CUserModelController.h"
#include "SpaceFacadeTestSupport.h"

#include <QtDebug>

namespace QueryScene {

namespace {

// The member rows the scene seeds, with fixed ids the tests name.
struct SMemberRow
{
    // Fixed instead of assigned by the database, so that expected texts such as "11:alice:UA" can
    // name it.
    unsigned int id;
    unsigned int spaceID;
    const char *name;
    const char *globalID;
    // Bit flags, stored in the column UserType.
    unsigned int rights;
    int status;
};

struct SDeviceRow
{
    unsigned int id;
    unsigned int userID;
    const char *globalID;
    const char *name;
    // A double holds a value such as 1600000000123 exactly, while 32 bits would not be enough.
    double lastOnline;
    unsigned int status;
};

struct SMetaRow
{
    unsigned int userID;
    const char *type;
    const char *name;
    const char *value;
};

// The server-side user id is derived as id + 100, so alice with 11 gets 111 and the two ids can't
// be mistaken for each other.
bool addMember(DBAPITest::CFixture &fixture, const SMemberRow &m)
{
    return DBAPITest::execBound(fixture.admin(),
        QStringLiteral(
            "INSERT INTO tbl_user (ID, SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
            "UserType, UserStatus) VALUES (:id, :sid, :name, 'reg', :rid, :gid, :type, :status)"),
        {{QStringLiteral(":id"), m.id}, {QStringLiteral(":sid"), m.spaceID},
            {QStringLiteral(":name"), QString::fromUtf8(m.name)}, {QStringLiteral(":rid"), m.id + 100},
            {QStringLiteral(":gid"), QByteArray(m.globalID)}, {QStringLiteral(":type"), m.rights},
            {QStringLiteral(":status"), m.status}});
}

// The space is passed separately, since a device row names only its user. Unlike for members, the
// server-side id equals the local one.
bool addDevice(DBAPITest::CFixture &fixture, unsigned int spaceID, const SDeviceRow &d)
{
    return DBAPITest::execBound(fixture.admin(),
        QStringLiteral(
            "INSERT INTO tbl_device (ID, SpaceID, UserID, RegServerDeviceID, GlobalID, DeviceName, "
            "LastOnline, DeviceStatus) VALUES (:id, :sid, :uid, :rid, :gid, :name, :online, :status)"),
        {{QStringLiteral(":id"), d.id}, {QStringLiteral(":sid"), spaceID}, {QStringLiteral(":uid"), d.userID},
            {QStringLiteral(":rid"), d.id}, {QStringLiteral(":gid"), QByteArray(d.globalID)},
            {QStringLiteral(":name"), QString::fromUtf8(d.name)}, {QStringLiteral(":online"), d.lastOnline},
            {QStringLiteral(":status"), d.status}});
}

// The texts are read as UTF-8, which the city "Zürich" needs.
bool addMeta(DBAPITest::CFixture &fixture, unsigned int spaceID, const SMetaRow &m)
{
    return DBAPITest::execBound(fixture.admin(),
        QStringLiteral("INSERT INTO tbl_usermeta (UserID, SpaceID, Type, Name, Value) "
                       "VALUES (:uid, :sid, :type, :name, :value)"),
        {{QStringLiteral(":uid"), m.userID}, {QStringLiteral(":sid"), spaceID},
            {QStringLiteral(":type"), QString::fromUtf8(m.type)},
            {QStringLiteral(":name"), QString::fromUtf8(m.name)},
            {QStringLiteral(":value"), QString::fromUtf8(m.value)}});
}

} // namespace

CScene::CScene(const char *testName)
    : m_Fixture(std::make_unique<DBAPITest::CFixture>(testName))
{
    // build() runs only on a valid fixture. Otherwise the controllers stay null and the scene
    // invalid.
    m_Valid = m_Fixture->isValid() && build();
}

// Either controller may be null after a failed build. The members go before the spaces, and the
// fixture goes last, so both controllers are finalized while it still exists.
CScene::~CScene()
{
    if (m_Members)
        m_Members->finalize();
    m_Members.reset();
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
    // This is alice's id. Her row follows further down, so the space refers to it before it
    // exists.
    a.columns.insert(QStringLiteral("SpaceOwner"), 11);
    a.columns.insert(QStringLiteral("URL"), QStringLiteral("https://depot.example/a"));
    // The local users are members seeded below.
    a.withUser = false;
    const unsigned int spaceA = SpaceFacadeTest::addSpace(*m_Fixture, a);
    SSpace b;
    b.name = QStringLiteral("B");
    b.globalId = "SPACEB";
    // B is marked as deleted, yet its id is kept and dave is its local user.
    b.columns.insert(QStringLiteral("Deleted"), 1);
    b.withUser = false;
    m_SpaceB = SpaceFacadeTest::addSpace(*m_Fixture, b);
    SSpace c;
    c.name = QStringLiteral("C");
    c.globalId = "SPACEC";
    c.withUser = false;
    m_SpaceC = SpaceFacadeTest::addSpace(*m_Fixture, c);
    // addSpace() answers 0 when it fails.
    if (!spaceA || !m_SpaceB || !m_SpaceC)
        return false;
    // The members as the database keeps them. alice is A's local user (found as such through
    // her devices), dave and xavier those of B and C; eve was kicked from A.
    const SMemberRow members[] = {{11, spaceA, "alice", "UA", 1 | 8, 0}, {12, spaceA, "bob", "UB", 1, 11},
        {13, spaceA, "carol@mail", "UC", 1, 7}, {14, spaceA, "eve", "UE", 1, 5},
        {21, m_SpaceB, "dave", "UD", 1 | 1024, 0}, {31, m_SpaceC, "x@y", "UX", 1 | 1024, 0}};
    for (const SMemberRow &row : members) {
        if (!addMember(*m_Fixture, row))
            return false;
    }
    // Paired with the space, because SDeviceRow does not hold it. DE1 belongs to the kicked eve
    // and DC1 to carol, whose name has an "@", so tests can look for devices that exist as rows
    // but must not be found.
    const QPair<unsigned int, SDeviceRow> devices[] = {{spaceA, {1, 11, "DA1", "laptop", 1600000000123.0, 0}},
        {spaceA, {2, 11, "DA2", "phone", 0, 1}}, {spaceA, {3, 13, "DC1", "desk", 0, 0}},
        {spaceA, {5, 14, "DE1", "gone", 0, 0}}, {m_SpaceB, {4, 21, "DD1", "dd", 0, 0}}};
    for (const auto &row : devices) {
        if (!addDevice(*m_Fixture, row.first, row.second))
            return false;
    }
    // eve's address is there for the same purpose: a row that look-ups must not return.
    for (const SMetaRow &row :
        {SMetaRow {11, "mail", "address", "alice@example.org"}, SMetaRow {11, "profile", "city", "Zürich"},
            SMetaRow {14, "mail", "address", "eve@example.org"}}) {
        if (!addMeta(*m_Fixture, spaceA, row))
            return false;
    }
    // Set only now, when the members named as local users have their rows.
    for (const auto &local : {qMakePair(spaceA, 11u), qMakePair(m_SpaceB, 21u), qMakePair(m_SpaceC, 31u)}) {
        if (!SpaceFacadeTest::setSpaceColumn(
                *m_Fixture, local.first, QStringLiteral("LocalUser"), local.second))
            return false;
    }
    // The root folder is named by the space's id, as the program names it.
    if (!m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET GlobalID = 'SPACEA' WHERE SpaceID = %1 AND Name = '/'")
                .arg(spaceA)))
        return false;
    // The last number of a file or folder is its flag value: 2 for the trashed D4 and F4, 4 for
    // the conflicted D3 and F2. F2 has V5 and V6 both descending from V4, which leaves two
    // versions without a successor, and V6 is the current one. F1 has the plain chain V1, V2.
    m_A = m_Fixture->seed(
        {dir("/", "docs", "D1"), dir("/docs/", "sub", "D2"), dir("/docs/", "zz", "D3", 4),
            dir("/docs/", "trash", "D4", 2), file("/docs/", "a.txt", "F1"), file("/docs/", "b.txt", "F2", 4),
            file("/docs/", "t.txt", "F4", 2), file("/docs/sub/", "deep.txt", "F6"),
            file("/", "top.txt", "F7"), version("F1", "V1", 1, 0, 10), version("F1", "V2", 2, 8, 20),
            version("F2", "V4", 1, 0, 5), version("F2", "V5", 2, 0, 6), version("F2", "V6", 3, 0, 7),
            version("F4", "V7", 1), version("F6", "V8", 1), version("F7", "V9", 1), parent("V1", ""),
            parent("V2", "V1", 0, "V1"), parent("V4", ""), parent("V5", "V4", 0, "V4"),
            parent("V6", "V4", 0, "V4"), current("F1", "V2"), current("F2", "V6"), current("F4", "V7"),
            current("F6", "V8"), current("F7", "V9")},
        spaceA);
    // The tree must have gone into the existing space A and not into a new one.
    if (m_A.spaceId != spaceA)
        return false;
    // Version metadata: M1 and M2 on V1, MD on two rows.
    for (const auto &row :
        {qMakePair(QByteArray("M1"), QByteArray("V1")), qMakePair(QByteArray("M2"), QByteArray("V1")),
            qMakePair(QByteArray("MD"), QByteArray("V2")), qMakePair(QByteArray("MD"), QByteArray("V2"))}) {
        // The global id also serves as the name, so M1 reads "M1:M1:Grüße M1" in the tests. MD
        // comes twice and makes a look-up by that id ambiguous.
        if (!execBound(m_Fixture->admin(),
                QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, VersionID, FileID, Type, Name, Value, "
                               "Created, CreatorID, GlobalID) VALUES (:sid, :vid, :fid, 'comment', :name, "
                               ":value, 1600000000000, 'DEVICE', :gid)"),
                {{QStringLiteral(":sid"), spaceA}, {QStringLiteral(":vid"), m_A.versionId(row.second)},
                    {QStringLiteral(":fid"), m_A.fileId("F1")}, {QStringLiteral(":name"), row.first},
                    {QStringLiteral(":value"),
                        QStringLiteral("Grüße %1").arg(QString::fromLatin1(row.first))},
                    {QStringLiteral(":gid"), row.first}}))
            return false;
    }

    // The model must know the database before onInitModel() reads from it.
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
    m_Controller->onInitModel();
    // Z exists only in the database, not in the space model.
    m_SpaceZ
        = m_Fixture->seed({file("/", "z.txt", "FZ"), version("FZ", "VZ", 1), current("FZ", "VZ")}).spaceId;
    // Z is seeded after the controller was initialised and without a given space id, so the
    // fixture makes a new space that the model has not seen.
    if (!m_SpaceZ)
        return false;

    // The members tree, read from those rows by its own controller.
    CExternalUserModelController::s_UserModel.setDataBaseName(m_Fixture->dataBaseName());
    // Comes after all member, device and metadata rows, since the tree is filled from them.
    m_Members = std::make_unique<CUserModelController>();
    m_Members->onInitModel();
    // Gives the tests a known starting point for the rights in A, which they can change through
    // setRightsInA().
    setRightsInA(1 | 1024);
    return true;
}

// Needs the space controller and the id of A, so it works only after build() has got that far.
void CScene::setRightsInA(unsigned int rights)
{
    m_Controller->updateLocalUserRights(m_A.spaceId, CRightMap::ERightFlags(int(rights)));
}

} // namespace QueryScene
