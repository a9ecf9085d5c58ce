#include "AProtocol.h"
#include "CHttp.h"
#include "CPrototypeFactory.h"

// The WebDAV protocols (ids 1 and 2) are not built yet: make() gives null for them.
template <> CPrototypeFactory<AProtocol, false>::CPrototypeFactory()
{
    m_Makers.insert(CHttp::cPrototypeId, []() -> AProtocol * { return new CHttp; });
}
