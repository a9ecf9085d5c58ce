#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_eventout: a local event (serialised) waiting to be sent.
#define QV_CDBEVENTOUTENTRY_VALUES(F) F(ID, UInt) F(SpaceID, UInt) F(EventStatus, UInt) F(Event, Bytes)

class CDBEventOutEntry : public Policy::SafeCloneable<CDBEventOutEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBEVENTOUTENTRY_VALUES)
};
