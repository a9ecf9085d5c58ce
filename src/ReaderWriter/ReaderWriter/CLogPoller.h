#pragma once

// The server log poller: reads each space's log on its hosting server from the
// stored position and records every new message as a transfer in; it also
// polls the registration server and fetches the hosting servers' statistics.
//
// The class is one object whose operations are split over several sources by
// concern:
//   CLogPoller.cpp             construction, start-up from the database,
//                              restart, termination, stopping, the timers
//   CLogPoller_Polling.cpp     the poll cycle: onPollLogs, pollCurrentSpace,
//                              the outcomes of a log request and the probes of
//                              away depots
//   CLogPoller_Receiving.cpp   new messages, log page changes, restore ids
//   CLogPoller_Compat.cpp      the WebDAV compatibility test before polling
//   CLogPoller_SyncNow.cpp     sync now, sync state, resume, removing spaces
//   CLogPoller_Exists.cpp      whether the WebDAV spaces still exist
//   CLogPoller_Stats.cpp       the hosting servers' statistics and names
//   CLogPoller_RegServer.cpp   the registration-server message and media polls
//   CLogPoller_OwnEntries.cpp  this device's own entries read back, written again when lost

#include "CLogPollerPace.h"
#include "CNetworkState.h"
#include "COwnEntries.h"
#include "CServerList.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "misc/CDamagedObjectTries.h"
#include "misc/CLedgerSchedule.h"
#include "spaceFacts/CSpaceSpellLog.h"
#include "threading/CBasicThread.h"
#include "threading/CLogThrottle.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CDBSpaceModelAPI;
class CGetLog;
class CRoomWatch;
class ARegServerPoll;
class CWebDAVCompatibilityTestManager;
class QTimerEvent;

// The poller's event-loop thread.
class CLogPollerThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CLogPollerThread(QObject *parent = nullptr);
    ~CLogPollerThread() override;
};

// What a test may change of the poller; the program uses the defaults.
// What can be read of a log entry that was given up as damaged: its package's sender (the
// creator device id of its clear header), the earliest time and the files of the messages read
// before the damage. All empty for a slot that holds no message file at all.
struct CDamagedLogEntry
{
    QString creatorDeviceID;
    QDateTime time;
    QStringList files;
};

