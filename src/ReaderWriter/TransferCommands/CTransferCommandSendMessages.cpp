/*
 * Drives one log append held as a CPutLog. Starting or fetching it requires that it is set, while
 * aborting, resetting and the range query accept an empty command.
 */
#include "CTransferCommandSendMessages.h"

#include "ReaderWriter/HostServerCom/CPutLog.h"
#include "threading/QVAssert.h"

CTransferCommandSendMessages::CTransferCommandSendMessages() { }

// The append stays with the source, so a copy is empty and needs its own through setTransfer().
CTransferCommandSendMessages::CTransferCommandSendMessages(const CTransferCommandSendMessages &other)
    : ATransferCommand(other)
    , m_EventCount(other.m_EventCount)
    , m_LostEntry(other.m_LostEntry)
    , m_SentAgain(other.m_SentAgain)
{
}

CTransferCommandSendMessages::~CTransferCommandSendMessages()
{
    if (m_PutLog)
        m_PutLog->deleteLater();
}

CPutLog *CTransferCommandSendMessages::getTransfer() const
{
    QV_THROW_ASSERT(m_PutLog);
    return m_PutLog;
}

bool CTransferCommandSendMessages::holdsSpentTransfer() const
{
    // False for an empty command too, so false alone doesn't mean an append is ready.
    return m_PutLog && m_PutLog->hasRun();
}

void CTransferCommandSendMessages::abort()
{
    // The in-transfer flag is left untouched here, unlike in the blob commands.
    if (m_PutLog)
        m_PutLog->abort();
}

void CTransferCommandSendMessages::reset()
{
    if (m_PutLog)
        m_PutLog->reset();
}

bool CTransferCommandSendMessages::hostDontSupportRangeRequest() const
{
    return m_PutLog ? m_PutLog->hostDontSupportRangeRequest() : false;
}

void CTransferCommandSendMessages::startTransfer()
{
    QV_THROW_ASSERT(m_PutLog);
    markStarted();
    m_PutLog->processObject();
}
