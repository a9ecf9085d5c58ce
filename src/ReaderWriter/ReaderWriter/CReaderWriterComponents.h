#pragma once

#include "QV2DataModules/CRightMap.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CUploadEventListener.h"
#include "threading/CBasicThread.h"

#include <QAtomicInt>
#include <QObject>
#include <QString>

class AEvent;
class ITransferMessageListener;

// The event-loop thread of the download message listener.
class CDownLoadMessageThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CDownLoadMessageThread(QObject *parent = nullptr);
    ~CDownLoadMessageThread() override;
};

// Takes over downloaded and uploaded message packages. Unpacking them is not built yet: a package
// announced here stays where it is (its file under "transferIn/" and its row), so the full
// listener finds it at its first start.
class CDownLoadMessageListener : public QObject
{
    Q_OBJECT

public:
    explicit CDownLoadMessageListener(const QString &dataBaseName = QString());
    ~CDownLoadMessageListener() override;
    // 0 running, 1 finalised.
    int getState() const { return m_State.loadAcquire(); }

public slots:
    void onNewMessageFile(quint32 msgID, quint32 spaceID, const QString &fileName, bool isManualBlobFromMessage);
    void onMessageFileUploaded(quint32 msgID, quint32 spaceID, const QString &fileName);
    void onInitExcludeList();
    void onTermination();

signals:
    void doNewEvent(AEvent *event);
    // What the full listener reports to the reader-writer main; never emitted here.
    void doNewBlobInProgress(quint32 spaceID, quint32 versionID, QString globalVersionID, QString fileName,
        qint64 size, quint32 direction);
    void doReadyToJoinSpace(quint32 spaceID, CRightMap::ERightFlags userRights, QString oldGlobID);
    void doSpaceNotAllowedToJoin(quint32 spaceID);
    void doNewEventForHistory(AEvent *event);
    void fatalParserVersion(quint32 spaceID);
    void doDownLoadBlob(quint32 spaceID, QString globalVersionID, QString fileName, qint64 size);
    void doEventInStarted(quint32 eventType);

private:
    QAtomicInt m_State {0};
};
