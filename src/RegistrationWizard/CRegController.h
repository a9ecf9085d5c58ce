#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class IRegControllerClient;
class QDomDocument;

// The controller behind the registration wizard. The pages never talk to the
// registration server: they hand the account data to this object and call its
// requests, which go through the registration client synchronously (the client
// waits in a nested event loop, so the window keeps painting), keep the results
// of the checks in flags and, after a successful registration or login, store
// the account in the global data and the encrypted start-up file.
// GUI thread only. The password is held in memory and never logged or written.
class CRegController : public QObject
{
    Q_OBJECT

public:
    // The setup file read when no path is given (its content is XML).
    static const char *const C_DEFAULT_INIFILENAME;
    // Makes the registration client of every controller built without one (tests of the
    // wizard script the server this way); an empty function brings the program's client back.
    using ClientFactory = std::function<std::unique_ptr<IRegControllerClient>()>;
    static void setClientFactory(ClientFactory factory);

    // With the program's registration client (or the factory's).
    explicit CRegController(QObject *parent = nullptr);
    // With a client of the caller's; the controller owns it.
    explicit CRegController(std::unique_ptr<IRegControllerClient> client, QObject *parent = nullptr);
    ~CRegController() override;

    // ---- account data -------------------------------------------------------
    void setUserName(const QString &name) { m_UserName = name; }
    void setUserEMail(const QString &email) { m_UserEMail = email; }
    void setSessionCookie(const QString &cookie) { m_SessionCookie = cookie; }
    void setInviteCode(const QString &code) { m_InviteCode = code; }
    void setUserPassword(const QString &password) { m_UserPassword = password; }
    void setTmpPassword(const QString &password) { m_TmpPassword = password; }
    void setUserShowEMail(bool show) { m_ShowEMail = show; }
    void setIsNewRegistration(bool isNew) { m_IsNewRegistration = isNew; }

    QString getUserName() const { return m_UserName; }
    QString getUserEMail() const { return m_UserEMail; }
    QString getInviteCode() const { return m_InviteCode; }
    QString getSessionCookie() const { return m_SessionCookie; }
    QString getUserPassword() const { return m_UserPassword; }
    QString getTmpPassword() const { return m_TmpPassword; }
    bool getShowEMail() const { return m_ShowEMail; }
    bool getIsNewRegistration() const { return m_IsNewRegistration; }
    bool activated() const { return m_Activated; }
    bool activationAllreadyExists() const { return m_ActivationExists; }
    // Whether the server gave this run a device id (a successful registration or login).
    bool userRegComplete() const { return m_DeviceID != 0; }
    QString getFullPath(QString &path) const { return path; }

    // Values of the setup file and the device, and the check flags (read only).
    unsigned int getDeviceID() const { return m_DeviceID; }
    QString getDeviceName() const { return m_DeviceName; }
    QString getDistributor() const { return m_Distributor; }
    QString getRegServerName() const { return m_RegServerName; }
    QString getRegServerURL() const { return m_RegServerURL; }
    QString getInternetServerURL() const { return m_InternetServerURL; }
    QString getActivationCode() const { return m_ActivationCode; }
    bool internetOk() const { return m_InternetOk; }
    bool regServerOk() const { return m_RegServerOk; }
    bool userNameOk() const { return m_UserNameOk; }
    bool passwordOk() const { return m_PasswordOk; }
    bool activationMailSent() const { return m_ActivationMailSent; }

    // ---- counters of the activation and installation-check pages (0 to 3) ---
    quint32 setCountCallNextIdOnActivation();
    quint32 getCountCallNextIdOnActivation() const { return m_CountNextIdOnActivation; }
    void resetCountCallNextIdOnActivation() { m_CountNextIdOnActivation = 0; }
    quint32 setCountCallNextIdOnInstCheck();
    quint32 getCountCallNextIdOnInstCheck() const { return m_CountNextIdOnInstCheck; }

