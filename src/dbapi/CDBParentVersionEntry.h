#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_parentversion: one edge of a file's version tree.
// clang-format off
#define QV_CDBPARENTVERSIONENTRY_VALUES(F)                                                                   \
    F(ID, UInt) F(SpaceID, UInt) F(FileID, UInt) F(VersionID, UInt) F(ParentID, UInt) F(Flags, UInt)         \
    F(DisplayParentID, UInt) F(ClonedVersionID, UInt)
// clang-format on

class CDBParentVersionEntry : public Policy::SafeCloneable<CDBParentVersionEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBPARENTVERSIONENTRY_VALUES)
};
