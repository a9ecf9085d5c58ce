// The two-device scenarios through a WebDAV depot: a private Apache mod_dav
// behind the tests' forwarding proxy (which plays the outages).

#include "DepotSupport.h"
#include "ScenarioSupport.h"

int main(int argc, char **argv)
{
    E2E::CDavDepot depot;
    return E2E::runScenarios(depot, argc, argv);
}
