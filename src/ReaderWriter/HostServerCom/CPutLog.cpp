/*
 * Runs an append through the logical protocol; a CDAV protocol can afterwards tell where the
 * message was stored.
 */
#include "CPutLog.h"

#include "ALogicalProtocol.h"
#include "CDAV.h"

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

qint64 CPutLog::storedLogPosition() const
{
    const auto *dav = dynamic_cast<const CDAV *>(m_Protocol);
    return dav ? dav->storedPosition() : -1;
}
