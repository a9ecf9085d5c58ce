#pragma once

#include "CMemberEventTrust.h"
#include "CSpaceEntryBuffer.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CHistoryItem.h"
#include "spaceFacts/CSpaceSpellLog.h"
#include "spaceTypes/CRightMap.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AClientMessage;
class AEvent;
class CDBSpaceModelAPI;
class CHistoryFactory;

// Takes the message packages that were downloaded into the transfer-in folder and turns their
// client messages into incoming events; closes the books on this device's own uploaded packages.
// Lives in its own event-loop thread (CDownLoadMessageThread); every slot is a queued call.
//
// What other members send is untrusted. A package of the normal road is unpacked in one
// transaction of the listener's connection, together with the record of the ids its messages
// carry inside the encrypted package (never the log entry's name, which the depot chooses): a
// message whose id was recorded before is skipped, so a replayed or re-delivered package adds
// nothing under whatever entry it comes, and what a package emits leaves only after that commit. A package
// that could not be unpacked for a passing reason (no key yet, a database failure) is kept with its row for
// another try.
class CDownLoadMessageListener : public QObject
{
    Q_OBJECT

public:
    // The listener's state: running until its thread is told to end.
    enum _TStatus_
    {
        eRunning = 0,
        eFinalized = 1
    };
    typedef _TStatus_ TStatus;

    // Results of extractVersionFromMessage.
    enum EExtractResult
    {
        eHandled = 1, // read and handled: file and row go
        eDropped = 2, // dropped for good (unknown space, unreadable or corrupt file): file and row go
        eRefused = 3, // refused by the package reader: a newer program's kept at row status 5, a
                      // damaged one given up (file and row go, told once)
        eKept = 4 // not unpacked now (no key yet, database failure, stopped): file kept, row waits again
    };

    // Transfer-in row states the listener writes.
    static const unsigned int cTransferInWaiting = 42;
    static const unsigned int cTransferInReading = 3;
    static const unsigned int cTransferInParserError = 5;

    // Incoming-event flags.
    static const unsigned int C_EVENTIN_FLAGS_NOFLAGS = 0;
    static const unsigned int C_EVENTIN_FLAGS_SYNCSTATE_SILENCE = 2;

    // The creator type of the user's own actions in this program; never valid from outside.
    static const unsigned char cCreatorTypeGui = CMemberEventTrust::cCreatorTypeGui;

    // On the configured database, or on `dataBaseName` when it is not empty.
    explicit CDownLoadMessageListener(const QString &dataBaseName = QString());
    ~CDownLoadMessageListener() override;

    int getState() const { return m_State.loadAcquire(); }

    // A kept package is offered again after `firstDelayMs`, doubling up to `maxDelayMs`, at most
    // `maxRetries` times in a run (afterwards it waits for the next start). 0 retries: never.
    void setRetryPolicy(int firstDelayMs, int maxDelayMs, int maxRetries);

    // The listener's own database object, made on first use.
    CDBSpaceModelAPI *dataBase();
    // Ignores the space's packages from now on and reports the parser error.
    void setParserError(quint32 spaceID);
    void removeTransferFile(const QString &path);
    // Drops the gates and the database object.
    void finalize();

    // Reads one package (restore road when restoreID is not empty); an EExtractResult.
    int extractVersionFromMessage(
        const QString &restoreID, const QString &fileName, quint32 spaceID, quint32 msgID);

    // Database bookkeeping. Each reports its own failures; none lets an exception out.
    bool insertEventIntoEventInAndEmit(AEvent *event);
    void updateInDB(unsigned int spaceID, unsigned int msgID, unsigned int state);
    bool removeDataBaseEntryTransferIn(unsigned int spaceID, unsigned int msgID);
    // The row of a message handled already in this run, when it is still there.
    void removeFinishedTransferIn(unsigned int spaceID, unsigned int msgID);

