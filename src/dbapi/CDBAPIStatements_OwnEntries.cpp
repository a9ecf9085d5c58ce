// Getters of the statements on this device's own log entries.
#include "CDBAPIGetterDefinitions.h"

namespace {

using namespace CDBAPIStatementText;

} // namespace

#include "CDBAPIStatements_OwnEntries.def"
