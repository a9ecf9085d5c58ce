// The fixed vocabulary of the global data: database server names, key-file
// extensions, XML tag names, the platform code and the master pass phrase.
#include "CGlobalData.h"

#include "CDatabasePassword.h"
#include "CIniFileSettings.h"
#include "IniFileText.h"

#include <QMutexLocker>

namespace {

const char *const C_DB_DATABASE_NAME = "qv2";
const char *const C_DB_HOST_NAME = "localhost";
// Connections open without automatic reconnect: a silent reconnect inside a
// transaction would drop its earlier statements.
const char *const C_DB_CONNECTION_OPTIONS_TCP = "CLIENT_FOUND_ROWS=1";
const char *const C_DB_CONNECTION_SOCKET_NAME = "mysql.sock";
const char *const C_MYSQL_EXE_NAME = "Quorvex2Database";
const char *const C_MYSQL_EXE_NAME_SAFE = "mysqld_safe";
const char *const C_MYSQL_ADMINEXE_NAME = "mariadb-admin";
const char *const C_MYSQL_DATABASE_SERVER_LOG_FILE_NAME = "Quorvex2DataBase.err";
const char *const C_MYSQL_PID_FILE_NAME = "Quorvex2Database.pid";
const char *const C_MYSQL_QV2_DATAFILE_FOR_CACHE_SIZE = "tbl_file.xtd";
const char *const C_MYSQL_QV2_INDEXFILE_FOR_CACHE_SIZE = "tbl_file.xti";

const char *const C_DEFAULT_WEBDAV_STARTDIR = "quorvex2";
const char *const C_DEFAULT_PSS_FILE_EXTENSION = ".pss";

const char *const C_XML_SPACECOOKIE_TAG_SPACECOOKIE = "SpaceCookie";
const char *const C_XML_SPACECOOKIE_TAG_IDENTIFICATION = "Identification";
const char *const C_XML_SPACECOOKIE_TAG_DESCRIPTION = "Description";
const char *const C_XML_SPACECOOKIE_TAG_VOLUME = "Volume";
const char *const C_XML_SPACECOOKIE_TAG_GLOBALDEVICEID = "GlobalDeviceID";
const char *const C_XML_SPACECOOKIE_TAG_GLOBALSPACEID = "GlobalSpaceID";
const char *const C_XML_SPACECOOKIE_TAG_SERIALNUMBER = "SerialNumber";
const char *const C_XML_SPACECOOKIE_TAG_DRIVETYPE = "DriveType";
const char *const C_XML_SPACECOOKIE_TAG_FILESYSTEM = "FileSystem";
const char *const C_XML_SPACECOOKIE_TAG_QUORVEXSPACE = "QuorvexSpace";
const char *const C_XML_SPACECOOKIE_ATTRIBUTE_ID = "id";
const char *const C_XML_SPACECOOKIE_ATTRIBUTE_VERSION = "version";
const char *const C_XML_SPACECOOKIE_ATTRIBUTE_CREATED = "created";
const char *const C_XML_SPACECOOKIE_ATTRIBUTE_PLATFORM = "platform";

const char *const C_XML_INI_URL = "SpaceURL";
const char *const C_XML_INI_GLOBAL_ID = "GlobalSpaceID";
const char *const C_XML_INI_SPACE_PASSWORD = "SpacePassword";
const char *const C_XML_INI_SPACE_REGULAR_VERSION = "SpaceVersionRegular";
const char *const C_XML_INI_SPACE_VERSION = "SpaceVersion";
const char *const C_XML_INI_SPACE_GLOBALDEPOTID = "GlobalDepotID";
const char *const C_XML_INI_SPACE_VERSIONCOUNT = "VersionCount";
const char *const C_XML_INI_SPACE_AUTHENTICATION = "Authentication";
const char *const C_XML_INI_SPACE_LOGPAGESIZE = "LogPageSize";
const char *const C_XML_INI_REGSERVERDEVICEID = "RegServerDeviceID";
const char *const C_XML_INI_SPACE_TYPE = "SpaceType";
const char *const C_XML_INI_SPACE_RIGHTS = "SpaceRights";
const char *const C_XML_INI_KEY = "SpaceKey";
const char *const C_XML_INI_OWNER = "GlobalOwnerID";
const char *const C_XML_INI_SPACE_NAME = "SpaceName";
const char *const C_XML_INI_SPACE_ORIG_NAME = "OriginalName";
const char *const C_XML_INI_SPACE_OWNER_NAME = "GlobalOwnerName";
const char *const C_XML_INI_GLOBALDEVICE = "GlobalDeviceID";
const char *const C_XML_INI_CREATOR_ID = "CREATORID";
const char *const C_XML_INI_REGSERVERNAME = "REGSERVERNAME";
const char *const C_XML_INI_REGSERVERURL = "REGSERVERURL";
const char *const C_XML_INI_REGSERVERPATH = "REGSERVERPATH";
const char *const C_XML_INI_INVITATIONDATE = "INVITATIONDATE";
const char *const C_XML_INI_UPDATEAVAILABLE = "UPDATEAVAILABLE";
const char *const C_XML_INI_USER_NAME = "USERNAME";
const char *const C_XML_INI_USER_EMAIL = "USEREMAIL";
const char *const C_XML_INI_USERID = "USERID";
const char *const C_XML_INI_DEVICE_NAME = "DEVICENAME";
const char *const C_XML_INI_DEVICE_ID = "DEVICEID";
const char *const C_XML_INI_MD5_PASSWORD = "MD5PASSWD";
const char *const C_XML_INI_SHA256_PASSWORD = "SHA256PASSWD";
const char *const C_XML_INI_REQUIRED_BUILDNUMBER = "RequiredBuildNumber";
const char *const C_XML_INI_INVITOR_CLIENTVERSION = "InvitorClientVersion";
const char *const C_XML_INI_DISTRIBUTOR = "distributor";
const char *const C_XML_INI_CLIENTVERSION = "version";
const char *const C_XML_INI_SPACEROOT = "SpacePath";
const char *const C_XML_INI_ONLYCURRENT = "OnlyCurrent";
const char *const C_XML_INI_ONLYMETA = "OnlyMeta";

const char *const C_REGSERVER_USERNAME_DIVIDER = "::";
const char *const C_FSEVENTSDAEMON_EXE_NAME = "QuorvexFSEventsDaemon";
const QString C_WEBDAV_XML_FILENAME = QStringLiteral("WebDAVSettings.xml");
const QString C_WEBDAV_USER_XML_FILENAME = QStringLiteral("WebDAVUserSettings.xml");

using IniFileText::L;

CIniFileSettings *settings()
{
    return CSingleton<CIniFileSettings>::instance();
}

} // namespace

