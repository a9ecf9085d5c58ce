#include "IArchiveCacheProgressInfoProducer.h"

#include "CInterfaceWiring.h"
#include "IArchiveCacheProgressInfoConsumer.h"

QObject *IArchiveCacheProgressInfoProducer::getIArchiveCacheProgressInfoProducer() const
{
    return nullptr;
}

bool IArchiveCacheProgressInfoProducer::registerIArchiveCacheProgressInfoConsumer(
    IArchiveCacheProgressInfoConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_ArchiveCacheProgressInfoConsumers, consumer, CInterfaceWiring::eArchiveCacheProgressInfo,
        [this] { return getIArchiveCacheProgressInfoProducer(); },
        [consumer] { return consumer->getIArchiveCacheProgressInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IArchiveCacheProgressInfoProducer::unregisterIArchiveCacheProgressInfoConsumer(
    IArchiveCacheProgressInfoConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_ArchiveCacheProgressInfoConsumers, consumer, CInterfaceWiring::eArchiveCacheProgressInfo,
        [this] { return getIArchiveCacheProgressInfoProducer(); },
        [consumer] { return consumer->getIArchiveCacheProgressInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IArchiveCacheProgressInfoProducer::~IArchiveCacheProgressInfoProducer() { }

namespace {

// Indexed by the archive group; 0 names no group.
const char *const cGroupNames[]
    = {"undefined", "archive", "preArchive", "tempCompare", "restoredVersions", "toDelete", "publish"};

} // namespace

int IArchiveCacheProgressInfoProducer::typeToInt(CArchiveGroupTypes::_ArchiveGroupType_ type)
{
    const int value = static_cast<int>(type);
    return value >= CArchiveGroupTypes::eArchive && value <= CArchiveGroupTypes::ePublish ? value : 0;
}

QString IArchiveCacheProgressInfoProducer::typeToString(CArchiveGroupTypes::_ArchiveGroupType_ type)
{
    return QString::fromLatin1(cGroupNames[typeToInt(type)]);
}
