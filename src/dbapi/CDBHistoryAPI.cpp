#include "CDBHistoryAPI.h"

CDBHistoryAPI::CDBHistoryAPI(QString ownerTag, QString dataBaseName)
    : CDBAPI(ownerTag, dataBaseName)
{
}

CDBHistoryAPI::~CDBHistoryAPI()
{
}