// ---- Database server -------------------------------------------------------------

int CGlobalData::DBType() const
{
    return 1;
}
int CGlobalData::DBPort() const
{
    return 3333;
}
QString CGlobalData::DBDataBaseName() const
{
    return L(C_DB_DATABASE_NAME);
}
QString CGlobalData::DBUserName() const
{
    return settings()->getDBUserName();
}
QString CGlobalData::DBPassword() const
{
    // Without a password of the settings' the program's own, once a start with a port made one.
    const QString set = settings()->getDBPassword();
    return set.isEmpty() ? CDatabasePassword::read(this) : set;
}
QString CGlobalData::DBHostName() const
{
    return L(C_DB_HOST_NAME);
}
QString CGlobalData::DBConnectOptions() const
{
    return L(C_DB_CONNECTION_OPTIONS_TCP);
}
QString CGlobalData::getMysqlSocketName() const
{
    return L(C_DB_CONNECTION_SOCKET_NAME);
}

QString CGlobalData::getMysqlExeName(bool safe) const
{
    return safe ? L(C_MYSQL_EXE_NAME_SAFE) : L(C_MYSQL_EXE_NAME);
}

QString CGlobalData::getMysqlAdminExeName() const
{
    return L(C_MYSQL_ADMINEXE_NAME);
}
QString CGlobalData::getMysqlDataBaseServerLogFileName() const
{
    return L(C_MYSQL_DATABASE_SERVER_LOG_FILE_NAME);
}
QString CGlobalData::getMysqlPIDFileName() const
{
    return L(C_MYSQL_PID_FILE_NAME);
}
QString CGlobalData::getMysqlDataFileForCacheSize() const
{
    return L(C_MYSQL_QV2_DATAFILE_FOR_CACHE_SIZE);
}
QString CGlobalData::getMysqlIndexFileForCacheSize() const
{
    return L(C_MYSQL_QV2_INDEXFILE_FOR_CACHE_SIZE);
}

