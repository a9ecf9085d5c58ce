#include "ISpaceLock.h"

#include "QV2Interfaces/CHandInSlot.h"

QV_DEFINE_HAND_IN(ISpaceLock, ISpaceLock)
