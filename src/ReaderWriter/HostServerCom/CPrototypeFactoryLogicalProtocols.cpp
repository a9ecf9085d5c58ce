#include "ALogicalProtocol.h"
#include "CDAV.h"
#include "CQV1.h"
#include "CQV2.h"
#include "misc/CPrototypeFactory.h"

// The logical protocols, by id: 0 the first log generation, 1 the current one, 2 WebDAV.
template <> CPrototypeFactory<ALogicalProtocol, false>::CPrototypeFactory()
{
    add<CQV1>();
    add<CQV2>();
    add<CDAV>();
}
