#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

// What the space creator asks of the program for a space on a hosting service of the own
// protocol: the "newspace" request, run by the program in a worker thread of its own. One
// request at a time: the caller waits for `answered` before it starts the next. Called in the
// GUI thread; `answered` arrives there.
class IHostingSpaceRequest : public QObject
{
    Q_OBJECT

public:
    // The space to make and the depot's access data, as the access key holds them.
    struct SRequest
    {
        QString spaceTitle;
        QString hostUrl;
        QString hostName;
        QString repositoryName;
        quint32 repositoryID = 0;
        QString contractNumber;
        QString repositoryPassword;
        QString clientVersion;
        bool sendEmail = false;
        bool existing = false;
    };

    using QObject::QObject;
    ~IHostingSpaceRequest() override = default;

    // Starts the request; false when it could not start (then no answer comes).
    virtual bool start(const SRequest &request) = 0;

signals:
    // The request has ended: the new space's address when the service made it, else the reason
    // for the person (empty when the service gave none).
    void answered(bool success, QString spaceUrl, QString errorText);
};
