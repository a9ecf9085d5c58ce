#pragma once

#include "threading/CBasicThread.h"

#include <QDateTime>
#include <QDomDocument>
#include <QObject>
#include <QString>

#include <functional>

class CDBAPI;
class IRegServerCom;

// Registration-server requests that run wholly in the calling thread: the
// creation of a space on a hosting service, the message poll that stores a
// received invitation, media updates and space statistics. Owns its
// registration client and, on demand, a database access object of the thread
// that first asks for it; one receiver is used from one thread at a time.
class CReciever : public QObject
{
    Q_OBJECT

public:
    // Bounds of the poll interval, in seconds, whatever the server asks for.
    static constexpr unsigned int cMinPollInterval = 60;
    static constexpr unsigned int cMaxPollInterval = 3600;

    // `client` (owned) replaces the registration client the receiver makes itself.
    CReciever(QObject *parent, const QString &name, IRegServerCom *client = nullptr);
    ~CReciever() override;

    CDBAPI *dataBase();
    // The database dataBase() opens (empty: the default one).
    void setDataBaseName(const QString &name) { m_DataBaseName = name; }
    void setClock(const std::function<QDateTime()> &clock) { m_Clock = clock; }
    static QString getXMLValue(QDomDocument &document, const QString &tag);

    int getNewSpace(QString title, QString hostUrl, QString repositoryName, quint32 repositoryID,
        QString contractNumber, QString repositoryPassword, quint32 sizeEstimate, QString version,
        QString hostName, bool sendEmail, QString &reply);

    int getInvitation(QString &messageText, int &media, int &lastMessageID, QString &regServer,
        QString &versionUpdate, quint32 &debugLevel);
    static bool getInvitationMessageText(QString document, QString &text, quint32 spaceVersion);
    void deleteInvitation(quint32 messageID);
    bool getMediaUpdate();
    bool getSpaceStatistic(QString hostUrl, QString list, QString &reply);

protected:
    QDateTime now() const { return m_Clock ? m_Clock() : QDateTime::currentDateTime(); }

    CDBAPI *m_DataBase;
    IRegServerCom *m_RegServer;
    quint32 m_DeviceID;
    QString m_DataBaseName;

private:
    static bool readMessageText(const QString &document, QString &text, quint32 spaceVersion, int rereads);
    std::function<QDateTime()> m_Clock;
};

// One space creation on a hosting service, run in a CThreadedReceiverThread: the
// caller fills the request before the start and reads the outcome after
// threadFinished().
class CThreadedReceiver : public CReciever
{
    Q_OBJECT

public:
    explicit CThreadedReceiver(QObject *parent = nullptr, IRegServerCom *client = nullptr);

    void reset();
    void getNewSpaceThreaded();
    // The user text for a creation error code (translated).
    static QString errorText(int code);

    QString m_SpaceTitle;
    QString m_HostUrl;
    QString m_RepositoryName;
    quint32 m_RepositoryID;
    QString m_ContractNumber;
    QString m_RepositoryPassword;
    quint32 m_SizeEstimate;
    QString m_ClientVersion;
    QString m_HostName;
    QString m_SpaceUrl;
    bool m_SendEmail;
    bool m_Success;
    bool m_Existing;
    QString m_ErrorText;
};

class CThreadedReceiverThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CThreadedReceiverThread(QObject *parent = nullptr);
    ~CThreadedReceiverThread() override;

protected:
    int runMethod() override;
};
