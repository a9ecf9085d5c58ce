#pragma once

#include "CDamagedObjectTries.h"

#include <QString>

// The versions whose blob came from the depot damaged (wrong size, another object's content, a
// fingerprint, framing, decryption or decompression that fails) in this run. A damaged blob may
// have been read while its writer was still at work, so it is fetched again, a few times and
// each time later than the one before; then it is given up and its version flagged corrupted,
// which ends the fast fetches (the ledger's slow looks go on, CLedgerSchedule). The transfer manager (a
// refused answer) and the synchroniser (a refused archived blob) count on the same list, so that the bound
// holds whichever of them refused, and the given-up state is kept so that the one that meets it second does
// not count afresh. A new version of the file is another key: it starts afresh.
namespace DamagedBlobs {
// Damaged copies of one blob met before it is given up (the first fetch included).
constexpr int cMaxFetches = 3;
// The wait before the fetch after the n-th damaged copy: doubling from the first.
constexpr qint64 cFirstWaitMs = 2000;
constexpr qint64 cMaxWaitMs = 120000;
// Entries of versions nobody fetches again are few; a bound keeps a long run's list small.
constexpr int cMaxEntries = 4096;

CDamagedObjectTries &shared();
QString key(quint32 spaceID, const QString &globalVersionID);
} // namespace DamagedBlobs
