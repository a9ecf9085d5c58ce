#pragma once

// The icon provider lives in TQRCID.h with its resource IDs.
#include "TQRCID.h"