struct CLogPollerOptions
{
    // Monotonic milliseconds; every wait of the server list is measured with it.
    std::function<qint64()> clock;
    // Name of the database the poller's connection opens (empty: the program's).
    QString dataBaseName;
    // Where the spaces to poll, their restore ids and the sync switch come
    // from (empty: the space facade and the settings).
    std::function<bool(QMap<unsigned int, QString> &urls)> spaceURLsForPolling;
    std::function<bool(unsigned int spaceID, unsigned long long &restoreID)> restoreIDForSpace;
    std::function<bool()> onlineState;
    // The log page size of a WebDAV space (empty: the network settings).
    std::function<bool(unsigned int spaceID, unsigned long long &pageSize)> logPageSize;
    // A log request that reports nothing for this long is aborted, so that a
    // hung server does not stop the polling of every other space.
    qint64 requestWatchdogMs = 5 * 60 * 1000;
    // A space whose log request failed with a server panic or a refused log
    // position is tried again after this long (doubling up to the cap).
    qint64 spaceErrorRetryMs = 60 * 1000;
    qint64 spaceErrorRetryMaxMs = 60 * 60 * 1000;
    // A message slot of the log that stays not ready is waited for with a
    // growing pause; it is skipped only once it has been missing this long
    // and later slots exist.
    qint64 slotWaitFirstMs = 60 * 1000;
    qint64 slotWaitMaxMs = 15 * 60 * 1000;
    qint64 slotSkipAfterMs = 24LL * 3600 * 1000;
    // A space whose depot was away is read again after this long, then twice as long each time,
    // at most the cap.
    qint64 depotProbeFirstMs = CDepotProbePolicy::cFirstProbeMs;
    qint64 depotProbeMaxMs = CDepotProbePolicy::cMaxProbeMs;
    // The depots' spells, kept by the poller's owner and shared with its transfers (one spell a
    // depot whichever road meets it away); empty: the poller's own.
    std::shared_ptr<CDepotSpells> depotSpells;
    // How a message file just read is looked at before it is recorded (empty: not at all; the
    // program reads its package as the download listener will, CLogPoller::readPackage). A log
    // entry that cannot be read, or whose package is refused as damaged, is read again
    // `damagedFetches` times in all, with a pause from `damagedFirstPauseMs` doubling up to
    // `damagedMaxPauseMs` (it may have been read while it was written), then passed and told once.
    std::function<int(quint32 spaceID, const QString &path, CDamagedLogEntry &what)> packageCheck;
    int damagedFetches = CDamagedObjectTries::cDefaultFetches;
    qint64 damagedFirstPauseMs = CDamagedObjectTries::cDefaultFirstPauseMs;
    qint64 damagedMaxPauseMs = CDamagedObjectTries::cDefaultMaxPauseMs;
    // The count of those reads, kept by the poller's owner across the pollers it makes (a poller
    // made again after a network change goes on counting); empty: the poller's own.
    std::shared_ptr<CDamagedObjectTries> damagedTries;
    // An entry passed after those reads is kept in the ledger and looked at again at every start,
    // and then on the ledger's schedule (its first pause a setting's), until it reads sound;
    // `ledgerClock` is the ledger's (empty: the wall clock).
    CLedgerSchedule passedSchedule {ELedgerKind::ePassedLogEntry};
    TLedgerClock ledgerClock;
    // A package this device wrote is looked at where its entry lies (COwnEntryLooks), on the
    // ledger's schedule of own entries (its first pause from the settings) and the ledger's clock.
    // A look that finds it gone (missing, damaged, empty, another package there) is repeated after
    // `ownCheckAgainMs`; gone twice in a row the package is written again. A look the depot fails
    // is taken again from `ownCheckAgainMs` on, doubling.
    CLedgerSchedule ownLooks {ELedgerKind::eOwnLogEntry};
    qint64 ownCheckAgainMs = COwnEntryLooks::cDefaultAgainMs;
    // Off: nothing is looked at again or written again (the rows and copies kept go).
    bool ownCheckResend = true;
    // The looks at own entries fall due on a timer of their own, whatever the reads (off: the
    // timer is only armed in name, lookTimerWaitMs(); a test fires it itself).
    bool lookTimer = true;
};

class CLogPoller : public QObject
{
    Q_OBJECT

public:
    // Lifecycle states, read through getState().
    enum EState
    {
        eCreated = 0,
        eStarted = 1,
        eInitialising = 2,
        ePolling = 3,
        eTerminating = 4,
        eTerminated = 5
    };

    explicit CLogPoller(QObject *parent = nullptr);
    CLogPoller(const CLogPollerOptions &options, QObject *parent = nullptr);
    ~CLogPoller() override;

    // The read position after a message of `size` bytes at `position`, and
    // the size stored with it; false for a position of no known form or one
    // that would run over.
    static bool positionAfterMessage(
        const QString &position, quint64 size, QString &next, quint64 &storedSize);
    // The position at the start of the next log page; false for a WebDAV
    // position or one of no known form.
    static bool positionAfterPage(const QString &position, QString &next);

    // Outcomes of a package check.
    enum EPackageCheck
    {
        ePackageSound = 0,
        ePackageDamaged = 1,
        // Not decided here (no key yet, no file): the download listener decides.
        ePackageUnchecked = 2
    };
    // The package in `path` read as the download listener reads it (clear header, message section,
    // embedded blobs); what could be read goes into `what`.
    static int readPackage(quint32 spaceID, const QString &path, CDamagedLogEntry &what);

