#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_device: a device of a member; LastOnline is a millisecond date.
// clang-format off
#define QV_CDBDEVICEENTRY_VALUES(F)                                                                          \
    F(ID, UInt) F(SpaceID, UInt) F(UserID, UInt) F(RegServerDeviceID, UInt) F(GlobalID, Bytes)               \
    F(DeviceName, Text) F(LastOnline, Double) F(DeviceStatus, UInt)
// clang-format on

class CDBDeviceEntry : public Policy::SafeCloneable<CDBDeviceEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBDEVICEENTRY_VALUES)
};
