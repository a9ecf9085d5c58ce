#pragma once

#include "CDBRecordFields.h"

// One row of tbl_file: a file or folder of a space. A plain value class, not
// a CDBEntry. Created and TrashTime are millisecond dates; FSID, NameConfirmed
// and Permissions start as 0 instead of null.
// clang-format off
#define QV_CDBFILEENTRY_VALUES(F)                                                                            \
    F(ID, UInt) F(SpaceID, UInt) F(CreatorID, Bytes) F(CurrentVersionID, UInt) F(CurrentVersionInFSID, UInt) \
    F(Name, Text) F(Path, Text) F(FSID, UInt64Zero) F(GlobalID, Bytes) F(Created, MsDate)                    \
    F(TrashTime, Double) F(Flags, UInt) F(NameConfirmed, UIntZero) F(Permissions, UIntZero)
// clang-format on

class CDBFileEntry
{
public:
    // Flag bits of tbl_file.Flags.
    enum : uint
    {
        cFlagDirectory = 1,
        cFlagDeleted = 2,
        cFlagConflicted = 4
    };

    bool isDirectory() const { return (getFlags() & cFlagDirectory) != 0; }
    bool isDeleted() const { return (getFlags() & cFlagDeleted) != 0; }

    QV_DB_RECORD_VALUES(QV_CDBFILEENTRY_VALUES)
};
