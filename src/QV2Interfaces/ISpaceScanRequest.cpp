/*
 * Defines the static hand-in functions of ISpaceScanRequest through the shared macro.
 */
#include "ISpaceScanRequest.h"

#include "misc/CHandInSlot.h"

QV_DEFINE_HAND_IN(ISpaceScanRequest, ISpaceScanRequest)
