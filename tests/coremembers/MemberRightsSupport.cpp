/*
 * Runs a core over a private database for a chosen local user and writes member rows straight into
 * tbl_user. addMember inserts a row, looks up its id and hands it to showMember, which loads the
 * member into the user model. Only a member the model then knows counts as added.
 */
#include "MemberRightsSupport.h"

#include "CoreSlotsSupport.h"
#include "IniFile/CGlobalData.h"
#include "QV2DataModules/CUserModelController.h"

#include <QStringList>

namespace MemberRightsTest {

CCoreOverDatabase::CCoreOverDatabase(const char *testName, const QString &localUser)
    : CSpacesFixture(testName)
{
    QV2GlobalData()->setLocalUserName(localUser);
}

unsigned int CCoreOverDatabase::addMember(
    unsigned int spaceID, const QString &name, const QString &globalID, int rights, int status)
{
    if (!db().exec(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                                  "GlobalID, UserType, UserStatus) VALUES (%1, '%2', 'reg', 7, '%3', %4, %5)")
                       .arg(spaceID)
                       .arg(name, globalID)
                       .arg(rights)
                       .arg(status)))
        return 0;
    const QStringList ids
        = db().rows(QStringLiteral("SELECT ID FROM tbl_user WHERE SpaceID = %1 AND UserName = '%2'")
                        .arg(spaceID)
                        .arg(name));
    // A second member of the same name in one space yields two ids, so 0 is returned although the
    // new row stays stored.
    if (ids.size() != 1)
        return 0;
    const unsigned int userID = ids.first().toUInt();
    return showMember(spaceID, userID) ? userID : 0;
}

bool CCoreOverDatabase::showMember(unsigned int spaceID, unsigned int userID)
{
    CUserModelController *members = CCoreTestAccess::userModelController(core());
    if (!members)
        return false;
    members->addUserByLocalID(spaceID, userID);
    // Only a start value for the output argument: the result tells whether the model knows the
    // member, not which status it has.
    CTreeItemUserBase::_EUserStatus_ status = CTreeItemUserBase::eActive;
    return members->getUserStatusByID(userID, status);
}

} // namespace MemberRightsTest
