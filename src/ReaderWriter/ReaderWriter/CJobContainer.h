#pragma once

#include "CTransferCommandsList.h"
#include "threading/CSingleton.h"

#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QSet>

// The one process-wide queue of transfer commands, shared by the job manager
// (which fills and prunes it) and the transfer scheduler (which takes commands
// out and flags them). Uploads are kept per space in queue order, so that a
// package reaches its space's log only after the blobs queued before it have
// left; downloads and deletes have a list each. Commands removed while running
// stay in the garbage list until their transfer reports its end.
//
// Every operation holds the recursive lock for its whole run. Lock order: this
// lock before the transfer slot manager's and the space facade's; nothing may
// take it while holding one of those.
class CJobContainer : public CSingleton<CJobContainer>
{
    friend class CSingleton<CJobContainer>;

public:
    ~CJobContainer() override;

    void addJob(const TTransferCommandPtr &command);

    // What a scheduling pass passed over because it waits: those commands, and every command of
    // the spaces whose depot waits for its next probe. The getters hand out what lies behind.
    struct SPassed
    {
        QSet<quint64> commands;
        QSet<quint32> spaces;
        bool isEmpty() const { return commands.isEmpty() && spaces.isEmpty(); }
        bool contains(const ATransferCommand &command) const
        {
            return commands.contains(command.getCommandID()) || spaces.contains(command.getSpaceID());
        }
    };

    TTransferCommandPtr getUpload(const SPassed &passed = SPassed());
    TTransferCommandPtr getDownload(const SPassed &passed = SPassed());
    TTransferCommandPtr getDelete(const SPassed &passed = SPassed());

    TTransferCommandPtr getUploadByID(quint64 commandID);
    TTransferCommandPtr getUploadByGlobalID(const QString &globalID);
    TTransferCommandPtr getUploadOrDownload(quint64 commandID);
    TTransferCommandPtr getDownload(quint64 commandID);
    TTransferCommandPtr getDeleteByID(quint64 commandID);
    // Queued commands of a space by global id (a second command for the same
    // object is never queued).
    TTransferCommandPtr getUploadByGlobalID(quint32 spaceID, const QString &globalID);
    TTransferCommandPtr getDownloadByGlobalID(quint32 spaceID, const QString &globalID);
    TTransferCommandPtr getAndRemoveUploadByID(quint64 commandID);
    TTransferCommandPtr getAndRemoveDownload(quint64 commandID);
    TTransferCommandPtr getAndRemoveDelete(quint64 commandID);

    void removeBySpaceID(quint32 spaceID);
    void removeByGlobalIDAndRelease(const QString &globalID);
    void abortAll();

    void insertIntoGarbage(const TTransferCommandPtr &command);
    bool deleteFromGarbage(quint64 commandID);

    void setSpaceOnline(quint32 spaceID);
    void setSpaceOffline(quint32 spaceID);
    bool isSpaceOffline(quint32 spaceID);
    void setSpaceHasErrorBySpaceID(quint32 spaceID, bool flag, const QList<QString> &exempt);
    void resetInternalErrors();
    // A space's depot answered again: every queued command of the space that does not run gets
    // its tries back (failed false, retries -1) and loses its space-error mark; their ids.
    QList<quint64> resetSpace(quint32 spaceID);
    // The command that asks the space's away depot whether it is back: the one of the space the
    // queue hands out first (the front of its uploads, else its first download, else its first
    // delete; none that runs or is offline). It gets one try if it has none left and loses its
    // space-error mark. Null when nothing of the space waits.
    TTransferCommandPtr takeProbe(quint32 spaceID);
    // The space's queued commands: how many run, and the ids of those that wait.
    void spaceWork(quint32 spaceID, int &running, QList<quint64> &waiting);
    // A queued command that is held back for an earlier failure.
    struct SHeld
    {
        quint64 commandID = 0;
        bool triesLeft = true; // false: its tries are spent (a reset gives them back)
        bool spaceError = false; // it waits for its space's error mark to be lifted
    };
    // Per space of which nothing runs: its commands that failed before and wait (one walk of the
    // queue). Of the spaces in `awaySpaces` (their depot is away), every waiting command is held:
    // a fresh one waits for the depot's next probe too.
    QHash<quint32, QList<SHeld>> heldBySpace(const QList<quint32> &awaySpaces = {});

    void getAllUploadGlobalFileIDsBySpaceID(quint32 spaceID, QList<QString> &out);
    void getAllDownloadGlobalFileIDsBySpaceID(quint32 spaceID, QList<QString> &out);

    qint64 getTotalTransferCount();
    qint64 getMessageUploadCount();
    qint64 getBlobUploadCount();
    qint64 getBlobDownloadCount();
    qint64 getMessageUploadCountOnlyWebDAVnotComplete();

protected:
    CJobContainer();

private:
    // The upload list of a space; an empty one when the space has none.
    CTransferCommandsList *uploadsOf(quint32 spaceID);
    void releaseAndPark(const QList<TTransferCommandPtr> &running);
    qint64 uploadsOfType(int type);

    CTransferCommandsList m_Downloads;
    QHash<quint32, CTransferCommandsList> m_Uploads;
    // The order the upload lists are visited in: the order the spaces came in.
    QList<quint32> m_UploadSpaces;
    CTransferCommandsList m_Deletes;
    CTransferCommandsList m_Garbage;
    QRecursiveMutex m_Mutex;
    QList<quint32> m_OfflineSpaces;
};
