#include "IGuiNotificationConsumer.h"

#include "CInterfaceWiring.h"
#include "IGuiNotificationProducer.h"

QObject *IGuiNotificationConsumer::getIGuiNotificationConsumer() const
{
    return nullptr;
}

bool IGuiNotificationConsumer::registerIGuiNotificationProducer(IGuiNotificationProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_GuiNotificationProducers, producer, CInterfaceWiring::eGuiNotification,
        [producer] { return producer->getIGuiNotificationProducer(); },
        [this] { return getIGuiNotificationConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IGuiNotificationConsumer::unregisterIGuiNotificationProducer(IGuiNotificationProducer *producer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_GuiNotificationProducers, producer, CInterfaceWiring::eGuiNotification,
        [producer] { return producer->getIGuiNotificationProducer(); },
        [this] { return getIGuiNotificationConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IGuiNotificationConsumer::~IGuiNotificationConsumer() { }
