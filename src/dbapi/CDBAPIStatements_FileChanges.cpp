// Getters of the file changes.
#include "CDBAPIGetterDefinitions.h"

#include "CDBAPIStatements_FileChanges.def"
