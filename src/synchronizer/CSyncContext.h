#pragma once

#include "EventsAndMessages/ASerializeFactory.h"
#include "spaceFacts/CSpaceDataCache.h"
#include "spaceFacts/CSpaceSpellLog.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class AEvent;
class CDBFileSystemAPI;
class CFSJobSynchronizer;
class CFSOperations;
class CSyncBookkeeping;
class CSyncOwnEvents;
class CSyncExchange;
class CSyncParking;
class CSyncOptions;
class CSyncForcedFolders;
class CSyncRewrites;
class CSyncDelays;
class CSyncFrame;
class CSyncCreate;
class CSyncMarker;
class CSyncDelete;
class CSyncRelocate;
class CSyncVersions;
class CSyncDownload;
class CSynchronizer;

// What the job synchroniser's parts share while they apply an event: the worker's database
// access and file operations (made on first use in the worker thread), the space data cache, the
// settings of the run, the clock, and the parts themselves. Each part reaches the others through
// it: the bookkeeping of incoming rows, the folder exchange, the parking of what leaves the disk,
// the move options and name clashes, the received-event frame, and the handlers of the event
// families. Owned by the worker; lives in the worker thread while a run lasts.
class CSyncContext
{
public:
    typedef std::function<QDateTime()> TClock;
    typedef std::function<void(CDBFileSystemAPI *)> TDataBaseHook;

    CSyncContext(CFSJobSynchronizer &worker, CSynchronizer *synchronizer);
    ~CSyncContext();

    CSyncContext(const CSyncContext &) = delete;
    CSyncContext &operator=(const CSyncContext &) = delete;

    // The worker: its signals reach the consumers.
    CFSJobSynchronizer &worker() const { return m_Worker; }
    // The queue (null in a test without one).
    CSynchronizer *synchronizer() const { return m_Synchronizer; }

    // ---- Resources of a run -----------------------------------------------------------------
    // The worker's database access and file operations, made on first use in the worker thread.
    CDBFileSystemAPI *dataBase();
    CFSOperations *fileSystem();
    CSpaceDataCache &spaceDataCache() { return m_SpaceDataCache; }
    // The lines about a space that would come with every event while its state lasts (its root
    // away): once per spell.
    CSpaceSpellLog &spaceSpells() { return m_SpaceSpells; }
    const ASerializeFactory &serializeFactory() const { return m_SerializeFactory; }
    // The end of a run: the thread's database connection closes and the cache empties.
    void endRun();
    // The database the worker works in; empty (the default) for the configured one. Takes effect
    // when the worker next opens its connection.
    void setDataBaseName(const QString &dataBaseName) { m_DataBaseName = dataBaseName; }
    // Called with every database access the worker makes, before its first use (fault hooks).
    void setDataBaseHook(const TDataBaseHook &hook) { m_DataBaseHook = hook; }

    // ---- Settings and clock -----------------------------------------------------------------
    // Reads the settings at the start of a run.
    void readSettings();
    // Whether a failure asks for a scan; `reread` asks the setting again first (at the time of
    // the failure, so that switching it takes effect at once).
    bool scanOnFailure(bool reread);
    bool syncStopOnFailure() const { return m_SyncStopOnFailure; }
    // The source of "now" (null: the system clock), in UTC.
    void setClock(const TClock &clock) { m_Clock = clock; }
    QDateTime currentTime() const;
    // Set while the job loop runs: only its passes keep a turn and batch.
    bool inLoop() const { return m_InLoop; }
    void setInLoop(bool inLoop) { m_InLoop = inLoop; }
    // The incoming row of the event the job loop's pass is applying (0: none): only that event
    // goes back to the head of the queue, never one a handler made and applied inside it.
    quint32 passEventID() const { return m_PassEventID; }
    void setPassEventID(quint32 eventID) { m_PassEventID = eventID; }

    // Whether the event is one of the user's own actions made by this program's GUI: creator type
    // 6 and created by this device. An event received from another member never takes the GUI
    // branches, whatever creator type it carries.
    static bool isOwnGuiEvent(AEvent *event);

    // ---- The parts ----------------------------------------------------------------------------
    CSyncBookkeeping &bookkeeping() const { return *m_Bookkeeping; }
    CSyncExchange &exchange() const { return *m_Exchange; }
    // A test puts its own exchange in place (a stand-in for the folder exchange, or one that acts as
    // the user at its moments).
    void setExchange(std::unique_ptr<CSyncExchange> exchange);
    CSyncParking &parking() const { return *m_Parking; }
    CSyncOptions &options() const { return *m_Options; }
    // A test puts its own move options in place (the disk step of a name-clash rename).
    void setOptions(std::unique_ptr<CSyncOptions> options);
    CSyncFrame &frame() const { return *m_Frame; }
    CSyncDelays &delays() const { return *m_Delays; }
    CSyncRewrites &rewrites() const { return *m_Rewrites; }
    CSyncForcedFolders &forcedFolders() const { return *m_ForcedFolders; }
    CSyncOwnEvents &ownEvents() const { return *m_OwnEvents; }
    // The handlers of the event families.
    CSyncCreate &createHandler() const { return *m_Create; }
    CSyncRelocate &relocateHandler() const { return *m_Relocate; }
    CSyncDelete &deleteHandler() const { return *m_Delete; }
    CSyncVersions &versionHandler() const { return *m_Versions; }
    CSyncDownload &downloadHandler() const { return *m_Download; }
    CSyncMarker &markerHandler() const { return *m_Marker; }

private:
    CFSJobSynchronizer &m_Worker;
    CSynchronizer *m_Synchronizer;
    ASerializeFactory m_SerializeFactory;
    std::unique_ptr<CDBFileSystemAPI> m_DataBase;
    std::unique_ptr<CFSOperations> m_FileSystem;
    CSpaceDataCache m_SpaceDataCache;
    CSpaceSpellLog m_SpaceSpells;
    QString m_DataBaseName;
    TDataBaseHook m_DataBaseHook;
    TClock m_Clock;
    bool m_ScanOnFailure = true;
    bool m_SyncStopOnFailure = true;
    bool m_InLoop = false;
    quint32 m_PassEventID = 0;
    // The parts, made with the context and gone before its resources.
    std::unique_ptr<CSyncBookkeeping> m_Bookkeeping;
    std::unique_ptr<CSyncOwnEvents> m_OwnEvents;
    std::unique_ptr<CSyncExchange> m_Exchange;
    std::unique_ptr<CSyncParking> m_Parking;
    std::unique_ptr<CSyncOptions> m_Options;
    std::unique_ptr<CSyncForcedFolders> m_ForcedFolders;
    std::unique_ptr<CSyncRewrites> m_Rewrites;
    std::unique_ptr<CSyncFrame> m_Frame;
    std::unique_ptr<CSyncDelays> m_Delays;
    std::unique_ptr<CSyncCreate> m_Create;
    std::unique_ptr<CSyncMarker> m_Marker;
    std::unique_ptr<CSyncDelete> m_Delete;
    std::unique_ptr<CSyncRelocate> m_Relocate;
    std::unique_ptr<CSyncVersions> m_Versions;
    std::unique_ptr<CSyncDownload> m_Download;
};
