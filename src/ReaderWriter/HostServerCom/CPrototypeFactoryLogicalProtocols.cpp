#include "ALogicalProtocol.h"
#include "misc/CPrototypeFactory.h"

// The logical protocols, by id: 0 the first log generation, 1 the current one, 2 WebDAV.
// None is built yet: make() gives null for each.
template <> CPrototypeFactory<ALogicalProtocol, false>::CPrototypeFactory() {}
