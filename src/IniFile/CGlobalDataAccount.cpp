// Account and start-up state of the global data: the values kept in the
// start-up file, the password and account flags, language, media hashes and
// the names read from the system.
#include "CGlobalData.h"

#include "CIniFileSettings.h"
#include "CXMLStartupReaderWriter.h"
#include "ILanguageSource.h"
#include "IniFileText.h"
#include "threading/LogMessageTemplate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <atomic>

#include <pwd.h>
#include <unistd.h>

namespace {

// Set once at start-up, read from any thread.
std::atomic<const ILanguageSource *> s_LanguageSource {nullptr};

const unsigned int cMaxPasswordRetries = 3;
const qint64 cHashBlockSize = 1048576;

using IniFileText::L;

// Text members: an empty value leaves the member as it was.
void takeText(const QHash<QString, QString> &settings, const char *key, QString &member)
{
    const QString value = settings.value(L(key));
    if (!value.isEmpty())
        member = value;
}

// Numbers travel as signed 32-bit decimal text; a value that does not parse is ignored.
template <typename T> void takeNumber(const QHash<QString, QString> &settings, const char *key, T &member)
{
    const QString value = settings.value(L(key));
    if (value.isEmpty())
        return;
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    if (ok)
        member = static_cast<T>(number);
}

} // namespace

bool CGlobalData::isSafeDistributor(const QString &code)
{
    if (code.isEmpty() || code == QLatin1String(".") || code == QLatin1String(".."))
        return false;
    for (const QChar c : code) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

// ---- Account values ------------------------------------------------------------------

QString CGlobalData::getLocalDeviceName() const
{
    QMutexLocker locker(&m_Mutex);
    return m_LocalDeviceName;
}

void CGlobalData::setLocalDeviceName(const QString &name)
{
    QMutexLocker locker(&m_Mutex);
    m_LocalDeviceName = name;
}

unsigned int CGlobalData::getRegServerDeviceID() const
{
    QMutexLocker locker(&m_Mutex);
    return m_RegServerDeviceID;
}

void CGlobalData::setRegServerDeviceID(unsigned int id)
{
    QMutexLocker locker(&m_Mutex);
    m_RegServerDeviceID = id;
}

bool CGlobalData::hasRegistrationServer() const
{
    return getRegServerDeviceID() != 0;
}

bool CGlobalData::isLocalAccount() const
{
    return !getLocalUserName().isEmpty() && !hasRegistrationServer();
}

bool CGlobalData::mayAskServer(const QString &settingKey) const
{
    return hasRegistrationServer() || CIniFileSettings::instance()->isSetByUser(settingKey);
}

QString CGlobalData::getLocalUserName() const
{
    QMutexLocker locker(&m_Mutex);
    return m_LocalUserName;
}

void CGlobalData::setLocalUserName(const QString &name)
{
    QMutexLocker locker(&m_Mutex);
    m_LocalUserName = name;
    recomputeUserNameAtRegserverLocked();
}

QString CGlobalData::getLocalUserEmail() const
{
    QMutexLocker locker(&m_Mutex);
    return m_LocalUserEmail;
}

void CGlobalData::setLocalUserEmail(const QString &email)
{
    QMutexLocker locker(&m_Mutex);
    m_LocalUserEmail = email;
}

unsigned int CGlobalData::getRegServerUserID() const
{
    QMutexLocker locker(&m_Mutex);
    return m_RegServerUserID;
}

void CGlobalData::setRegServerUserID(unsigned int id)
{
    QMutexLocker locker(&m_Mutex);
    m_RegServerUserID = id;
}

QString CGlobalData::getLocalUserPasswordMD5() const
{
    QMutexLocker locker(&m_Mutex);
    return m_LocalUserPasswordMD5;
}

void CGlobalData::setLocalUserPasswordMD5(const QString &hash)
{
    QMutexLocker locker(&m_Mutex);
    m_LocalUserPasswordMD5 = hash;
}

QString CGlobalData::getLocalUserPasswordSHA256() const
{
    QMutexLocker locker(&m_Mutex);
    return m_LocalUserPasswordSHA256;
}

void CGlobalData::setLocalUserPasswordSHA256(const QString &hash)
{
    QMutexLocker locker(&m_Mutex);
    m_LocalUserPasswordSHA256 = hash;
}

QString CGlobalData::getGlobalDeviceID() const
{
    QMutexLocker locker(&m_Mutex);
    return m_GlobalDeviceID;
}

void CGlobalData::setGlobalDeviceID(const QString &id)
{
    QMutexLocker locker(&m_Mutex);
    m_GlobalDeviceID = id;
}

QString CGlobalData::getRegServerName() const
{
    QMutexLocker locker(&m_Mutex);
    return m_RegServerName;
}

void CGlobalData::setRegServerName(const QString &name)
{
    QMutexLocker locker(&m_Mutex);
    m_RegServerName = name;
    recomputeUserNameAtRegserverLocked();
}

QString CGlobalData::getRegServerUrl() const
{
    QMutexLocker locker(&m_Mutex);
    return m_RegServerUrl;
}

void CGlobalData::setRegServerUrl(const QString &url)
{
    QMutexLocker locker(&m_Mutex);
    m_RegServerUrl = url;
}

QString CGlobalData::getRegServerPath() const
{
    QMutexLocker locker(&m_Mutex);
    return m_RegServerPath;
}

void CGlobalData::setRegServerPath(const QString &path)
{
    QMutexLocker locker(&m_Mutex);
    m_RegServerPath = path;
}

int CGlobalData::getUpdateAvailable() const
{
    QMutexLocker locker(&m_Mutex);
    return m_UpdateAvailable;
}

void CGlobalData::setUpdateAvailable(int state)
{
    QMutexLocker locker(&m_Mutex);
    m_UpdateAvailable = state;
}

QString CGlobalData::getDistributor() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Distributor;
}

