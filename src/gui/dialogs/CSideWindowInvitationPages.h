#pragma once

// The invitation side pages live with the main window's side pages.
#include "gui/forms/SideWindowInvitation.h"
