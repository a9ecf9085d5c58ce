#pragma once

#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "gui/dialogs/CDepotDialogBase.h"
#include "ui_DialogEditWebDavDepot.h"

#include <QString>

class IDavCompatibilityTest;

// Creates or edits the access to a depot on a WebDAV(S) server. Next refuses an access that is
// stored already, runs the WebDAV compatibility test against the server (unless the shipped
// host settings know it) inside the depot folder (URL plus start folder), checks that folder and
// creates it when creating; then the ".sakw" or ".sakws" key file is written and an edit announces the access
// data with doDepotDataChanged.
class CDialogEditWebDavDepot : public CDepotDialogBase
{
    Q_OBJECT

public:
    // The key files' answers come from `keys`, which stays the caller's.
    CDialogEditWebDavDepot(IDepotAccessKeys &keys, INetworkAccess &network, QWidget *parent = nullptr);
    ~CDialogEditWebDavDepot() override;

    virtual int doShowDlg(bool createNew);
    virtual void setupDlgCreateNewWebDavDepot();
    virtual void setupDlgEditWebDavDepot();
    virtual void resetDlg();
    void reset() { initialize(); }

    // Edits the login of a space's depot that this device reaches with access details of the
    // space's own (they came with its space access file), not with a depot key file: the fields
    // are filled from the space (m_DepotUrl "http(s)://host:port/", m_StartDir the depot's folder
    // on it, the login), only the login can change, no key file is written, and a login the
    // depot's folder takes is announced with doSpaceDepotDataChanged. Cleared by reset().
    void setSpaceAccess(const QString &spaceName);
    bool isSpaceAccess() const { return !m_SpaceName.isEmpty(); }

    Ui_DialogEditWebDavDepot &form() { return m_Ui; }
    using CDepotDialogBase::m_CreateNew;
    // Prepares the mode as doShowDlg does, without the modal loop (tests and screenshots).
    void prepare(bool createNew);

signals:
    // The new login of the space's depot (setSpaceAccess): the depot's folder as the space records
    // keep it ("host:port/path/"), its type (3 WebDAV, 4 WebDAVS) and the login encrypted for the
    // local user.
    void doSpaceDepotDataChanged(QString url, quint32 depotType, QByteArray encryptedUser,
        QByteArray encryptedPassword, CNetworkSettings::TAuthentication authentication, quint32 logPageSize);

public:
    QString m_DepotUserName;
    QString m_StartDir;
    quint64 m_LogPageSize = CNetworkSettings::cDefaultLogPageSize;
    CNetworkSettings::TAuthentication m_Authentication = CNetworkSettings::eAuthenticationDefault;

protected:
    void changeInputEnabledState(bool enabled) override;
    void onTest() override;
    void stopWork() override;

private slots:
    void validateWebDavUrl(const QString &text);
    void validateWebDavUserName(const QString &text);
    void validateWebDavPassword(const QString &text);
    void validateWebDavDepotName(const QString &text);
    void validateWebDavStartDir(const QString &text);
    void onSave();
    void onDirectoryCreated(bool success);
    void onInternalError(int error);
    void onProxyAuthenticationFailed();
    void onTimeOut();
    void onDirectoryExists(bool exists);
    void onTestFailed(const QString &server, const QString &cause);
    void onTestFinished();
    void onProgress(int current, const QString &what);

private:
    void initialize();
    bool depotFileExists();
    bool isInputValid();
    bool createOrTestWebDavDepot();
    void dropTestManager();
    // The refusal of an access stored already (or of unreadable keys); false when refused.
    bool accessAllowed(const char *logLine);
    bool writeKeyFile();
    void setupDlgEditSpaceAccess();
    // The depot's folder as the space records keep it, its type and the login encrypted; false
    // (logged) when the login cannot be encrypted.
    bool announcedAccess(QString &url, quint32 &depotType, QByteArray &user, QByteArray &password) const;
    // The start folder as it goes into addresses: a key file's is kept in lower case, a space's
    // folder as the depot names it.
    QString startDirOfAddress() const;

    // The space whose own access details are edited; empty: a depot key file.
    QString m_SpaceName;

    Ui_DialogEditWebDavDepot m_Ui;
    CTransferUrl2 m_TransferUrl;
    bool m_DirectoryExisted = false;
    IDavCompatibilityTest *m_TestManager = nullptr;
    bool m_TestFailed = false;
};