    int getState();
    CDBSpaceModelAPI *dataBase();
    // Stops the network work and four timers; keeps the state and the server
    // list. The caller holds m_Mutex.
    void stopAllTasks();

    // For the tests: a copy of the server list and the running cycle.
    CServerList serverList();
    QList<CLogSpaceEntry> pollRound();
    bool isLogPollRunning();
    // The watch for room for received messages (tests set its steps before the poller's thread
    // runs it), and the spaces that wait for it.
    CRoomWatch &roomWatch() { return *m_RoomWatch; }
    QList<quint32> spacesWaitingForRoom();

public slots:
    // Lifecycle (CLogPoller.cpp).
    void onStartUp();
    void onRestart();
    void onTermination();
    // Called in the poller's thread as it ends (direct connection to its finished signal):
    // the server objects made there are released while that thread can still delete them.
    void onThreadEnding();
    void onRegserverStateChanged(CNetworkState::ENetworkState state);
    // Another request of the program found the space's depot answering again: a space the poller
    // took for away is read at once (CLogPoller_Polling.cpp).
    void onDepotAnswered(quint32 spaceID);

    // Sync now and sync state (CLogPoller_SyncNow.cpp).
    void onSyncNow(bool userRequest);
    // The database server answers again: every space is read at once.
    void onDataBaseAnswering();
    void onSyncSpaceNow(quint32 spaceID);
    void onSyncStateChanged(bool state);
    void onSpaceSyncStateChanged(quint32 spaceID, bool state);
    void onRemoveSpaceForPolling(quint32 spaceID);
    void onSystemResuming();

    // Statistics (CLogPoller_Stats.cpp).
    void onPollForStatistic();

    // Registration server (CLogPoller_RegServer.cpp).
    void onPollForInvitations();
    void onInvitationPollNow();
    void onInvitationPollFinished(bool gotInvitation);
    void onInternalInvitationError(AProtocol::TInternalErrorType error);
    void onPollForMedia();

signals:
    // Log requests (polling and receiving).
    void doLogFinished(quint64 spaceID);
    void doLogFailed(quint64 spaceID);
    void doLogFailedInternal(quint64 spaceID, AProtocol::TInternalErrorType error);
    void doLogTimeOut(quint64 spaceID);
    void doLogProgress(quint64 spaceID, qint64 bytesSent, qint64 bytesTotal);
    void doNewMessageFile(quint32 messageID, quint32 spaceID, QString file, bool isManualBlobFromMessage);
    void doLogCorrectRestoreID(quint64 spaceID, quint64 restoreID, quint64 logNumber, quint64 logPosition);
    void doSpaceDeleted(quint32 spaceID);
    void doShowInBrowser(QString html);
    void doTestFailed(QString host);
    void doStartPolling(bool start);
    void doProxyAuthenticationFailed();
    void doSyncNowDone();
    void doGetNewBalancedRegServerURL();

    // Statistics.
    void doGotFirstServerStatus(
        quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed);
    void doUpdateServerData(
        quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed);
    void doSpaceStatusChanged(quint32 spaceID, quint32 status);

