#pragma once

#include <QObject>
#include <QSharedPointer>

class CTransferCommandSendMessages;
class CTransferCommandUploadBlob;

// How the message builders hand finished uploads to the job manager: they
// connect their signals notifyBlobReady and notifyMessageReady to the two
// slots of the object getITransferMessageListener() answers.
class ITransferMessageListener
{
public:
    virtual ~ITransferMessageListener() { }
    virtual QObject *getITransferMessageListener() const { return nullptr; }
    virtual void onBlobPreparedForUpload(QSharedPointer<CTransferCommandUploadBlob> command) = 0;
    virtual void onMessagePreparedForUpload(QSharedPointer<CTransferCommandSendMessages> command) = 0;
};
