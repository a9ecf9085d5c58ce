#include "ALogicalProtocol.h"
#include "CQV2.h"
#include "misc/CPrototypeFactory.h"

// The logical protocols, by id: 0 the first log generation, 1 the current one, 2 WebDAV.
// Only the current generation is built yet: make() gives null for the others.
template <> CPrototypeFactory<ALogicalProtocol, false>::CPrototypeFactory()
{
    add<CQV2>();
}
