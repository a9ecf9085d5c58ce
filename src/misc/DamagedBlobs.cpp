/*
 * Holds the process's one list of damaged blobs and builds its keys.
 */
#include "DamagedBlobs.h"

namespace DamagedBlobs {

CDamagedObjectTries &shared()
{
    static CDamagedObjectTries blobs(
        cMaxFetches, cFirstWaitMs, cMaxWaitMs, CDamagedObjectTries::eKeepGivenUp, cMaxEntries);
    return blobs;
}

QString key(quint32 spaceID, const QString &globalVersionID)
{
    // Space 7 and version "abc" give "7:abc".
    return QStringLiteral("%1:%2").arg(spaceID).arg(globalVersionID);
}

} // namespace DamagedBlobs
