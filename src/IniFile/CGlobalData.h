#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>

#include "system/linux/CFolderTrust.h"

class CXMLStartupReaderWriter;
class ILanguageSource;

// How a CGlobalData finds its folders. The process-wide object uses the
// defaults; tests build their own objects on a resources folder of their own.
struct CGlobalDataOptions
{
    // Empty: the application folder, one level up, then "Resources".
    QString resourcesDirectory;
};

// The one process-wide object that knows where everything lives (resources,
// user folder, daemon folders, the exchange folder of a space), the program's
// fixed names and tags, and the account and start-up state.
//
// Path getters with a bool: true gives the absolute path, false the relative
// part alone. Folder paths end in "/", file paths do not.
class CGlobalData
{
public:
    explicit CGlobalData(const CGlobalDataOptions &options = CGlobalDataOptions());
    virtual ~CGlobalData();

    CGlobalData(const CGlobalData &) = delete;
    CGlobalData &operator=(const CGlobalData &) = delete;

    // The process-wide object, created on the first call; never destroyed.
    static CGlobalData *QV2InternalData();

    // The resources folder by the application-folder rule, with a trailing "/";
    // usable before the process-wide object exists (the settings file needs it).
    static QString defaultResourcesDirectory();

    // ---- Base folders -------------------------------------------------------
    QString workingDirectory() const;
    QString installDir() const;
    QString getUserAppPath() const;
    // A user folder that another user made, or one in which such a folder or file stands, or a link
    // where the program keeps its own (CFolderTrust::keepOwnTree), is refused: nothing of it is
    // read, written or run, and the programs do not start with it. What was refused and why (for
    // the log, English); empty when the folder is the user's own.
    bool isUserFolderRefused() const { return m_UserFolderRefusal.refused(); }
    QString userFolderRefusal() const { return CFolderTrust::describeWithPath(m_UserFolderRefusal); }
    // The refusal in words for a window, in the catalogue's language of the time of the call.
    QString userFolderRefusalText() const;
    QString dataDirectory() const;
    // The private runtime folder of the daemon, the instance channel and the API sockets:
    // "$XDG_RUNTIME_DIR/quorvex/"; without a session runtime folder one no other user can make
    // first, the same for every process of this user folder (see fallbackRuntimeFolder).
    QString getQuorvexApplicationSupportFolder() const;
    QString getLaunchDaemonFolder() const;
    // Socket paths in the runtime folder are kept this short (a socket address holds 107 bytes),
    // with room for names of this length.
    static const int cMaxSocketPathBytes = 100;
    static const int cSocketNameRoomBytes = 32;
    bool runsOnRemovableDevice() const;

    // ---- Paths in the user folder -------------------------------------------
    QString localLogsFolder(bool absolute) const;
    QString getLogsBackupFolder(bool absolute) const;
    QString localLogsForSend(bool absolute) const;
    QString localTempFolder(bool absolute) const;
    QString localPidFolder(bool absolute) const;
    QString getPath2TempUpdate(bool absolute) const;
    QString localTransferOutFolder(bool absolute) const;
    QString localTransferInFolder(bool absolute) const;
    QString getLocalTransferOutFolder(quint32 spaceID, bool absolute) const;
    QString getLocalTransferInFolder(quint32 spaceID, bool absolute) const;
    QString getLocalSAKFileFolder(bool absolute) const;
    QString getLocalRemoteSAKFileFolder(bool absolute) const;
    QString localPSSFileFolder(bool absolute) const;
    QString localMediaFileFolder(bool absolute) const;
    QString localRuleEngineBinaryDataFile(bool absolute) const;
    QString getMysqlFolderUser(bool absolute) const;
    QString getMysqlDataPathUser(bool absolute) const;
    QString getMysqlQV2DataFolderUser(bool absolute) const;
    QString getMysqlDBBackupPath(bool absolute) const;
    QString getMysqlIniFileName(bool absolute) const;
    QString getMysqlDataBaseServerLogFilePath(bool absolute) const;
    QString getMysqlPIDFile(bool absolute) const;
    QString getMysqlRecoveryFile(bool absolute) const;
    QString getMysqlRepairFile() const;
    QString getOldVersionFile() const;
    QString getRestoreDBFile() const;
    QString getDefaultSAKName() const;