void CGlobalData::setDistributor(QString distributor)
{
    // The code names the media folder, whose files may be deleted.
    if (!distributor.isEmpty() && !isSafeDistributor(distributor)) {
        QV_LOG_WARNING << "refusing distributor code that is no plain folder name:" << distributor;
        return;
    }
    QMutexLocker locker(&m_Mutex);
    m_Distributor = distributor;
}

QString CGlobalData::getLocalUserNameAtRegserver() const
{
    QMutexLocker locker(&m_Mutex);
    return m_LocalUserNameAtRegserver;
}

void CGlobalData::recomputeUserNameAtRegserverLocked()
{
    // Joined, not formatted: a "%1" inside a name stays as it is.
    m_LocalUserNameAtRegserver = m_LocalUserName + getRegServerUsernameDivider() + m_RegServerName;
}

// ---- Start-up file -----------------------------------------------------------------------

bool CGlobalData::isStartUpXmlLoaded() const
{
    QMutexLocker locker(&m_Mutex);
    return m_StartUpXmlLoaded;
}

QHash<QString, QString> CGlobalData::getStartupSettings() const
{
    QMutexLocker locker(&m_Mutex);
    QHash<QString, QString> settings;
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_DEVICE_NAME), m_LocalDeviceName);
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_DEVICE_ID),
        QString::number(static_cast<int>(m_RegServerDeviceID)));
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_USER_NAME), m_LocalUserName);
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_USER_EMAIL), m_LocalUserEmail);
    settings.insert(
        L(CXMLStartupReaderWriter::C_XML_INI_USER_ID), QString::number(static_cast<int>(m_RegServerUserID)));
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_MD5_PASSWORD), m_LocalUserPasswordMD5);
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_SHA256_PASSWORD), m_LocalUserPasswordSHA256);
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_GLOBALDEVICE), m_GlobalDeviceID);
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_REGSERVERNAME), m_RegServerName);
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_REGSERVERURL), m_RegServerUrl);
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_REGSERVERPATH), m_RegServerPath);
    settings.insert(
        L(CXMLStartupReaderWriter::C_XML_INI_UPDATEAVAILABLE), QString::number(m_UpdateAvailable));
    settings.insert(L(CXMLStartupReaderWriter::C_XML_INI_DISTRIBUTOR), m_Distributor);
    return settings;
}

