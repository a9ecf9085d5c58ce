#include "synchronizer/CFSJobSynchronizer.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"

namespace {

// The blob converter of the worker: 4 MiB blocks, compressed in 5 MiB blocks at level 1 unless the
// file type is listed in the compression filter, AES-256/CBC/PKCS7 under the space key, md5 digests.
const quint64 cBlobBlockSize = 4194304;
const quint64 cCompressionBlockSize = 5242880;
const int cCompressionLevel = 1;

CCompressionSettings compressionSettings()
{
    const CGlobalData *data = QV2GlobalData();
    return CCompressionSettings(
        cCompressionBlockSize, cCompressionLevel, data ? data->localCompressionFilterFile(true) : QString());
}

} // namespace

CFSJobSynchronizer::CFSJobSynchronizer(QObject *parent, CSynchronizer *synchronizer)
    : QObject(parent)
    , m_Synchronizer(synchronizer)
    , m_SerializeFactory()
    , m_BlobConverter(cBlobBlockSize, compressionSettings(),
          CEncryptionSettings(CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
          CHasher::eMD5)
    , m_DataBase(nullptr)
    , m_FileSystem(nullptr)
    , m_ScanOnFailure(true)
    , m_SyncStopOnFailure(true)
{
}

CFSJobSynchronizer::~CFSJobSynchronizer()
{
    delete m_DataBase;
    m_DataBase = nullptr;
    delete m_FileSystem;
    m_FileSystem = nullptr;
    m_SpaceDataCache.reset();
}

QObject *CFSJobSynchronizer::getIGuiNotificationProducer() const
{
    return const_cast<CFSJobSynchronizer *>(this);
}

QObject *CFSJobSynchronizer::getIScanJobProducer() const
{
    return const_cast<CFSJobSynchronizer *>(this);
}

QObject *CFSJobSynchronizer::getIEventProducer() const
{
    return const_cast<CFSJobSynchronizer *>(this);
}

QObject *CFSJobSynchronizer::getIHistoryEventProducer() const
{
    return const_cast<CFSJobSynchronizer *>(this);
}

QObject *CFSJobSynchronizer::getIDelayedFileEventInfoProducer() const
{
    return const_cast<CFSJobSynchronizer *>(this);
}

void CFSJobSynchronizer::setDataBaseName(const QString &dataBaseName)
{
    m_DataBaseName = dataBaseName;
}

void CFSJobSynchronizer::setDataBaseHook(const TDataBaseHook &hook)
{
    m_DataBaseHook = hook;
}

void CFSJobSynchronizer::setClock(const TClock &clock)
{
    m_Clock = clock;
}

void CFSJobSynchronizer::setSleep(const TSleep &sleep)
{
    m_Sleep = sleep;
}

QDateTime CFSJobSynchronizer::currentTime() const
{
    return m_Clock ? m_Clock().toUTC() : QDateTime::currentDateTimeUtc();
}

void CFSJobSynchronizer::backOff(unsigned long msecs)
{
    if (m_Sleep)
        m_Sleep(msecs);
    else
        CBasicThread::msleep(msecs);
}

CDBFileSystemAPI *CFSJobSynchronizer::dataBase()
{
    if (!m_DataBase) {
        m_DataBase = new CDBFileSystemAPI(CDBFileSystemAPI::threadConnectionName(), m_DataBaseName);
        if (m_DataBaseHook)
            m_DataBaseHook(m_DataBase);
    }
    return m_DataBase;
}

CFSOperations *CFSJobSynchronizer::fileSystem()
{
    if (!m_FileSystem)
        m_FileSystem = new CFSOperations();
    return m_FileSystem;
}

bool CFSJobSynchronizer::isOwnGuiEvent(AEvent *event) const
{
    if (!event || event->getCreatorType() != 6)
        return false;
    const CGlobalData *data = QV2GlobalData();
    return data && event->getGlobalCreatorID().compare(data->getGlobalDeviceID(), Qt::CaseInsensitive) == 0;
}

void CFSJobSynchronizer::releaseEventKeepRow(AEvent *event)
{
    if (!event)
        return;
    if (m_Synchronizer)
        m_Synchronizer->forgetEventID(event->getEventID());
    IGuardedEmit::deleteEvent(event);
}

int CFSJobSynchronizer::startProcessing()
{
    QV_LOG_DEBUG << "entering startProcessing() ...";
    AEvent *event = nullptr;
    while (CBasicThread::selfRunning() && m_Synchronizer && m_Synchronizer->getNextSynchronizerJob(&event))
        processEvent(event);
    delete m_DataBase;
    m_DataBase = nullptr;
    m_SpaceDataCache.reset();
    QV_LOG_DEBUG << "leaving startProcessing() ...";
    return 0;
}

void CFSJobSynchronizer::processEvent(AEvent *event)
{
    // Not dispatched yet: the event keeps its row.
    releaseEventKeepRow(event);
}
