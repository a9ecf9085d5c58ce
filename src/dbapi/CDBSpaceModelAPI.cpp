#include "CDBSpaceModelAPI.h"

#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cxxabi.h>
#include <exception>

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
    try {
        CDBAPI::cleanUpRessources();
    } catch (CException *e) {
        QV_LOG_CRITICAL << "Failed to" << "CleanUpRessources failed." << e->what();
        delete e;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to" << "CleanUpRessources failed." << e.what();
    } catch (int i) {
        QV_LOG_CRITICAL << "Failed to" << "CleanUpRessources failed." << "catched int:" << i;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to" << "CleanUpRessources failed." << "Unkown exception.";
    }
}
