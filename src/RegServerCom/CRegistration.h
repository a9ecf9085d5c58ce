#pragma once

#include <QObject>
#include <QString>

// Client of the registration server: account, device and depot requests.
// The least the program needs until the registration-server client is
// built: it keeps the server URL, and every request is logged as not
// available yet and answers as a failed request does.
class CRegistration : public QObject
{
    Q_OBJECT

public:
    CRegistration();
    ~CRegistration() override;

    virtual void setRegServerUrl(QString url);
    QString getRegServerUrl() const { return m_RegServerUrl; }

    // "getrepository": the default depot's server access key document; empty on failure.
    virtual QString getDepot(quint32 deviceId, QString passwordHash, QString clientVersion);
    // "getactivation": the server's result; below 1 when the e-mail was not sent.
    virtual int getActivationMail(quint32 deviceId, QString passwordHash, QString clientVersion);
    // "isActivated": the server's result; 0 when the account is confirmed.
    virtual int isActivatedbyLink(quint32 deviceId, QString passwordHash, QString clientVersion);

private:
    QString m_RegServerUrl;
};
