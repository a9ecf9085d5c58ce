/*
 * Implements the common part of every synchronisation event: its fields, their stream and XML
 * form, and copying. The fields and their accessors share the event's one non-recursive mutex, so
 * a method that holds it must not call another that takes it. When a frame is read,
 * compareVersions stores the stream's version first and deSerializeObject then fills the fields in
 * the order serializeObject wrote them. The event owns its file record and deletes it when it is
 * replaced or when the event dies.
 */
#include "AEvent.h"

#include "ASerializeFactory.h"
#include "CEventFileInfo.h"
#include "ClassTypeIDs.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"
#include "IniFile/CGlobalData.h"

#include <QMutexLocker>

namespace {

// Events travel through queued connections by pointer.
void registerEventMetaType()
{
    // A function-local static is initialised once, even when several threads create their first
    // event together, so later calls cost almost nothing.
    static const int id = qRegisterMetaType<AEvent *>("AEvent*");
    Q_UNUSED(id)
}

} // namespace

// A new event gets the current UTC time as its time stamp; deSerializeObject replaces it when the
// event comes from a stream.
AEvent::AEvent(QObject *parent)
    : QObject(parent)
    , m_FileInfo(nullptr)
    , m_SpaceID(0)
    , m_EventID(0)
    , m_Platform(0)
    , m_EventTimeStamp(QDateTime::currentDateTimeUtc())
    , m_GlobalCreatorID(emptyEventText())
    , m_GlobalSpaceID(emptyEventText())
    , m_GlobalUserID(emptyEventText())
    , m_CreatorType(0)
    , m_StreamVersion(0)
{
    registerEventMetaType();
    // A new event counts as made on this device. For an event read from a stream, the id found
    // there replaces this one.
    m_GlobalCreatorID = QV2GlobalData()->getGlobalDeviceID();
}

// Takes no lock itself, since copyEvent already holds it and locking twice would block. The file
// record is duplicated because each destructor deletes its own; a shared pointer would be deleted
// twice.
AEvent::AEvent(const AEvent &other)
    : QObject(nullptr)
    , ISerializable()
    , IGuardedEmit(other)
    , m_FileInfo(other.m_FileInfo ? new CEventFileInfo(*other.m_FileInfo) : nullptr)
    , m_SpaceID(other.m_SpaceID)
    , m_EventID(other.m_EventID)
    , m_Platform(other.m_Platform)
    , m_EventTimeStamp(other.m_EventTimeStamp)
    , m_GlobalCreatorID(other.m_GlobalCreatorID)
    , m_GlobalSpaceID(other.m_GlobalSpaceID)
    , m_GlobalUserID(other.m_GlobalUserID)
    , m_CreatorType(other.m_CreatorType)
    , m_StreamVersion(other.m_StreamVersion)
{
}

AEvent::~AEvent()
{
    delete m_FileInfo;
}

QDataStream &AEvent::serializeObject(QDataStream &stream)
{
    // Held until all values are written, so the stream shows one consistent state. The nested
    // record is written under the lock too, so its code must not call this event's locking
    // methods.
    QMutexLocker lock(&m_Lock);
    // A missing record is written as a null frame, so the values that follow can be found either
    // way.
    ASerializeFactory().writeQVClass(stream, m_FileInfo);
    ASerializeFactory::writeUInt(stream, m_SpaceID);
    ASerializeFactory::writeUInt(stream, m_EventID);
    ASerializeFactory::writeInt(stream, m_Platform);
    ASerializeFactory::writeDateTime(stream, m_EventTimeStamp);
    ASerializeFactory::writeString(stream, m_GlobalCreatorID);
    ASerializeFactory::writeString(stream, m_GlobalSpaceID);
    ASerializeFactory::writeString(stream, m_GlobalUserID);
    ASerializeFactory::writeInt(stream, qint32(m_CreatorType));
    return stream;
}

QDataStream &AEvent::deSerializeObject(QDataStream &stream, unsigned char)
{
    QMutexLocker lock(&m_Lock);
    // Only a file record may be nested here.
    ISerializable *nested = ASerializeFactory().getClassInstance(stream, C_CLASSID_FILEINFO);
    if (nested) {
        // The static cast relies on the type id passed above: a frame of another class raises an
        // exception instead of arriving here. A null frame skips this block and leaves the current
        // record in place.
        CEventFileInfo *fileInfo = static_cast<CEventFileInfo *>(nested);
        if (fileInfo != m_FileInfo)
            delete m_FileInfo;
        m_FileInfo = fileInfo;
    }
    // If one of these reads throws, the fields before it already have their new values, so the
    // object should be dropped, as readClassFrame does.
    m_SpaceID = ASerializeFactory::readUInt(stream);
    m_EventID = ASerializeFactory::readUInt(stream);
    m_Platform = ASerializeFactory::readInt(stream);
    m_EventTimeStamp = ASerializeFactory::readDateTime(stream);
    m_GlobalCreatorID = ASerializeFactory::readString(stream);
    m_GlobalSpaceID = ASerializeFactory::readString(stream);
    m_GlobalUserID = ASerializeFactory::readString(stream);
    // Written with the int tag; readUInt accepts it, and the mask cuts the value to one byte.
    m_CreatorType = static_cast<unsigned char>(ASerializeFactory::readUInt(stream) & 0xFF);
    return stream;
}