    // Relays of the registration-server message poll.
    void doGotInvitation(quint32 invID, quint32 msgID, QString message);
    void doNoNewMessagesOnRegServer();
    void doGotDeclination(quint32 invID, quint32 msgID, QString message);
    void doGotSpaceOnServerDeleted(quint32 invID, quint32 msgID, QString message);
    void doGotDepotDataChanged(quint32 invID, quint32 msgID, QString message);
    void doGotUserKicked(quint32 invID, quint32 msgID, QString message);
    void doEmailChangeSuccess(QString email);
    void doVersionExpired(bool isExpired, QString updateUrl);
    void doPasswordIncorrect(bool isPasswordWrong);
    void doUpdateAvailable();
    void doDebugLevelChanged(quint32 level);
    void doDeviceNotFound();
    void doAccountNotActive(bool isAccountActive);
    void doAutomaticDepotFileChanged(bool isCreatedOrRemoved, QString sender, QString filename);
    // A log entry of the space that could not be read was passed, after its bounded reads: what
    // could be read of it (the member and device that sent it, as this device knows them, its
    // time and its files; any of them may be empty). Once per entry.
    void doDamagedMessage(
        quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files);
    // A log entry passed as damaged was looked at again and read sound: its message is taken in
    // after all (told as the passing was). Once per entry.
    void doDamagedMessageArrived(
        quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files);
    // A package this device wrote was lost on the depot (its entry gone, damaged or holding another
    // package) and is written again: the entry where it was read back (empty when it never was)
    // and its files. Once per loss.
    void doOwnMessageResent(quint32 spaceID, QString entry, QStringList files);
    // That package goes again: its upload row (`transferOutID`) and its file are in place.
    void doResendPackage(
        quint32 spaceID, QString packageID, quint32 transferOutID, qint64 size, QString lostEntry);

protected:
    void timerEvent(QTimerEvent *event) override;

    void saveStartTimer(int &id, quint64 interval, const char *name);
    void saveKillTimer(int &id, const char *name);
    qint64 now() const;
    // The ledger's clock (ms since 1970 UTC): the looks at passed entries and at this device's own.
    qint64 ledgerNow() const { return m_Options.ledgerClock(); }
    bool readOnlineState() const;
    bool readRestoreID(unsigned int spaceID, unsigned long long &restoreID) const;

    // Polling (CLogPoller_Polling.cpp).
    void pollCurrentSpace(bool successfullPolledWithoutData);
    // The running request reported nothing for too long: it is aborted and
    // counted as a time-out of its space.
    void onRequestWatchdog();
    // Spaces held back after a server refusal are due again.
    void onSpaceErrorRetry();
    // The task gate of the log poll: true when it may go on; else logged
    // and marked pending.
    bool logGateOpen();
    // Builds and starts the log request of the front space; false when the
    // space was refused (the cycle goes on with the next one).
    bool startLogRequest(const CLogSpaceEntry &entry);
    void connectLogRequest(CGetLog *request, quint64 serial);
    // Ends the running request without waiting for its reports: what it
    // still sends is ignored.
    void abandonLogRequest();
    // A received message found no room on the local disk (the full disk is reported where the
    // write failed): the space is not counted as failed, so no back-off grows from it, and it is
    // polled again as soon as there is room.
    void waitForRoom(quint32 spaceID);
    // There is room again for received messages: the spaces that waited are polled at once.
    void onRoomForMessages();
    // What a read of the space found of its depot (the pace of the next reads follows from it).
    void noteRead(quint32 spaceID, CLogPollerPace::EOutcome outcome);
    // The space's depot answered: its other spaces the poller took for away are read at once.
    void readAnsweredBeside(quint32 spaceID);
    // The timer of the next probe of an away depot, after every change of the probes.
    void armDepotProbe();
    // The probes that are due: their spaces are read next.
    void onDepotProbeDue();
    // The spaces are read next: right after the running read, or now.
    void readSpacesNext(const QList<quint32> &spaceIDs);
    // A server panic holds the space back for a growing pause.
    void holdBackSpace(quint32 spaceID);
    bool isHeldBack(quint32 spaceID) const;
    // The space status set from an earlier log failure is cleared.
    void clearLogStatus(quint32 spaceID);
    // A report of the running request: the watchdog starts again.
    void touchRequestWatchdog();
    // Recording a message or a page change failed: nothing more of the
    // running request is taken, the space counts as failed and the cycle
    // goes on with the next space.
    void stopLogRequestAfterFailure(quint32 spaceID);
    // A recorded position goes into the server list and the running cycle.
    void storePosition(CLogSpaceEntry entry, const QString &next);

    // WebDAV compatibility test and existence check (CLogPoller_Compat.cpp,
    // CLogPoller_Exists.cpp).
    void checkWebDAVCompatibility();
    void checkWebDAVExistence();
    void checkNextSpace();

