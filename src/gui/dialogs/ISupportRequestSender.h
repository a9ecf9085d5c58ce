#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// What the support request dialog asks of the program: get ready for one showing, pack the logs
// into the archive, post the request, stop. The program owns the worker and the thread it runs
// in; the dialog calls in the GUI thread and hears the progress and the result through the
// signals, which arrive there too.
class ISupportRequestSender : public QObject
{
    Q_OBJECT

public:
    // What the person entered and chose for the request.
    struct SRequest
    {
        QString contactName;
        QString contactEmail;
        QString contactTel;
        QString description;
        QStringList attachments;
        bool attachLogFiles = true;
    };

    using QObject::QObject;
    ~ISupportRequestSender() override = default;

    // A fresh request for one showing; the archive gets this file name in the folder of logs to
    // send. Starts the worker (a worker still ending from the last showing is waited for first).
    virtual void begin(const QString &archiveName) = 0;
    // Packs the logs and the attachments into the archive.
    virtual void pack(const SRequest &request) = 0;
    // Posts the request, with the archive when the logs are attached.
    virtual void send(const SRequest &request) = 0;
    // Stops the packing and the worker; returns once the worker has ended or after a short wait
    // (a step in progress then ends on its own).
    virtual void end() = 0;
    // The worker is up for the showing.
    virtual bool isRunning() const = 0;

signals:
    void zipStarted();
    void zipProgress(quint32 total, quint32 actual, qint64 bytes, QString fileName);
    void zipFinished();
    void zipError(quint32 errorCode);
    void preparing();
    void sending();
    void sendFailed();
    // The transfer failed with the transport's error number.
    void transferError(int error);
    void proxyAuthenticationFailed();
    void timeOut();
    void allFinished();
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void aborted();
};
