#pragma once

// The program's own services behind the settings window, one of each for the whole test program,
// for the tests that open the window.
#include "app/CArchiveMaintenance.h"
#include "app/CDepotAccessKeys.h"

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

} // namespace TestSupport
