/*
 * Defines the static hand-in functions of IMemberFacts through a shared macro.
 */
#include "IMemberFacts.h"

#include "misc/CHandInSlot.h"

QV_DEFINE_HAND_IN(IMemberFacts, const IMemberFacts)
