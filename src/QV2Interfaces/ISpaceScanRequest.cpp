#include "ISpaceScanRequest.h"

#include "QV2Interfaces/CHandInSlot.h"

QV_DEFINE_HAND_IN(ISpaceScanRequest, ISpaceScanRequest)
