/*
 * Adds two lists of target parents to a file event, one of local and one of global ids, and
 * streams them behind the base data in that order. The add methods skip ids already held. The
 * lists are filled separately, and nothing here pairs their entries by position.
 */
#include "CEventFileRecoveredFromTrash.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventFileRecoveredFromTrash::CEventFileRecoveredFromTrash(QObject *parent)
    : CEventsFile(parent)
{
}

CEventFileRecoveredFromTrash::CEventFileRecoveredFromTrash(const CEventFileRecoveredFromTrash &other)
    : CEventsFile(other)
    , m_TargetParentLocalIDs(other.m_TargetParentLocalIDs)
    , m_TargetParentGlobalIDs(other.m_TargetParentGlobalIDs)
{
}

CEventFileRecoveredFromTrash::~CEventFileRecoveredFromTrash() { }

QDataStream &CEventFileRecoveredFromTrash::serializeObject(QDataStream &stream)
{
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeUIntList(stream, m_TargetParentLocalIDs);
    ASerializeFactory::writeStringList(stream, m_TargetParentGlobalIDs);
    return stream;
}

QDataStream &CEventFileRecoveredFromTrash::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    // Filled through a reference, whereas the string list below is returned and assigned. The two
    // reads must keep this order.
    ASerializeFactory::readUIntList(stream, m_TargetParentLocalIDs);
    m_TargetParentGlobalIDs = ASerializeFactory::readStringList(stream);
    return stream;
}

void CEventFileRecoveredFromTrash::addTargetParentLocalID(unsigned int localID)
{
    EventLists::addUnique(m_TargetParentLocalIDs, localID);
}

void CEventFileRecoveredFromTrash::addTargetParentLocalIDs(const QList<unsigned int> &localIDs)
{
    // With 3 and 5 held, adding 5 and 7 leaves 3, 5 and 7. To replace the list, clear it first.
    EventLists::addAllUnique(m_TargetParentLocalIDs, localIDs);
}

void CEventFileRecoveredFromTrash::addTargetParentGlobalID(const QString &globalID)
{
    EventLists::addUnique(m_TargetParentGlobalIDs, globalID);
}

void CEventFileRecoveredFromTrash::addTargetParentGlobalIDs(const QStringList &globalIDs)
{
    EventLists::addAllUnique(m_TargetParentGlobalIDs, globalIDs);
}

QV_EVENT_IDENTITY(CEventFileRecoveredFromTrash, C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH, 1000)
QV_EVENT_COPY(CEventFileRecoveredFromTrash, CEventFileRecoveredFromTrash)
