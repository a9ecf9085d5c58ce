#include "AProtocol.h"
#include "CHttp.h"
#include "CWebDAV.h"
#include "misc/CPrototypeFactory.h"

// The physical protocols, by id.
template <> CPrototypeFactory<AProtocol, false>::CPrototypeFactory()
{
    add<CHttp>();
    add<CWebDAV>();
    add<CWebDAVS>();
}