    // The membership gate of a space being joined.
    bool createSpaceEntryBuffer(quint32 spaceID);
    void checkSpaceBufferAllowedToJoin(
        quint32 spaceID, CRightMap::ERightFlags rights, const QByteArray &markerID);
    bool hasSpaceEntryBuffer(quint32 spaceID) const { return m_SpaceEntryBuffers.contains(spaceID); }
    CSpaceEntryBuffer spaceEntryBuffer(quint32 spaceID) const { return m_SpaceEntryBuffers.value(spaceID); }

    // One received client message (the message stays the caller's).
    bool handleMessage(
        AClientMessage *message, quint32 spaceID, QMap<QString, QByteArray> &blobs, quint32 msgID);
    bool handleBlobs(
        AClientMessage *message, quint32 spaceID, QMap<QString, QByteArray> &blobs, quint32 msgID);
    // Writes the blob to its archive place through a temporary file; never replaces a blob there.
    bool writeBlobToArchive(const QFileInfo &place, const QByteArray &blob);
    // Whether an embedded blob decrypts with the space key to content of the event's fingerprint.
    bool embeddedBlobMatches(AEvent *event, const QByteArray &key, const QByteArray &blob);
    // A version of an empty file: its blob is empty (no content, no fingerprint).
    static bool isEmptyVersion(unsigned char classTypeID, qint64 archiveSize);
    bool createDownladFinishedEventAndEmit(const QString &globalID, quint32 spaceID);

    // Why a received event is refused ("" when it may pass): creator type, class, creator device
    // and the creator's rights for member and space events.
    QString refusalOf(AEvent *event, quint32 spaceID, bool *hold = nullptr);
    // Classes a received event may have: those the synchroniser, the core and the history take.
    static bool isRoutableClass(unsigned char classTypeID);

    // Longest message id the record takes (the package reader allows shorter ones only).
    static const int cMaxMessageIDLength = 255;
    enum EMessageClaim
    {
        eMessageNew = 1, // recorded now (in the open package's transaction): unpack it
        eMessageSeen = 2, // unpacked before: skip it
        eMessageWithoutID = 3, // no usable id: never taken
        eMessageClaimFailed = 4 // the database failed: the package is read again later
    };
    // Looks the message id up among the space's processed messages and records it when new. In an
    // open package whose ids were read ahead (readProcessedMessages) the answer comes from that
    // read, and the new ids are recorded together just before the package's commit.
    EMessageClaim claimMessage(quint32 spaceID, const QString &messageID);
    // Reads which of the package's message ids the space has processed, in one statement.
    bool readProcessedMessages(quint32 spaceID, const QList<AClientMessage *> &messages);

    // Events whose creator is not (yet) a device of a member are held back: stored at status
    // CMemberEventTrust::cEventInHeldForJoin, their package recorded as processed, nothing
    // announced. Once a join makes the device known they are announced in the order they came;
    // they are dropped, with the reason logged, when the device turns out removed or no join
    // came within the bound (seconds; the settings give it in days).
    void setJoinWaitSeconds(qint64 seconds);
    // What a space may hold of them: events, and bytes of events and their kept blobs together.
    // Past either bound the oldest go, with a warning.
    static const int cDefaultMaxHeldEvents = 10000;
    static const qint64 cDefaultMaxHeldBytes = 256LL * 1024 * 1024;
    void setHeldBounds(int maxEvents, qint64 maxBytes);
    // The creators (space, device) known to have held rows; they follow the rows.
    int heldCreatorCount() const { return m_HeldCreators.size(); }
    // Releases the held events of that creator in the space, oldest first; the number released.
    int releaseHeldEvents(quint32 spaceID, const QString &creatorID);

    // A test's look into a package of the normal road while it is taken: called inside the
    // package's transaction after each of its messages (`taken` of `count`), before the commit.
    // The end-to-end tests stop the device's database server there.
    typedef std::function<void(quint32 spaceID, const QString &fileName, int taken, int count)>
        TPackageStepHook;
    static void setPackageStepHook(const TPackageStepHook &hook);
    // A test's look at the moment between a received version's record and its blob's request:
    // called after the record's commit, before the request goes to the job manager; false holds
    // the request back there, as a stop at that moment does.
    typedef std::function<bool(quint32 spaceID, const QString &globalID)> TBlobRequestHook;
    void setBlobRequestHook(const TBlobRequestHook &hook) { m_BlobRequestHook = hook; }
    // The packages kept for another try in this run (by "<space>/<file>").
    int keptPackageCount() const { return m_KeptPackages.size(); }

