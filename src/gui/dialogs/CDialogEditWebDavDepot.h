#pragma once

#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "gui/dialogs/CDepotDialogCommon.h"
#include "gui/dialogs/CServerDialogPrompter.h"
#include "ui_DialogEditWebDavDepot.h"

#include <QDialog>
#include <QString>

class CWebDAVCompatibilityTestManager;

// Creates or edits the access to a depot on a WebDAV(S) server. Next refuses an access that is
// stored already, runs the WebDAV compatibility test against the server (unless the shipped
// host settings know it), checks the depot folder (URL plus start folder) and creates it when
// creating; then the ".sakw" or ".sakws" key file is written and an edit announces the access
// data with doDepotDataChanged.
class CDialogEditWebDavDepot : public QDialog
{
    Q_OBJECT

public:
    explicit CDialogEditWebDavDepot(QWidget *parent = nullptr);
    ~CDialogEditWebDavDepot() override;

    virtual int doShowDlg(bool createNew);
    virtual void setupDlgCreateNewWebDavDepot();
    virtual void setupDlgEditWebDavDepot();
    virtual void resetDlg();
    void reset() { initialize(); }

    Ui_DialogEditWebDavDepot &form() { return m_Ui; }
    void setPrompter(IServerDialogPrompter *prompter);
    // Prepares the mode as doShowDlg does, without the modal loop (tests and screenshots).
    void prepare(bool createNew);

    bool m_CreateNew = false;
    QString m_DepotName;
    QString m_DepotUrl;
    QString m_DepotUserName;
    QString m_DepotPassword;
    QString m_StartDir;
    QString m_UserName;
    quint64 m_LogPageSize = CNetworkSettings::cDefaultLogPageSize;
    CNetworkSettings::TAuthentication m_Authentication = CNetworkSettings::eAuthenticationDefault;
    QString m_SAKFilePath;
    bool m_DepotSaved = false;

signals:
    void doDepotDataChanged(QByteArray globalDepotID, QString url, quint32 depotType, QByteArray encryptedUser,
        QByteArray encryptedPassword, CNetworkSettings::TAuthentication authentication, quint32 logPageSize);

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void validateWebDavUrl(const QString &text);
    void validateWebDavUserName(const QString &text);
    void validateWebDavPassword(const QString &text);
    void validateWebDavDepotName(const QString &text);
    void validateWebDavStartDir(const QString &text);
    bool isValidDepotName();
    void onAccept();
    void onSave();
    void onAbort();
    void onTest();
    void onChangePasswordEcho(int state);
    void onDirectoryCreated(bool success);
    void onInternalError(AProtocol::TInternalErrorType error);
    void onProxyAuthenticationFailed();
    void onTimeOut();
    void onDirectoryExists(bool exists);
    void onTestFailed(const QString &host);
    void onTestFinished();
    void onProgress(int current, const QString &what);

private:
    void initialize();
    void changeInputEnabledState(bool enabled);
    void displayError(const QString &text);
    bool depotFileExists();
    bool isInputValid();
    bool createOrTestWebDavDepot();
    void stopTimer();
    void dropTestManager();
    // The refusal of an access stored already (or of unreadable keys); false when refused.
    bool accessAllowed(const char *logLine);
    bool writeKeyFile();

    Ui_DialogEditWebDavDepot m_Ui;
    int m_TimerID = 0;
    AProtocol *m_Protocol = nullptr;
    CTransferUrl2 m_TransferUrl;
    bool m_DirectoryExisted = false;
    CWebDAVCompatibilityTestManager *m_TestManager = nullptr;
    bool m_TestFailed = false;
    DepotDialog::CPixmaps m_Pixmaps;
    IServerDialogPrompter *m_Prompter;
};
