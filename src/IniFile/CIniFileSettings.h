#pragma once

#include "cryptography/CPassPhraseSeal.h"

#include "CVersionNumber.h"
#include "misc/CLedgerSchedule.h"
#include "system/linux/CFolderTrust.h"
#include "threading/CSingleton.h"

#include <QByteArray>
#include <QMap>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QNetworkProxy;
class QSettings;
class QTemporaryDir;

// The user's settings store: one INI file. One getter and one setter per key,
// each getter holding its key's default. Safe from any thread: one lock
// guards the store, and grouped operations run as one unit under it.
class CIniFileSettings : public CSingleton<CIniFileSettings>
{
public:
    enum _ProxySettings_
    {
        eAutomaticProxy = 0,
        eNoProxy = 2,
        eManualProxy = 3
    };

    static const QString C_QUORVEX_APP_PATH;
    static const QString C_QUORVEX_USB_APPDATA_PATH;
    static const QString C_GROUP_PROXY_SETTINGS;
    static const QString C_GROUP_PROXY_SETTINGS_HOST;
    static const QString C_GROUP_PROXY_SETTINGS_PASSW;
    static const QString C_GROUP_PROXY_SETTINGS_PORT;
    static const QString C_GROUP_PROXY_SETTINGS_TYPE;
    static const QString C_GROUP_PROXY_SETTINGS_NAME;
    static const QString C_GROUP_USER_PROFILE_SETTINGS;
    static const QString C_GROUP_USER_PROFILE_SETTINGS_FIRSTNAME;
    static const QString C_GROUP_USER_PROFILE_SETTINGS_LASTNAME;
    static const QString C_GROUP_USER_PROFILE_SETTINGS_EMAIL;
    static const QString C_GROUP_USER_PROFILE_SETTINGS_PHONE;
    static const QString C_GROUP_USER_PROFILE_SETTINGS_MOBILE;
    static const QString C_GROUP_USER_PROFILE_SETTINGS_MISCELLANEOUS;

    // The portable markers are looked up in the program's resources folder.
    CIniFileSettings();
    // The same with the markers looked up in the given folder (tests).
    explicit CIniFileSettings(const QString &resourcesDirectory);
    ~CIniFileSettings() override;

    CIniFileSettings(const CIniFileSettings &) = delete;
    CIniFileSettings &operator=(const CIniFileSettings &) = delete;

    // The program's resources folder (bin/ with Resources/ beside it), with a
    // trailing "/": where the portable markers lie.
    static QString defaultResourcesDirectory();

    // Path of the INI file in use.
    QString fileName() const;

    // A settings folder or file another user made, or a link where either should be, is refused:
    // nothing of it is read or written, the store holds only what this run sets and forgets it
    // at its end, and the program does not start with it. The file or folder refused and why
    // (English, for the log); empty when the settings are the user's own.
    QString refusedPath() const { return m_RefusedPath; }
    QString refusal() const { return m_Refusal; }
    // The refusal in words for a window, in the catalogue's language; empty when not refused.
    QString refusalText() const;
    bool isPortable() const { return m_Portable; }
    bool isPortableApps() const { return m_PortableApps; }

    // ---- general (check states: 0 unchecked, 2 checked) ---------------------
    int isScannOnStart() const;
    void setScannOnStart(int state);
    // Whether the program starts the file-system events daemon and takes its changes live
    // ("sync/liveFileEvents", on by default; off, the periodic scan finds every local change).
    bool useLiveFileEvents() const;
    void setUseLiveFileEvents(bool use);
    // The period of the scan of every active space ("sync/scanIntervalSeconds"): the safety net
    // for what no live notification reported (a change while no daemon ran, lost events). Kept
    // within 10 s and a day; 600 s by default.
    static constexpr int C_DEFAULT_SCAN_INTERVAL_SECONDS = 600;
    static constexpr int C_MIN_SCAN_INTERVAL_SECONDS = 10;
    static constexpr int C_MAX_SCAN_INTERVAL_SECONDS = 86400;
    int getScanIntervalSeconds() const;
    void setScanIntervalSeconds(int seconds);
    // The schedule of the looks again at what the ledger keeps of a kind: the kind's own, or the
    // first pause of "ledger/<kind>FirstLookMs" (in ms, e.g. "ledger/givenUpBlobFirstLookMs"; tests
    // shorten it; for given-up blobs also the older "sync/givenUpLookSeconds"), kept within 1 s and
    // the kind's cap; each later pause doubles.
    CLedgerSchedule ledgerSchedule(ELedgerKind kind) const;
    int isScanOnFailure() const;
    void setScanOnFailure(int state);
    int isAlwaysCreateVersionForReplacedFiles() const;
    void setAlwaysCreateVersionForReplacedFiles(int state);
    int doHashCompareBlobs() const;
    void setHashCompareBlobs(int state);
    int isAutoStart() const;
    void setAutoStart(int state);
    int showTrayMessages() const;
    void setShowTrayMessages(int state);
    void setShowWelcome(int state);
    bool isUpdateCheckActive() const;
    CVersionNumber getDisabledUpdateVersion() const;
    void setDisabledUpdateVersion(const CVersionNumber &version);
    bool getOnlineState() const;
    void setOnlineState(bool online);
    bool startGUI() const;
    bool backupDBAtStartUp() const;
    // How long a start of the database server may take until it answers
    // ("general/dbStartSeconds"); past it the start fails with its cause.
    int getDBStartSeconds() const;
    void setDBStartSeconds(int seconds);
    bool backupDBAtRevisionUpdate() const;
    void setBackupDBAtRevisionUpdate(bool backup);
    bool checkForMultipleDataBaseXTRs() const;

