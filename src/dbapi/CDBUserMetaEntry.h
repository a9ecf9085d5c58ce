#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_usermeta: a profile value of a member.
#define QV_CDBUSERMETAENTRY_VALUES(F)                                                                        \
    F(ID, UInt) F(UserID, UInt) F(SpaceID, UInt) F(Type, Text) F(Name, Text) F(Value, Text)

class CDBUserMetaEntry : public Policy::SafeCloneable<CDBUserMetaEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBUSERMETAENTRY_VALUES)
};
