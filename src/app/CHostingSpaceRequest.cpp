#include "app/CHostingSpaceRequest.h"

#include "threading/QVAssert.h"

CHostingSpaceRequest::CHostingSpaceRequest(QObject *parent)
    : IHostingSpaceRequest(parent)
{
    QV_CHECKED_CONNECT("connectionResult", &m_Thread, &CBasicThread::threadFinished, this,
        &CHostingSpaceRequest::onThreadFinished, Qt::QueuedConnection);
}

CHostingSpaceRequest::~CHostingSpaceRequest()
{
    m_Thread.disconnect(this);
    m_Thread.wait();
}

bool CHostingSpaceRequest::start(const SRequest &request)
{
    if (!m_Receiver)
        m_Receiver.reset(new CThreadedReceiver(nullptr));
    m_Receiver->reset();
    m_Receiver->m_SpaceTitle = request.spaceTitle;
    m_Receiver->m_HostUrl = request.hostUrl;
    m_Receiver->m_HostName = request.hostName;
    m_Receiver->m_RepositoryName = request.repositoryName;
    m_Receiver->m_RepositoryID = request.repositoryID;
    m_Receiver->m_ContractNumber = request.contractNumber;
    m_Receiver->m_RepositoryPassword = request.repositoryPassword;
    m_Receiver->m_ClientVersion = request.clientVersion;
    m_Receiver->m_SendEmail = request.sendEmail;
    m_Receiver->m_Existing = request.existing;
    return m_Thread.startThread(m_Receiver.get(), QThread::InheritPriority);
}

void CHostingSpaceRequest::onThreadFinished()
{
    // The worker has handed its receiver back; it ends its run right after the signal.
    m_Thread.wait();
    if (!m_Receiver)
        return;
    emit answered(m_Receiver->m_Success && !m_Receiver->m_SpaceUrl.isEmpty(), m_Receiver->m_SpaceUrl,
        m_Receiver->m_ErrorText);
}
