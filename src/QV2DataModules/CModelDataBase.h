#pragma once

class CDBSpaceModelAPI;

// Closes a GUI model's own database access object (an error on the way is logged and swallowed)
// and leaves the pointer null, so that the next read opens a new one.
void qvReleaseModelDataBase(CDBSpaceModelAPI *&dataBase);