    // ---- Paths in the resources folder --------------------------------------
    QString localRuleEngineConfigFolder(bool absolute) const;
    QString localRuleEngineConstructsFile(bool absolute) const;
    QString localRuleEngineRulesFile(bool absolute) const;
    QString localRuleEngineBinaryB64CompressedDataFile(bool absolute) const;
    QString getDefaultFsFileTypesFolder(bool absolute) const;
    QString getDefaultFsFileTypesFile(bool absolute) const;
    QString localCompressionFilterFile(bool absolute) const;
    QString localOne2OneTool(bool absolute) const;
    QString getMysqlPathToBin(bool absolute) const;
    QString getMysqlPathToShare(bool absolute) const;
    QString getMysqlClientLib(bool absolute) const;
    QString getMysqlDataTemplateZip(bool absolute) const;
    QString getStyleSheetFile(bool absolute) const;
    QString getVersionFile() const;
    QString getApplicationIconPath() const;
    QString getMacFolderIconPath() const;
    QString getMacFolderReadOnlyIconPath() const;
    QString getMacFolderMetaIconPath() const;

    // ---- Files in the media folder ------------------------------------------
    QString getPathForBannerMain() const;
    QString getPathForHTMLMain() const;
    QString getPathForBannerWizard() const;
    QString getPathForHTMLWizard() const;

    // ---- Files of the file-system events daemon -----------------------------
    QString getFSEventsDaemonTouchFile(bool absolute) const;
    QString getFSEventsDaemonPidFile(bool absolute) const;
    QString getFSEventsDaemonPlistFile(bool absolute) const;

    // ---- Space-relative names (callers put the space root in front) ---------
    QString localXChangeFolder() const;
    QString localXChangeOutFolder() const;
    QString localXChangeInFolder() const;
    QString getDefaultSpaceCookieFilePath() const;
    QString getDefaultSpaceCookieFileName() const;

    // ---- Other paths --------------------------------------------------------
    QSet<QString> getSocketApiConfigDirs() const;
    bool localSpaceDefaultFolder(QString &folder, bool absolute) const;
    QString getProgramVersion() const;

    // ---- Database server ----------------------------------------------------
    int DBType() const;
    int DBPort() const;
    QString DBDataBaseName() const;
    QString DBUserName() const;
    QString DBPassword() const;
    QString DBHostName() const;
    QString DBConnectOptions() const;
    QString getMysqlSocketName() const;
    QString getMysqlExeName(bool safe) const;
    QString getMysqlAdminExeName() const;
    QString getMysqlDataBaseServerLogFileName() const;
    QString getMysqlPIDFileName() const;
    QString getMysqlDataFileForCacheSize() const;
    QString getMysqlIndexFileForCacheSize() const;

    // ---- Server access key files --------------------------------------------
    QString getHttpSAKFileExtension() const;
    QString getHttpsSAKFileExtension() const;
    QString getWebDavSAKFileExtension() const;
    QString getWebDavsSAKFileExtension() const;
    QString getQVPSSAKFileExtension() const;
    QString getSAKFileVersion() const;
    QString getDefaultWebDavStartDir() const;
    QString getPSSFileExtension() const;

    QString cXMLSAKTagDocument() const;
    QString cXMLSAKTagHostUrl() const;
    QString cXMLSAKTagHostName() const;
    QString cXMLSAKTagPassword() const;
    QString cXMLSAKTagOwnerName() const;
    QString cXMLSAKTagRepositoryID() const;
    QString cXMLSAKTagRepositoryName() const;
    QString cXMLSAKTagRepositorySize() const;
    QString cXMLSAKTagRepositoryTraffic() const;
    QString cXMLSAKTagRepositoryCreated() const;
    QString cXMLSAKTagContractNumber() const;
    QString cXMLSAKTagAdminLink() const;
    QString cXMLSAKTagShopLink() const;
    QString cXMLSAKTagDistributor() const;
    QString cXMLSAKTagUserName() const;
    QString cXMLSAKTagStartDir() const;
    QString cXMLSAKTagDocumentAttributeDistributor() const;
    QString cXMLSAKTagDocumentAttributeType() const;
    QString cXMLSAKTagDocumentAttributeDefault() const;
    QString cXMLSAKTagDocumentAttributeVersion() const;
    QString cXMLSAKTagDocumentAttributeClientVersion() const;
    QString cXMLSAKTagDocumentAttributeCreated() const;

    // ---- Space cookie file --------------------------------------------------
    QString cXMLSpaceCookieTagSpaceCookie() const;
    QString cXMLSpaceCookieTagIdentification() const;
    QString cXMLSpaceCookieTagDescription() const;
    QString cXMLSpaceCookieTagVolume() const;
    QString cXMLSpaceCookieTagGlobalDeviceID() const;
    QString cXMLSpaceCookieTagGlobalSpaceID() const;
    QString cXMLSpaceCookieTagSerialNumber() const;
    QString cXMLSpaceCookieTagDriveType() const;
    QString cXMLSpaceCookieTagFileSystem() const;
    QString cXMLSpaceCookieTagQuorvexSpace() const;
    QString cXMLSpaceCookieAttributeID() const;
    QString cXMLSpaceCookieAttributeVersion() const;
    QString cXMLSpaceCookieAttributeCreated() const;
    QString cXMLSpaceCookieAttributePlatform() const;

