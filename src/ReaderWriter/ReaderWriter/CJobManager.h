#pragma once

#include "CNetworkState.h"
#include "CTransferSpaceEntry.h"
#include "ReaderWriter/TransferCommands/ITransferMessageListener.h"
#include "dbapi/CDBAPI.h"
#include "misc/CLedgerSchedule.h"
#include "spaceFacts/CSpaceSpellLog.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QRecursiveMutex>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

#include "EventsAndMessages/IGuardedEmit.h"

class AEvent;
class CEventDownloadFinished;
class ATransferCommand;
class CDBSpaceModelAPI;
class CTransferCommandDeleteBlob;
class CTransferCommandDownloadBlob;
class CTransferCommandSendMessages;
class CTransferCommandUploadBlob;
class CTransferUrl2;

// The worker of the transfer job queue, in its own thread: it records every
// upload, download and delete in the database's transfer tables, queues a
// command for each in the job container while synchronisation is on, rebuilds
// the commands from the tables after a start, a change to online and a restart
// of the transfer scheduler, and keeps the transfer counts.
//
// The tables are the durable queue; the container is their image. Whatever the
// container loses (a crash, a restart, an abort) comes back from the tables.
class CJobManager : public QObject, public ITransferMessageListener
{
    Q_OBJECT

public:
    // `dataBaseName` chooses the database (the program's when empty).
    explicit CJobManager(QObject *parent = nullptr, const QString &dataBaseName = QString());
    ~CJobManager() override;

    // The commands' shared pointers as queued-signal arguments; any thread, any number of times.
    static void registerMetaTypes();

    QObject *getITransferMessageListener() const override { return const_cast<CJobManager *>(this); }

    // 0 while working, 1 once terminated. Read without the manager's lock, so
    // that a thread waiting for the end never waits behind a running slot.
    int getState() const { return m_State.loadAcquire(); }

    CDBSpaceModelAPI *dataBase();
    void sendNewTransferState();
    // The depot URL of the command's space (cached per space); marks the command
    // and the space offline when the space's transfers are off.
    bool getSpaceURL(ATransferCommand *command, CTransferUrl2 &transferURL);
    // Tells, once a spell per space, that a job was not queued for want of its space's address.
    void tellNoSpaceURL(quint32 spaceID);

    void initSpace(quint32 spaceID);
    void getAllUploads();
    void getAllDownloads();
    void getAllDeletes();
    void getAllMessageDownloads();
    bool addMessageUpload(CTransferCommandSendMessages *command);
    bool addUpload(CTransferCommandUploadBlob *command, quint64 seekPos);
    bool addDownload(CTransferCommandDownloadBlob *command);
    bool addDelete(CTransferCommandDeleteBlob *command);
    QString retrieveRealFileName(quint32 spaceID, const QByteArray &globalVersionID);

    // The archive file of a blob ("" when the ids cannot name one).
    static QString archiveFileOf(const QString &globalSpaceID, const QString &globalID);
    // The archive fingerprint of a file (its SHA-256); empty when it cannot be read.
    static QByteArray archiveFingerprintOf(const QString &path);
    // Whether a digest is the recorded fingerprint (stored raw or in hexadecimal).
    static bool matchesArchiveFingerprint(const QByteArray &recorded, const QByteArray &digest);
    // A finished download recorded: the incoming event that tells the synchroniser of the blob,
    // the download's row deleted when `deleteRow`, and whatever `alongside` writes, all in one
    // transaction, so that a failure or a stop leaves either all of it or nothing (the download
    // still to be done). `mayBeRecorded` when an earlier attempt failed in a way that may have
    // committed all the same (a commit whose answer was lost): then the download-finished event
    // it stored, still waiting, is the one, and the row already gone tells that it committed,
    // and nothing is stored a second time.
    typedef std::unique_ptr<CEventDownloadFinished, IGuardedEmit::Releaser> TDownloadFinished;
    struct SDownloadRecord
    {
        // Recorded, now or by the earlier attempt; false with nothing written when any of it failed.
        bool recorded = false;
        // The stored event (its id set) to announce now that it is committed; null when not
        // recorded, or when the earlier attempt's event was taken up from the table already.
        TDownloadFinished event;
    };
    static SDownloadRecord recordDownloadFinished(CDBSpaceModelAPI &db, quint32 spaceID,
        const QString &globalSpaceID, const QString &globalID, bool deleteRow, bool mayBeRecorded,
        const std::function<void()> &alongside = std::function<void()>());
    // The blob's download-finished event waiting in the incoming table (its id set), or null.
    static TDownloadFinished storedDownloadFinished(
        CDBSpaceModelAPI &db, quint32 spaceID, const QString &globalSpaceID, const QString &globalID);
    // The package file of a package upload.
    static QString packageFileOf(quint32 spaceID, const QString &globalID);
    // The part of a version's global id before its first "_".
    static QString packageIDOf(const QString &globalID);