    // ---- paths and server ---------------------------------------------------
    void setInstallationPath(const QString &path);
    QString getDefaultSpacesPath();
    void setDefaultSpacesPath(const QString &path);
    QString getUserSpacePath() const;
    QString getDefaultArchivGroupPath() const;
    void setDefaultArchivGroupPath(const QString &path);
    QString getDepotFilesPath() const;
    void setDepotFilesPath(const QString &path);
    QString getPSSFilesPath() const;
    // Stored with one '/' at its end; an empty path stops the backup and forgets its key.
    void setPSSFilesPath(const QString &path);
    bool doBackupSpaceFiles() const;
    // The key the space access files of the backup folder are sealed with (derived from the pass
    // phrase the person chose for it, never the phrase itself); false when none is stored. It opens
    // every sealed copy, so it is not kept in this file (which other programs of the user read, and
    // which a person may copy with the rest of a configuration): it lives in a file of its own,
    // mode 0600, in the user folder (~/.qv2, 0700) beside the access files themselves.
    // A key an earlier version kept in this file and that could not be moved yet is used from
    // here until it is.
    bool getPSSBackupKey(CPassPhraseSeal::TKey &key) const;
    // Why getPSSBackupKey finds no key, in words for a log line; empty when it finds one.
    QString missingBackupKeyReason() const;
    void setPSSBackupKey(const CPassPhraseSeal::TKey &key);
    // The folder of the backup's key file, the user folder; without one, the global data's. A key
    // an earlier version kept in this file is moved there and removed from this file; where it
    // cannot be moved (said in a warning) it stays here, and in use, until a later start moves it.
    void setBackupKeyFolder(const QString &folder);
    QString backupKeyFile() const;
    QString getDefaultDepotFile(const QString &folder, const QString &userName) const;
    void setDefaultDepotFile(const QString &file);

    // ---- archiv -------------------------------------------------------------
    qint64 getArchiveCacheSize() const;
    void setArchiveCacheSize(qint64 bytes);
    bool isArchiveCacheEnabled() const;
    void setArchiveCacheEnabled(bool enabled);
    quint32 getArchiveCacheCleanupInterval() const;

    // ---- communication ------------------------------------------------------
    int getPollIntervall() const;
    void setPollIntervall(int seconds);
    // How long a received event whose creator is no device of a member yet waits for its join.
    int getJoinWaitDays() const;
    void setJoinWaitDays(int days);
    bool isVersionExpired() const;
    void setVersionExpired(bool expired);
    QString getVersionUpdateURL() const;
    void setVersionUpdateURL(const QString &url);
    quint32 getPorts();
    void setPorts(quint32 ports);
    quint64 getBlocksize();
    void setBlocksize(quint64 bytes);
    bool getUseBlocks() const;
    quint64 getTimeOut();
    // "communication/timeout" in milliseconds; 0 brings the default back.
    void setTimeOut(quint64 ms);
    bool parseQV1LogStrict() const;
    void setParseQV1LogStrict(bool strict);
    QByteArray userAgent() const;
    bool startDBWithPort() const;
    QString getPingURL();
    // "communication/pingurl"; empty brings the default back.
    void setPingURL(const QString &url);
    // Where the update description document is fetched: scheme, host and port of
    // "communication/updateServer" (the public update server by default) and of
    // "communication/updateTestServer" (the internal test host); empty brings the default back.
    QString getUpdateServerURL() const;
    void setUpdateServerURL(const QString &url);
    QString getUpdateTestServerURL() const;
    void setUpdateTestServerURL(const QString &url);
    // Where support requests go: scheme, host and port of "communication/logUploadServer".
    QString getLogUploadServerURL() const;
    void setLogUploadServerURL(const QString &url);
    // WebDAV hosts that hold at most 1000 objects per folder ("webdav/objectLimitHosts"; none by default).
    QStringList getWebDavObjectLimitHosts() const;
    void setWebDavObjectLimitHosts(const QStringList &hosts);
    QString getMediaServerUrl() const;
    QString getNotificationUrl() const;
    // The registration host that serves the notification requests itself (a test host):
    // "communication/notificationTestHost".
    QString getNotificationTestHost() const;
    // Host (and port) of the balanced registration-server list, "communication/balanceServer";
    // empty (the default): the maker's host.
    QString getBalanceServer() const;
    // Whether the settings file names a value of its own under `key` (not the built-in default,
    // also where a getter wrote that default back): a local account contacts a server only at an
    // address the user set.
    bool isSetByUser(const QString &key) const;
    // The registration server the first start uses: "communication/defaultRegServerUrl"
    // (host with an optional scheme and port) and "communication/defaultRegServerPath".
    QString getDefaultRegServerUrl() const;
    QString getDefaultRegServerPath() const;
    // Scheme of a registration host given without one: "https" unless the file says
    // "http" (the test servers on 127.0.0.1 speak plain HTTP).
    QString getRegServerScheme() const;
    // Whether the registration client takes its host and path from the files
    // "_testing_host.txt" and "_testing_path.txt" in the working folder: off unless
    // "communication/regServerTestHostFiles" is set (tests and staging only).
    bool useRegServerTestHostFiles() const;

