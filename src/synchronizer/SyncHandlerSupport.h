#pragma once

// Small pieces every received-event handler of the synchroniser uses.

#include "dbapi/CDBExceptions.h"

#include <QString>

namespace SyncHandler {

// Runs a look-up that raises when it finds no row (or several): false then, as for a look-up that
// answers false. Every other exception passes on.
template <typename LookUp> bool found(LookUp &&lookUp)
{
    try {
        return lookUp();
    } catch (Exceptions::CDBAPIException *e) {
        if (!e || e->getPrimaryErrorCode() != CDBAPIErrorCodes::ePrimaryUnexpectedRows
            || e->getSecondaryErrorCode() != CDBAPIErrorCodes::eSecondaryNoOrMultipleEntries)
            throw;
        delete e;
        return false;
    }
}

// The space's exchange-out folder (absolute, ending with a separator): where an item a handler
// replaces or removes is parked under its global id until the step stood.
QString exchangeOutFolder(const QString &rootPath);
// The space's exchange-in folder (absolute, ending with a separator): where received content is
// made ready before it takes its place.
QString exchangeInFolder(const QString &rootPath);

} // namespace SyncHandler
