// What a registration leaves behind in a device's user folder, for the tests:
//     QuorvexTestRegistration <device id> <user id> <password hash>
// The registration wizard is not part of the program yet. This writes the ids
// and the password hash the registration server handed out into the start-up
// file of the local account, and activates the device through the program's
// registration client, which makes the device's key pair in its key store and
// hands the public key to the server (the server's key is the pinned one of
// the settings). Exit code 0 when the server took the activation.

#include "IniFile/CGlobalData.h"
#include "RegServerCom/CRegistration.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool deviceOk = false;
    bool userOk = false;
    const uint deviceID = args.value(1).toUInt(&deviceOk);
    const uint userID = args.value(2).toUInt(&userOk);
    const QString passwordHash = args.value(3);
    if (!deviceOk || !userOk || deviceID == 0 || userID == 0 || passwordHash.size() != 32) {
        std::fprintf(stderr, "usage: QuorvexTestRegistration <device id> <user id> <password hash>\n");
        return 2;
    }
    CGlobalData *data = QV2GlobalData();
    if (!data->loadStartupSettings() || data->getLocalUserName().isEmpty()) {
        std::fprintf(stderr, "no local account in %s\n", qPrintable(data->getUserAppPath()));
        return 1;
    }
    data->setRegServerDeviceID(deviceID);
    data->setRegServerUserID(userID);
    data->setLocalUserPasswordMD5(passwordHash);
    if (!data->saveStartupSettings()) {
        std::fprintf(stderr, "the start-up file was not written\n");
        return 1;
    }
    CRegistration registration;
    const int result = registration.tryActivation(
        QStringLiteral("e2e"), deviceID, passwordHash, data->getProgramVersion());
    if (result != 0) {
        std::fprintf(stderr, "activation refused: %d\n", result);
        return 1;
    }
    std::printf("device %u of %s registered\n", deviceID, qPrintable(data->getLocalUserName()));
    return 0;
}
