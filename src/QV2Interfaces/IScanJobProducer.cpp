/*
 * Hands both ends of the scan job pair to CInterfaceWiring, which works on this side's consumer
 * list, and turns its outcome into the bool the caller gets.
 */
#include "IScanJobProducer.h"

#include "CInterfaceWiring.h"
#include "IScanJobConsumer.h"

QObject *IScanJobProducer::getIScanJobProducer() const
{
    return nullptr;
}

bool IScanJobProducer::registerIScanJobConsumer(IScanJobConsumer *consumer)
{
    // The consumer is dereferenced inside a lambda, so nothing here touches the pointer before
    // registerPeer calls it.
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_ScanJobConsumers, consumer, CInterfaceWiring::eScanJob, [this] { return getIScanJobProducer(); },
        [consumer] { return consumer->getIScanJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IScanJobProducer::unregisterIScanJobConsumer(IScanJobConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_ScanJobConsumers, consumer, CInterfaceWiring::eScanJob, [this] { return getIScanJobProducer(); },
        [consumer] { return consumer->getIScanJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IScanJobProducer::~IScanJobProducer() { }
