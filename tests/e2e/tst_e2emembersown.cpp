// The membership scenarios through a depot of our own hosting protocol: the
// protocol's test server and the fake registration server, hosted in this test
// process.

#include "DepotSupport.h"
#include "MemberScenariosSupport.h"

int main(int argc, char **argv)
{
    E2E::COwnProtocolDepot depot;
    return E2E::runMemberScenarios(depot, argc, argv);
}
