#include "CPutLog.h"

#include "ALogicalProtocol.h"

CPutLog::CPutLog(ALogicalProtocol *protocol)
    : CLogTransfer(protocol, eOutcomes)
{
}

void CPutLog::processObject()
{
    m_Ran = true;
    if (isValid())
        m_Protocol->putLog();
}
