#include "IniFile/CSettings.h"
