/*
 * Builds the spaces that the files tree and versions list tests work on. The fixture opens a test
 * database, points the shared space and file models at it and creates the space controller. A
 * space description, such as the two ready-made ones here, then goes through addSpace(), which
 * stores the space, its device and its rows and reloads the facade. Because the models are shared,
 * one fixture at a time can be in use, and it has to outlive the controllers that read from its
 * database.
 */
#include "GuiFilesSupport.h"

#include "DBAPIMemberTestSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "SpaceFacadeTestSupport.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

namespace GuiFilesTest {

using namespace DBAPITest;

CGuiFilesFixture::CGuiFilesFixture(const char *testName)
    : m_Db(std::make_unique<CFixture>(testName))
{
    // Leaves the fixture invalid and without a controller; callers ask isValid() before they use
    // it.
    if (!m_Db->isValid())
        return;
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Db->dataBaseName());
    CExternalFileController::s_FileModel->setDataBaseName(m_Db->dataBaseName());
    m_Spaces = std::make_unique<CSpaceController>();
    m_Valid = true;
}

CGuiFilesFixture::~CGuiFilesFixture()
{
    // The controller is missing when the database could not be set up. Otherwise it is finalized
    // and destroyed before the database it reads.
    if (m_Spaces)
        m_Spaces->finalize();
    m_Spaces.reset();
    m_Db.reset();
}

QString CGuiFilesFixture::rootOf(const QString &name)
{
    return QStringLiteral("/tmp/qvt-%1/").arg(name);
}