    // ---- Space description documents ----------------------------------------
    QString cXMLIniTagUrl() const;
    QString cXMLIniTagGlobalID() const;
    QString cXMLIniTagSpacePassword() const;
    QString cXMLIniTagRegSpaceVersion() const;
    QString cXMLIniTagCorruptedSpaceVersion() const;
    QString cXMLIniTagGlobalDepotID() const;
    QString cXMLIniTagVersionCount() const;
    QString cXMLIniTagAuthentication() const;
    QString cXMLIniTagLogPageSize() const;
    QString cXMLIniTagSpaceDeviceID() const;
    QString cXMLIniTagSpaceType() const;
    QString cXMLIniTagSpaceRights() const;
    QString cXMLIniTagKey() const;
    QString cXMLIniTagOwner() const;
    QString cXMLIniTagSpaceName() const;
    QString cXMLIniTagSpaceOrigName() const;
    QString cXMLIniTagSpaceOwnerName() const;
    QString cXMLIniTagGlobalDevice() const;
    QString cXMLIniTagCreatorID() const;
    QString cXMLIniTagRegServerName() const;
    QString cXMLIniTagRegServerUrl() const;
    QString cXMLIniTagRegServerPath() const;
    QString cXMLIniTagCreationTimeVersion() const;
    QString cXMLIniTagUpdateAvailable() const;
    QString cXMLIniTagUserName() const;
    QString cXMLIniTagUserEmail() const;
    QString cXMLIniTagUserID() const;
    QString cXMLIniTagDeviceName() const;
    QString cXMLIniTagDeviceID() const;
    QString cXMLIniTagGlobalDeviceID() const;
    QString cXMLIniTagMd5Password() const;
    QString cXMLIniTagSHA256Password() const;
    QString cXMLIniTagRequiredBuildNumber() const;
    QString cXMLIniTagInvitorClientVersion() const;
    QString cXMLIniTagDistributor() const;
    QString cXMLIniTagClientVersion() const;
    QString cXMLIniTagSpaceRoot() const;
    QString cXMLIniTagOnlyCurrent() const;
    QString cXMLIniTagOnlyMeta() const;

    // ---- Other names --------------------------------------------------------
    QString getRegServerUsernameDivider() const;
    QString getFSEventsDaemonExeName() const;
    QString getWebDAVXMLFileName() const;
    QString getWebDAVUserXMLFileName() const;
    QString getMediaServerUrl() const;
    QString getNotificationUrl() const;
    QString getNotificationTestHost() const;
    QString getPlatform() const;
    // Key text of the static-data crypter; never log or show it.
    QString getQuorvexMasterPassPhrase() const;

    // Versions kept per file offered when a space is created (-1: all).
    QList<int> m_VersionLimits;

    // ---- Account and start-up state -----------------------------------------
    QString getLocalDeviceName() const;
    void setLocalDeviceName(const QString &name);
    unsigned int getRegServerDeviceID() const;
    // Whether this device was registered at a registration server (it gave the device its id); a
    // local account has none.
    bool hasRegistrationServer() const;
    // Whether this is a local account: a user of this machine without a device at a registration
    // server. The registration stores an account only with the device id the server gave it, so
    // that id, in the start-up file since the first version, is the account's own marker.
    bool isLocalAccount() const;
    // Whether the program may ask the server whose address is the setting `settingKey`
    // ("communication/..."): a registered device asks as it always did; a local account only at
    // an address the user set, never at a built-in default.
    bool mayAskServer(const QString &settingKey) const;
    void setRegServerDeviceID(unsigned int id);
    QString getLocalUserName() const;
    void setLocalUserName(const QString &name);
    QString getLocalUserEmail() const;
    void setLocalUserEmail(const QString &email);
    unsigned int getRegServerUserID() const;
    void setRegServerUserID(unsigned int id);
    QString getLocalUserPasswordMD5() const;
    void setLocalUserPasswordMD5(const QString &hash);
    QString getLocalUserPasswordSHA256() const;
    void setLocalUserPasswordSHA256(const QString &hash);
    QString getGlobalDeviceID() const;
    void setGlobalDeviceID(const QString &id);
    QString getRegServerName() const;
    void setRegServerName(const QString &name);
    QString getRegServerUrl() const;
    void setRegServerUrl(const QString &url);
    QString getRegServerPath() const;
    void setRegServerPath(const QString &path);
    int getUpdateAvailable() const;
    void setUpdateAvailable(int state);
    QString getDistributor() const;
    void setDistributor(QString distributor);
    QString getLocalUserNameAtRegserver() const;

