#pragma once

#include "RegServerCom/qvVarCharMD5.h"

#include <QString>

// The registration-server commands the registration controller sends, as one small seam:
// the program's client forwards them to CRegistration, tests script the answers.
// Integer results are the server's "intresult" (-1 when the request failed); text results
// are empty when the request failed. Password digests are credentials: never logged.
class IRegControllerClient
{
public:
    virtual ~IRegControllerClient() { }

    // "ping"; 0 when the server answered.
    virtual int checkInternetConnection() = 0;
    virtual int checkRegServer(const QString &server) = 0;
    // "register"; the answer text up to "</quorvex>".
    virtual QString tryRegistration(const QString &deviceName, const QString &distributor,
        const QString &userName, const qvVarCharMD5 &passwordHash, const QString &email, bool emailSearchable,
        const QString &clientVersion, const QString &language, const QString &session,
        const QString &platform, const QString &inviteCode)
        = 0;
    // "connect"; the answer text.
    virtual QString tryConnect(const QString &userName, const qvVarCharMD5 &passwordHash,
        const QString &tmpPassword, const QString &deviceName, const QString &distributor,
        const QString &clientVersion, const QString &platform, bool removeDevice)
        = 0;
    // "sendPasswd".
    virtual int sendPassword(const QString &userName, const QString &email, const QString &clientVersion) = 0;
    // "getactivation"; greater than 0 when the e-mail was sent.
    virtual int getActivationMail(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
        = 0;
    // "isActivated"; 0 once the account's e-mail is confirmed.
    virtual int isActivatedbyLink(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
        = 0;
    // "activate"; 0 when the code was accepted.
    virtual int tryActivation(const QString &code, unsigned int deviceID, const qvVarCharMD5 &passwordHash,
        const QString &clientVersion)
        = 0;
    // "getrepository"; the encrypted access key document.
    virtual QString getDepot(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
        = 0;
    // "getinfo"; the answer text.
    virtual QString getinfo(unsigned int deviceID, const qvVarCharMD5 &passwordHash,
        unsigned int askedDeviceID, const QString &clientVersion)
        = 0;
    // "getMediaUpdate"; 0 on success.
    virtual int getMediaUpdate(unsigned int deviceID, const QString &host, const QString &version,
        const QString &mediaFolder, const QString &distributor, const QString &language)
        = 0;
    // "remove"; 0 when the server withdrew the device.
    virtual int removeRegistration(
        unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
        = 0;
};
