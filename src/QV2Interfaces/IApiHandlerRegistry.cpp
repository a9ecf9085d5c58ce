#include "IApiHandlerRegistry.h"

#include "QV2Interfaces/CHandInSlot.h"

QV_DEFINE_HAND_IN(IApiHandlerRegistry, IApiHandlerRegistry)
