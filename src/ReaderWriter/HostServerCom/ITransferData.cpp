/*
 * Registers the reply pointer type once, through a function-local static that C++ initialises
 * thread-safely.
 */
#include "ITransferData.h"

ITransferData::~ITransferData() = default;

void ITransferData::registerMetaTypes()
{
    static const int id = qRegisterMetaType<ITransferData *>("ITransferData*");
    Q_UNUSED(id)
}
