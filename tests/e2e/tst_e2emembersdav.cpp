// The membership scenarios through a private Apache mod_dav behind the tests'
// forwarding proxy.

#include "DepotSupport.h"
#include "MemberScenariosSupport.h"

int main(int argc, char **argv)
{
    E2E::CDavDepot depot;
    return E2E::runMemberScenarios(depot, argc, argv);
}
