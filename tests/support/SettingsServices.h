#pragma once

// The program's own services behind the settings window and the network dialogs, one of each for
// the whole test program, for the tests that open them.
#include "app/CArchiveMaintenance.h"
#include "app/CDepotAccessKeys.h"
#include "app/CNetworkAccess.h"

namespace TestSupport {

inline CArchiveMaintenance &archiveService()
{
    static CArchiveMaintenance service;
    return service;
}

inline CDepotAccessKeys &keyFiles()
{
    static CDepotAccessKeys keys;
    return keys;
}

inline CNetworkAccess &networkAccess()
{
    static CNetworkAccess access;
    return access;
}

} // namespace TestSupport
