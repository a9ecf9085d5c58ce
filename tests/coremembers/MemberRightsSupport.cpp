#include "MemberRightsSupport.h"

#include "CoreSlotsSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CExternalSpaceController.h"
#include "QV2DataModules/CSpaceModel.h"
#include "core/CCore.h"

#include <QFile>
#include <QStringList>

namespace MemberRightsTest {

CCoreOverDatabase::CCoreOverDatabase(const char *testName, const QString &localUser)
{
    if (!m_Dir.isValid())
        return;
    m_Db = std::make_unique<DBAPITest::CFixture>(testName);
    if (!m_Db->isValid() || !m_Db->clear())
        return;
    // The settings file lives in the temporary folder, never in the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir.filePath(QStringLiteral("config"))));
    if (!CIniFileSettings::instance()->fileName().startsWith(m_Dir.path()))
        return;
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Db->dataBaseName());
    QV2GlobalData()->setLocalUserName(localUser);
    m_Core = CCoreTestAccess::makeCore();
    if (!m_Core)
        return;
    m_Spaces = CCoreTestAccess::spaceController(m_Core.get());
    m_Valid = true;
}

CCoreOverDatabase::~CCoreOverDatabase()
{
    m_Core.reset();
    m_Db.reset();
}

unsigned int CCoreOverDatabase::addMember(
    unsigned int spaceID, const QString &name, const QString &globalID, int rights, int status)
{
    if (!m_Db->exec(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                                   "GlobalID, UserType, UserStatus) VALUES (%1, '%2', 'reg', 7, '%3', %4, %5)")
                        .arg(spaceID)
                        .arg(name, globalID)
                        .arg(rights)
                        .arg(status)))
        return 0;
    const QStringList ids = m_Db->rows(
        QStringLiteral("SELECT ID FROM tbl_user WHERE SpaceID = %1 AND UserName = '%2'").arg(spaceID).arg(name));
    return ids.size() == 1 ? ids.first().toUInt() : 0;
}

} // namespace MemberRightsTest
