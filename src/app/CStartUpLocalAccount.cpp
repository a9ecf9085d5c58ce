#include "CStartUpLocalAccount.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "threading/LogMessageTemplate.h"

namespace {

const char *const cDefaultRegServerName = "QuorvexMaster";
const char *const cDefaultRegServerUrl = "https://reg.quorvex.net";
const char *const cDefaultRegServerPath = "/kvas/qv2as/reg/";

} // namespace

void CStartUpLocalAccount::setDefaultRegServer()
{
    CGlobalData *data = QV2GlobalData();
    data->setRegServerName(QString::fromLatin1(cDefaultRegServerName));
    data->setRegServerUrl(QString::fromLatin1(cDefaultRegServerUrl));
    data->setRegServerPath(QString::fromLatin1(cDefaultRegServerPath));
}

bool CStartUpLocalAccount::ensureLocalAccount(const QString &userName, const QString &deviceName)
{
    CGlobalData *data = QV2GlobalData();
    if (!data->isStartUpXmlLoaded())
        data->loadStartupSettings();
    if (!data->getLocalUserName().isEmpty())
        return true;
    if (userName.trimmed().isEmpty() || deviceName.trimmed().isEmpty())
        return false;
    if (data->getRegServerName().isEmpty())
        setDefaultRegServer();
    data->setLocalUserName(userName.trimmed());
    data->setLocalDeviceName(deviceName.trimmed());
    if (data->getGlobalDeviceID().isEmpty())
        data->setGlobalDeviceID(CGlobalIDGenerator::createGlobalID());
    if (!data->saveStartupSettings()) {
        QV_LOG_CRITICAL << "failed to save startup settings";
        return false;
    }
    return data->loadStartupSettings() && !data->getLocalUserName().isEmpty();
}