void AEvent::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeQVClass(m_FileInfo);
    factory.writeValue(
        QStringLiteral("spaceID"), QVariant(m_SpaceID), CSerializeXmlFactory::eAttrLocalSpaceID, none, none);
    factory.writeValue(
        QStringLiteral("eventID"), QVariant(m_EventID), CSerializeXmlFactory::eAttrInternal, none, none);
    factory.writeValue(
        QStringLiteral("platform"), QVariant(m_Platform), CSerializeXmlFactory::eAttrInternal, none, none);
    factory.writeValue(QStringLiteral("eventTimeStamp"), QVariant(m_EventTimeStamp),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("creatorDeviceId"), QVariant(m_GlobalCreatorID),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("spaceId"), QVariant(m_GlobalSpaceID),
        CSerializeXmlFactory::eAttrGlobalSpaceID, none, none);
    factory.writeValue(
        QStringLiteral("userId"), QVariant(m_GlobalUserID), CSerializeXmlFactory::eAttrNone, none, none);
    // Widened to int so that the variant holds a number and not a character type.
    factory.writeValue(QStringLiteral("creatorType"), QVariant(int(m_CreatorType)),
        CSerializeXmlFactory::eAttrInternal, none, none);
}

int AEvent::compareVersions(unsigned int streamVersion)
{
    {
        // The inner block releases the lock before getClassVersion is called, because that is
        // virtual and an override may take the lock itself.
        QMutexLocker lock(&m_Lock);
        // Has to be stored before deSerializeObject runs, as reading code may choose its fields by
        // this version.
        m_StreamVersion = streamVersion;
    }
    // Negative when the stream is newer: class version 2 and stream version 3 give -1.
    return int(getClassVersion() - streamVersion);
}

unsigned char AEvent::getClassTypeID() const
{
    return C_EVENTTYPE_BASE;
}

unsigned int AEvent::getClassVersion() const
{
    // The base has no version of its own; every concrete event answers its own.
    return 0;
}

// At this level the request only goes on to the file record, if there is one; the event's own
// fields stay as they are.
void AEvent::resetLocalData()
{
    QMutexLocker lock(&m_Lock);
    if (m_FileInfo)
        m_FileInfo->resetLocalData();
}

unsigned int AEvent::getSpaceID()
{
    QMutexLocker lock(&m_Lock);
    return m_SpaceID;
}

// Creates exactly an AEvent. A subclass has to override this, or its copy loses the subclass part.
IGuardedEmit *AEvent::copyEvent()
{
    QMutexLocker lock(&m_Lock);
    return new AEvent(*this);
}

unsigned int AEvent::getEventVersion()
{
    return 0;
}

// The lock covers the reading of the pointer, not the use of the record. A later setFileInfo or
// deSerializeObject may delete the record while a caller still holds the pointer.
CEventFileInfo *AEvent::getFileInfo()
{
    QMutexLocker lock(&m_Lock);
    return m_FileInfo;
}

void AEvent::setFileInfo(CEventFileInfo *fileInfo)
{
    QMutexLocker lock(&m_Lock);
    // Setting the same record again must not delete it, since the pointer is stored right after.
    // Null is accepted and removes the record.
    if (fileInfo != m_FileInfo)
        delete m_FileInfo;
    m_FileInfo = fileInfo;
}

void AEvent::setSpaceID(unsigned int spaceID)
{
    QMutexLocker lock(&m_Lock);
    m_SpaceID = spaceID;
}

unsigned int AEvent::getEventID()
{
    QMutexLocker lock(&m_Lock);
    return m_EventID;
}

void AEvent::setEventID(unsigned int eventID)
{
    QMutexLocker lock(&m_Lock);
    m_EventID = eventID;
}

int AEvent::getPlatform()
{
    QMutexLocker lock(&m_Lock);
    return m_Platform;
}

void AEvent::setPlatform(int platform)
{
    QMutexLocker lock(&m_Lock);
    m_Platform = platform;
}

// Returned by value: the copy is made before the lock is released, so the caller's value doesn't
// change with the event. The text getters work the same way.
QDateTime AEvent::getEventTimeStamp()
{
    QMutexLocker lock(&m_Lock);
    return m_EventTimeStamp;
}

void AEvent::setEventTimeStamp(const QDateTime &timeStamp)
{
    QMutexLocker lock(&m_Lock);
    m_EventTimeStamp = timeStamp;
}

QString AEvent::getGlobalCreatorID()
{
    QMutexLocker lock(&m_Lock);
    return m_GlobalCreatorID;
}

void AEvent::setGlobalCreatorID(const QString &creatorID)
{
    QMutexLocker lock(&m_Lock);
    m_GlobalCreatorID = creatorID;
}

QString AEvent::getGlobalSpaceID()
{
    QMutexLocker lock(&m_Lock);
    return m_GlobalSpaceID;
}

void AEvent::setGlobalSpaceID(const QString &globalSpaceID)
{
    QMutexLocker lock(&m_Lock);
    m_GlobalSpaceID = globalSpaceID;
}

QString AEvent::getGlobalUserID()
{
    QMutexLocker lock(&m_Lock);
    return m_GlobalUserID;
}

void AEvent::setGlobalUserID(const QString &globalUserID)
{
    QMutexLocker lock(&m_Lock);
    m_GlobalUserID = globalUserID;
}

// Two getter calls are two critical sections, so values fetched one after the other may come from
// different states of the event.
unsigned char AEvent::getCreatorType()
{
    QMutexLocker lock(&m_Lock);
    return m_CreatorType;
}

void AEvent::setCreatorType(unsigned char creatorType)
{
    QMutexLocker lock(&m_Lock);
    m_CreatorType = creatorType;
}

// Takes the lock, so it can't be called from a section that already holds it.
unsigned int AEvent::getStreamVersion()
{
    QMutexLocker lock(&m_Lock);
    return m_StreamVersion;
}
