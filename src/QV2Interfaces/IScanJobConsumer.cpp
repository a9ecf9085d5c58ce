#include "IScanJobConsumer.h"

#include "CInterfaceWiring.h"
#include "IScanJobProducer.h"

QObject *IScanJobConsumer::getIScanJobConsumer() const
{
    return nullptr;
}

bool IScanJobConsumer::registerIScanJobProducer(IScanJobProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_ScanJobProducers, producer, CInterfaceWiring::eScanJob,
        [producer] { return producer->getIScanJobProducer(); }, [this] { return getIScanJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IScanJobConsumer::unregisterIScanJobProducer(IScanJobProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_ScanJobProducers, producer, CInterfaceWiring::eScanJob,
        [producer] { return producer->getIScanJobProducer(); }, [this] { return getIScanJobConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IScanJobConsumer::~IScanJobConsumer() { }
