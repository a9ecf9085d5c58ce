#pragma once

#include "IniFile/CDepotKeyBackup.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "cryptography/CKeyDerivation.h"
#include "gui/dialogs/CDialogEditProxySettings.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceTypes/CRightMap.h"
#include "ui_frmAdminPanel.h"

#include <QDialog>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CDialogChangeArchivePath;
class IArchiveMaintenance;
class IDepotAccessKeys;
class INetworkAccess;
class CDialogEditQVPSDepot;
class CDialogEditSpaceProfile;
class CDialogEditWebDavDepot;
class QListWidgetItem;

// The pattern a registration e-mail address matches as a whole.
extern const char *const C_RegExprEMail;
// The name of a translation file; capture 1 is its language code.
extern const char *const C_RegExprLanguagFile;

// The display text of a kind of stored proxy settings.
QString proxySettingsToString(CIniFileSettings::_ProxySettings_ kind);

// The settings window: options, archive cache and language, the local folders and their backup,
// the registration e-mail address, the user profile, the proxy, the server access keys and the
// roles with their rights. Most options are stored the moment their control changes; closing the
// window applies the connection settings, the backup copies and the archive cache clean-up.
class CAdminPanel : public QDialog
{
    Q_OBJECT

public:
    // The archive, the key files and the network side are asked through the services given, which
    // stay the caller's.
    CAdminPanel(
        IArchiveMaintenance &archive, IDepotAccessKeys &depotKeys, INetworkAccess &network, QWidget *parent);
    ~CAdminPanel() override;

    // Mode 3: the options page with the backup group framed red; any other mode shows the window
    // as it was left. Returns when the window is closed.
    void showPanel(QPoint position, unsigned int mode);
    // Opens the edit dialog of the depot file with this global depot id (a space's depot, to mend
    // its login) over the window `over` (this window's when null), where that stands now; returns
    // when the dialog is closed. False when no depot file here has that id.
    bool editDepot(const QByteArray &globalDepotID, QWidget *over = nullptr);
    void initPanels();
    void readInSettings();

    Ui_frmAdminPanel &form() { return m_Ui; }
    CDialogEditProxySettings &proxyDialog() { return m_DlgProxySettings; }
    CDialogEditSpaceProfile *profileDialog() const { return m_DlgEditProfile; }
    CDialogEditWebDavDepot *webDavDialog() const { return m_DlgEditWebDavDepot; }
    CDialogEditQVPSDepot *qvpsDialog() const { return m_DlgEditQVPSDepot; }
    CDialogChangeArchivePath *archiveDialog() const { return m_DlgArchivePath; }
    bool backupPathsChanged() const { return m_BackupPathsChanged; }
    bool archiveSizeChanged() const { return m_ArchiveSizeChanged; }
    const QMap<QString, CServerAccessKeyFile> &depotFiles() const { return m_DepotFiles; }

    // Pages and their parts (public for the main controller's wiring and the tests).
    void readInUserProfile();
    void readInDepotFiles();
    void initPermissionFlags();
    void fitOptionsList();
    void setPermissionFlags(unsigned int key, bool changeRightsAllowed);
    void fillRoles();
    static QString storedRoleName(const QVariant &stored, const QVariant &shown);
    CRightMap::ERightFlags getCheckedFlags() const;
    void fillLanguagesCmBX();
    void fillArchiveCacheSizeCmbBox();
    bool getLanguageFiles(QStringList &codes);
    void loadLanguage(QString code);
    void removeLanguageFlagFiles(const QString &folder);
    QString selectPath(QString caption, QString start, bool checkVolume, bool showFiles);
    void copySpaceFiles(QString source, QString target);
    void copyDepotFiles(QString source, QString target);
    void fillHttpDepotInfos(const CServerAccessKeyFile &file);
    void fillWebDavDepotInfos(const CServerAccessKeyFile &file);
    void fillQVPSDepotInfos(const CServerAccessKeyFile &file);

    // Where the translation files are looked for (the tests point it elsewhere).
    void setTranslationsFolder(const QString &folder) { m_TranslationsFolder = folder; }
    // The autostart entry's path for the tests; empty: the user's XDG autostart entry.
    void setAutostartEntryPath(const QString &path) { m_AutostartEntryPath = path; }
    // What the close runs to clean the archive cache (the tests record it); null: the archive manager.
    void setArchiveCacheCleaner(std::function<void()> cleaner) { m_ArchiveCacheCleaner = std::move(cleaner); }
    // What derives a carried file's key from its pass phrase on the derivation's thread (the tests
    // hold it back); null: the seal's own derivation.
    void setKeyDeriver(CKeyDerivation::TDeriver deriver) { m_KeyDerivation.setDeriver(std::move(deriver)); }
    // Whether an import of chosen files runs: it waits while a key is derived, and ends with its box.
    bool isImporting() const { return bool(m_Import); }

public slots:
    void onEMailChangeFinished(qint32 result);
    void onRightsChanged();

    void onClose();
    void onToolBtnRegistrationTriggerd();
    void onToolBtnDepotTriggerd();
    void onToolBtnRolesAndRightsTriggerd();
    void onToolBtnOptionsTriggerd();
    void onToolBtnProfileTriggerd();
    void onToolBtnInternetSettingsTriggerd();
    void onAdvancedSettings(int row);
    void onChangeNetworkSlots();
    void onChangeNetworkBandwith();