// ---- Server access key files ------------------------------------------------------

QString CGlobalData::getHttpSAKFileExtension() const
{
    return QStringLiteral(".sakh");
}
QString CGlobalData::getHttpsSAKFileExtension() const
{
    return QStringLiteral(".sakhs");
}
QString CGlobalData::getWebDavSAKFileExtension() const
{
    return QStringLiteral(".sakw");
}
QString CGlobalData::getWebDavsSAKFileExtension() const
{
    return QStringLiteral(".sakws");
}
QString CGlobalData::getQVPSSAKFileExtension() const
{
    return QStringLiteral(".sakp");
}
QString CGlobalData::getSAKFileVersion() const
{
    return QStringLiteral("2.0");
}
QString CGlobalData::getDefaultWebDavStartDir() const
{
    return L(C_DEFAULT_WEBDAV_STARTDIR);
}
QString CGlobalData::getPSSFileExtension() const
{
    return L(C_DEFAULT_PSS_FILE_EXTENSION);
}

QString CGlobalData::cXMLSAKTagDocument() const
{
    return QStringLiteral("document");
}
QString CGlobalData::cXMLSAKTagHostUrl() const
{
    return QStringLiteral("HostUrl");
}
QString CGlobalData::cXMLSAKTagHostName() const
{
    return QStringLiteral("HostName");
}
QString CGlobalData::cXMLSAKTagPassword() const
{
    return QStringLiteral("Password");
}
QString CGlobalData::cXMLSAKTagOwnerName() const
{
    return QStringLiteral("OwnerName");
}
QString CGlobalData::cXMLSAKTagRepositoryID() const
{
    return QStringLiteral("RepositoryID");
}
QString CGlobalData::cXMLSAKTagRepositoryName() const
{
    return QStringLiteral("RepositoryName");
}
QString CGlobalData::cXMLSAKTagRepositorySize() const
{
    return QStringLiteral("RepositorySize");
}
QString CGlobalData::cXMLSAKTagRepositoryTraffic() const
{
    return QStringLiteral("RepositoryTraffic");
}
QString CGlobalData::cXMLSAKTagRepositoryCreated() const
{
    return QStringLiteral("RepositoryCreated");
}
QString CGlobalData::cXMLSAKTagContractNumber() const
{
    return QStringLiteral("ContractNumber");
}
QString CGlobalData::cXMLSAKTagAdminLink() const
{
    return QStringLiteral("AdminLink");
}
QString CGlobalData::cXMLSAKTagShopLink() const
{
    return QStringLiteral("ShopLink");
}
QString CGlobalData::cXMLSAKTagDistributor() const
{
    return QStringLiteral("Distributor");
}
QString CGlobalData::cXMLSAKTagUserName() const
{
    return QStringLiteral("UserName");
}
QString CGlobalData::cXMLSAKTagStartDir() const
{
    return QStringLiteral("StartDir");
}
QString CGlobalData::cXMLSAKTagDocumentAttributeDistributor() const
{
    return QStringLiteral("distributor");
}
QString CGlobalData::cXMLSAKTagDocumentAttributeType() const
{
    return QStringLiteral("type");
}
QString CGlobalData::cXMLSAKTagDocumentAttributeDefault() const
{
    return QStringLiteral("default");
}
QString CGlobalData::cXMLSAKTagDocumentAttributeVersion() const
{
    return QStringLiteral("version");
}
QString CGlobalData::cXMLSAKTagDocumentAttributeClientVersion() const
{
    return QStringLiteral("clientVersion");
}
QString CGlobalData::cXMLSAKTagDocumentAttributeCreated() const
{
    return QStringLiteral("created");
}

// ---- Space cookie file -------------------------------------------------------------

