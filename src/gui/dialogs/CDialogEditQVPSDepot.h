#pragma once

#include "gui/dialogs/CDepotDialogBase.h"
#include "ui_DialogEditQVPSDepot.h"

#include <QNetworkReply>
#include <QString>

// Creates or edits the access to a depot on a personal hosting server. Nothing is stored
// untested: Next sends the server a "ping" encrypted with the MD5 of the password, and only an
// answer that decrypts with that key and repeats the request's time counts. Then the ".sakp" key
// file is written; an edit announces the new address with doDepotDataChanged.
class CDialogEditQVPSDepot : public CDepotDialogBase
{
    Q_OBJECT

public:
    // The key files' answers come from `keys`, the ping goes through `network`; both stay the caller's.
    CDialogEditQVPSDepot(IDepotAccessKeys &keys, INetworkAccess &network, QWidget *parent = nullptr);
    ~CDialogEditQVPSDepot() override;

    virtual int doShowDlg(bool createNew);
    virtual void setupDlgCreateNewQVPSDepot();
    virtual void setupDlgEditQVPSDepot();
    virtual void resetDlg();
    void reset() { initialize(); }

    Ui_DialogEditQVPSDepot &form() { return m_Ui; }
    // Prepares the mode as doShowDlg does, without the modal loop (tests and screenshots).
    void prepare(bool createNew);

    // The ping request for a request time (UTC), before encryption.
    static QByteArray pingRequest(const QString &requestTime);

    QString m_DepotPort;

protected:
    void changeInputEnabledState(bool enabled) override;
    void onTest() override;

private slots:
    void validateQVPSUrl(const QString &text);
    void validateQVPSPassword(const QString &text);
    void validateQVPSDepotName(const QString &text);
    void onSave();
    void onDirectoryCreated();
    void onInternalError(int error);
    void onProxyAuthenticationFailed();
    void onPingTimeOut();
    void onPingError(QNetworkReply::NetworkError error);
    void onPingFinished(QByteArray body);

private:
    bool isInputValid();
    bool depotFileExists();
    void initialize();
    // The duplicate check of the test and of the save; false after the refusal was shown.
    bool accessAllowed(const QString &boxText);
    // The address with the port, as the key file and the test use it.
    QString urlWithPort() const;

    Ui_DialogEditQVPSDepot m_Ui;
    bool m_PingFailed = false;
    // The key of the running test and the time its request carries.
    QByteArray m_Key;
    QString m_RequestTime;
};
