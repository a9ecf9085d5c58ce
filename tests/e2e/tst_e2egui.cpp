// A person's road through both devices' windows on a WebDAV depot (Apache mod_dav behind the
// tests' proxy), with the fake registration server for the accounts.

#include "GuiRoadSupport.h"

int main(int argc, char **argv)
{
    E2E::CDavDepot depot;
    return E2E::runGuiRoad(depot, nullptr, QStringLiteral(QV_SCREENSHOT_DIR "/e2egui"), argc, argv);
}
