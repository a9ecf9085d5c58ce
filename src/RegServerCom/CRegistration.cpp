#include "CRegistration.h"

#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "threading/LogMessageTemplate.h"

CRegistration::CRegistration()
    : QObject(nullptr)
{
}

CRegistration::~CRegistration() = default;

void CRegistration::setRegServerUrl(QString url)
{
    m_RegServerUrl = url;
}

// The password hash is a credential: it is never logged.
QString CRegistration::getDepot(quint32 deviceId, QString passwordHash, QString clientVersion)
{
    Q_UNUSED(passwordHash)
    QV_LOG_DEBUG << "getrepository not available yet: device" << deviceId << "version" << clientVersion
                 << "server" << CTransferUrl2(m_RegServerUrl);
    return QString();
}

int CRegistration::getActivationMail(quint32 deviceId, QString passwordHash, QString clientVersion)
{
    Q_UNUSED(passwordHash)
    QV_LOG_DEBUG << "getactivation not available yet: device" << deviceId << "version" << clientVersion;
    return 0;
}

int CRegistration::isActivatedbyLink(quint32 deviceId, QString passwordHash, QString clientVersion)
{
    Q_UNUSED(passwordHash)
    QV_LOG_DEBUG << "isActivated not available yet: device" << deviceId << "version" << clientVersion;
    // Not confirmed: a failed request never counts as a confirmation.
    return -1;
}