    // Numbers for tests and the transfer display.
    quint64 nextCommandID() const { return m_NextCommandID; }
    quint64 downloadCount() const { return m_DownloadCount; }
    quint64 blobUploadCount() const { return m_BlobUploadCount; }
    quint64 messageUploadCount() const { return m_MessageUploadCount; }
    quint64 logTransferActive() const { return m_LogTransferActive; }
    bool isOnline() const { return m_Online; }
    // Given up is not for good: the blobs given up on the depot (damaged, or missing) that are due
    // at `nowMs` (the ledger's clock, ms since 1970 UTC) are asked for again, their downloads
    // queued, as many as a pass may look at and fetch whole; a `start` looks at each one, due or
    // not, as many as a start may, and leaves the queueing to the queue's rebuild. The number
    // asked for. A timer calls it with the ledger's clock every first look pause (at most a minute).
    int lookAgainAtGivenUpBlobs(qint64 nowMs, bool start = false);
    // Whether the next look at a given-up blob is one small request first (the depot's copy it was
    // refused as is known, or it had none), or a whole fetch (every cWholeLookEvery-th look is one
    // all the same).
    static bool givenUpLookIsCheap(const CDBAPI::SLedgerRow &row);
    // The first pause of a blob given up: no look at it is due sooner.
    static qint64 givenUpFirstPauseMs();
    static constexpr unsigned int cWholeLookEvery = 8;

public slots:
    void onJobManagerStarted();
    void onTermination();
    void onAddBlobForDownload(quint32 iSpaceID, QString globalID, QString fileName, qint64 size);
    void onBlobPreparedForUpload(QSharedPointer<CTransferCommandUploadBlob> command) override;
    void onDeletePublicVersion(QSharedPointer<CTransferCommandDeleteBlob> command);
    void onMessagePreparedForUpload(QSharedPointer<CTransferCommandSendMessages> command) override;
    void onAddMessageForDownload(quint32 iSpaceID, QString globalID, QString fileName);
    void onDeleteFinally(quint32 spaceID, QString globalVersionID);
    void onActivateSpace(quint32 spaceID);
    void onDownloadVersionsBulk(quint32 space, bool downloadall);
    void onSyncStateChanged(CNetworkState::ESyncState state);
    void onSpaceSyncActiv(bool state, quint32 spaceID);
    void onRemoveTransfersForSpace(quint32 spaceID);
    void onNewTransferCount(qint16 kind, bool started, quint64 commandID);
    void onRestart();
    // The packer's reports of a blob part (queued from the archiver through the part relay).
    void onBlobPartPacked(quint32 spaceID, quint32 partRowID, QString file, qint64 bytes);
    void onBlobPartFinished(quint32 spaceID, quint32 partRowID, qint64 total);
    void onBlobPartAbandoned(quint32 spaceID, quint32 partRowID);
    // The synchroniser took a blob's content in: one given up before is told now, not at the next
    // look (a burst of them asks once).
    void onContentTakenIn();

signals:
    void doNewEvent(AEvent *event);
    // A blob given up before that came sound after all (its history entry, and the window's notice).
    void doNewEventForHistory(AEvent *event);
    void doTransferCounts(quint32 uploads, quint32 downloads);
    void doNewBlobInProgress(
        quint32 id, quint32 spaceID, QString globalID, QString fileName, qint64 size, quint32 state);
    void doNewJobs();
    void doRefreshDBPathInfo(quint32 spaceID, QString path);
    void doNewMessageFile(quint32 id, quint32 spaceID, QString fileName, bool isManualBlobFromMessage);
    void doRestart(quint32 spaceID);
    void doRemoveTransferEntry(QString globalID);
    void doEventInStarted(quint32 eventType);
    void doEventOutFinished(quint32 count);
    void newMessageFileUploaded(quint32 id, quint32 spaceID, QString fileName);
    void doProcceedOldEventIns(quint32 spaceID);

private:
    // Empties the cache of announced packages, the held packages and reloads.
    void reloadAll(bool withMessageDownloads);
    // Whether the blob's archive file is there and whole: its size and
    // fingerprint are those recorded for the version.
    bool archiveFileComplete(quint32 spaceID, const QString &path, const QString &globalID, qint64 size);
    // Stores (see recordDownloadFinished; the row deleted with it when `deleteRow`) and emits the
    // download-finished event of a blob already in the archive.
    bool announceDownloadFinished(
        quint32 spaceID, const QString &globalSpaceID, const QString &globalID, bool deleteRow);
    // Whether every blob of the package that travels apart is present: not
    // refused at hand-over and, when the package is rebuilt, in the archive.
    bool packageBlobsPresent(quint32 spaceID, const QString &packageID, bool checkArchive);
    void recountFromContainer();
    // Once per start, before the queue is rebuilt: a recorded version whose blob is neither in the
    // archive, nor being fetched, nor given up (a stop fell between its record and its request, or
    // older code left it so) gets its download row, and the rebuild queues it. One statement finds
    // them, a page at a time; the blobs given up are looked at again first.
    void askForUnfetchedVersions();
    // The timer's look at the blobs given up.
    void onGivenUpLookDue();
    // Starts the timer of those looks (in the job manager's thread).
    void startGivenUpLooks();
    // Tells each blob given up that the synchroniser has taken in since (came after all), once.
    void tellTakenIn();
    // All rows of tbl_transferload; false (logged) when the read fails.
    bool readDownloadRows(QList<class CDBDownloadEntry *> &rows);
    // A new download command with the next command id.
    CTransferCommandDownloadBlob *newDownloadCommand(
        quint32 spaceID, const QString &globalID, const QString &fileName, qint64 size);
    // The end of a download request whose row is written: counted, and queued
    // while online (a message file with the row's id).
    void queueRequestedDownload(quint32 spaceID, const QString &globalID, const QString &fileName,
        qint64 size, quint32 rowID, bool mayBeRecorded = false);
    quint64 takeCommandID() { return m_NextCommandID++; }
    // ---- blob parts (CJobManager_BlobParts.cpp) ----
    // A command for every part row not queued yet, ahead of the blob uploads: a part being
    // packed in this run is written on, a recorded one resumed from its blob, any other (its
    // version never recorded: a crash or a failure while packing) deleted from the depot and
    // then from the table.
    void getAllBlobParts();
    // Queues the command of the part row `rowID` unless it is queued already or the row is
    // gone; `discard` deletes the part instead of writing it.
    void queueBlobPart(quint32 spaceID, quint32 rowID, bool discard);
    void queueBlobPartRow(const class CDBUploadEntry &row, bool discard);
    // The finished blob of a recorded version: in the pre-archive or in the archive ("" when
    // neither holds it).
    QString recordedBlobFile(quint32 spaceID, unsigned int versionID);