    bool isStartUpXmlLoaded() const;
    bool loadStartupSettings();
    bool saveStartupSettings();
    QHash<QString, QString> getStartupSettings() const;
    void setStartupSettings(QHash<QString, QString> settings);

    bool isAccountActive() const;
    void setAccountActive(bool active);
    bool isPasswordWrong() const;
    // Records a password check; true while another try is allowed.
    bool setPasswordWrong(bool wrong);
    unsigned int getPasswordRetryCount() const;

    // The application's language source, registered at start-up and kept
    // for the life of the process (null: none). Without one the list of
    // languages is empty and the chosen language is "en".
    static void setLanguageSource(const ILanguageSource *source);
    // Available user-interface languages (code -> display name).
    static QMap<QString, QString> getLanguages();
    // The language chosen for this object's user folder.
    QString getSelectedLanguage() const;

    QString getMD5MediaHashes(bool deleteFiles) const;
    void resetMD5MediaHashes();
    static QByteArray md5Hash(const QString &filePath);

    static QString getEnvironment(const QString &name);
    QString getSystemUserName() const;
    QString getSystemUserNameNoWhiteSpace() const;
    QString getLinuxInstallType() const;

    bool isVersionExpired() const;

private:
    void init();
    void initDistributor();
    // "run/" in the user folder, where a socket path there stays short enough; otherwise a folder
    // of a fresh unique name in /tmp, made at once, whose name the user folder keeps.
    QString fallbackRuntimeFolder() const;
    QString userBase() const;
    QString resourcesBase() const;
    void recomputeUserNameAtRegserverLocked();
    // A distributor code names a folder: a plain name only.
    static bool isSafeDistributor(const QString &code);

    // One lock for the account state and the lazily filled values.
    mutable QRecursiveMutex m_Mutex;

    CXMLStartupReaderWriter *m_StartupReaderWriter;

    QString m_ResourcesFolder;
    QString m_UserFolder;
    CFolderTrust::SFinding m_UserFolderRefusal;
    bool m_PortableApps;
    bool m_RemovableDevice;

    // Path caches, filled once at construction.
    QString m_TransferOutFolder;
    QString m_TransferInFolder;
    QString m_PSSFileFolder;
    QString m_CompressionFilterFile;
    QString m_RuleEngineConfigFolder;
    QString m_RuleEngineConstructsFile;
    QString m_RuleEngineRulesFile;
    QString m_RuleEngineBinaryDataFile;
    QString m_RuleEngineBinaryB64CompressedDataFile;
    QString m_LogsFolder;
    QString m_TempFolder;
    QString m_LogsForSendFolder;
    QString m_One2OneTool;
    QString m_MysqlIniFile;
    QString m_MysqlDataPath;
    QString m_MysqlDBBackupPath;
    QString m_MysqlFolder;
    QString m_MysqlQV2DataFolder;
    QString m_MediaFileFolder;
    QString m_DefaultFsFileTypesFolder;
    QString m_DefaultFsFileTypesFile;

    mutable QString m_DefaultSAKName;
    mutable QString m_ProgramVersion;
    // The fallback runtime folder chosen for a user folder: one for the whole run.
    mutable QString m_FallbackRuntimeFolder;
    mutable QString m_FallbackRuntimeFor;
    mutable QString m_Platform;

    // Account state.
    QString m_LocalDeviceName;
    unsigned int m_RegServerDeviceID;
    QString m_LocalUserName;
    QString m_LocalUserEmail;
    unsigned int m_RegServerUserID;
    QString m_LocalUserPasswordMD5;
    QString m_LocalUserPasswordSHA256;
    QString m_GlobalDeviceID;
    QString m_RegServerName;
    QString m_RegServerUrl;
    QString m_RegServerPath;
    int m_UpdateAvailable;
    QString m_Distributor;
    QString m_LocalUserNameAtRegserver;
    bool m_StartUpXmlLoaded;
    bool m_AccountActive;
    bool m_PasswordWrong;
    unsigned int m_PasswordRetryCount;
    mutable QString m_MD5MediaHashes;
    mutable QString m_SystemUserName;
    mutable QString m_InstallType;
};

// The process-wide global data.
CGlobalData *QV2GlobalData();
