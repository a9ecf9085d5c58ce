// A second user by invitation, and removed, through a WebDAV depot: a private
// Apache mod_dav behind the tests' forwarding proxy.

#include "DepotSupport.h"
#include "InviteSupport.h"

int main(int argc, char **argv)
{
    E2E::CDavDepot depot;
    return E2E::runInviteScenarios(depot, argc, argv);
}
