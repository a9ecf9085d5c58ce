#pragma once

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QString>

// The versions whose blob came from the depot damaged (wrong size, another object's content, a
// fingerprint, framing, decryption or decompression that fails) in this run. A damaged blob may
// have been read while its writer was still at work, so it is fetched again, a few times and
// each time later than the one before; then it is given up and its version flagged corrupted,
// which ends every further fetch. The transfer manager (a refused answer) and the synchroniser (a
// refused archived blob) count on the same list, so that the bound holds whichever of them
// refused. A new version of the file is another entry: it starts afresh. Any thread.
class CDamagedBlobs
{
public:
    // Damaged copies of one blob met before it is given up (the first fetch included).
    static constexpr int cMaxDamagedFetches = 3;
    // The wait before the fetch after the n-th damaged copy: doubling from the first.
    static constexpr qint64 cFirstWaitMs = 2000;
    static constexpr qint64 cMaxWaitMs = 120000;

    static CDamagedBlobs &instance();
    // The monotonic clock the callers count with, in ms.
    static qint64 nowMs();

    // One more damaged copy of the version's blob met at `nowMs` (a monotonic clock): how many
    // were met so far, this one included. At cMaxDamagedFetches or more the blob is given up.
    int noteDamaged(quint32 spaceID, const QString &globalVersionID, qint64 nowMs);
    static bool isGivenUp(int damagedCopies) { return damagedCopies >= cMaxDamagedFetches; }
    // The damaged copies met so far (0: none).
    int damagedCopies(quint32 spaceID, const QString &globalVersionID) const;
    // How long a fetch of the version's blob still waits at `nowMs` (0: it may start).
    qint64 waitBeforeFetch(quint32 spaceID, const QString &globalVersionID, qint64 nowMs) const;
    static qint64 waitAfter(int damagedCopies);
    // The blob arrived whole, or its version is settled: nothing is kept about it.
    void forget(quint32 spaceID, const QString &globalVersionID);
    void clear();

private:
    struct SEntry
    {
        int copies = 0;
        qint64 lastMs = 0;
    };
    typedef QPair<quint32, QString> TKey;
    mutable QMutex m_Mutex;
    QHash<TKey, SEntry> m_Entries;
};
