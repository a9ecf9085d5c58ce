#include "IPlatformPaths.h"

#include "misc/CHandInSlot.h"

QV_DEFINE_HAND_IN(IPlatformPaths, const IPlatformPaths)
