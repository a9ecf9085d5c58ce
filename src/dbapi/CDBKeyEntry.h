#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_key: key data stored under a device name; CreationTime is a
// millisecond date. Data is secret: never log it.
#define QV_CDBKEYENTRY_VALUES(F) F(ID, UInt) F(DeviceName, Text) F(CreationTime, Double) F(Data, Bytes)

class CDBKeyEntry : public Policy::SafeCloneable<CDBKeyEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBKEYENTRY_VALUES)
};