QString CGlobalData::cXMLSpaceCookieTagSpaceCookie() const
{
    return L(C_XML_SPACECOOKIE_TAG_SPACECOOKIE);
}
QString CGlobalData::cXMLSpaceCookieTagIdentification() const
{
    return L(C_XML_SPACECOOKIE_TAG_IDENTIFICATION);
}
QString CGlobalData::cXMLSpaceCookieTagDescription() const
{
    return L(C_XML_SPACECOOKIE_TAG_DESCRIPTION);
}
QString CGlobalData::cXMLSpaceCookieTagVolume() const
{
    return L(C_XML_SPACECOOKIE_TAG_VOLUME);
}
QString CGlobalData::cXMLSpaceCookieTagGlobalDeviceID() const
{
    return L(C_XML_SPACECOOKIE_TAG_GLOBALDEVICEID);
}
QString CGlobalData::cXMLSpaceCookieTagGlobalSpaceID() const
{
    return L(C_XML_SPACECOOKIE_TAG_GLOBALSPACEID);
}
QString CGlobalData::cXMLSpaceCookieTagSerialNumber() const
{
    return L(C_XML_SPACECOOKIE_TAG_SERIALNUMBER);
}
QString CGlobalData::cXMLSpaceCookieTagDriveType() const
{
    return L(C_XML_SPACECOOKIE_TAG_DRIVETYPE);
}
QString CGlobalData::cXMLSpaceCookieTagFileSystem() const
{
    return L(C_XML_SPACECOOKIE_TAG_FILESYSTEM);
}
QString CGlobalData::cXMLSpaceCookieTagQuorvexSpace() const
{
    return L(C_XML_SPACECOOKIE_TAG_QUORVEXSPACE);
}
QString CGlobalData::cXMLSpaceCookieAttributeID() const
{
    return L(C_XML_SPACECOOKIE_ATTRIBUTE_ID);
}
QString CGlobalData::cXMLSpaceCookieAttributeVersion() const
{
    return L(C_XML_SPACECOOKIE_ATTRIBUTE_VERSION);
}
QString CGlobalData::cXMLSpaceCookieAttributeCreated() const
{
    return L(C_XML_SPACECOOKIE_ATTRIBUTE_CREATED);
}
QString CGlobalData::cXMLSpaceCookieAttributePlatform() const
{
    return L(C_XML_SPACECOOKIE_ATTRIBUTE_PLATFORM);
}

// ---- Space description documents -----------------------------------------------------

