/*
 * Defines the interface's destructor, which does not call cleanUpRessources() itself.
 */
#include "IDBConnectionUser.h"

IDBConnectionUser::~IDBConnectionUser() { }
