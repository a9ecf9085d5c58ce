#include "IFSFilterInfoConsumer.h"

#include "CInterfaceWiring.h"
#include "IFSFilterInfoProducer.h"

QObject *IFSFilterInfoConsumer::getIFSFilterInfoConsumer() const
{
    return nullptr;
}

bool IFSFilterInfoConsumer::registerIFSFilterInfoProducer(IFSFilterInfoProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_FSFilterInfoProducers, producer, CInterfaceWiring::eFSFilterInfo,
        [producer] { return producer->getIFSFilterInfoProducer(); },
        [this] { return getIFSFilterInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IFSFilterInfoConsumer::unregisterIFSFilterInfoProducer(IFSFilterInfoProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_FSFilterInfoProducers, producer, CInterfaceWiring::eFSFilterInfo,
        [producer] { return producer->getIFSFilterInfoProducer(); },
        [this] { return getIFSFilterInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IFSFilterInfoConsumer::~IFSFilterInfoConsumer() { }

CFSFilterTypes::_FSFilterType_ IFSFilterInfoConsumer::intToType(quint32 type)
{
    // The signals carry -1 and -2 as 4294967295 and 4294967294: the cast to the signed type brings
    // them back.
    return static_cast<CFSFilterTypes::_FSFilterType_>(
        IFSFilterInfoProducer::typeToInt(static_cast<CFSFilterTypes::_FSFilterType_>(type)));
}
