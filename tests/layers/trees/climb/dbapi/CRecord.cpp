#include "gui/CWindow.h"
