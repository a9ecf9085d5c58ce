#include "synchronizer/CSync.h"
