#pragma once

#include "AProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// One operation against a depot (upload, download, delete, log read or append),
// reporting under the id its creator gave it: the transfer command's id for the
// scheduler's transfers, the local space id for the log poller's reads. A
// transfer owns its protocol and transfer object and deletes them with itself.
class ITransfer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void processObject() = 0;
    virtual void abort() = 0;
    virtual void reset() = 0;
    virtual bool hostDontSupportRangeRequest() const { return false; }
    virtual bool isDAV() const = 0;

signals:
    void doTimeOut(quint64 id);
    void doProxyAuthenticationFailed();
    void doTransferProgress(quint64 id, qint64 bytesSent, qint64 bytesTotal);
    void doTransferFailedInternal(quint64 id, AProtocol::TInternalErrorType error);
    void doTransferFinished(quint64 id);
    void doTransferFailed(quint64 id);
    void doShowInBrowser(QString url);
    void doNextTransfer(bool successfullPolledWithoutData);
    void doNewMessage(quint32 id, QString filename, quint64 offset, QByteArray globalID);
    // The next doNewMessage is of a package written again for the lost entry `lostEntry`.
    void doEntrySentAgain(quint32 id, QByteArray lostEntry);
    void doChangeLogPage(quint64 page);
    void doCorrectRestoreID(quint64 id, quint64 restoreID, quint64 logNumber, quint64 logPosition);
};
