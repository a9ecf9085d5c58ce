// A second user by invitation, and removed, through a depot of our own hosting
// protocol (the protocol's test server hosted in this test process).

#include "DepotSupport.h"
#include "InviteSupport.h"

int main(int argc, char **argv)
{
    E2E::COwnProtocolDepot depot;
    return E2E::runInviteScenarios(depot, argc, argv);
}
