#include "CGenerateArchiveJob.h"

#include "QV2Interfaces/InterfacePayloadTypes.h"

CGenerateArchiveJob::CGenerateArchiveJob()
    : QObject(nullptr)
{
    registerInterfacePayloadMetaTypes();
}

CGenerateArchiveJob::~CGenerateArchiveJob() { }

QObject *CGenerateArchiveJob::getIArchiveJobProducer() const
{
    return const_cast<CGenerateArchiveJob *>(this);
}
