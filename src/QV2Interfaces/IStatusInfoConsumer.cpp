/*
 * Connects a status consumer to its producers through CInterfaceWiring and turns the plain numbers
 * of their signals back into module types and names. The table of known modules is
 * IStatusInfoProducer's, so both sides agree on which numbers are known.
 */
#include "IStatusInfoConsumer.h"

#include "CInterfaceWiring.h"
#include "IStatusInfoProducer.h"

QObject *IStatusInfoConsumer::getIStatusInfoConsumer() const
{
    return nullptr;
}

bool IStatusInfoConsumer::registerIStatusInfoProducer(IStatusInfoProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_StatusInfoProducers, producer, CInterfaceWiring::eStatusInfo,
        [producer] { return producer->getIStatusInfoProducer(); },
        [this] { return getIStatusInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IStatusInfoConsumer::unregisterIStatusInfoProducer(IStatusInfoProducer *producer)
{
    // The producer must still exist here, since its getter may be called.
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_StatusInfoProducers, producer, CInterfaceWiring::eStatusInfo,
        [producer] { return producer->getIStatusInfoProducer(); },
        [this] { return getIStatusInfoConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IStatusInfoConsumer::~IStatusInfoConsumer() { }

CModuleTypes::_ModuleType_ IStatusInfoConsumer::intToModule(quint32 type)
{
    // Numbers above the signed range turn negative here and so miss the table like any other stranger.
    return static_cast<CModuleTypes::_ModuleType_>(
        IStatusInfoProducer::moduleToInt(static_cast<CModuleTypes::_ModuleType_>(type)));
}

// Two lookups: a number outside the table is first turned into -1, and the name is then sought for
// that value.
QString IStatusInfoConsumer::intToString(quint32 type)
{
    return IStatusInfoProducer::moduleToString(intToModule(type));
}
