#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_transferout: an upload job (a message package or a blob).
// TimeStamp has no column: the database layer leaves it null.
// clang-format off
#define QV_CDBUPLOADENTRY_VALUES(F)                                                                          \
    F(ID, UInt) F(SpaceID, UInt) F(Type, UInt) F(Status, UInt) F(TimeStamp, DateTime) F(Position, UInt64)    \
    F(Flags, UInt) F(EventCount, UInt) F(ParentGlobalID, Bytes) F(File, Bytes)
// clang-format on

class CDBUploadEntry : public Policy::SafeCloneable<CDBUploadEntry, CDBEntry>
{
public:
    CDBUploadEntry() { }
    CDBUploadEntry(uint id, uint spaceID, uint type, uint status, qulonglong position, uint flags,
        uint eventCount, const QByteArray &parentGlobalID, const QByteArray &file)
    {
        setID(id);
        setSpaceID(spaceID);
        setType(type);
        setStatus(status);
        setPosition(position);
        setFlags(flags);
        setEventCount(eventCount);
        setParentGlobalID(parentGlobalID);
        setFile(file);
    }

    QV_DB_RECORD_VALUES(QV_CDBUPLOADENTRY_VALUES)
};
