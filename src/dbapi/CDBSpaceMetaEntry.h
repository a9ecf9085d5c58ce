#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_spacemeta: a typed name/value property of a space.
#define QV_CDBSPACEMETAENTRY_VALUES(F)                                                                       \
    F(ID, UInt) F(SpaceID, UInt) F(Name, Bytes) F(Type, Bytes) F(Value, Text)

class CDBSpaceMetaEntry : public Policy::SafeCloneable<CDBSpaceMetaEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBSPACEMETAENTRY_VALUES)
};
