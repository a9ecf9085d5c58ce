#include "ALogicalProtocol.h"
#include "CQV1.h"
#include "CQV2.h"
#include "misc/CPrototypeFactory.h"

// The logical protocols, by id: 0 the first log generation, 1 the current one, 2 WebDAV.
// Ids not built yet give null from make().
template <> CPrototypeFactory<ALogicalProtocol, false>::CPrototypeFactory()
{
    add<CQV1>();
    add<CQV2>();
}
