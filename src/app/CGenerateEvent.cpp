#include "CGenerateEvent.h"

#include "QV2Interfaces/InterfacePayloadTypes.h"

CGenerateEvent::CGenerateEvent(const QString &name)
    : QObject(nullptr)
    , m_Name(name)
{
    registerInterfacePayloadMetaTypes();
}

CGenerateEvent::~CGenerateEvent() { }

QObject *CGenerateEvent::getIEventProducer() const
{
    return const_cast<CGenerateEvent *>(this);
}