void CGlobalData::setStartupSettings(QHash<QString, QString> settings)
{
    QMutexLocker locker(&m_Mutex);
    takeText(settings, CXMLStartupReaderWriter::C_XML_INI_DEVICE_NAME, m_LocalDeviceName);
    takeNumber(settings, CXMLStartupReaderWriter::C_XML_INI_DEVICE_ID, m_RegServerDeviceID);
    takeText(settings, CXMLStartupReaderWriter::C_XML_INI_USER_NAME, m_LocalUserName);
    takeText(settings, CXMLStartupReaderWriter::C_XML_INI_USER_EMAIL, m_LocalUserEmail);
    takeNumber(settings, CXMLStartupReaderWriter::C_XML_INI_USER_ID, m_RegServerUserID);
    const QString distributor = settings.value(L(CXMLStartupReaderWriter::C_XML_INI_DISTRIBUTOR));
    if (!distributor.isEmpty()) {
        if (isSafeDistributor(distributor))
            m_Distributor = distributor;
        else
            QV_LOG_WARNING << "refusing distributor code that is no plain folder name:" << distributor;
    }
    takeText(settings, CXMLStartupReaderWriter::C_XML_INI_MD5_PASSWORD, m_LocalUserPasswordMD5);
    takeText(settings, CXMLStartupReaderWriter::C_XML_INI_SHA256_PASSWORD, m_LocalUserPasswordSHA256);
    takeText(settings, CXMLStartupReaderWriter::C_XML_INI_GLOBALDEVICE, m_GlobalDeviceID);
    takeText(settings, CXMLStartupReaderWriter::C_XML_INI_REGSERVERNAME, m_RegServerName);
    takeText(settings, CXMLStartupReaderWriter::C_XML_INI_REGSERVERURL, m_RegServerUrl);
    takeText(settings, CXMLStartupReaderWriter::C_XML_INI_REGSERVERPATH, m_RegServerPath);
    takeNumber(settings, CXMLStartupReaderWriter::C_XML_INI_UPDATEAVAILABLE, m_UpdateAvailable);
    recomputeUserNameAtRegserverLocked();
}

bool CGlobalData::loadStartupSettings()
{
    const bool loaded = m_StartupReaderWriter->loadData();
    if (loaded)
        setStartupSettings(m_StartupReaderWriter->getSettings());
    QMutexLocker locker(&m_Mutex);
    m_StartUpXmlLoaded = loaded;
    return loaded;
}

bool CGlobalData::saveStartupSettings()
{
    m_StartupReaderWriter->setSettings(getStartupSettings());
    return m_StartupReaderWriter->saveData();
}

// ---- Account and password flags ----------------------------------------------------------

bool CGlobalData::isAccountActive() const
{
    QMutexLocker locker(&m_Mutex);
    return m_AccountActive;
}

void CGlobalData::setAccountActive(bool active)
{
    QMutexLocker locker(&m_Mutex);
    m_AccountActive = active;
}

bool CGlobalData::isPasswordWrong() const
{
    QMutexLocker locker(&m_Mutex);
    return m_PasswordWrong;
}

bool CGlobalData::setPasswordWrong(bool wrong)
{
    QMutexLocker locker(&m_Mutex);
    if (wrong)
        ++m_PasswordRetryCount;
    m_PasswordWrong = wrong;
    return wrong && m_PasswordRetryCount <= cMaxPasswordRetries;
}

