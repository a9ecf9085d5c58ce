#include "CWindow.h"
#include "dbapi/CRecord.h"
#include "ui_CWindow.h"
