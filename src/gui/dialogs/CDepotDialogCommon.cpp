#include "gui/dialogs/CDepotDialogCommon.h"

#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"

#include "IniFile/CDepotKeyBackup.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "IniFile/CVersionNumber.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QRegExp>
#include <QRegExpValidator>

namespace DepotDialog {

CPixmaps::CPixmaps()
{
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    info = icons->getPixmap(Icons::Images::INFORMATION, QIcon::Normal, QIcon::Off);
    error = icons->getPixmap(Icons::Images::ERROR, QIcon::Normal, QIcon::Off);
    ok = icons->getPixmap(Icons::Images::OK, QIcon::Normal, QIcon::Off);
}

QValidator *regExpValidator(const QString &pattern, QObject *parent)
{
    return new QRegExpValidator(QRegExp(pattern, Qt::CaseInsensitive, QRegExp::RegExp), parent);
}

QValidator *accessNameValidator(QObject *parent)
{
    const QString refused = QStringLiteral("<>:\"\\\\/|*?\\x0000-\\x001f");
    const QString edge = QStringLiteral("[^\\s.%1]").arg(refused);
    const QString inner = QStringLiteral("(?:[^.%1]|\\.(?!\\.))*").arg(refused);
    return regExpValidator(QStringLiteral("^%1$|^%1%2%1$").arg(edge, inner), parent);
}

void advanceProgressDots(QLabel *label)
{
    label->show();
    const QString text = label->text();
    label->setText(text.size() <= 20 ? text + QLatin1Char('.') : QStringLiteral("."));
}

QString internalErrorText(int error, bool createNew)
{
    const char *context = "CDepotDialog";
    switch (AProtocol::TInternalErrorType(error)) {
    case AProtocol::eRepositoryTrafficLimitReached:
        return QCoreApplication::translate(context, "Repository traffic limit reached!");
    case AProtocol::eAuthenticationFailed:
        return QCoreApplication::translate(context, "Authentication failed!");
    case AProtocol::eBadRequest:
    case AProtocol::eMethodNotAllowed:
    case AProtocol::eBadGateway:
        return QCoreApplication::translate(context, "Server is not compatible to Quorvex!");
    case AProtocol::eConflict:
        if (createNew)
            return QCoreApplication::translate(context, "Depot create failed, could not create Path!");
        break;
    default:
        break;
    }
    return createNew ? QCoreApplication::translate(context, "Error while creating Depot!")
                     : QCoreApplication::translate(context, "Error while updating Depot!");
}

QString proxyLoginText(const QString &depotUrl)
{
    const CDepotFailure failure(CDepotFailure::eProxyAsksLogin, 407);
    // An address that does not parse is not named: the cause alone.
    const QUrl depot(depotUrl);
    return depot.isValid() && !depot.host().isEmpty() ? failure.describe(depot) : failure.causeText();
}

void applyDefaultDepot(bool makeDefault, const QString &keyFilePath)
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    if (makeDefault) {
        settings->setDefaultDepotFile(keyFilePath);
        return;
    }
    const QString standard = QV2GlobalData()->getDefaultSAKName();
    if (QFile::exists(standard))
        settings->setDefaultDepotFile(standard);
}

bool backupKeyFile(const QString &keyFilePath)
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    const QString folder = settings->getDepotFilesPath();
    if (!settings->doBackupSpaceFiles() || folder.isEmpty())
        return true;
    // The copy leaves the device in that folder: sealed under the backup's pass phrase, never as
    // the key folder holds it (its encryption opens to anybody who knows the user name).
    CPassPhraseSeal::TKey key;
    if (!settings->getPSSBackupKey(key)) {
        QV_LOG_WARNING << "depot key file not backed up into" << folder
                       << qPrintable(QStringLiteral(": ") + settings->missingBackupKeyReason());
        return false;
    }
    return CDepotKeyBackup::sealInto(keyFilePath, folder, key);
}

QString clientVersion()
{
    CVersionNumber version;
    const QString path = QV2GlobalData()->getVersionFile();
    if (!version.readFromFile(path, QLatin1Char('.'))) {
        QV_LOG_CRITICAL << "failed to read VersionNumber from:" << path;
        return QString();
    }
    return version.toString(QLatin1Char('.'));
}

QString lowerCaseScheme(const QString &url)
{
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")})
        if (url.startsWith(scheme, Qt::CaseInsensitive))
            return scheme + url.mid(scheme.size());
    return url;
}

QString depotAccount(const CServerAccessKeyFile &key)
{
    const QString host = QUrl(key.getHostUrl().trimmed()).host();
    if (host.isEmpty())
        return QString();
    const QString user = key.getUserName().trimmed();
    return user.isEmpty() ? host : user + QLatin1Char('@') + host;
}

QString depotName(const CServerAccessKeyFile &key, const QString &fileName)
{
    const QString given = key.getHostName().simplified();
    if (!given.isEmpty())
        return given;
    const QString account = depotAccount(key);
    if (!account.isEmpty())
        return account;
    return QFileInfo(fileName).completeBaseName();
}

QMap<QString, QString> depotNames(const QMap<QString, CServerAccessKeyFile> &keys)
{
    QMap<QString, QString> names;
    QHash<QString, int> uses;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const QString name = depotName(it.value(), it.key());
        names.insert(it.key(), name);
        ++uses[name];
    }
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QString account = depotAccount(keys.value(it.key()));
        if (uses.value(it.value()) > 1 && !account.isEmpty() && account != it.value())
            it.value() = QStringLiteral("%1 \u2013 %2").arg(it.value(), account);
    }
    return names;
}

} // namespace DepotDialog
