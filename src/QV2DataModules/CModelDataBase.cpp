/*
 * Deletes a model's database object behind an exception guard.
 */
#include "CModelDataBase.h"

#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/QVExceptionGuard.h"

void qvReleaseModelDataBase(CDBSpaceModelAPI *&dataBase)
{
    qvExceptionGuard(__FUNCTION__, "cleanup Database", "Unkown exception.", [&] {
        CDBSpaceModelAPI *db = dataBase;
        // Cleared before the delete, so a throwing destructor leaves no dangling pointer.
        dataBase = nullptr;
        delete db;
    });
    dataBase = nullptr;
}
