#pragma once

#include "CDBEntry.h"
#include "CDBRecordFields.h"

// One row of tbl_apiconfig: a socket-API configuration file.
#define QV_CDBAPICONFIGENTRY_VALUES(F) F(ID, UInt) F(ConfigFile, Text)

class CDBApiConfigEntry : public Policy::SafeCloneable<CDBApiConfigEntry, CDBEntry>
{
    QV_DB_RECORD_VALUES(QV_CDBAPICONFIGENTRY_VALUES)
};