QString CGlobalData::cXMLIniTagUrl() const
{
    return L(C_XML_INI_URL);
}
QString CGlobalData::cXMLIniTagGlobalID() const
{
    return L(C_XML_INI_GLOBAL_ID);
}
QString CGlobalData::cXMLIniTagSpacePassword() const
{
    return L(C_XML_INI_SPACE_PASSWORD);
}
QString CGlobalData::cXMLIniTagRegSpaceVersion() const
{
    return L(C_XML_INI_SPACE_REGULAR_VERSION);
}
QString CGlobalData::cXMLIniTagCorruptedSpaceVersion() const
{
    return L(C_XML_INI_SPACE_VERSION);
}
QString CGlobalData::cXMLIniTagGlobalDepotID() const
{
    return L(C_XML_INI_SPACE_GLOBALDEPOTID);
}
QString CGlobalData::cXMLIniTagVersionCount() const
{
    return L(C_XML_INI_SPACE_VERSIONCOUNT);
}
QString CGlobalData::cXMLIniTagAuthentication() const
{
    return L(C_XML_INI_SPACE_AUTHENTICATION);
}
QString CGlobalData::cXMLIniTagLogPageSize() const
{
    return L(C_XML_INI_SPACE_LOGPAGESIZE);
}
QString CGlobalData::cXMLIniTagSpaceDeviceID() const
{
    return L(C_XML_INI_REGSERVERDEVICEID);
}
QString CGlobalData::cXMLIniTagSpaceType() const
{
    return L(C_XML_INI_SPACE_TYPE);
}
QString CGlobalData::cXMLIniTagSpaceRights() const
{
    return L(C_XML_INI_SPACE_RIGHTS);
}
QString CGlobalData::cXMLIniTagKey() const
{
    return L(C_XML_INI_KEY);
}
QString CGlobalData::cXMLIniTagOwner() const
{
    return L(C_XML_INI_OWNER);
}
QString CGlobalData::cXMLIniTagSpaceName() const
{
    return L(C_XML_INI_SPACE_NAME);
}
QString CGlobalData::cXMLIniTagSpaceOrigName() const
{
    return L(C_XML_INI_SPACE_ORIG_NAME);
}
QString CGlobalData::cXMLIniTagSpaceOwnerName() const
{
    return L(C_XML_INI_SPACE_OWNER_NAME);
}
QString CGlobalData::cXMLIniTagGlobalDevice() const
{
    return L(C_XML_INI_GLOBALDEVICE);
}
QString CGlobalData::cXMLIniTagCreatorID() const
{
    return L(C_XML_INI_CREATOR_ID);
}
QString CGlobalData::cXMLIniTagRegServerName() const
{
    return L(C_XML_INI_REGSERVERNAME);
}
QString CGlobalData::cXMLIniTagRegServerUrl() const
{
    return L(C_XML_INI_REGSERVERURL);
}
QString CGlobalData::cXMLIniTagRegServerPath() const
{
    return L(C_XML_INI_REGSERVERPATH);
}
QString CGlobalData::cXMLIniTagCreationTimeVersion() const
{
    return L(C_XML_INI_INVITATIONDATE);
}
QString CGlobalData::cXMLIniTagUpdateAvailable() const
{
    return L(C_XML_INI_UPDATEAVAILABLE);
}
QString CGlobalData::cXMLIniTagUserName() const
{
    return L(C_XML_INI_USER_NAME);
}
QString CGlobalData::cXMLIniTagUserEmail() const
{
    return L(C_XML_INI_USER_EMAIL);
}
QString CGlobalData::cXMLIniTagUserID() const
{
    return L(C_XML_INI_USERID);
}
QString CGlobalData::cXMLIniTagDeviceName() const
{
    return L(C_XML_INI_DEVICE_NAME);
}
QString CGlobalData::cXMLIniTagDeviceID() const
{
    return L(C_XML_INI_DEVICE_ID);
}
QString CGlobalData::cXMLIniTagGlobalDeviceID() const
{
    return L(C_XML_INI_DEVICE_ID);
}
QString CGlobalData::cXMLIniTagMd5Password() const
{
    return L(C_XML_INI_MD5_PASSWORD);
}
QString CGlobalData::cXMLIniTagSHA256Password() const
{
    return L(C_XML_INI_SHA256_PASSWORD);
}
QString CGlobalData::cXMLIniTagRequiredBuildNumber() const
{
    return L(C_XML_INI_REQUIRED_BUILDNUMBER);
}
QString CGlobalData::cXMLIniTagInvitorClientVersion() const
{
    return L(C_XML_INI_INVITOR_CLIENTVERSION);
}
QString CGlobalData::cXMLIniTagDistributor() const
{
    return L(C_XML_INI_DISTRIBUTOR);
}
QString CGlobalData::cXMLIniTagClientVersion() const
{
    return L(C_XML_INI_CLIENTVERSION);
}
QString CGlobalData::cXMLIniTagSpaceRoot() const
{
    return L(C_XML_INI_SPACEROOT);
}
QString CGlobalData::cXMLIniTagOnlyCurrent() const
{
    return L(C_XML_INI_ONLYCURRENT);
}
QString CGlobalData::cXMLIniTagOnlyMeta() const
{
    return L(C_XML_INI_ONLYMETA);
}

// ---- Other names --------------------------------------------------------------------

QString CGlobalData::getRegServerUsernameDivider() const
{
    return L(C_REGSERVER_USERNAME_DIVIDER);
}
QString CGlobalData::getFSEventsDaemonExeName() const
{
    return L(C_FSEVENTSDAEMON_EXE_NAME);
}
QString CGlobalData::getWebDAVXMLFileName() const
{
    return C_WEBDAV_XML_FILENAME;
}
QString CGlobalData::getWebDAVUserXMLFileName() const
{
    return C_WEBDAV_USER_XML_FILENAME;
}
QString CGlobalData::getMediaServerUrl() const
{
    return settings()->getMediaServerUrl();
}
QString CGlobalData::getNotificationUrl() const
{
    return settings()->getNotificationUrl();
}
QString CGlobalData::getNotificationTestHost() const
{
    return settings()->getNotificationTestHost();
}

QString CGlobalData::getPlatform() const
{
    QMutexLocker locker(&m_Mutex);
    if (m_Platform.isEmpty())
        m_Platform = QStringLiteral("Linux");
    return m_Platform;
}

QString CGlobalData::getQuorvexMasterPassPhrase() const
{
    // One character per byte, so the crypter's Latin-1 form gives back the
    // very bytes of the phrase.
    return QString::fromLatin1(settings()->getMasterPassPhrase());
}
