#include "CGenerateEvent.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventsFile.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBFileEntry.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>
#include <QThread>

namespace {

// Every stored row of the generator: a waiting event of the local GUI.
const unsigned int cGeneratedEventInFlags = 1;
const unsigned int cGeneratedEventInStatus = 1;
const unsigned char cGeneratedCreatorType = 6;
const char *const cGeneratorUnknownException = " Unkown exception.";

} // namespace

CGenerateEvent::CGenerateEvent(const QString &name)
    : QObject(nullptr)
    , m_DataBaseName(name)
{
    registerInterfacePayloadMetaTypes();
}

CGenerateEvent::CGenerateEvent(const CGenerateEvent &other)
    : QObject(nullptr)
    , IEventProducer(other)
    , m_DataBaseName(other.m_DataBaseName)
{
}

CGenerateEvent::~CGenerateEvent()
{
    delete m_DataBase;
    m_DataBase = nullptr;
    delete m_FileSystem;
    m_FileSystem = nullptr;
}

QObject *CGenerateEvent::getIEventProducer() const
{
    return const_cast<CGenerateEvent *>(this);
}

CDBAPI *CGenerateEvent::dataBase()
{
    if (!m_DataBase) {
        const QString connection = QStringLiteral("%1_%2")
                                       .arg(QString::fromLatin1(CBasicThread::getCurrentThreadName()))
                                       .arg(CBasicThread::getCurrentThreadId());
        m_DataBase = new CDBAPI(connection, m_DataBaseName.isEmpty() ? QString() : m_DataBaseName);
        m_DataBaseThread = QThread::currentThread();
    }
    // A database connection belongs to the thread that opened it.
    QV_THROW_ASSERT(m_DataBaseThread == QThread::currentThread());
    return m_DataBase;
}

CFSOperations *CGenerateEvent::fileSystem()
{
    if (!m_FileSystem)
        m_FileSystem = new CFSOperations();
    return m_FileSystem;
}

void CGenerateEvent::cleanUpEvent(AEvent *event, bool stored)
{
    if (!event)
        return;
    qvExceptionGuard(__FUNCTION__, "cleanUpEvent failed.", cGeneratorUnknownException, [&] {
        bool result = false;
        if (stored)
            result = dataBase()->deleteEventIn(event->getSpaceID(), event->getEventID());
        QV_LOG_DEBUG << result;
        IGuardedEmit::deleteEvent(event);
    });
}

bool CGenerateEvent::hasRights(const char *function, quint32 spaceID, CRightMap::ERightFlags rights)
{
    if (rights == CRightMap::ERightFlags())
        return true;
    CRightMap::ERightFlags held;
    if (!CExternalSpaceController::instance()->getLocalUserRights(spaceID, held)
        || (held & rights) != rights) {
        QV_LOG_IN(function, QtCriticalMsg) << "the local user lacks the rights" << int(rights) << "in Space"
                                           << spaceID << "(holds" << int(held) << ")";
        return false;
    }
    return true;
}

bool CGenerateEvent::isAcceptableName(const char *function, const QString &name)
{
    if (!CSpacePathGuard::isSafeName(name)) {
        QV_LOG_IN(function, QtCriticalMsg) << "refused name:" << name;
        return false;
    }
    return true;
}

QString CGenerateEvent::idText(const QByteArray &globalID)
{
    const int end = globalID.indexOf('\0');
    return QString::fromLatin1(end < 0 ? globalID : globalID.left(end));
}

void CGenerateEvent::fillFileEvent(const char *function, SAction &action, CEventsFile *event, quint32 spaceID,
    quint32 fID, quint32 parentFID)
{
    action.info = new CEventFileInfo();
    const SRow file = fileRow(spaceID, fID);
    const QByteArray parent = parentGlobalID(spaceID, parentFID);
    QV_LOG_IN(function, QtDebugMsg) << "path:" << file.path << "name:" << file.name;
    QV_LOG_IN(function, QtDebugMsg) << "globalFID:" << file.globalID;
    QV_LOG_IN(function, QtDebugMsg) << "globalParentFID" << parent;
    fillRecord(action.info, file);
    event->setGlobalSpaceID(action.globalSpaceID);
    event->setGlobalID(idText(file.globalID));
    event->setParentGlobalID(idText(parent));
}

QString CGenerateEvent::pathAndName(const QString &path, const QString &name)
{
    return CPathOperations::concatPath(path, name, QString(), false, true);
}

CGenerateEvent::SRow CGenerateEvent::fileRow(quint32 spaceID, quint32 fID)
{
    SRow row;
    dataBase()->getFileEntryInfoByID(spaceID, fID, row.path, row.name, row.creatorID, row.created,
        row.globalID, row.currentVersionID, row.currentVersionInFSID, false);
    return row;
}

void CGenerateEvent::fillRecord(CEventFileInfo *info, const SRow &row)
{
    info->setFilePath(row.path);
    info->setFileName(row.name);
    info->setFileTimeStamp(row.created);
}

QByteArray CGenerateEvent::parentGlobalID(quint32 spaceID, quint32 fID)
{
    QByteArray id;
    dataBase()->getGlobalFileIDByID(spaceID, fID, id);
    return id;
}

bool CGenerateEvent::isTrashed(quint32 spaceID, quint32 fID)
{
    CDBFileEntry entry;
    if (!dataBase()->getFileEntryByLocalID(spaceID, fID, entry))
        return false;
    return entry.isDeleted();
}

void CGenerateEvent::runAction(const char *function, const char *failureText, quint32 spaceID,
    CRightMap::ERightFlags rights, const TBody &body)
{
    QMutexLocker locker(&m_Mutex);

    SAction action;
    action.spaceID = spaceID;
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, action.globalSpaceID)) {
        QV_LOG_IN(function, QtCriticalMsg) << "Could not get GlobalID for Space " << spaceID;
        return;
    }
    QV_LOG_IN(function, QtDebugMsg) << "globalSpaceID:" << action.globalSpaceID;
    if (!hasRights(function, spaceID, rights))
        return;

    bool stored = false;
    const bool ok = qvExceptionGuard(function, failureText, cGeneratorUnknownException, [&] {
        body(action);
        if (action.event)
            storeAndEmit(function, action, stored);
    });
    // A record never attached goes with the failed event.
    delete action.info;
    action.info = nullptr;
    if (!ok)
        cleanUpEvent(action.event, stored);
    else if (action.event)
        IGuardedEmit::deleteEvent(action.event);
}

void CGenerateEvent::storeAndEmit(const char *function, SAction &action, bool &stored)
{
    AEvent *event = action.event;
    event->setCreatorType(cGeneratedCreatorType);
    event->setSpaceID(action.spaceID);
    if (action.info) {
        event->setFileInfo(action.info);
        action.info = nullptr;
    }

    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event, bytes);
    unsigned int eventID = 0;
    if (!dataBase()->insertEventIn(action.spaceID, bytes, eventID, cGeneratedEventInFlags,
            event->getGlobalCreatorID().toLatin1(), cGeneratedEventInStatus)
        || eventID == 0) {
        // Without its row the synchroniser could not finish the command: nothing is handed on.
        QV_LOG_IN(function, QtCriticalMsg) << "failed to insert eventin";
        return;
    }
    event->setEventID(eventID);
    stored = true;
    CGuardedHandOver::emitCopy(this, &CGenerateEvent::newEvent, event);
    action.event = nullptr;
    IGuardedEmit::deleteEvent(event);
}
