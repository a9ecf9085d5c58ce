#pragma once

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CParkingMoves.h"
#include "QV2Interfaces/IDelayedFileEventInfoProducer.h"
#include "QV2Interfaces/IEventProducer.h"
#include "QV2Interfaces/IGuiNotificationProducer.h"
#include "QV2Interfaces/IHistoryEventProducer.h"
#include "QV2Interfaces/IScanJobProducer.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/SReceivedGroupFile.h"
#include "jobs/CFileSystemScanJob.h"
#include "spaceFacts/CSpaceDataCache.h"
#include "synchronizer/CSyncContext.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncParking.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

#include <sys/stat.h>

class CDBAPI;
class CException;
class CHistoryFactory;
class CWatchDogSpaceLocker;
class CHistoryItem;
class AEvent;
class CDBFileSystemAPI;
class CEventDownloadFinished;
class CEventFileDeleted;
class CEventFileDeletedFinally;
class CEventFileDeletedLocally;
class CEventFileMoved;
class CEventFileMovedAndRenamed;
class CEventFileRecoveredFromTrash;
class CEventFileRenamed;
class CEventFileUndeleted;
class CEventFirstFileCreated;
class CEventFolderCreated;
class CEventFolderDeleted;
class CEventFolderMoved;
class CEventFolderMovedAndRenamed;
class CEventFolderRenamed;
class CEventVersionConflictIgnored;
class CEventVersionCreated;
class CEventVersionCreatedResolvingConflict;
class CEventVersionDeleted;
class CEventVersionMakeCurrent;
class CEventVersionNewMeta;
class CFSOperations;
class CSynchronizer;