SSeeded CGuiFilesFixture::addSpace(const SSpaceDesc &desc)
{
    SpaceFacadeTest::SSpace space;
    space.name = desc.name;
    space.globalId = desc.globalId;
    space.rights = desc.rights;
    space.columns = desc.columns;
    // Inserted after the copy of the description's columns, so it replaces a SpaceRoot given
    // there.
    space.columns.insert(QStringLiteral("SpaceRoot"), rootOf(desc.name));
    const unsigned int spaceID = SpaceFacadeTest::addSpace(*m_Db, space);
    if (!spaceID)
        return {};
    // The local user's id was assigned when the space was added. The device needs it as its owner,
    // and the rows seeded below name that device as their creator.
    const unsigned int me
        = m_Db->count(QStringLiteral("SELECT LocalUser FROM tbl_space WHERE ID = %1").arg(spaceID));
    // A failure from here on leaves the space in the database; the caller sees spaceId 0 and the
    // facade is not reloaded.
    if (!DBAPIMemberTest::addDevice(*m_Db, spaceID, me, "DEVICE", QStringLiteral("laptop"), 0))
        return {};
    SSeeded seeded = m_Db->seed(desc.rows, spaceID);
    // The root folder is not among the described rows, so its id is looked up by its name.
    seeded.rootId = unsigned(m_Db->count(
        QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 AND Name = '/'").arg(spaceID)));
    // Comes last, so that the facade is loaded with everything seeded above.
    reloadSpaces();
    return seeded;
}

void CGuiFilesFixture::reloadSpaces()
{
    m_Spaces->onInitModel();
}

QString tooLongName()
{
    // 296 letters and the 4 of ".txt" make 300, more than the 255 that common file systems allow
    // for a name.
    return QString(296, QLatin1Char('L')) + QStringLiteral(".txt");
}

SSpaceDesc projectsSpace()
{
    SSpaceDesc desc;
    desc.name = QStringLiteral("Projects");
    desc.globalId = "GPROJECTS";
    // Rows refer to rows further up: a folder stands before its content, a file before its
    // versions, and versions before their parents and the current mark. The last number of a
    // version is its size in bytes: 2560 is 2.5 * 1024, 1572864 is 1.5 * 1024 * 1024. The files
    // given a 2 are those in the trash, the one with a 4 is in conflict.
    desc.rows = {
        dir(QStringLiteral("/"), QStringLiteral("a"), "GDA"),
        dir(QStringLiteral("/a/"), QStringLiteral("b"), "GDAB"),
        dir(QStringLiteral("/"), QStringLiteral("b"), "GDB"),
        dir(QStringLiteral("/"), QStringLiteral("docs"), "GDOCS"),
        dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "GSUB"),
        file(QStringLiteral("/docs/"), QStringLiteral("file2"), "GF2"),
        file(QStringLiteral("/docs/"), QStringLiteral("file10"), "GF10"),
        file(QStringLiteral("/docs/"), QStringLiteral("big.bin"), "GBIG"),
        file(QStringLiteral("/docs/"), QStringLiteral("mid.bin"), "GMID"),
        file(QStringLiteral("/docs/sub/"), QStringLiteral("deep.txt"), "GDEEP"),
        file(QStringLiteral("/"), QStringLiteral("top.txt"), "GTOP"),
        file(QStringLiteral("/"), QStringLiteral("c.txt"), "GC", 4),
        file(QStringLiteral("/"), tooLongName(), "GLONG"),
        file(QStringLiteral("/docs/"), QStringLiteral("gone.txt"), "GGONE", 2),
        file(QStringLiteral("/"), QStringLiteral("old.txt"), "GOLD", 2),
        version("GF2", "VF2", 1, 8, 2560),
        version("GF10", "VF10", 1, 8, 10240),
        version("GBIG", "VBIG", 1, 8, 1572864),
        version("GMID", "VMID", 1, 8, 921600),
        version("GDEEP", "VDEEP", 1, 8, 5),
        version("GTOP", "VT1", 1, 8, 10),
        version("GTOP", "VT2", 2, 8, 20),
        version("GTOP", "VT3", 3, 8, 2560),
        version("GC", "VC1", 1, 8, 7),
        version("GLONG", "VLONG", 1, 8, 1),
        version("GGONE", "VGONE", 1, 8, 100),
        version("GOLD", "VOLD", 1, 8, 300),
        version("GC", "VC2", 2, 8, 8),
        version("GC", "VC3", 3, 8, 9),
        DBAPITest::parent("VT1", ""),
        DBAPITest::parent("VT2", "VT1", 0, "VT1"),
        DBAPITest::parent("VT3", "VT2", 0, "VT2"),
        // c.txt is in conflict: versions 2 and 3 both come from version 1.
        DBAPITest::parent("VC1", ""),
        DBAPITest::parent("VC2", "VC1", 0, "VC1"),
        DBAPITest::parent("VC3", "VC1", 0, "VC1"),
        current("GF2", "VF2"),
        current("GF10", "VF10"),
        current("GBIG", "VBIG"),
        current("GMID", "VMID"),
        current("GDEEP", "VDEEP"),
        current("GTOP", "VT3"),
        current("GC", "VC1"),
        current("GLONG", "VLONG"),
        current("GGONE", "VGONE"),
        current("GOLD", "VOLD"),
    };
    return desc;
}

SSpaceDesc photosSpace()
{
    SSpaceDesc desc;
    desc.name = QStringLiteral("Photos");
    desc.globalId = "GPHOTOS";
    // None of these global ids occurs in projectsSpace(), since both spaces may go into the same
    // database.
    desc.rows = {
        dir(QStringLiteral("/"), QStringLiteral("pics"), "GPICS"),
        file(QStringLiteral("/"), QStringLiteral("p.jpg"), "GPJPG"),
        file(QStringLiteral("/"), QStringLiteral("gonep.jpg"), "GPGONE", 2),
        version("GPJPG", "VPJPG", 1, 8, 4096),
        version("GPGONE", "VPGONE", 1, 8, 50),
        current("GPJPG", "VPJPG"),
        current("GPGONE", "VPGONE"),
    };
    return desc;
}

bool saveWorkDepotKey(const QString &path, const QByteArray &depotID)
{
    CServerAccessKeyFile key(path);
    key.setType(CServerAccessKeyFile::eWebDav);
    key.setVersion(QV2GlobalData()->getSAKFileVersion());
    key.setGlobalDepotID(depotID);
    key.setSakhType(CServerAccessKeyFile::eLocalDepot);
    key.setHostUrl(QStringLiteral("dav://dav.example.org:8443/remote"));
    key.setHostName(QStringLiteral("Work depot"));
    key.setOwnerName(QStringLiteral("me"));
    key.setUserName(QStringLiteral("anna"));
    key.setPassword(QStringLiteral("old password"));
    // Two logins meet in this file: the user name and password above are for the depot, while this
    // pair is the local user's own and protects the saved key. Both must be set before save().
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    return key.save(true, true);
}

} // namespace GuiFilesTest
