/*
 * Defines the static hand-in functions of IWatcherControl through the shared macro.
 */
#include "IWatcherControl.h"

#include "misc/CHandInSlot.h"

QV_DEFINE_HAND_IN(IWatcherControl, IWatcherControl)
