#pragma once

#include "CDBFileEntry.h"

// A file row as the socket-API queries report it: the file's values and the
// global ids of its current version, of the version present in the space
// folder and of its space.
#define QV_CDBAPIFILEENTRY_VALUES(F)                                                                         \
    F(CurrentVersionGlobalID, Bytes) F(CurrentVersionInFSGlobalID, Bytes) F(GlobalSpaceID, Bytes)

class CDBApiFileEntry : public CDBFileEntry
{
    QV_DB_RECORD_MORE_VALUES(CDBFileEntry, QV_CDBAPIFILEENTRY_VALUES)
};
