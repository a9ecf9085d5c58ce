#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_user: a member of a space.
// clang-format off
#define QV_CDBUSERENTRY_VALUES(F)                                                                            \
    F(ID, UInt) F(SpaceID, UInt) F(UserName, Text) F(RegServerName, Text) F(RegServerUserID, UInt)           \
    F(GlobalID, Bytes) F(UserType, UInt) F(UserStatus, UInt)
// clang-format on

class CDBUserEntry : public Policy::SafeCloneable<CDBUserEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBUSERENTRY_VALUES)
};
