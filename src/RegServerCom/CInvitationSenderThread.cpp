#include "CInvitationSenderThread.h"

#include "CInvitationSender.h"
#include "threading/LogMessageTemplate.h"

CInvitationSenderThread::CInvitationSenderThread(QObject *parent)
    : CBasicThread(std::string("CInvitationSenderThread"), false, nullptr)
    , m_Sender(nullptr)
{
    // Owned by the relay as a member, never through a parent.
    Q_UNUSED(parent)
}

CInvitationSenderThread::~CInvitationSenderThread()
{
    if (QThread::isRunning())
        exitThread(0, 1000, true);
}

void CInvitationSenderThread::setInvitationSender(CInvitationSender *sender)
{
    m_Sender.storeRelease(sender);
}

CInvitationSender *CInvitationSenderThread::getInvitationSender() const
{
    return m_Sender.loadAcquire();
}

int CInvitationSenderThread::runMethod()
{
    CInvitationSender *sender = m_Sender.loadAcquire();
    if (!sender) {
        QV_LOG_CRITICAL << "m_sender == 0";
        return 0;
    }
    sender->processJobs(this);
    return 0;
}