    const QSet<quint32> &ignoreList() const { return m_IgnoreList; }
    const QHash<QString, quint32> &processedMessageFiles() const { return m_ProcessedMessageFiles; }

public slots:
    void onNewMessageFile(
        quint32 msgID, quint32 spaceID, const QString &fileName, bool isManualBlobFromMessage);
    void onMessageFileUploaded(quint32 msgID, quint32 spaceID, const QString &fileName);
    void onInitExcludeList();
    void onTermination();
    // Looks at every held event of the space (0: of every space): released when its creator is
    // a device of a member now, dropped when removed or waiting longer than the bound.
    void onReleaseHeldEvents(quint32 spaceID);
    // The database server answers again: the packages kept meanwhile are offered again at once,
    // with their retries counted anew.
    void onDataBaseAnswering();

signals:
    void doNewEvent(AEvent *event);
    void doNewEventForHistory(AEvent *event);
    void doNewBlobInProgress(quint32 msgID, quint32 spaceID, const QString &globalID, const QString &fileName,
        qint64 size, quint32 state);
    void doReadyToJoinSpace(quint32 spaceID, CRightMap::ERightFlags rights, const QString &oldGlobalUserID);
    void doSpaceNotAllowedToJoin(quint32 spaceID);
    void fatalParserVersion(quint32 spaceID);
    void doDownLoadBlob(quint32 spaceID, const QString &globalID, const QString &fileName, qint64 size);
    void doEventInStarted(quint32 eventType);

private:
    // A package of the normal road in its transaction.
    bool beginPackage(quint32 spaceID);
    bool commitPackage(quint32 spaceID);
    // The message ids the open package claimed, in one insert per 256.
    bool recordNewMessages(quint32 spaceID);
    void rollbackPackage(quint32 spaceID);
    bool inPackage() const { return m_PackageOpen; }
    // Emits now, or after the package's commit while a package is open; `held` (when given) is
    // released after the emission, or at once when the package is rolled back.
    void emitAfterCommit(const std::function<void()> &emission, AEvent *held = nullptr);
    // Asks for a received version's blob: its row of the download queue goes with the version's
    // record (in the package's transaction), so that a stop before the job manager takes the
    // request leaves it to the start's reload of the queue; the request itself follows the
    // commit. False when the row could not be written (the package is then read again).
    bool requestBlob(quint32 spaceID, const QString &globalID, const QString &fileName, qint64 size);
    // Hands a copy of `event` to the receivers of `signal` (guarded count), after the commit.
    void emitEventCopy(void (CDownLoadMessageListener::*signal)(AEvent *), AEvent *event);
    void noteDataBaseFailure(const char *what);
    bool storeHeldEvent(AEvent *event);
    bool hasHeldEventsFrom(quint32 spaceID, const QString &creatorID);
    // Reads the creators with held rows when they are not known (again) yet.
    void loadHeldCreators();
    // The held rows of a space with their bytes (event and kept blob), read once, then kept in
    // step; read again after a package was rolled back.
    struct SHeldTally
    {
        QMap<unsigned int, qint64> rows;
        qint64 bytes = 0;
        // Each row's creator, and how many rows each creator has.
        QHash<unsigned int, QString> creators;
        QHash<QString, int> rowsOf;
    };
    SHeldTally &heldTally(quint32 spaceID);
    static void addHeldRow(SHeldTally &tally, unsigned int row, qint64 bytes, const QString &creator);
    // The rows are gone: out of the tally, and a creator that has none left out of the set.
    void forgetHeldRows(quint32 spaceID, const QList<unsigned int> &rows);
    // Drops the oldest held rows of the space (and their blobs) while it holds more than its bounds.
    bool boundHeldEvents(quint32 spaceID);
    // A spell of held events in a space lasts from a held event while none waited there (or the
    // first one of this run) until none waits any more: it is told once when it starts, once when
    // the bound first drops rows in it, and what it held is counted.
    struct SHeldSpell
    {
        int held = 0;
        int dropped = 0;
        bool boundTold = false;
    };
    // Tells the held event, or counts it in its space's spell; before its row is in the tally.
    void noteHeldEvent(AEvent *event, const SHeldTally &tally);
    // Ends the spells of spaces where no event waits any more.
    void endHeldSpells();
    void markHeldDownload();
    // The embedded blobs of held events: one folder per incoming row in the archive's held-blobs
    // folder, holding the blob under its (checked) id; moved into the archive on release, removed
    // when the row is dropped. Written aside first (a temporary file in the space's folder; ""
    // when that failed), placed under the row once the row is stored.
    static QString heldBlobFolder(quint32 spaceID, unsigned int eventInID);
    QString writeHeldBlobAside(quint32 spaceID, const QByteArray &blob);
    bool placeHeldBlob(
        const QString &temporary, quint32 spaceID, unsigned int eventInID, const QString &blobID);
    // The held row's version no longer says archived (its blob could not be kept); false when the
    // row could not be rewritten.
    bool unarchiveHeldRow(unsigned int eventInID);
    // Moves the row's kept blob to its archive place (never replacing another there); true when
    // the row kept none or it is in the archive now.
    bool moveHeldBlobToArchive(quint32 spaceID, unsigned int eventInID, bool *hadBlob);
    static void removeHeldBlob(quint32 spaceID, unsigned int eventInID);
    // Removes kept blobs whose row no longer waits (dropped with its space, or rolled back).
    void removeOrphanedHeldBlobs();
    // The number of rows dropped; the caller tells them.
    int dropHeldEvents(quint32 spaceID, const QString &creatorID, const QString &reason, bool onlyExpired);
    // The creator's member, looked up once per package.
    CMemberEventTrust::SMember creatorInSpace(quint32 spaceID, const QString &creatorID);
    QString archivePlace(quint32 spaceID, const QString &globalID) const;
    void scheduleRetry(quint32 msgID, quint32 spaceID, const QString &fileName);
    // Offers the transfer-in rows that wait or were being read and are not kept: what an outage of
    // the database left on the way.
    void offerLeftRows();
    void packageStep(quint32 spaceID, const QString &fileName, int taken, int count);
    // Runs `again` after the policy's next delay, unless `key` has had its share of retries.
    void scheduleAgain(
        const QString &key, const QString &fileName, quint32 spaceID, const std::function<void()> &again);
    // One try at finishing an uploaded package: false when it failed and is worth another try.
    // Whether the last finishUploadedPackage met a commit whose outcome is not known.
    bool m_UploadedOutcomeUnknown = false;
    bool finishUploadedPackage(quint32 msgID, quint32 spaceID, const QString &fileName,
        const QString &globalSpaceID, bool lastAttempt);
    int extractNormalRoad(const QList<AClientMessage *> &messages, QMap<QString, QByteArray> &blobs,
        const QString &fileName, quint32 spaceID, quint32 msgID);
    int extractRestoreRoad(const QList<AClientMessage *> &messages, QMap<QString, QByteArray> &blobs,
        const QString &restoreID, quint32 spaceID);

