#include "CDBOperationLoop.h"

#include "threading/LogMessageTemplate.h"

void CDBOperationLoop::rollbackAfterFailure(CDBConnection &connection, const char *operationName)
{
    if (!connection.isInTransaction())
        return;
    try {
        connection.rollbackTransaction();
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to " << operationName << "rollback:";
        QV_LOG(CException::logLevelOf(e)) << e->what();
        delete e;
    }
    // A rollback that failed leaves no transaction behind for the next pass to run in.
    connection.abandonTransaction();
}

void CDBOperationLoop::logRepeat(const char *what, const CException *e, int pass, int passes)
{
    QV_LOG_WARNING << what << "met another connection's locks (" << e->getSecondaryErrorCode()
                   << "), made again: pass" << pass << "of" << passes;
}

void CDBOperationLoop::logRetry(const char *operationName, const Exceptions::CDataBaseTransactionError *e)
{
    QV_LOG_WARNING << operationName << "repeated after transaction error" << e->getSecondaryErrorCode();
}