    CDBSpaceModelAPI *m_DataBase = nullptr;
    QRecursiveMutex m_Mutex;
    QAtomicInt m_State;
    bool m_Online;
    quint64 m_NextCommandID = 1;
    bool m_UnfetchedAsked = false;
    class QTimer *m_GivenUpLook = nullptr;
    // The ledger's clock, and the whole fetches of looks at blobs given up still on their way (by
    // space and version id, their sizes): they count against the next pass's bytes.
    TLedgerClock m_LedgerClock = CLedgerSchedule::wallClock();
    QHash<QPair<quint32, QString>, qint64> m_GivenUpFetches;
    bool m_TellTakenInQueued = false;
    quint64 m_DownloadCount = 0;
    quint64 m_LogTransferActive = 0;
    quint64 m_BlobUploadCount = 0;
    quint64 m_MessageUploadCount = 0;
    QHash<quint32, CTransferSpaceEntry> m_SpaceEntries;
    QString m_DataBaseName;
    // Uploaded packages (rows of status 777) announced to the download
    // listener in this run: announced once, however often the queue reloads.
    QSet<quint32> m_AnnouncedPackageRows;
    // Packages (space id, package id) one of whose blobs was refused at
    // hand-over: they wait in their table rows and are never sent without it.
    QSet<QPair<quint32, QString>> m_HeldPackages;
    // What a space that went meanwhile (its jobs still queued, its rows still read) or an outage
    // would repeat at every job: told once a spell per space and kind.
    CSpaceSpellLog m_SpellLog;
};
