// Getters of the statements on notification messages, invitations and socket
// API configurations.
#include "CDBAPIGetterDefinitions.h"

#include "CDBAPIStatements_Messages.def"
