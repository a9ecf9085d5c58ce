#include "AProtocol.h"
#include "CHttp.h"
#include "misc/CPrototypeFactory.h"

// The physical protocols, by id. The WebDAV protocols (ids 1 and 2) are not built yet.
template <> CPrototypeFactory<AProtocol, false>::CPrototypeFactory()
{
    add<CHttp>();
}
