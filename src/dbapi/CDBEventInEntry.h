#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_eventin: a received event (serialised) waiting to be applied.
#define QV_CDBEVENTINENTRY_VALUES(F) F(ID, UInt) F(SpaceID, UInt) F(EventStatus, UInt) F(Event, Bytes)

class CDBEventInEntry : public Policy::SafeCloneable<CDBEventInEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBEVENTINENTRY_VALUES)
};
