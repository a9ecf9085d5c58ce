#include "IMemberFacts.h"

#include "QV2Interfaces/CHandInSlot.h"

QV_DEFINE_HAND_IN(IMemberFacts, const IMemberFacts)
