#include "CEventFileRenamed.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventFileRenamed::CEventFileRenamed(QObject *parent)
    : CEventsFile(parent)
    , m_NewFileName(emptyEventText())
{
}

CEventFileRenamed::CEventFileRenamed(const CEventFileRenamed &other)
    : CEventsFile(other)
    , m_NewFileName(other.m_NewFileName)
{
}

CEventFileRenamed::~CEventFileRenamed() { }

QDataStream &CEventFileRenamed::serializeObject(QDataStream &stream)
{
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_NewFileName);
    return stream;
}

QDataStream &CEventFileRenamed::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_NewFileName = ASerializeFactory::readString(stream);
    return stream;
}

void CEventFileRenamed::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    writeFileEventGroup(factory);
    factory.writeValue(QStringLiteral("newFileName"), QVariant(m_NewFileName),
        CSerializeXmlFactory::eAttrNone, QString(), QString());
}

QString CEventFileRenamed::getNewFileName()
{
    QMutexLocker lock(&m_Lock);
    return m_NewFileName;
}

void CEventFileRenamed::setNewFileName(const QString &newFileName)
{
    QMutexLocker lock(&m_Lock);
    m_NewFileName = newFileName;
}

QV_EVENT_IDENTITY(CEventFileRenamed, C_EVENTTYPE_FILE_RENAMED, 1000)
QV_EVENT_COPY(CEventFileRenamed, CEventFileRenamed)
