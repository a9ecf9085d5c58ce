#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_space. DepotUserName and DepotPassword hold the column bytes
// as stored, that is encrypted; the space model decrypts them.
// clang-format off
#define QV_CDBSPACEENTRY_VALUES(F)                                                                           \
    F(ID, UInt) F(LocalUser, UInt) F(SpaceOwner, UInt) F(PollInterval, UInt) F(Priority, Int)               \
    F(SpaceVersion, UInt) F(LastSuccess, DateTime) F(LastFailure, DateTime) F(TransferEnabled, UInt)         \
    F(DownloadContent, UInt) F(SyncStatus, UInt) F(SpaceStatus, UInt) F(SpaceError, UInt) F(Deleted, UInt)   \
    F(VersionCount, UInt) F(DepotType, UInt) F(RestoreID, UInt64) F(SpaceType, Text) F(SpacePassword, Text)  \
    F(GlobalID, Bytes) F(MarkerID, Text) F(DepotGlobalID, Text) F(URL, Text) F(LogPosition, Text)            \
    F(SpaceName, Text) F(OriginalName, Text) F(LocalName, Text) F(SpaceRoot, Text) F(SpaceKey, Bytes)        \
    F(DepotUserName, Bytes) F(DepotPassword, Bytes)
// clang-format on

class CDBSpaceEntry : public Policy::SafeCloneable<CDBSpaceEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBSPACEENTRY_VALUES)
};
