#include "CRegControllerClient.h"

#include "RegServerCom/CRegistration.h"

CRegControllerClient::CRegControllerClient()
    : m_Registration(new CRegistration)
{
}

CRegControllerClient::~CRegControllerClient() = default;

int CRegControllerClient::checkInternetConnection()
{
    return m_Registration->checkInternetConnection();
}

int CRegControllerClient::checkRegServer(const QString &server)
{
    return m_Registration->checkRegServer(server);
}

QString CRegControllerClient::tryRegistration(const QString &deviceName, const QString &distributor,
    const QString &userName, const qvVarCharMD5 &passwordHash, const QString &email, bool emailSearchable,
    const QString &clientVersion, const QString &language, const QString &session, const QString &platform,
    const QString &inviteCode)
{
    return m_Registration->tryRegistration(deviceName, distributor, userName, passwordHash, email,
        emailSearchable, clientVersion, language, session, platform, inviteCode);
}

QString CRegControllerClient::tryConnect(const QString &userName, const qvVarCharMD5 &passwordHash,
    const QString &tmpPassword, const QString &deviceName, const QString &distributor,
    const QString &clientVersion, const QString &platform, bool removeDevice)
{
    // The wizard's login carries no ticket.
    return m_Registration->tryConnect(QString(), userName, passwordHash, tmpPassword, deviceName, distributor,
        clientVersion, platform, removeDevice);
}

int CRegControllerClient::sendPassword(
    const QString &userName, const QString &email, const QString &clientVersion)
{
    return m_Registration->sendPassword(userName, email, clientVersion);
}

int CRegControllerClient::getActivationMail(
    unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
{
    return m_Registration->getActivationMail(deviceID, passwordHash, clientVersion);
}

int CRegControllerClient::isActivatedbyLink(
    unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
{
    return m_Registration->isActivatedbyLink(deviceID, passwordHash, clientVersion);
}

int CRegControllerClient::tryActivation(const QString &code, unsigned int deviceID,
    const qvVarCharMD5 &passwordHash, const QString &clientVersion)
{
    return m_Registration->tryActivation(code, deviceID, passwordHash, clientVersion);
}

QString CRegControllerClient::getDepot(
    unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
{
    return m_Registration->getDepot(deviceID, passwordHash, clientVersion);
}

QString CRegControllerClient::getinfo(unsigned int deviceID, const qvVarCharMD5 &passwordHash,
    unsigned int askedDeviceID, const QString &clientVersion)
{
    return m_Registration->getinfo(deviceID, passwordHash, askedDeviceID, clientVersion);
}

int CRegControllerClient::getMediaUpdate(unsigned int deviceID, const QString &host, const QString &version,
    const QString &mediaFolder, const QString &distributor, const QString &language)
{
    return m_Registration->getMediaUpdate(deviceID, host, version, mediaFolder, distributor, language);
}

int CRegControllerClient::removeRegistration(
    unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
{
    return m_Registration->removeRegistration(deviceID, passwordHash, clientVersion);
}