    // Statistics (CLogPoller_Stats.cpp).
    void getHostServerName(const CTransferUrl2 &url, QString server);
    void startNextStatisticPoll();
    bool addStatisticDataToDB(quint32 spaceID, const QByteArray &name, const QString &value);

protected slots:
    // Polling (CLogPoller_Polling.cpp).
    void onPollLogs(bool successfullPolledWithoutData);
    void onLogFailed(quint64 spaceID);
    void onTimeOut(quint64 spaceID);
    void onLogFailedInternal(quint64 spaceID, AProtocol::TInternalErrorType error);

    // Receiving (CLogPoller_Receiving.cpp).
    void onNewMessage(quint32 spaceID, QString file, quint64 messageSize, QByteArray globalID);
    void onChangeLogPage(quint64 spaceID);
    void onCorrectRestoreID(quint64 spaceID, quint64 restoreID, quint64 logNumber, quint64 logPosition);

    // WebDAV compatibility test (CLogPoller_Compat.cpp).
    void onTestFinished();

    // Existence check (CLogPoller_Exists.cpp).
    void onDirectoryExists(bool exists);
    void onTimeOut();
    void onProxyAuthenticationFailed();
    void onInternalError(AProtocol::TInternalErrorType error);

    // Statistics (CLogPoller_Stats.cpp).
    void onHostnameSuccessful(QByteArray data);
    void onStatisticSuccessful(QByteArray data);
    void onStatisticTimeOut();
    void onInternalStatisticError(AProtocol::TInternalErrorType error);

protected:
    CLogPollerOptions m_Options;

    CDBSpaceModelAPI *m_DataBase = nullptr;
    QRecursiveMutex m_Mutex;
    QAtomicInt m_State = eCreated;
    CGetLog *m_LogTransfer = nullptr;
    quint64 m_Blocksize = 0;
    QDateTime m_LogRequestTime;
    bool m_SyncNowRunning = false;
    bool m_KeepSpaceActive = false;
    bool m_SlotRetryPending = false;
    bool m_Online = false;
    bool m_LogRequestFailed = false;
    bool m_InvitationPollNow = false;
    bool m_FirstServerStatusPending = true;
    bool m_PollNow = true;
    CServerList m_ServerList;
    QMap<quint32, CTransferUrl2> m_WebDAVSpacesToCheck;
    QList<CTransferUrl2> m_StatisticURLs;
    QList<CLogSpaceEntry> m_PollRound;
    QList<quint32> m_SpacesWithLogStatus;
    QList<quint32> m_CheckedSpaces;
    // The registration side (message poll, media update, keys), made from the one handed in;
    // null without one.
    ARegServerPoll *m_RegServer = nullptr;
    CWebDAVCompatibilityTestManager *m_CompatibilityTest = nullptr;
    AProtocol *m_DAVChecker = nullptr;
    AProtocol *m_DAVSChecker = nullptr;
    AProtocol *m_StatisticProtocol = nullptr;
    AProtocol *m_HostNameProtocol = nullptr;
    QString m_HostNameServer;
    int m_LogTimer = 0;
    int m_PollCurrentSpaceTimer = 0;
    int m_InvitationTimer = 0;
    int m_StatisticTimer = 0;
    int m_IsServerReachableResetTimer = 0;
    bool m_LogPollRunning = false;
    bool m_InvitationPollRunning = false;
    bool m_StatisticPollRunning = false;
    bool m_LogPollPending = false;
    bool m_InvitationPollPending = false;
    bool m_StatisticPollPending = false;
    QMap<QString, QString> m_HostServerNames;
    // The servers whose host-name request failed since they last answered one: a server that does
    // not answer is asked again at every statistic turn, and warned of once.
    QSet<QString> m_HostNameFailed;
    int m_ExistenceRetries = 0;

