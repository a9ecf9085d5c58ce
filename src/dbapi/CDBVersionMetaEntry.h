#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_versionmeta: a property of a version (a comment, a published
// link). Created is a millisecond date; Value is never stored null: a null or
// empty text is the empty string.
// clang-format off
#define QV_CDBVERSIONMETAENTRY_VALUES(F)                                                                     \
    F(ID, UInt) F(SpaceID, UInt) F(VersionID, UInt) F(FileID, UInt) F(Type, Bytes) F(Name, Bytes)            \
    F(Value, TextNotNull) F(Created, MsDate) F(CreatorID, Bytes) F(GlobalID, Bytes)
// clang-format on

class CDBVersionMetaEntry : public Policy::SafeCloneable<CDBVersionMetaEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBVERSIONMETAENTRY_VALUES)
};
