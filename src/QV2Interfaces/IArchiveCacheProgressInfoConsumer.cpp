#include "IArchiveCacheProgressInfoConsumer.h"

#include "CInterfaceWiring.h"
#include "IArchiveCacheProgressInfoProducer.h"

QObject *IArchiveCacheProgressInfoConsumer::getIArchiveCacheProgressInfoConsumer() const
{
    return nullptr;
}

bool IArchiveCacheProgressInfoConsumer::registerIArchiveCacheProgressInfoProducer(
    IArchiveCacheProgressInfoProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_ArchiveCacheProgressInfoProducers, producer, CInterfaceWiring::eArchiveCacheProgressInfo,
        [producer] { return producer->getIArchiveCacheProgressInfoProducer(); },
        [this] { return getIArchiveCacheProgressInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IArchiveCacheProgressInfoConsumer::unregisterIArchiveCacheProgressInfoProducer(
    IArchiveCacheProgressInfoProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_ArchiveCacheProgressInfoProducers, producer, CInterfaceWiring::eArchiveCacheProgressInfo,
        [producer] { return producer->getIArchiveCacheProgressInfoProducer(); },
        [this] { return getIArchiveCacheProgressInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IArchiveCacheProgressInfoConsumer::~IArchiveCacheProgressInfoConsumer() { }

CArchiveGroupTypes::_ArchiveGroupType_ IArchiveCacheProgressInfoConsumer::intToType(quint32 type)
{
    return type >= CArchiveGroupTypes::eArchive && type <= CArchiveGroupTypes::ePublish
        ? static_cast<CArchiveGroupTypes::_ArchiveGroupType_>(type)
        : CArchiveGroupTypes::eUndefined;
}

QString IArchiveCacheProgressInfoConsumer::intToString(quint32 type)
{
    return IArchiveCacheProgressInfoProducer::typeToString(intToType(type));
}
