#include "CDBSpaceModelAPI.h"

CDBSpaceModelAPI::CDBSpaceModelAPI(QString ownerTag, QString dataBaseName)
    : CDBAPI(ownerTag, dataBaseName)
{
}

CDBSpaceModelAPI::~CDBSpaceModelAPI()
{
    // CDBAPI's destructor clears the statements with its own clean-up.
}

void CDBSpaceModelAPI::cleanUpRessources()
{
    if (!m_Connection.isValid())
        return;
    // The base clean-up catches and logs its own failures.
    CDBAPI::cleanUpRessources();
}
