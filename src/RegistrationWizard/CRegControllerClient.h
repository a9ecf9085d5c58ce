#pragma once

#include "IRegControllerClient.h"

#include <memory>

class CRegistration;

// The program's registration client for the controller: every command goes to one
// CRegistration, made with this object (which opens the key store).
class CRegControllerClient : public IRegControllerClient
{
public:
    CRegControllerClient();
    ~CRegControllerClient() override;

    CRegControllerClient(const CRegControllerClient &) = delete;
    CRegControllerClient &operator=(const CRegControllerClient &) = delete;

    int checkInternetConnection() override;
    int checkRegServer(const QString &server) override;
    QString tryRegistration(const QString &deviceName, const QString &distributor, const QString &userName,
        const qvVarCharMD5 &passwordHash, const QString &email, bool emailSearchable,
        const QString &clientVersion, const QString &language, const QString &session,
        const QString &platform, const QString &inviteCode) override;
    QString tryConnect(const QString &userName, const qvVarCharMD5 &passwordHash, const QString &tmpPassword,
        const QString &deviceName, const QString &distributor, const QString &clientVersion,
        const QString &platform, bool removeDevice) override;
    int sendPassword(const QString &userName, const QString &email, const QString &clientVersion) override;
    int getActivationMail(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion) override;
    int isActivatedbyLink(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion) override;
    int tryActivation(const QString &code, unsigned int deviceID, const qvVarCharMD5 &passwordHash,
        const QString &clientVersion) override;
    QString getDepot(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion) override;
    QString getinfo(unsigned int deviceID, const qvVarCharMD5 &passwordHash, unsigned int askedDeviceID,
        const QString &clientVersion) override;
    int getMediaUpdate(unsigned int deviceID, const QString &host, const QString &version,
        const QString &mediaFolder, const QString &distributor, const QString &language) override;
    int removeRegistration(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion) override;

private:
    std::unique_ptr<CRegistration> m_Registration;
};
