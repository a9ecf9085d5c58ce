#pragma once

#include "EventKindTable.h"

// One-byte class type ids of the binary form, one constant per row of EventKindTable.h.
// Events and client messages share one number space; stored rows and other members'
// devices rely on every number.

#define QV_CLASS_TYPE_ID(Constant, Number, ...) const unsigned char Constant = Number;
QV_EVENT_KINDS(QV_CLASS_TYPE_ID, QV_CLASS_TYPE_ID, QV_CLASS_TYPE_ID)
#undef QV_CLASS_TYPE_ID

// The event base's own type id; no frame of a concrete event carries it.
const unsigned char C_EVENTTYPE_BASE = 255;
