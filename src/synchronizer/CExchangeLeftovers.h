#pragma once

#include <QString>

class CDBAPI;
class CDBFileSystemAPI;

// The safe exchange of a version into a space folder parks the file it replaces in the space's
// ".quorvex/.xchgOut/" under the version's global id, and removes it once the new content is in
// place. A crash between the two leaves the parked file behind and the file missing from the
// folder. At the start of a space the parked files are put back where their file lives.
class CExchangeLeftovers
{
public:
    // Puts every parked file of the space back at its file's path and name when nothing is there
    // now; a parked file whose place is taken, whose version is unknown or whose file is gone is
    // left where it is and logged. Answers the number of files put back.
    static int restore(quint32 spaceID, const QString &spaceRoot, CDBAPI *db);

    // What a received removal kept because its place was taken meanwhile waits in the exchange
    // folder as "<global id>-kept<n>": each is put back at its entry's place in the space folder
    // (into the folder standing there, a clash name where names meet; never replacing anything),
    // and the start's scan records it. A clash name is free only when neither the disk nor the
    // folder's entries in the database hold it. Answers the number of items put back whole.
    static int restoreKept(quint32 spaceID, const QString &spaceRoot, CDBFileSystemAPI *db);

    // Temporary files of writes a kill interrupted ("<name>.qvtmp.<hex>") in the exchange folders:
    // every one this process does not hold open is an earlier run's and is removed, however soon
    // the restart came; a write of this run is never touched. Answers the number removed.
    static int removeInterruptedWrites(const QString &spaceRoot);
};