    // ---- dialogs, sync, gui -------------------------------------------------
    bool autoAcceptInvitations() const;
    bool showDlgStopAtPathToLong() const;
    void setShowDlgStopAtPathToLong(bool show);
    bool showDlgPathWarning() const;
    void setShowDlgPathWarning(bool show);
    bool syncStopOnFailure() const;
    void setSyncStopOnFailure(bool stop);
    // Whether a package this device wrote that the depot lost is written again
    // ("sync/resendLostMessages", on by default).
    bool resendLostMessages() const;
    bool getShowInFileSys() const;
    void setSideWindowViews(const QString &page, const QString &widgetName);
    QMap<QString, QString> getFirstWidgetNames() const;

    // ---- secrets and logins that used to be built in ------------------------
    // Bytes of the master pass phrase (the build's value unless the file sets one).
    QByteArray getMasterPassPhrase() const;
    // The key store's default private-key pass phrase as the file sets it;
    // empty when it sets none, and the key store keeps its own built-in value
    // (the start-up hands the key store this value). The key store's block
    // pass phrase: key files written with one value read only with the same one.
    QByteArray getKeyStorePrivatePassPhrase() const;
    QByteArray getKeyStoreBlockPassPhrase() const;
    // The salt appended to the user's password before it is hashed; the
    // registration server expects the same ten ASCII characters.
    QByteArray getPasswordSalt() const;
    // The main registration server's public key block ("regserver::QuorvexMaster"): pinned,
    // never taken from the server's key page. The build's value unless the file sets one.
    QByteArray getRegServerMasterKey() const;
    QString getDBUserName() const;
    // Kept encrypted under the master pass phrase; a value typed into the
    // file in clear is read and then stored encrypted.
    QString getDBPassword() const;
    void setDBPassword(const QString &password);

    // ---- proxy --------------------------------------------------------------
    void writeProxySettings(const QNetworkProxy &proxy, _ProxySettings_ kind);
    int readIncompleteProxySettings(QNetworkProxy &proxy) const;

    // ---- whole groups -------------------------------------------------------
    QMap<QString, QVariant> readSettings(const QString &group) const;
    void writeUiSettings(const QString &group, const QMap<QString, QVariant> &values);
    QMap<QString, QVariant> readUserProfile() const;
    void writeUserProfile(const QMap<QString, QVariant> &values);
    void writeRightSettings(const QString &group, const QString &key, const QStringList &values);
    void removeSection(const QString &name);
    void flushSettings();

private:
    void open(const QString &resourcesDirectory);
    // Writes the store; the file and its folder are the user's alone after it (0600 in 0700), also
    // when an earlier version made them readable by everybody (mended when the store opens).
    void sync();
    void removeBackupKey();
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    bool m_Portable;
    bool m_PortableApps;
    QSettings *m_Settings;
    QString m_RefusedPath;
    QString m_Refusal;
    // The refusal, put into words for a window only when it is shown (the catalogue is loaded
    // after the store opens).
    CFolderTrust::SFinding m_RefusalFinding;
    // Where a refused store keeps this run's values: a private folder of its own, removed at the
    // end, also at the end of a process that never destroys its store.
    std::unique_ptr<QTemporaryDir> m_StandIn;
    QString m_BackupKeyFolder;
    mutable QRecursiveMutex m_Mutex;
};
