/*
 * Holds the process-wide list of damaged blobs and works out the pauses and keys used with it.
 */
#include "cryptography/DamagedBlobs.h"

#include <QDateTime>

namespace DamagedBlobs {

CDamagedObjectTries &shared()
{
    static CDamagedObjectTries blobs(
        cMaxFetches, cFirstWaitMs, cMaxWaitMs, CDamagedObjectTries::eKeepGivenUp, cMaxEntries);
    return blobs;
}

qint64 lookPause(unsigned int looks, qint64 firstMs)
{
    // At least 1 ms. A first pause above cMaxLookMs raises the cap to itself: with 36,000,000 the
    // cap is 36,000,000, not 28,800,000.
    const qint64 first = qMax<qint64>(1, firstMs);
    return CDamagedObjectTries::doublingPause(int(qMin(looks, 62u)) + 1, first, qMax(first, cMaxLookMs));
}

qint64 wallNowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString key(quint32 spaceID, const QString &globalVersionID)
{
    return QStringLiteral("%1:%2").arg(spaceID).arg(globalVersionID);
}

} // namespace DamagedBlobs