    // ---- data operations ----------------------------------------------------
    // Clears the account data, the flags and the counters; the setup values stay.
    void resetFields();
    // m_DeviceName from the host name; "unknown_device" and false when that fails.
    bool readDeviceName();
    // n random capital letters "A" to "Y"; the same within one second.
    QString getValidationString(int n) const;
    // Reads the registration-server values of the setup file ("setup.ini" for an empty path);
    // true when the distributor and all three values are there.
    bool readInSetupFile(const QString &path);
    bool validation(const QString &path) { return readInSetupFile(path); }
    // MD5 (UTF-8) and SHA-256 (Latin-1) of the password followed by the salt: the raw digest bytes.
    void getCryptedPW(QByteArray &digest) const;
    void getCryptedSHA256PW(QByteArray &digest) const;
    // The salt of both digests: the setting the core's password check and the socket API use.
    static QByteArray passwordSalt();
    // The stored text of a SHA-256 digest: its bytes as Latin-1 up to the first zero byte.
    static QString sha256Text(const QByteArray &digest);

    // ---- connection checks --------------------------------------------------
    bool hasInternetConnection();
    bool hasRegServerConnection();
    bool allChecksSuccessful() const;

    // ---- account requests ---------------------------------------------------
    // New account with this device. 0 on success, else the server's status (1 when the answer
    // could not be read). `url` gets the answer's "url" whenever the answer was accepted.
    int registration(QString &url);
    // This device into an existing account; -7: the account already has this device (see
    // activationAllreadyExists()); removeDevice asks the server to replace that registration.
    int reRegistration(QString &url, bool removeDevice);
    // reRegistration with removeDevice; true for 0.
    bool getNewDeviceRegistration();
    // Asks the server to mail a temporary password; the client's result.
    int sendPassword() const;

    // ---- e-mail confirmation ------------------------------------------------
    // True when the server sent the confirmation e-mail.
    bool getActivationMail();
    // True while the account is NOT yet confirmed (any result but 0), false once it is.
    bool isActivatedbyLink();
    // Confirms the account with the mailed code; true when the server accepted it
    // (then also fetches the default depot key).
    bool activateQV(const QString &code);

    // ---- after a confirmed account ------------------------------------------
    bool getDepot();
    // Stores the account's e-mail address from the server's account information; always true.
    bool getInfo();
    bool getMediaUpdate();

    // ---- withdrawing --------------------------------------------------------
    // Withdraws the registration the server gave this run a device id for, and deletes the
    // local account files when the start-up file holds that device.
    void removeActivation();
    // On Cancel: withdraws a new registration whose confirmation e-mail was not sent.
    void cancelActivation();

    // Opens a server-supplied address in the browser, only when it is http or https.
    static bool openServerUrl(const QString &url);

    static QString getXMLValue(QDomDocument &document, const QString &tag);

signals:
    void activationChanged(bool activated);

public slots:
    void onSetActivationFile(QString code);
    void onSendActivationAgain();

private:
    // The answer of "register" or "connect": its status (1 when it cannot be read), with
    // the user id, device id, "url" and (when asked) "distributor".
    int readAccountAnswer(const QString &answer, QString &url, unsigned int &userID, unsigned int &deviceID,
        QString *distributor);
    void storeAccount(unsigned int userID, unsigned int deviceID, const QByteArray &md5,
        const QByteArray &sha256, const QString *distributor);
    void readDeviceNameOrWarn();

    std::unique_ptr<IRegControllerClient> m_Registration;
    unsigned int m_DeviceID;
    QString m_Distributor;
    QString m_RegServerName;
    QString m_RegServerURL;
    QString m_InternetServerURL;
    QString m_DeviceName;
    QString m_UserName;
    QString m_UserEMail;
    QString m_InviteCode;
    QString m_UserPassword;
    QString m_TmpPassword;
    QString m_SessionCookie;
    QString m_ActivationCode;
    bool m_ShowEMail;
    bool m_InternetOk;
    bool m_RegServerOk;
    bool m_UserNameOk;
    bool m_Activated;
    bool m_PasswordOk;
    bool m_ActivationExists;
    bool m_ActivationMailSent;
    bool m_IsNewRegistration;
    quint32 m_CountNextIdOnActivation;
    quint32 m_CountNextIdOnInstCheck;
};
