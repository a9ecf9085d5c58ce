/*
 * Sets up the local user and device in the start-up settings and decides which registration server
 * they name. ensureLocalAccount is the entry: for an existing user it only corrects the server
 * through keepLocalAccountQuiet, otherwise it stores the names, picks the server, saves and loads
 * again. All functions work on the one shared global data object, so a change is seen at once in
 * memory but lasts only after saveStartupSettings.
 */
#include "CStartUpLocalAccount.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "IniFile/CIniFileSettings.h"
#include "threading/LogMessageTemplate.h"

namespace {

const char *const cDefaultRegServerName = "QuorvexMaster";

QString ownRegServerKey()
{
    return QStringLiteral("communication/defaultRegServerUrl");
}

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

bool CStartUpLocalAccount::setLocalAccountRegServer()
{
    CGlobalData *data = QV2GlobalData();
    const CIniFileSettings *settings = CIniFileSettings::instance();
    // Only a host the user set counts here. Without one, url and path stay empty, so a stored host
    // is replaced by an empty one and the result is true; a second call then finds nothing to
    // change and gives false.
    const bool own = settings->isSetByUser(ownRegServerKey());
    const QString url = own ? settings->getDefaultRegServerUrl() : QString();
    const QString path = own ? settings->getDefaultRegServerPath() : QString();
    bool changed = false;
    if (data->getRegServerName().isEmpty()) {
        data->setRegServerName(QString::fromLatin1(cDefaultRegServerName));
        changed = true;
    }
    if (data->getRegServerUrl() != url) {
        data->setRegServerUrl(url);
        changed = true;
    }
    if (data->getRegServerPath() != path) {
        data->setRegServerPath(path);
        changed = true;
    }
    return changed;
}

bool CStartUpLocalAccount::keepLocalAccountQuiet()
{
    CGlobalData *data = QV2GlobalData();
    if (!data->isLocalAccount())
        return true;
    // Taken before the next call overwrites it, as the log line names both the old and the new
    // host.
    const QString before = data->getRegServerUrl();
    // Nothing changed means nothing to write, so repeated starts leave the settings file alone.
    if (!setLocalAccountRegServer())
        return true;
    const QString after = data->getRegServerUrl();
    QV_LOG_WARNING << "local account: registration host" << QStringLiteral("\"%1\"").arg(before)
                   << "replaced by"
                   << (after.isEmpty() ? QStringLiteral("none (no registration server)")
                                       : QStringLiteral("\"%1\" (the settings' own)").arg(after));
    if (!data->saveStartupSettings()) {
        QV_LOG_WARNING << "failed to save startup settings";
        return false;
    }
    return true;
}

bool CStartUpLocalAccount::ensureLocalAccount(const QString &userName, const QString &deviceName)
{
    CGlobalData *data = QV2GlobalData();
    // Loaded before the user name is tested, else an existing user could look like a missing one.
    if (!data->isStartUpXmlLoaded())
        data->loadStartupSettings();
    if (!data->getLocalUserName().isEmpty()) {
        // The user exists: only an earlier version's built-in host goes (a failed write is logged).
        keepLocalAccountQuiet();
        return true;
    }
    // A name of blanks only counts as empty and is refused before any setting is touched.
    if (userName.trimmed().isEmpty() || deviceName.trimmed().isEmpty())
        return false;
    data->setLocalUserName(userName.trimmed());
    data->setLocalDeviceName(deviceName.trimmed());
    // A file that a first start wrote for the registration wizard holds the built-in host: the
    // local account does not keep it.
    if (!data->hasRegistrationServer())
        setLocalAccountRegServer();
    else if (data->getRegServerName().isEmpty())
        setDefaultRegServer();
    // A device ID already present is kept; a new one is made only when there is none.
    if (data->getGlobalDeviceID().isEmpty())
        data->setGlobalDeviceID(CGlobalIDGenerator::createGlobalID());
    if (!data->saveStartupSettings()) {
        QV_LOG_WARNING << "failed to save startup settings";
        return false;
    }
    // Success is judged by loading the settings again: the user name must still be there
    // afterwards.
    return data->loadStartupSettings() && !data->getLocalUserName().isEmpty();
}