    QMutex m_Mutex;
    QString m_DataBaseName;
    CDBSpaceModelAPI *m_DataBase;
    // Builds the history entries of uploaded packages on this listener's connection.
    std::unique_ptr<CHistoryFactory> m_HistoryEntries;
    QHash<QString, quint32> m_ProcessedMessageFiles;
    QMap<quint32, CSpaceEntryBuffer> m_SpaceEntryBuffers;
    QSet<quint32> m_IgnoreList;
    CBlobConverter m_BlobConverter;

    QAtomicInt m_State {eRunning};
    // Set while an event of a creator that is no device of a member yet is being stored.
    bool m_Holding = false;
    // Set when the last blob written into the archive failed for want of room: the package is
    // kept for a later try instead of storing its event without the blob.
    bool m_ArchiveFull = false;
    unsigned int m_LastHeldID = 0;
    // The creators (space, device) with held rows, read once and kept in step; read again after
    // a package was rolled back.
    QSet<QPair<quint32, QString>> m_HeldCreators;
    bool m_HeldCreatorsLoaded = false;
    qint64 m_JoinWaitSeconds = 7 * 24 * 3600;
    // Valid while m_HeldCreatorsLoaded is.
    QHash<quint32, SHeldTally> m_HeldTallies;
    int m_MaxHeldEvents = cDefaultMaxHeldEvents;
    qint64 m_MaxHeldBytes = cDefaultMaxHeldBytes;
    QHash<quint32, SHeldSpell> m_HeldSpells;
    // The open package: its deferred emissions, whether a database step failed in it, the gate
    // state to put back on a rollback, and the creators looked up in it.
    bool m_PackageOpen = false;
    bool m_PackageFailed = false;
    QList<std::pair<std::function<void()>, AEvent *>> m_Deferred;
    TBlobRequestHook m_BlobRequestHook;
    QMap<quint32, CSpaceEntryBuffer> m_GatesBeforePackage;
    bool m_HadFinishedJoin = false;
    bool m_FinishedJoinBefore = false;
    QHash<QString, CMemberEventTrust::SMember> m_Creators;
    // The open package's message ids as read ahead: those the space processed (or the package
    // claimed), those the read covered, and those claimed now, to be recorded at the commit.
    QSet<QByteArray> m_SeenMessageIDs;
    QSet<QByteArray> m_ReadMessageIDs;
    QList<QByteArray> m_NewMessageIDs;
    // The open package's incoming rows not written yet, in order, each with the copy that is
    // announced after the commit; all of the package's space.
    struct SPendingEventIn
    {
        CDBAPI::SEventInRow row;
        AEvent *copy;
    };
    QList<SPendingEventIn> m_PendingEventIns;
    quint32 m_PendingSpaceID = 0;
    // Whether the server hands out a multi-row insert's keys one after the other: -1 not asked yet.
    int m_ConsecutiveInsertIDs = -1;
    // Writes the pending rows in one insert per chunk and hands their keys to the copies.
    bool flushPendingEventIns();
    // What the reader could read of the last package it refused as damaged.
    struct SRefusedPackage
    {
        QString creator;
        QDateTime time;
        QStringList files;
    };
    SRefusedPackage m_LastRefused;
    // A package refused as damaged (the log poller reads packages before it records them, so one
    // comes here only when it could not be read then, e.g. before the space's key came): nothing
    // of it stays queued, and one history entry names what could be read of it. The depot's
    // damage may pass: its log entry becomes a passed one, which the poller looks at again on its
    // slow back-off and takes in once it reads sound. False when the database failed on the way
    // (nothing changed: the package is kept for another try).
    bool giveUpDamagedPackage(quint32 msgID, quint32 spaceID, const QString &path);
    // Retries of kept packages in this run, by "<space>/<file>".
    QHash<QString, int> m_Retries;
    // The packages kept for another try (a retry, the server answering again, or the next start).
    struct SKeptPackage
    {
        quint32 msgID;
        quint32 spaceID;
        QString fileName;
    };
    QHash<QString, SKeptPackage> m_KeptPackages;
    // Own uploaded packages whose finish lost its commit's answer while no server answered: taken
    // up again once the server answers (the row tells then whether the finish went through).
    QHash<QString, SKeptPackage> m_UploadsAwaitingServer;
    // The entries such a finish stored with the row's deletion: announced when the row is found
    // gone at the package's next finish (the commit went through), dropped when it is found still
    // there (the entries are made again with it).
    QHash<QString, QList<CHistoryItem>> m_UploadEntriesUnsettled;
    int m_RetryFirstDelayMs = 1000;
    int m_RetryMaxDelayMs = 60000;
    int m_RetryMax = 8;
    // What each try of a kept package, or each event a member keeps sending, would repeat while
    // its cause lasts (a refused creator, a space that went): told once a spell per space and kind.
    CSpaceSpellLog m_SpellLog;
};
