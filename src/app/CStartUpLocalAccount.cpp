#include "CStartUpLocalAccount.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "IniFile/CIniFileSettings.h"
#include "threading/LogMessageTemplate.h"

namespace {

const char *const cDefaultRegServerName = "QuorvexMaster";

} // namespace

void CStartUpLocalAccount::setDefaultRegServer()
{
    CGlobalData *data = QV2GlobalData();
    data->setRegServerName(QString::fromLatin1(cDefaultRegServerName));
    // The default host is a setting, so a test or staging installation can point elsewhere.
    const CIniFileSettings *settings = CIniFileSettings::instance();
    data->setRegServerUrl(settings->getDefaultRegServerUrl());
    data->setRegServerPath(settings->getDefaultRegServerPath());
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
