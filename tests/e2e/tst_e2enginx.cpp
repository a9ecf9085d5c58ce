// The two-device scenarios through a WebDAV depot on nginx with its dav module
// and dav_ext (a LOCK of an unmapped name creates a locked empty resource)
// behind the tests' forwarding proxy (which plays the outages).

#include "DepotSupport.h"
#include "ScenarioSupport.h"

int main(int argc, char **argv)
{
    E2E::CDavDepot depot(CDavServer::eNginx);
    return E2E::runScenarios(depot, argc, argv);
}