    // The watchdog of the running log request and the retry of spaces that
    // the server refused for a while.
    int m_RequestWatchdogTimer = 0;
    int m_SpaceErrorRetryTimer = 0;
    quint32 m_LogTransferSpaceID = 0;
    // Per space: when its current slot wait began, and the pause of the next one.
    QMap<quint32, qint64> m_SlotWaitSince;
    QMap<quint32, qint64> m_SlotWaitPause;
    // Spaces held back after a server panic: until when, and how long the
    // next pause of each is.
    QMap<quint32, qint64> m_HeldBackUntil;
    QMap<quint32, qint64> m_SpaceErrorPause;
    // The pace of the reads around failures (the interval's factor, the probes of away depots),
    // and whether the running cycle polled any space.
    CLogPollerPace m_Pace;
    bool m_CycleHadSpaces = false;
    int m_DepotProbeTimer = 0;
    // The running read's outcome is known (it failed, passed, or was aborted): a read that ends
    // with nothing noted passed.
    bool m_ReadOutcomeNoted = false;
    // Numbers the log requests; reports of an abandoned one are dropped.
    quint64 m_RequestSerial = 0;
    // A child of the poller (it moves into the poller's thread with it).
    CRoomWatch *m_RoomWatch = nullptr;
    QSet<quint32> m_SpacesWaitingForRoom;
    // A slot is being skipped: its caller goes on with the cycle itself.
    bool m_InSlotSkip = false;
    // Damaged log entries (CLogPoller_Damaged.cpp): the read of the space's entry at its stored
    // position arrived damaged. Returns true when the entry was passed (recorded as a skip of
    // `size` bytes and told); false when it is read again after a pause (the running request is
    // ended and the space held back meanwhile).
    bool damagedEntry(quint32 spaceID, quint64 size, const CDamagedLogEntry &what);
    // The entry at the space's position was read sound: its damaged reads are forgotten.
    void entryReadSound(quint32 spaceID, const QString &position);
    void tellDamagedEntry(quint32 spaceID, const QString &position, const CDamagedLogEntry &what);
    void holdBackSpaceFor(quint32 spaceID, qint64 pauseMs);
    std::shared_ptr<CDamagedObjectTries> m_DamagedTries;
    // Who sent a package, as this device knows the member and device (CLogPoller_Damaged.cpp).
    void senderOf(quint32 spaceID, const QString &creatorDeviceID, QString &member, QString &device);

