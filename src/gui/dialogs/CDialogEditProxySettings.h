#pragma once

#include "IniFile/CIniFileSettings.h"
#include "gui/dialogs/CDialogBase.h"
#include "gui/dialogs/CMessageFrame.h"
#include "ui_DialogEditProxySettings.h"

#include <QButtonGroup>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPair>
#include <QTimeLine>

class INetworkAccess;
class IServerProbe;
class QLineEdit;

// How the program reaches the network: no proxy, the system's proxy or a manual HTTP proxy.
// A choice other than "No Proxy" is stored only after a ping through it succeeded; storing makes
// it the application-wide proxy, writes it to the settings file and announces doAbortTransfers().
// The ping and the proxy in force go through the network side the dialog is handed.
class CDialogEditProxySettings : public CDialogBase
{
    Q_OBJECT

public:
    enum Options
    {
        NoProxy = 1,
        AutomaticProxy = 2,
        ManualProxy = 3,
        AutomaticProxyURI = 4
    };
    Q_ENUM(Options)
    enum StackedPages
    {
        PageProgress = 0,
        PageError = 1
    };
    Q_ENUM(StackedPages)

    typedef QPair<CIniFileSettings::_ProxySettings_, QNetworkProxy> TProxyChoice;

    // network stays the caller's.
    explicit CDialogEditProxySettings(INetworkAccess &network, QWidget *parent = nullptr);
    ~CDialogEditProxySettings() override;

    // The stored choice, an automatic one refreshed from the system (and stored when it changed);
    // applied to the network settings before it is returned.
    static TProxyChoice getCurrentProxy(INetworkAccess &network);

    Ui_DialogEditProxySettings &form() { return m_Ui; }
    // Whether a check is under way (tests).
    bool isChecking() const { return m_Http != nullptr; }

public slots:
    // Starts every opening from the stored choice.
    int exec() override;

signals:
    void doAbortTransfers();

protected slots:
    void onOptionClicked(int id);
    void onOkayClicked();
    void onCancelClicked();
    void onCheckProxySettings();
    void onPingFinished(QByteArray body);
    void onPingError(QNetworkReply::NetworkError error);
    void onProxyAuthenticationFailed();
    void onTimeOut();
    void onShowInBrowser(QString url);
    void onValidateForm();
    void onPasswordEchoChanged(int state);

protected:
    void setManualProxyInputEnabled(bool enabled);
    void setAutomaticProxyURIInputEnabled(bool enabled);
    bool setBackground(QWidget &field, bool ok);
    void pingTestFinished(const QString &text);
    void cancelPing();
    bool setProxySettings(CIniFileSettings::_ProxySettings_ kind, const QNetworkProxy &proxy);
    bool getProxySettings(CIniFileSettings::_ProxySettings_ &kind, QNetworkProxy &proxy);
    void readInProxySettings();
    void reset();

private:
    // Stores the choice and closes the dialog as accepted.
    void storeChoice(CIniFileSettings::_ProxySettings_ kind, const QNetworkProxy &proxy);
    QPushButton *okButton() const;

    Ui_DialogEditProxySettings m_Ui;
    QButtonGroup m_OptionGroup;
    CMessageFrame m_ErrorFrame;
    INetworkAccess &m_Network;
    IServerProbe *m_Http = nullptr;
    QTimeLine m_Progress;
    // The choice the running check tests: a success stores this, not what the form holds by then.
    CIniFileSettings::_ProxySettings_ m_TestedKind = CIniFileSettings::eNoProxy;
    QNetworkProxy m_TestedProxy;
};
