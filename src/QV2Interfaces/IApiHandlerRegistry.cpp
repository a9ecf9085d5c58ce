#include "IApiHandlerRegistry.h"

#include "misc/CHandInSlot.h"

QV_DEFINE_HAND_IN(IApiHandlerRegistry, IApiHandlerRegistry)
