#include "dbapi/CRecord.h"
#include "CWindow.h"
#include "ui_CWindow.h"