// The synchroniser's worker. Each run of its one-shot thread takes the queued events of all spaces
// (CSynchronizer), locks each event's space against the other modules without waiting, and hands
// the event to the handler of its class: the handler of a received event changes the space folder
// and the database; the handler of an event of the user's own action in this program's GUI applies
// it the same way and then records it as an outgoing event for the other members.
//
// Ownership of an event: the queue hands its one reference to the job loop, and the handler
// disposes of it exactly once: cleanUpEventIn (row deleted or kept), a delay or skip, or a rewrite
// that is applied in its place. The job loop hands each event to the handler family the class
// type table files its class under (EventKinds::ESyncFamily); the families and the parts they
// share (bookkeeping, exchange, parking, options ...) live in the context (CSyncContext).
//
// Every handler that the job loop calls is virtual, so that a test can put its own in place.
class CFSJobSynchronizer : public QObject,
                           public IGuiNotificationProducer,
                           public IScanJobProducer,
                           public IEventProducer,
                           public IHistoryEventProducer,
                           public IDelayedFileEventInfoProducer
{
    Q_OBJECT
    // The parts reach the worker's test seams (isSameFileSystem) and shorthands.
    friend class CSyncBookkeeping;
    friend class CSyncFrame;
    friend class CSyncDelays;
    friend class CSyncRewrites;
    friend class CSyncForcedFolders;
    friend class CSyncOptions;
    friend class CSyncParking;
    friend class CSyncExchange;
    friend class CSyncOwnEvents;
    friend class CSyncCreate;
    friend class CSyncDelete;
    friend class CSyncRelocate;
    friend class CSyncVersions;
    friend class CSyncDownload;

public:
    typedef CSyncContext::TClock TClock;
    typedef CSyncContext::TDataBaseHook TDataBaseHook;
    typedef std::function<void(unsigned long msecs)> TSleep;

    CFSJobSynchronizer(QObject *parent, CSynchronizer *synchronizer);
    ~CFSJobSynchronizer() override;

    QObject *getIGuiNotificationProducer() const override;
    QObject *getIScanJobProducer() const override;
    QObject *getIEventProducer() const override;
    QObject *getIHistoryEventProducer() const override;
    QObject *getIDelayedFileEventInfoProducer() const override;

    // ---- Test and set-up hooks ------------------------------------------------------------
    // The database the worker works in; empty (the default) for the configured one. Takes effect
    // when the worker next opens its connection.
    void setDataBaseName(const QString &dataBaseName);
    // Called with every database access the worker makes, before its first use (fault hooks).
    void setDataBaseHook(const TDataBaseHook &hook);
    // The source of "now" (null: the system clock) and of the back-off sleep after a refused
    // space lock (null: CBasicThread::msleep).
    void setClock(const TClock &clock);
    void setSleep(const TSleep &sleep);
    // The monotonic milliseconds a turn is timed by (null: the steady clock). A turn ends after a
    // quarter of a second of it, so how many passes one takes depends on how busy the machine is:
    // a test that counts what a turn commits holds this clock still.
    typedef std::function<qint64()> TTurnClock;
    void setTurnClock(const TTurnClock &clock);
    // Called at each moment of a removal from the space folder (null: none).
    void setDiskStepHook(const CSyncParking::TDiskStepHook &hook);

    // The parts' shared context (the database access, the parts themselves).
    CSyncContext &context() { return *m_Context; }
    const CSyncContext &context() const { return *m_Context; }

    // ---- Job loop (CFSJobSynchronizer.cpp) --------------------------------------------------
    // Works the queue off until it is empty or the thread stops; 0.
    int startProcessing();
    // Applies one event taken from the queue under its space lock (the body of one pass of the
    // job loop; tests call it directly). The caller's reference goes to the handler.
    void processEvent(AEvent *event);

private:
    // One pass of the job loop: lock, dispatch, release, status, put-off rows. False when the run
    // must end (a program exception escaped the pass).
    bool runPass(AEvent *event);
    // Hands the event to the handler of its family (EventKinds::ESyncFamily); false when no handler
    // takes it.
    bool dispatchEvent(AEvent *event);

public:
    // ---- The handlers -----------------------------------------------------------------------
    // The interface the job loop, the other parts and the tests call. Each received-event handler
    // is its family's (CSync<Family>.h), which the worker's handler of the same name calls; the
    // families' apply comes back here, so that a test's own handler takes the event. The GUI
    // handlers apply the event by its received-event handler and record the user's own action
    // (CFSJobSynchronizer_Gui.cpp, through CSyncOwnEvents; the version actions are CSyncVersions').

    // Creations (CSyncCreate).
    virtual bool processCreateFileEvent(CEventFirstFileCreated *event);
    virtual bool processCreateDirectoryEvent(CEventFolderCreated *event);
    virtual bool processGuiCreateDirectoryEvent(CEventFolderCreated *event);

    // Moves and renames (CSyncRelocate).
    virtual bool processRenameFileEvent(CEventFileRenamed *event);
    virtual bool processMoveFileEvent(CEventFileMoved *event);
    virtual bool processMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event);
    virtual bool processRenameDirectoryEvent(CEventFolderRenamed *event);
    virtual bool processMoveDirectoryEvent(CEventFolderMoved *event);
    virtual bool processMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event);
    virtual bool processGuiRenameFileEvent(CEventFileRenamed *event);
    virtual bool processGuiMoveFileEvent(CEventFileMoved *event);
    virtual bool processGuiMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event);
    virtual bool processGuiRenameDirectoryEvent(CEventFolderRenamed *event);
    virtual bool processGuiMoveDirectoryEvent(CEventFolderMoved *event);
    virtual bool processGuiMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event);

    // Deletions, the trash and the purge (CSyncDelete).
    virtual bool processDeleteFileEvent(CEventFileDeleted *event);
    virtual bool processDeleteDirectoryEvent(CEventFolderDeleted *event);
    virtual bool processUndeleteFileEvent(CEventFileUndeleted *event);
    virtual bool processRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event);
    virtual bool processDeleteFileFinallyEvent(CEventFileDeletedFinally *event);
    virtual bool processPurgeFile(CEventFileDeletedLocally *event);
    virtual bool processGuiDeleteFileEvent(CEventFileDeleted *event);
    virtual bool processGuiDeleteDirectoryEvent(CEventFolderDeleted *event);
    virtual bool processGuiUndeleteFileEvent(CEventFileUndeleted *event);
    virtual bool processGuiRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event);
    virtual bool processGuiDeleteFileFinallyEvent(CEventFileDeletedFinally *event);

    // Versions (CSyncVersions).
    virtual bool processCreateVersionEvent(CEventVersionCreated *event);
    virtual bool processCreateVersionResolvingConflict(
        CEventVersionCreatedResolvingConflict *event, quint32 &fileID);
    virtual bool processIgnoreVersionConflict(CEventVersionConflictIgnored *event);
    virtual bool processVersionMakeCurrent(CEventVersionMakeCurrent *event, quint32 &fileID);
    virtual bool processDeleteVersionFinallyEvent(CEventVersionDeleted *event);
    virtual bool processCreateVersionMeta(CEventVersionNewMeta *event);
    virtual bool processGuiCreateVersionResolvingConflict(CEventVersionCreatedResolvingConflict *event);
    virtual bool processGuiIgnoreVersionConflict(CEventVersionConflictIgnored *event);
    virtual bool processGuiVersionMakeCurrent(CEventVersionMakeCurrent *event);
    virtual bool processGuiDeleteVersionFinallyEvent(CEventVersionDeleted *event);

    // A blob downloaded (CSyncDownload).
    virtual bool processDownloadFinishedEvent(CEventDownloadFinished *event);

    // The space activation marker (CSyncMarker).
    virtual void processActivateSpace(AEvent *event);

