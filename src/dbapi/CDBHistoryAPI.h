#pragma once

#include "CDBAPI.h"

// The database access object of the history: the catalogue of CDBAPI, and
// the two history inserts, which only this class hands out.
class CDBHistoryAPI : public CDBAPI
{
public:
    CDBHistoryAPI(QString ownerTag, QString dataBaseName);
    ~CDBHistoryAPI() override;

    using CDBAPI::getPreparedInsertHistory;
    using CDBAPI::getPreparedInsertHistoryMeta;
};
