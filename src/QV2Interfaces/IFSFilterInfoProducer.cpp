#include "IFSFilterInfoProducer.h"

#include "CInterfaceWiring.h"
#include "IFSFilterInfoConsumer.h"

QObject *IFSFilterInfoProducer::getIFSFilterInfoProducer() const
{
    return nullptr;
}

bool IFSFilterInfoProducer::registerIFSFilterInfoConsumer(IFSFilterInfoConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_FSFilterInfoConsumers, consumer, CInterfaceWiring::eFSFilterInfo,
        [this] { return getIFSFilterInfoProducer(); },
        [consumer] { return consumer->getIFSFilterInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IFSFilterInfoProducer::unregisterIFSFilterInfoConsumer(IFSFilterInfoConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_FSFilterInfoConsumers, consumer, CInterfaceWiring::eFSFilterInfo,
        [this] { return getIFSFilterInfoProducer(); },
        [consumer] { return consumer->getIFSFilterInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IFSFilterInfoProducer::~IFSFilterInfoProducer() { }

int IFSFilterInfoProducer::typeToInt(CFSFilterTypes::_FSFilterType_ type)
{
    const int value = static_cast<int>(type);
    return (value >= 1 && value <= 6) || value == -1 || value == -2 ? value : 0;
}
