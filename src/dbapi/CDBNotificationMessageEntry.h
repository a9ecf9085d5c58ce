#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_notificationmessage: a notification e-mail waiting to be sent.
// clang-format off
#define QV_CDBNOTIFICATIONMESSAGEENTRY_VALUES(F)                                                             \
    F(ID, UInt) F(SpaceID, UInt) F(FileID, UInt) F(VersionID, UInt) F(Type, UInt) F(Status, UInt)            \
    F(Created, DateTime) F(Subject, Text) F(MessageText, Text) F(Receivers, Text)
// clang-format on

class CDBNotificationMessageEntry : public Policy::SafeCloneable<CDBNotificationMessageEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBNOTIFICATIONMESSAGEENTRY_VALUES)
};
