#include "CEventVersionCreated.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

// ---- CEventVersionCreated --------------------------------------------------

CEventVersionCreated::CEventVersionCreated(QObject *parent)
    : CEventFileCreated(parent)
    , m_RelatedFileLocalID(0)
    , m_PrevVersionLocalID(0)
{
}

CEventVersionCreated::CEventVersionCreated(const CEventVersionCreated &other)
    : CEventFileCreated(other)
    , m_RelatedFileGlobalID(other.m_RelatedFileGlobalID)
    , m_RelatedFileLocalID(other.m_RelatedFileLocalID)
    , m_PrevVersionGlobalID(other.m_PrevVersionGlobalID)
    , m_PrevVersionLocalID(other.m_PrevVersionLocalID)
{
}

CEventVersionCreated::~CEventVersionCreated() { }

QDataStream &CEventVersionCreated::serializeObject(QDataStream &stream)
{
    CEventFileCreated::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_RelatedFileGlobalID);
    ASerializeFactory::writeUInt(stream, m_RelatedFileLocalID);
    ASerializeFactory::writeUInt(stream, m_PrevVersionLocalID);
    ASerializeFactory::writeString(stream, m_PrevVersionGlobalID);
    return stream;
}

QDataStream &CEventVersionCreated::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventFileCreated::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_RelatedFileGlobalID = ASerializeFactory::readString(stream);
    m_RelatedFileLocalID = ASerializeFactory::readUInt(stream);
    m_PrevVersionLocalID = ASerializeFactory::readUInt(stream);
    m_PrevVersionGlobalID = ASerializeFactory::readString(stream);
    return stream;
}

void CEventVersionCreated::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    // The file-event and file-created values under this event's own names: the
    // file id is the related file's, the version id the inherited global id.
    const QString none;
    factory.writeParent(C_EVENTTYPE_FILE_CREATED);
    factory.writeParent(C_EVENTTYPE_BASE);
    factory.writeParent(C_EVENTTYPE_BASE);
    AEvent::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(QStringLiteral("localFileID"), QVariant(m_LocalID),
        CSerializeXmlFactory::eAttrLocalFileID, none, none);
    factory.writeValue(QStringLiteral("fileId"), QVariant(m_RelatedFileGlobalID),
        CSerializeXmlFactory::eAttrGlobalFileID, m_GlobalSpaceID, none);
    factory.writeValue(QStringLiteral("parentFileId"), QVariant(m_ParentGlobalID),
        CSerializeXmlFactory::eAttrParentGlobalFileID, m_GlobalSpaceID, none);
    factory.writeValue(QStringLiteral("parentLocalID"), QVariant(m_LocalParentID),
        CSerializeXmlFactory::eAttrParentLocalFileID, none, none);
    factory.writeEndParent();
    factory.writeValue(
        QStringLiteral("archived"), QVariant(m_Archived), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeEndParent();
    factory.writeValue(QStringLiteral("versionId"), QVariant(m_GlobalID),
        CSerializeXmlFactory::eAttrGlobalVersionID, m_GlobalSpaceID, m_RelatedFileGlobalID);
    factory.writeValue(QStringLiteral("relatedFileLocalID"), QVariant(m_RelatedFileLocalID),
        CSerializeXmlFactory::eAttrLocalFileID, none, none);
    factory.writeValue(QStringLiteral("prevVersionLocalID"), QVariant(m_PrevVersionLocalID),
        CSerializeXmlFactory::eAttrLocalVersionID, none, none);
    factory.writeValue(QStringLiteral("prevVersionId"), QVariant(m_PrevVersionGlobalID),
        CSerializeXmlFactory::eAttrGlobalVersionID, m_GlobalSpaceID, m_RelatedFileGlobalID);
}

QV_EVENT_IDENTITY(CEventVersionCreated, C_EVENTTYPE_VERSION_CREATED, 1000)
QV_EVENT_COPY(CEventVersionCreated, IGuardedEmit)

// ---- CEventFirstFileCreated ------------------------------------------------

CEventFirstFileCreated::CEventFirstFileCreated(QObject *parent)
    : CEventVersionCreated(parent)
    , m_RelatedVersionLocalID(0)
    , m_RelatedVersionGlobalID(emptyEventText())
{
}

CEventFirstFileCreated::CEventFirstFileCreated(const CEventFirstFileCreated &other)
    : CEventVersionCreated(other)
    , m_RelatedVersionLocalID(other.m_RelatedVersionLocalID)
    , m_RelatedVersionGlobalID(other.m_RelatedVersionGlobalID)
{
}

CEventFirstFileCreated::~CEventFirstFileCreated() { }

QDataStream &CEventFirstFileCreated::serializeObject(QDataStream &stream)
{
    CEventVersionCreated::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeUInt(stream, m_RelatedVersionLocalID);
    ASerializeFactory::writeString(stream, m_RelatedVersionGlobalID);
    return stream;
}

QDataStream &CEventFirstFileCreated::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventVersionCreated::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_RelatedVersionLocalID = ASerializeFactory::readUInt(stream);
    m_RelatedVersionGlobalID = ASerializeFactory::readString(stream);
    return stream;
}

void CEventFirstFileCreated::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    factory.writeParent(C_EVENTTYPE_VERSION_CREATED);
    CEventVersionCreated::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(QStringLiteral("relatedVersionLocalID"), QVariant(m_RelatedVersionLocalID),
        CSerializeXmlFactory::eAttrLocalVersionID, QString(), QString());
    factory.writeValue(QStringLiteral("relatedVersionId"), QVariant(m_RelatedVersionGlobalID),
        CSerializeXmlFactory::eAttrGlobalVersionID, m_GlobalSpaceID, m_GlobalID);
}

void CEventFirstFileCreated::resetLocalData()
{
    // The file-event base's reset too: the file's local ids must not leave the device.
    CEventVersionCreated::resetLocalData();
    QMutexLocker lock(&m_Lock);
    m_RelatedVersionLocalID = 0;
}

QV_EVENT_IDENTITY(CEventFirstFileCreated, C_EVENTTYPE_FIRST_FILE_CREATED, 1000)
QV_EVENT_COPY(CEventFirstFileCreated, IGuardedEmit)
