#pragma once

#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "gui/dialogs/CDepotDialogCommon.h"
#include "gui/dialogs/IDepotAccessKeys.h"
#include "gui/dialogs/INetworkAccess.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// What the personal-server and the WebDAV depot dialogs share: the access data the callers fill
// and read, the info row with its progress dots, the buttons of the phases (editing, testing,
// saved), closing with the default-depot step, and the announcement of an edited access. The
// depot is tested through a probe of the network side the dialog is handed.
class CDepotDialogBase : public QDialog
{
    Q_OBJECT

public:
    // keys and network stay the caller's.
    CDepotDialogBase(IDepotAccessKeys &keys, INetworkAccess &network, QWidget *parent);
    ~CDepotDialogBase() override;

    QString m_DepotName;
    QString m_DepotUrl;
    QString m_DepotPassword;
    QString m_UserName;
    QString m_SAKFilePath;
    bool m_DepotSaved = false;

signals:
    void doDepotDataChanged(QByteArray globalDepotID, QString url, quint32 depotType,
        QByteArray encryptedUser, QByteArray encryptedPassword,
        CNetworkSettings::TAuthentication authentication, quint32 logPageSize);

protected:
    // The widgets both forms have under the same names, handed over by the derived constructor.
    struct SControls
    {
        QFrame *frameInfo = nullptr;
        QLabel *lblInfo = nullptr;
        QLabel *lblInfoIcon = nullptr;
        QLabel *lblInfoProgress = nullptr;
        QLabel *lblSubline = nullptr;
        QLabel *urlLabel = nullptr;
        QLineEdit *name = nullptr;
        QLineEdit *password = nullptr;
        QLineEdit *url = nullptr;
        QCheckBox *chkBoxMakeDefault = nullptr;
        QCheckBox *chkBoxShowPassword = nullptr;
        QPushButton *pshBtnNext = nullptr;
        QPushButton *pshBtnClose = nullptr;
        QPushButton *pshBtnDecline = nullptr;
    };
    // Connects Next, Finish, Abort and "Show Password", sets the buttons' defaults.
    void setControls(const SControls &controls);

    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    virtual void changeInputEnabledState(bool enabled) = 0;
    // Next: the test of the access.
    virtual void onTest() = 0;
    // Everything running for the dialog (the probe, a test) is stopped and released.
    virtual void stopWork();

    // The shared part of resetDlg(): info row, buttons and check boxes.
    void resetControls();
    void displayError(const QString &text);
    // The saved phase: ok icon and text, Finish instead of Next, backup copy, m_DepotSaved.
    void showSaved(const QString &text);
    void startProgress();
    void stopTimer();
    // Whether the name is one a key file may bear.
    bool isValidDepotName() const;
    // The free key file for the name in the edit (name(2), name(3), ... when taken), with any of
    // the extensions; the first extension names the path. True when the plain name was taken.
    bool pickFreeKeyFile(const QStringList &extensions);

    bool m_CreateNew = false;
    int m_TimerID = 0;
    IServerProbe *m_Probe = nullptr;
    DepotDialog::CPixmaps m_Pixmaps;
    IDepotAccessKeys &m_Keys;
    INetworkAccess &m_Network;

private slots:
    void onAccept();
    void onAbort();
    void onChangePasswordEcho(int state);

private:
    SControls m_Controls;
};
