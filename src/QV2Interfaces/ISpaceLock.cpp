/*
 * Defines the static hand-in functions of ISpaceLock through the shared macro.
 */
#include "ISpaceLock.h"

#include "misc/CHandInSlot.h"

QV_DEFINE_HAND_IN(ISpaceLock, ISpaceLock)
