/*
 * Builds the parts of the job synchroniser around one shared context and tears them down in a
 * fixed order. The database access and the file operations are opened by the first call that needs
 * them, and later calls return the same object. A run starts with readSettings and ends with
 * endRun, which drops the database access and the cache but keeps the parts, so the next run opens
 * its database afresh.
 */
#include "synchronizer/CSyncContext.h"

#include "EventsAndMessages/AEvent.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncCreate.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncDelete.h"
#include "synchronizer/CSyncDownload.h"
#include "synchronizer/CSyncExchange.h"
#include "synchronizer/CSyncForcedFolders.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncMarker.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/CSyncOwnEvents.h"
#include "synchronizer/CSyncParking.h"
#include "synchronizer/CSyncRelocate.h"
#include "synchronizer/CSyncRewrites.h"
#include "synchronizer/CSyncVersions.h"

// Each part gets this context while the parts listed after it are still null, so a part's
// constructor may store the reference but must not reach for those parts.
CSyncContext::CSyncContext(CFSJobSynchronizer &worker, CSynchronizer *synchronizer)
    : m_Worker(worker)
    , m_Synchronizer(synchronizer)
    , m_Bookkeeping(std::make_unique<CSyncBookkeeping>(*this))
    , m_OwnEvents(std::make_unique<CSyncOwnEvents>(*this))
    , m_Exchange(std::make_unique<CSyncExchange>(*this))
    , m_Parking(std::make_unique<CSyncParking>(*this))
    , m_Options(std::make_unique<CSyncOptions>(*this))
    , m_ForcedFolders(std::make_unique<CSyncForcedFolders>(*this))
    , m_Rewrites(std::make_unique<CSyncRewrites>(*this))
    , m_Frame(std::make_unique<CSyncFrame>(*this))
    , m_Delays(std::make_unique<CSyncDelays>(*this))
    , m_Create(std::make_unique<CSyncCreate>(*this))
    , m_Marker(std::make_unique<CSyncMarker>(*this))
    , m_Delete(std::make_unique<CSyncDelete>(*this))
    , m_Relocate(std::make_unique<CSyncRelocate>(*this))
    , m_Versions(std::make_unique<CSyncVersions>(*this))
    , m_Download(std::make_unique<CSyncDownload>(*this))
{
}

CSyncContext::~CSyncContext()
{
    // The handlers go first, while the parts they work through still exist; the resources go last.
    m_Create.reset();
    m_Marker.reset();
    m_Delete.reset();
    m_Relocate.reset();
    m_Versions.reset();
    m_Download.reset();
    m_Bookkeeping.reset();
    m_OwnEvents.reset();
    m_Exchange.reset();
    m_Parking.reset();
    m_Options.reset();
    m_ForcedFolders.reset();
    m_Rewrites.reset();
    m_Frame.reset();
    m_Delays.reset();
    m_DataBase.reset();
    m_FileSystem.reset();
    m_SpaceDataCache.reset();
}

CDBFileSystemAPI *CSyncContext::dataBase()
{
    if (!m_DataBase) {
        m_DataBase
            = std::make_unique<CDBFileSystemAPI>(CDBFileSystemAPI::threadConnectionName(), m_DataBaseName);
        // The hook runs once per access made, so again after endRun, and before any caller gets
        // the pointer.
        if (m_DataBaseHook)
            m_DataBaseHook(m_DataBase.get());
    }
    return m_DataBase.get();
}

CFSOperations *CSyncContext::fileSystem()
{
    if (!m_FileSystem)
        m_FileSystem = std::make_unique<CFSOperations>();
    return m_FileSystem.get();
}

void CSyncContext::setOptions(std::unique_ptr<CSyncOptions> options)
{
    // Null is ignored, so options() can always dereference; a reference taken before a swap
    // dangles after it.
    if (options)
        m_Options = std::move(options);
}

void CSyncContext::setExchange(std::unique_ptr<CSyncExchange> exchange)
{
    if (exchange)
        m_Exchange = std::move(exchange);
}

void CSyncContext::endRun()
{
    m_DataBase.reset();
    m_SpaceDataCache.reset();
}

void CSyncContext::readSettings()
{
    // Without a settings object the earlier values stay, at first true for both.
    if (CIniFileSettings *settings = CIniFileSettings::instance()) {
        m_ScanOnFailure = settings->isScanOnFailure() != 0;
        m_SyncStopOnFailure = settings->syncStopOnFailure();
    }
}

bool CSyncContext::scanOnFailure(bool reread)
{
    if (reread) {
        // The reread value is stored, so later calls without `reread` return it too.
        if (CIniFileSettings *settings = CIniFileSettings::instance())
            m_ScanOnFailure = settings->isScanOnFailure() != 0;
    }
    return m_ScanOnFailure;
}

QDateTime CSyncContext::currentTime() const
{
    // A clock giving 14:00 at UTC+2 yields 12:00 UTC.
    return m_Clock ? m_Clock().toUTC() : QDateTime::currentDateTimeUtc();
}

bool CSyncContext::isOwnGuiEvent(AEvent *event)
{
    if (!event || event->getCreatorType() != 6)
        return false;
    const CGlobalData *data = QV2GlobalData();
    // Without global data the answer is false; ids differing only in case, such as "AB1" and
    // "ab1", match.
    return data && event->getGlobalCreatorID().compare(data->getGlobalDeviceID(), Qt::CaseInsensitive) == 0;
}