    // Options.
    void onAutoStartStateChanged(int state);
    void onTrayMessageShowStateChanged(int state);
    void onStartScannStateChanged(int state);
    void onScanOnFailureClicked(bool checked);
    void onAlwaysCreateVersionForReplacedFilesClicked(bool checked);
    void onStrictQV1Check(bool checked);
    void onStopOnSyncErrorCheck(bool checked);
    void onShowWarningsCheck(bool checked);
    void onShowWelcomeScreenStateChanged(int state);
    void onChangeArchiveSize(int index);
    void onInternalChangeArchiveSize(int index);
    void onCleanupArchiveCache();
    void onChangeLanguage(int index);

    // Folders.
    void onChangeArchivePath();
    void onChangeDefaultSpacePath();
    void onBackupSpaceFiles(bool checked);
    void onChangeDepotFilesPath();
    void onChangePssFilesPath();

    // Registration e-mail, profile, proxy.
    void onEmailChange();
    void onEMailTextChanged(const QString &text);
    void onEditProfile();
    void onProxySettingsChanged();

    // Server access.
    void onCurrentIndexChangedSelectedDepot(int index);
    void onStateChangedDefaultDepot(bool checked);
    void onDeleteDepot();
    void on_pshBtnImportDepot_clicked();
    void onCreateWebDavDepot();
    void onCreateQVPSDepot();
    void onEditWebDavDepot();
    void onEditQVPSDepot();
    void on_pshBtnImportPSS_clicked();

    // Roles and rights.
    void onItemSelectionChanged();
    void onNewRole();
    void onItemChanged(QListWidgetItem *item);
    void onSafeRole();
    void onDeleteRole();

signals:
    void viewOptionChanged(QString, QString);
    void newRole();
    void doNewEMail(QString);
    void doAbortTransfers();
    void doShowInBrowser(QString);
    void doDepotDataChanged(QByteArray globalDepotID, QString url, quint32 depotType,
        QByteArray encryptedUser, QByteArray encryptedPassword,
        CNetworkSettings::TAuthentication authentication, quint32 logPageSize);
    // An imported access file's depot access taken for a space reached with details of its own.
    void doSpaceDepotDataChanged(QByteArray globalSpaceID, QString url, quint32 depotType,
        QByteArray encryptedUser, QByteArray encryptedPassword,
        CNetworkSettings::TAuthentication authentication, quint32 logPageSize);

private:
    // An import of chosen files under way.
    struct TImportRun
    {
        bool depotKeyFiles = false;
        QStringList files;
        // The file at work.
        int next = 0;
        // The pass phrase is asked once per import, when the first sealed copy is met.
        bool asked = false;
        std::optional<QString> phrase;
        // The key derived last: the copies of one backup share it.
        CPassPhraseSeal::TKey known;
        QStringList lines;
        bool refused = false;
        // A depot key file's copy could not be taken back: nothing further is imported.
        bool stopped = false;
        // The key of the file at work is being derived for this import.
        bool deriving = false;

        ~TImportRun();
    };

    void selectDepotEntry(int index);
    // Pages and actions that cannot apply to the account are not shown (a local account has no
    // registration e-mail to change).
    void showAccountPages();
    // The import of chosen files, one after the other: a sealed copy's key is derived off the
    // window's thread (the window says so meanwhile), then the file is imported with it.
    void startImport(bool depotKeyFiles, const QStringList &files);
    void continueImport();
    void importCurrent();
    void finishImport();
    void onKeyDerived(bool derived);
    // The pass phrase of the run's sealed copies, asked once, naming the first file that needs it.
    std::optional<QString> importPassPhrase(const QString &path);
    void showKeyDerivationBusy(const QString &fileName);
    void ensureWebDavDialog();
    // Runs a depot editor; a confirmed or saved key reloads the list and stops the transfers.
    template <class TDialog> void runDepotEditor(TDialog *dialog, bool create);
    // The key file of the selected entry; null (logged) when the list no longer holds it.
    const CServerAccessKeyFile *currentDepotFile() const;
    void ensureQVPSDialog();
    void optionWithConfirmation(bool checked, QCheckBox *box, const QString &title, const QString &text,
        void (CIniFileSettings::*store)(int));
    void changeBackupPath(bool own);
    // Asks for the pass phrase the backup's space access files are sealed with and stores its
    // key; false when the person cancelled.
    bool chooseBackupPassPhrase();
    // An imported or updated depot key file's depot: its spaces follow it, and `line` says what
    // became of those reached with access details of their own.
    void followImportedKey(const QString &keyFile, bool updated, QString &line);
    static QString importRefusalText(const CPSSFile::TReadFailure &failure);
    static QString depotImportRefusalText(CDepotKeyBackup::EFailure failure);
    static QString roundsRefusalText(quint32 rounds);
    void setProfileLabels(const QStringList &values, bool emptyShowsNoInformation);
    QString translationsFolder() const;

    Ui_frmAdminPanel m_Ui;
    IArchiveMaintenance &m_Archive;
    IDepotAccessKeys &m_DepotKeys;
    INetworkAccess &m_Network;
    CDialogEditSpaceProfile *m_DlgEditProfile;
    CDialogEditWebDavDepot *m_DlgEditWebDavDepot;
    CDialogEditQVPSDepot *m_DlgEditQVPSDepot;
    CDialogChangeArchivePath *m_DlgArchivePath;
    QMap<QString, CServerAccessKeyFile> m_DepotFiles;
    bool m_BackupPathsChanged;
    bool m_ArchiveSizeChanged;
    QString m_NewRoleName;
    CDialogEditProxySettings m_DlgProxySettings;
    QString m_TranslationsFolder;
    QString m_AutostartEntryPath;
    std::function<void()> m_ArchiveCacheCleaner;
    CKeyDerivation m_KeyDerivation;
    std::unique_ptr<TImportRun> m_Import;
};