    // Passed entries looked at again (CLogPoller_Relook.cpp). An entry given up is kept in the
    // database; the read of the space then begins, when one of its entries is due, with a read of
    // that entry alone, from its own position (the space's position stays where it is).
    // `untold`: an entry the depot answered as missing, a message behind it, passed at once and
    // not told: nothing is told of it if it is mended (taken in at a look, or its package written
    // again by its writer), and it is told once if it is still missing after a few looks.
    void notePassedEntry(quint32 spaceID, const QString &position, quint64 size, bool untold = false);
    // Starts the pass of the space's due looks (own entries' and passed entries' in turn, each kind
    // within the ledger's budget of a pass), one look after another; false when none is due (or
    // none could start): the space is read from its position as usual, as it is after the pass.
    bool startRelook(const CLogSpaceEntry &entry);
    // The next look of the running pass; false when the pass ends.
    bool nextLookOfPass(const CLogSpaceEntry &entry);
    bool startPassedLook(const CLogSpaceEntry &entry);
    // The timer of the looks at own entries: armed at the earliest look due of any space (the rows
    // are read again at least once a first pause of the looks), passes at least a spacing apart.
    void armLookTimer();
    void onLookTimer();
    // Whether the running request is the look at a passed entry of the space.
    bool relookRunning(quint32 spaceID) const;
    // The look read the entry sound: recorded and told, where the entry lies.
    void relookSound(quint32 spaceID, const QString &file, quint64 size, const QByteArray &globalID,
        const CDamagedLogEntry &what);
    // The look found nothing sound there (damaged still, empty, the depot's failure): looked at
    // again after a longer pause.
    void relookUnread(quint32 spaceID, const char *why);
    // Ends the look; the space is then read from its position.
    void endRelook();
    // The first time in a run: every passed entry of the space is due (a start looks at all).
    void refreshPassedEntries(quint32 spaceID);
    // The space's passed entry that is due now (the longest due first), its looks and whether it is
    // a missing entry not told yet; false for none.
    bool duePassedEntry(quint32 spaceID, QString &position, unsigned int &looks, bool &untold);
    // The missing entry not told yet is still missing after its looks: told once.
    void tellMissingEntry(quint32 spaceID, const QString &position);
    // The spaces whose passed entries were made due in this run. What another connection passes
    // (the download listener, a package it refused) the next read finds in the ledger.
    QSet<quint32> m_PassedStarted;
    // Until when (the ledger's clock) the space's ledger is not asked again for a due passed entry:
    // a row enters with a whole first pause ahead of it, so asking at most once a first pause (at
    // most a minute) misses none and lets a due one wait less than that, where a busy space would
    // otherwise ask at every read.
    QHash<quint32, qint64> m_PassedQuietUntil;
    struct SRelook
    {
        quint32 spaceID = 0;
        quint64 serial = 0;
        QString position;
        // Set for a look at one of this device's own entries (CLogPoller_OwnEntries.cpp), or for
        // a search of the log for those not read back (`sought`, from `position` on, `at` the
        // position of the next entry read; `nextPage`: the read ended at its page's end;
        // `progressed`: it read an entry; `requests` it took so far).
        QByteArray ownGlobalID;
        // A look at a passed entry: a missing one not told yet, and its looks with this one.
        bool untold = false;
        unsigned int looks = 0;
        bool ownSearch = false;
        bool nextPage = false;
        bool progressed = false;
        int requests = 0;
        QString at;
        QList<QByteArray> sought;
    };
    SRelook m_Relook;
    struct SLookPass
    {
        quint32 spaceID = 0;
        CLedgerBudget own = CLedgerBudget::forPass(ELedgerKind::eOwnLogEntry);
        CLedgerBudget passed = CLedgerBudget::forPass(ELedgerKind::ePassedLogEntry);
        // Whose look goes next: the kinds take turns, so that neither waits behind the other.
        bool ownNext = true;
    };
    SLookPass m_LookPass;
    int m_LookTimer = 0;
    // What the look timer was last armed for (ms), and when (the poller's clock) it last fired or
    // a pass began: the next firing waits a spacing after that.
    qint64 m_LookTimerWaitMs = -1;
    qint64 m_LookTimerPassAt = -1;
    // This device's own entries (COwnEntries; the requests in CLogPoller_OwnEntries.cpp). At the
    // end of each read of a space and before each of its looks (at most once a refresh's pause
    // unless the read reached the log's end), the space's rows are read again; the looks at them
    // take turns with those at passed entries.
    void checkOwnEntries(quint32 spaceID, bool logEnd);
    // Starts the look at a due own entry of the space (or the search for those not read back);
    // false when none is due.
    bool startOwnCheck(const CLogSpaceEntry &entry);
    // The look at an own entry read a message there, or found none (`why`).
    void ownCheckRead(quint32 spaceID, const QString &file, const QByteArray &globalID);
    void ownCheckUnread(quint32 spaceID, const char *why);
    // The search read an entry (`messageSize` bytes, its id; no file), or ended.
    void ownSearchRead(quint32 spaceID, const QString &file, quint64 messageSize, QByteArray globalID);
    void ownSearchEnded(quint32 spaceID, bool complete);
    // A package found lost goes again: to the upload, and told once.
    void tellSentAgain(const COwnEntries::SSentAgain &sent);
    COwnEntries m_OwnEntries;
    // When each space's own rows were last read.
    QHash<quint32, qint64> m_OwnRefreshedAt;
    // The running read reported a message, or a failure: it did not end at the log's end quietly.
    bool m_ReadHadMessage = false;
    bool m_ReadHadTrouble = false;
    // The running read found the depot away or its answer of no use (not an entry that is lost).
    bool m_ReadDepotFailed = false;
    // The entry the message the running read tells next was written again for (empty: none).
    QByteArray m_ReadLostEntry;
    // A package its writer wrote again arrived at `position` for the lost entry `lostEntry`: where
    // this reader had given that entry up, it tells that it arrived after all (once: the package is
    // taken once by its id).
    void sentAgainArrived(quint32 spaceID, const QString &position, const QByteArray &lostEntry,
        const QByteArray &entryID, const CDamagedLogEntry &what);

