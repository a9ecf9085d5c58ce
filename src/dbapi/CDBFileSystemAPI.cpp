#include "CDBFileSystemAPI.h"

CDBFileSystemAPI::CDBFileSystemAPI(const QString &ownerTag)
    : CDBAPI(ownerTag, QString())
{
}

CDBFileSystemAPI::CDBFileSystemAPI(QString ownerTag, QString dataBaseName)
    : CDBAPI(ownerTag, dataBaseName)
{
}

CDBFileSystemAPI::~CDBFileSystemAPI()
{
}
