#include "IGuiNotificationProducer.h"

#include "CInterfaceWiring.h"
#include "IGuiNotificationConsumer.h"

QObject *IGuiNotificationProducer::getIGuiNotificationProducer() const
{
    return nullptr;
}

bool IGuiNotificationProducer::registerIGuiNotificationConsumer(IGuiNotificationConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::registerPeer(
        m_GuiNotificationConsumers, consumer, CInterfaceWiring::eGuiNotification,
        [this] { return getIGuiNotificationProducer(); },
        [consumer] { return consumer->getIGuiNotificationConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

bool IGuiNotificationProducer::unregisterIGuiNotificationConsumer(IGuiNotificationConsumer *consumer)
{
    const CInterfaceWiring::TOutcome connres = CInterfaceWiring::unregisterPeer(
        m_GuiNotificationConsumers, consumer, CInterfaceWiring::eGuiNotification,
        [this] { return getIGuiNotificationProducer(); },
        [consumer] { return consumer->getIGuiNotificationConsumer(); });
    return QV_CHECKED_WIRING(connres);
}

IGuiNotificationProducer::~IGuiNotificationProducer() { }
