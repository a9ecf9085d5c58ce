#include "IPlatformPaths.h"

#include "QV2Interfaces/CHandInSlot.h"

QV_DEFINE_HAND_IN(IPlatformPaths, const IPlatformPaths)