unsigned int CGlobalData::getPasswordRetryCount() const
{
    QMutexLocker locker(&m_Mutex);
    return m_PasswordRetryCount;
}

// ---- Language ------------------------------------------------------------------------------

void CGlobalData::setLanguageSource(const ILanguageSource *source)
{
    s_LanguageSource.store(source);
}

QMap<QString, QString> CGlobalData::getLanguages()
{
    const ILanguageSource *source = s_LanguageSource.load();
    return source ? source->availableLanguages() : QMap<QString, QString>();
}

QString CGlobalData::getSelectedLanguage() const
{
    const ILanguageSource *source = s_LanguageSource.load();
    const QString language = source ? source->selectedLanguage(getUserAppPath()) : QString();
    return language.isEmpty() ? QStringLiteral("en") : language;
}

// ---- Media hashes ----------------------------------------------------------------------------

QString CGlobalData::getMD5MediaHashes(bool deleteFiles) const
{
    QMutexLocker locker(&m_Mutex);
    if (!deleteFiles && !m_MD5MediaHashes.isEmpty())
        return m_MD5MediaHashes;

    const QDir folder(localMediaFileFolder(true));
    const QFileInfoList files = folder.entryInfoList(
        QDir::Files | QDir::Drives | QDir::NoSymLinks | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::NoSort);
    if (files.isEmpty()) {
        m_MD5MediaHashes = QStringLiteral("empty");
        return m_MD5MediaHashes;
    }
    QString hashes;
    for (const QFileInfo &file : files) {
        if (deleteFiles) {
            QFile::remove(file.absoluteFilePath());
            hashes.clear();
        } else {
            if (!hashes.isEmpty())
                hashes += QLatin1Char(';');
            hashes += QString::fromLatin1(md5Hash(file.absoluteFilePath()));
        }
    }
    m_MD5MediaHashes = hashes;
    return m_MD5MediaHashes;
}

void CGlobalData::resetMD5MediaHashes()
{
    QMutexLocker locker(&m_Mutex);
    m_MD5MediaHashes.clear();
}

QByteArray CGlobalData::md5Hash(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;) {
        const QByteArray block = file.read(cHashBlockSize);
        if (block.isEmpty())
            break;
        hash.addData(block);
    }
    return hash.result().toHex();
}

// ---- System names ----------------------------------------------------------------------------

QString CGlobalData::getEnvironment(const QString &name)
{
    const QByteArray value = qgetenv(name.toLocal8Bit().constData());
    const int zero = value.indexOf('\0');
    return QString::fromLatin1(zero >= 0 ? value.left(zero) : value);
}

QString CGlobalData::getSystemUserName() const
{
    QMutexLocker locker(&m_Mutex);
    if (!m_SystemUserName.isEmpty())
        return m_SystemUserName;

    // The account the process runs as comes first; the login name of the
    // terminal and USER may belong to someone else (su, sudo, no terminal).
    QString name;
    if (const struct passwd *entry = getpwuid(geteuid()))
        name = QString::fromLocal8Bit(entry->pw_name);
    if (name.isEmpty()) {
        if (const char *login = getlogin())
            name = QString::fromLocal8Bit(login);
    }
    if (name.isEmpty())
        name = getEnvironment(QStringLiteral("USER"));
    if (name.isEmpty()) {
        QV_LOG_WARNING << "Error: UserName could not be retrieved from System !!";
        return QString();
    }
    m_SystemUserName = name;
    return m_SystemUserName;
}

QString CGlobalData::getSystemUserNameNoWhiteSpace() const
{
    QString name = getSystemUserName();
    name.replace(QLatin1Char(' '), QLatin1Char('_'), Qt::CaseSensitive);
    return name;
}

bool CGlobalData::isVersionExpired() const
{
    return CSingleton<CIniFileSettings>::instance()->isVersionExpired();
}
