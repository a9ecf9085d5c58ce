#include "ATransferObject.h"
#include "CBlob.h"
#include "CLogMessage.h"
#include "CLogPart.h"
#include "CQV2Message.h"
#include "misc/CPrototypeFactory.h"

// The transfer objects, by id: 0 blob, 1 log part, 2 log message, 3 current-generation message.
template <> CPrototypeFactory<ATransferObject, false>::CPrototypeFactory()
{
    add<CBlob>();
    add<CLogPart>();
    add<CLogMessage>();
    add<CQV2Message>();
}
