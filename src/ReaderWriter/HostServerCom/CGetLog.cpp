#include "CGetLog.h"

#include "ALogicalProtocol.h"

CGetLog::CGetLog(ALogicalProtocol *protocol)
    : CLogTransfer(protocol, eOutcomesAndPollReports)
{
}

void CGetLog::processObject()
{
    if (isValid())
        m_Protocol->getLog();
}
