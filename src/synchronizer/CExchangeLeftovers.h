#pragma once

#include <QString>

class CDBAPI;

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
};