    // What every cycle would repeat while its cause lasts (a depot that stalls, a server's answer
    // refused, a space that went): told once a spell per space or server and kind, on the
    // poller's clock. `held` gets how many were held back before a line that passes.
    bool tellsOnce(const QString &key, int *held) { return m_Spells.admit(key, now(), held); }
    CLogThrottle m_Spells;

    // ---- Existence check, compatibility test, statistics and registration
    // polls (CLogPoller_Exists.cpp, _Compat.cpp, _Stats.cpp, _RegServer.cpp,
    // _SyncNow.cpp).
    AProtocol *makeExistenceChecker(int prototype);
    // The space the running existence request asked about (0: none), now
    // answered; 0 when the answer belongs to no space still being checked.
    quint32 takeExistenceAnswer();
    void endExistenceCheck(quint32 spaceID);
    void startExistenceRecheckTimer();
    // Asks again about the spaces a server reported missing.
    void recheckExistence();
    void releaseCompatibilityTest();
    QByteArray statisticRequest(const CTransferUrl2 &url, const QList<quint32> &remoteIDs) const;
    AProtocol *makeStatisticProtocol(bool forHostName);
    void installHostServerKey(const CTransferUrl2 &url, const QString &keyName);
    // Fetches a hosting server's key from its service and files it under keyName.
    bool installHostServerKeyFrom(const QString &serviceUrl, const QString &keyName);
    void connectRegServerPoll();

    quint32 m_ExistenceAsked = 0;
    bool m_ExistenceCheckRunning = false;
    // The check ends by starting the polls (after a start, not after a recheck).
    bool m_ExistenceCheckStartsPolling = false;
    // Spaces reported missing, asked again after a pause.
    QMap<quint32, CTransferUrl2> m_ExistenceRecheck;
    class QTimer *m_ExistenceRecheckTimer = nullptr;
    // When the running host-name request was sent.
    qint64 m_HostNameAskedAt = 0;
    // Whether the running statistic request went out encrypted: its answer must then be armoured.
    bool m_StatisticRequestEncrypted = false;
    // Message polls in a row that announced more messages.
    int m_InvitationFollowUps = 0;

private:
    // Status of a transfer-in row whose message file waits for the download listener.
    static constexpr unsigned int cTransferInWaiting = 42;
    // The ledger's cause of a passed entry the depot answered as missing, not told yet; and the
    // looks that find it still missing before it is told (over an hour on the passed entries'
    // schedule: its writer notices its own loss within minutes).
    static constexpr unsigned int cPassedMissingUntold = 1;
    static constexpr unsigned int cTellMissingAfterLooks = 3;

    void construct();
    // A message recorded before and delivered again (a sender that uploaded its package twice
    // after a kill) was written to the transfer-in folder all the same: its file goes, unless a
    // queued row of the first delivery still reads it under that name.
    void removeDuplicateMessageFile(quint32 spaceID, const QString &file);
    // Disconnects and releases the protocol objects and the compatibility test.
    void releaseProtocolObjects();
    // Kills the timers of the poller's work; the reachability reset only when asked.
    void killWorkTimers(bool alsoReachableReset);
};
