#include "IRegServerPoll.h"

#include "misc/CHandInSlot.h"

QV_DEFINE_HAND_IN(IRegServerPoll, IRegServerPoll)
