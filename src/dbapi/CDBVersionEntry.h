#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_version. Created and AddedToSpace are millisecond dates read
// as UTC date-times, TrashTime a millisecond date, ArchiveTime a DATETIME in
// UTC. ArchiveSize starts as -1 (not yet determined). VersionNo is signed, as
// its column (negative until the file's versions are numbered).
// clang-format off
#define QV_CDBVERSIONENTRY_VALUES(F)                                                                         \
    F(ID, UInt) F(SpaceID, UInt) F(FileID, UInt) F(CreatorID, Bytes) F(GlobalID, Bytes) F(Created, MsDate)   \
    F(TrashTime, Double) F(Size, Int64) F(ArchiveSize, Int64MinusOne) F(VersionNo, Int) F(Flags, UInt)        \
    F(AddedToSpace, MsDate) F(Fingerprint, Bytes) F(ArchiveFingerprint, Bytes) F(ArchiveTime, DateTime)      \
    F(DeleterID, Bytes)
// clang-format on

class CDBVersionEntry : public Policy::SafeCloneable<CDBVersionEntry, CDBEntry>
{
public:
    // Flag bits of tbl_version.Flags.
    enum : uint
    {
        cFlagDeleted = 2,
        cFlagCompressed = 4,
        cFlagArchived = 8,
        cFlagCorrupted = 16
    };

    bool isDeleted() const { return (getFlags() & cFlagDeleted) != 0; }
    bool isCompressed() const { return (getFlags() & cFlagCompressed) != 0; }
    bool isArchived() const { return (getFlags() & cFlagArchived) != 0; }
    bool isCorrupted() const { return (getFlags() & cFlagCorrupted) != 0; }

    // "Version: ID=… GlobalID=… File=… Flags=… Size=… Number=… Created=…
    // Creator=… AddedToSpace=… Hash=…".
    QString debug() const override;

    QV_DB_RECORD_VALUES(QV_CDBVERSIONENTRY_VALUES)
};
