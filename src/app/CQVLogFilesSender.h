#pragma once

#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "threading/CBasicThread.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class CWebDAV;
class CZipper;

// The work behind a support request, run in a thread of its own: writes "info.txt" about the
// installation, packs the logs (with the user information of every address taken out), the
// database server's log, the log backups, the daemon's logs and the attachments into one zip
// archive, and posts the request with the archive as a multipart form to the log-upload
// server. Nothing the user typed or the form holds is ever logged: the body's size only.
class CQVLogFilesSender : public QObject
{
    Q_OBJECT

public:
    explicit CQVLogFilesSender(QObject *parent = nullptr);
    ~CQVLogFilesSender() override;

    void setFileName(const QString &path);
    void setDescription(const QString &text);
    void setLanguage(const QString &language);
    void setPlatform(const QString &platform);
    void setVersionNumber(const QString &version);
    void setLastVersionNumber(const QString &version);
    void setLocalUserName(const QString &name);
    void setLocalDeviceName(const QString &name);
    void setRegistrationEmail(const QString &email);
    void setContactName(const QString &name);
    void setContactEmail(const QString &email);
    void setContactTel(const QString &tel);
    // Addresses are kept without their user information.
    void setSpaceUrls(const QStringList &urls);
    void setAttachments(const QStringList &paths);
    void setIsUSB(bool usb);
    void setAttachLogFiles(bool attach);
    void reset();
    // Asks a running zip step to stop; returns at once.
    void abortZipper();
    // Releases the transport in the thread it lives in (blocking until done when that thread
    // runs); the owner calls it before it stops the thread.
    void releaseTransport();

    // A text with the user information of every address taken out ("scheme://user:pw@host"
    // becomes "scheme://host").
    static QString withoutCredentials(const QString &text);
    // The multipart form of the request (tests look at it).
    QByteArray formBody(const QByteArray &archive) const;

public slots:
    void onStart();
    void onProcess();
    void onSend();
    void onAbort();
    void onFinished();

signals:
    void started();
    void preparing();
    void sending();
    void finished();
    void aborted();
    void zipError(quint32 errorCode);
    void zipStarted();
    void zipFinished();
    void zipProgress(quint32 total, quint32 actual, qint64 bytes, QString fileName);
    void sendLogsFailed();
    void internalError(AProtocol::TInternalErrorType error);
    void proxyAuthenticationFailed();
    void timeOut();
    void allFinished();
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);

private slots:
    void releaseTransportHere();

private:
    bool initialize();
    bool prepareLogs();
    bool sendLogs();
    void finalize();
    bool writeInfoFile(const QString &path);
    // The folder's text logs copied with credentials taken out, into the staging folder.
    bool stageFolder(const QString &folder, const QString &staging);
    bool zipSource(const QString &source, bool add);

    QMutex m_DataMutex;
    QMutex m_ZipperMutex;
    QString m_FileName;
    QString m_Description;
    QString m_Language;
    QString m_Platform;
    bool m_IsUSB = false;
    QString m_Version;
    QString m_LastVersion;
    QString m_LocalUserName;
    QString m_LocalDeviceName;
    QString m_RegistrationEmail;
    QString m_ContactName;
    QString m_ContactEmail;
    QString m_ContactTel;
    QStringList m_SpaceUrls;
    QStringList m_Attachments;
    bool m_AttachLogFiles = true;
    CZipper *m_Zipper = nullptr;
    CWebDAV *m_Protocol = nullptr;
};

// The event-loop thread of the log files sender.
class CQVLogFilesSenderThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CQVLogFilesSenderThread(QObject *parent = nullptr);
};
