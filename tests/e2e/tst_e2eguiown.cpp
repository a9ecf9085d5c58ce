// A person's road through both devices' windows on the own protocol's depot: the protocol's test
// server, with the fake registration server as the accounts' and the hosting service's server.

#include "GuiRoadSupport.h"

int main(int argc, char **argv)
{
    E2E::COwnProtocolDepot depot;
    return E2E::runGuiRoad(
        depot, &depot.regServer(), QStringLiteral(QV_SCREENSHOT_DIR "/e2eguiown"), argc, argv);
}