protected:
    // The shorthands the worker's own calls are written with, as every part writes them (ASyncPart).
    CFSJobSynchronizer &worker() { return *this; }
    CSynchronizer *synchronizer() const { return m_Context->synchronizer(); }
    CDBFileSystemAPI *dataBase() const { return m_Context->dataBase(); }
    CFSOperations *fileSystem() const { return m_Context->fileSystem(); }
    CSpaceDataCache &spaceDataCache() const { return m_Context->spaceDataCache(); }
    const ASerializeFactory &serializeFactory() const { return m_Context->serializeFactory(); }
    auto &bookkeeping() const { return m_Context->bookkeeping(); }
    auto &exchange() const { return m_Context->exchange(); }
    auto &parking() const { return m_Context->parking(); }
    auto &options() const { return m_Context->options(); }
    auto &frame() const { return m_Context->frame(); }
    auto &delays() const { return m_Context->delays(); }
    auto &rewrites() const { return m_Context->rewrites(); }
    auto &forcedFolders() const { return m_Context->forcedFolders(); }
    auto &ownEvents() const { return m_Context->ownEvents(); }
    auto &createHandler() const { return m_Context->createHandler(); }
    auto &relocateHandler() const { return m_Context->relocateHandler(); }
    auto &deleteHandler() const { return m_Context->deleteHandler(); }
    auto &versionHandler() const { return m_Context->versionHandler(); }
    auto &downloadHandler() const { return m_Context->downloadHandler(); }
    auto &markerHandler() const { return m_Context->markerHandler(); }

signals:
    void newFileSystemScanJob(CFileSystemScanJob *job);
    void refreshDBPathInfo(quint32 spaceID, const QString &path);
    void refreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize);
    void doUpdateVersionsByPath(quint32 spaceID, const QString &path);
    void conflictDetected(quint32 spaceID, const QString &path, const QString &name);
    void nameCollisionDetected(quint32 spaceID, const QString &path, const QString &name);
    void eventInStarted(quint32 eventType);
    void eventInFinished(quint32 eventType);
    void eventOutStarted(quint32 eventType);
    void eventOutFinished(quint32 eventType);
    void newEvent(AEvent *event);
    void doActivateSpace(quint32 spaceID);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);
    void newHistoryEvent(AEvent *event);
    void fileEventDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
    void blobExchangeDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
    void fileEventSkipped(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);

protected:
    // Sleeps the back-off after a refused space lock or before a lock conflict is tried again in place
    // (through the sleep hook).
    void backOff(unsigned long msecs);

private:
    // The space lock kept from one pass to the next of the same space (see runPass), with what the
    // turn has used so far.
    struct STurn
    {
        std::unique_ptr<CWatchDogSpaceLocker> lock;
        quint32 spaceID = 0;
        int passes = 0;
        qint64 startedMs = 0;
    };
    // Ends the turn: the space lock goes back.
    void endTurn();
    // Whether the turn may take one more pass of its space.
    bool turnGoesOn() const;

    // The turn clock's milliseconds.
    qint64 turnMsecs() const;

    std::unique_ptr<CSyncContext> m_Context;
    TSleep m_Sleep;
    TTurnClock m_TurnClock;
    STurn m_Turn;

protected:
    // Whether two existing paths lie on the same file system: a rename from one to the other
    // cannot be done in one step (CSyncRelocate asks). Virtual so that a test can put a mount point
    // in the way.
    virtual bool isSameFileSystem(const QString &first, const QString &second) const;
};
