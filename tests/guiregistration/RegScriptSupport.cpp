#include "RegScriptSupport.h"

#include "IniFile/CGlobalData.h"

#include <QFile>

QStringList CScriptedRegClient::commands() const
{
    QStringList names;
    for (const SCall &call : m_Calls)
        names.append(call.command);
    return names;
}

int CScriptedRegClient::count(const QString &command) const
{
    return commands().count(command);
}

CScriptedRegClient::SCall CScriptedRegClient::last(const QString &command) const
{
    for (int i = m_Calls.size() - 1; i >= 0; --i) {
        if (m_Calls.at(i).command == command)
            return m_Calls.at(i);
    }
    return SCall();
}

QVariant CScriptedRegClient::answer(const QString &command, const QVariant &fallback)
{
    QList<QVariant> &queued = m_Queued[command];
    if (!queued.isEmpty())
        return queued.takeFirst();
    return m_Answers.value(command, fallback);
}

int CScriptedRegClient::intCall(const SCall &call, int fallback)
{
    m_Calls.append(call);
    if (m_DuringRequest)
        m_DuringRequest(call);
    return answer(call.command, fallback).toInt();
}

QString CScriptedRegClient::textCall(const SCall &call)
{
    m_Calls.append(call);
    if (m_DuringRequest)
        m_DuringRequest(call);
    return answer(call.command, QString()).toString();
}

namespace {

CScriptedRegClient::SCall makeCall(const QString &command, const QStringList &texts,
    const qvVarCharMD5 *hash = nullptr, unsigned int deviceID = 0, bool flag = false)
{
    CScriptedRegClient::SCall call;
    call.command = command;
    call.texts = texts;
    call.passwordHex = hash ? hash->toHex() : QString();
    call.deviceID = deviceID;
    call.flag = flag;
    return call;
}

} // namespace

int CScriptedRegClient::checkInternetConnection()
{
    return intCall(makeCall(QStringLiteral("ping"), {}), 0);
}

int CScriptedRegClient::checkRegServer(const QString &server)
{
    return intCall(makeCall(QStringLiteral("checkRegServer"), {server}), 0);
}

QString CScriptedRegClient::tryRegistration(const QString &deviceName, const QString &distributor,
    const QString &userName, const qvVarCharMD5 &passwordHash, const QString &email, bool emailSearchable,
    const QString &clientVersion, const QString &language, const QString &session, const QString &platform,
    const QString &inviteCode)
{
    return textCall(makeCall(QStringLiteral("register"),
        {deviceName, distributor, userName, email, clientVersion, language, session, platform, inviteCode},
        &passwordHash, 0, emailSearchable));
}

QString CScriptedRegClient::tryConnect(const QString &userName, const qvVarCharMD5 &passwordHash,
    const QString &tmpPassword, const QString &deviceName, const QString &distributor,
    const QString &clientVersion, const QString &platform, bool removeDevice)
{
    return textCall(makeCall(QStringLiteral("connect"),
        {userName, tmpPassword, deviceName, distributor, clientVersion, platform}, &passwordHash, 0,
        removeDevice));
}

int CScriptedRegClient::sendPassword(
    const QString &userName, const QString &email, const QString &clientVersion)
{
    return intCall(makeCall(QStringLiteral("sendPasswd"), {userName, email, clientVersion}));
}

int CScriptedRegClient::getActivationMail(
    unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
{
    return intCall(makeCall(QStringLiteral("getactivation"), {clientVersion}, &passwordHash, deviceID));
}

int CScriptedRegClient::isActivatedbyLink(
    unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
{
    return intCall(makeCall(QStringLiteral("isActivated"), {clientVersion}, &passwordHash, deviceID));
}

int CScriptedRegClient::tryActivation(const QString &code, unsigned int deviceID,
    const qvVarCharMD5 &passwordHash, const QString &clientVersion)
{
    return intCall(makeCall(QStringLiteral("activate"), {code, clientVersion}, &passwordHash, deviceID));
}

QString CScriptedRegClient::getDepot(
    unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
{
    return textCall(makeCall(QStringLiteral("getrepository"), {clientVersion}, &passwordHash, deviceID));
}

QString CScriptedRegClient::getinfo(unsigned int deviceID, const qvVarCharMD5 &passwordHash,
    unsigned int askedDeviceID, const QString &clientVersion)
{
    return textCall(makeCall(
        QStringLiteral("getinfo"), {QString::number(askedDeviceID), clientVersion}, &passwordHash, deviceID));
}

int CScriptedRegClient::getMediaUpdate(unsigned int deviceID, const QString &host, const QString &version,
    const QString &mediaFolder, const QString &distributor, const QString &language)
{
    return intCall(makeCall(QStringLiteral("getMediaUpdate"),
        {host, version, mediaFolder, distributor, language}, nullptr, deviceID));
}

int CScriptedRegClient::removeRegistration(
    unsigned int deviceID, const qvVarCharMD5 &passwordHash, const QString &clientVersion)
{
    return intCall(makeCall(QStringLiteral("remove"), {clientVersion}, &passwordHash, deviceID));
}

QString RegScript::answer(const QString &inner)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><quorvex>%1</quorvex>").arg(inner);
}

QString RegScript::accountAnswer(int status, unsigned int userID, unsigned int deviceID, const QString &extra)
{
    return answer(QStringLiteral("<status>%1</status><userid>%2</userid><deviceid>%3</deviceid>%4")
                      .arg(status)
                      .arg(userID)
                      .arg(deviceID)
                      .arg(extra));
}

QString RegScript::depotDocument()
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><document type=\"http\" version=\"2.0\">"
        "<globalDepotID>G</globalDepotID><HostUrl>u</HostUrl><HostName>h</HostName><Password>p</Password>"
        "<OwnerName>o</OwnerName><RepositoryID>7</RepositoryID><RepositoryName>r</RepositoryName>"
        "<RepositorySize>8</RepositorySize><RepositoryTraffic>9</RepositoryTraffic>"
        "<RepositoryCreated>02.01.2011 03:04:05</RepositoryCreated><ContractNumber>c</ContractNumber>"
        "<AdminLink>a</AdminLink><ShopLink>s</ShopLink><Distributor>d</Distributor></document>");
}

void RegScript::clearAccount()
{
    CGlobalData *data = QV2GlobalData();
    data->setLocalUserName(QString());
    data->setLocalUserEmail(QString());
    data->setLocalDeviceName(QString());
    data->setLocalUserPasswordMD5(QString());
    data->setLocalUserPasswordSHA256(QString());
    data->setRegServerDeviceID(0);
    data->setRegServerUserID(0);
    data->setGlobalDeviceID(QString());
    data->setDistributor(QStringLiteral("QVX"));
    const QString folder = data->getUserAppPath();
    for (const char *name : {"startUp.xml", "startUp.xml.old", "KVLM.Keys"})
        QFile::remove(folder + QString::fromLatin1(name));
    QFile::remove(data->getDefaultSAKName());
}
