#pragma once

#include "misc/CDamagedObjectTries.h"

#include <QString>

// The versions whose blob came from the depot damaged (wrong size, another object's content, a
// fingerprint, framing, decryption or decompression that fails) in this run. A damaged blob may
// have been read while its writer was still at work, so it is fetched again, a few times and
// each time later than the one before; then it is given up and its version flagged corrupted,
// which ends the fast fetches (the slow looks below go on). The transfer manager (a refused answer) and the
// synchroniser (a refused archived blob) count on the same list, so that the bound holds whichever of them
// refused, and the given-up state is kept so that the one that meets it second does not count
// afresh. A new version of the file is another key: it starts afresh.
namespace DamagedBlobs {
// Damaged copies of one blob met before it is given up (the first fetch included).
constexpr int cMaxFetches = 3;
// The wait before the fetch after the n-th damaged copy: doubling from the first.
constexpr qint64 cFirstWaitMs = 2000;
constexpr qint64 cMaxWaitMs = 120000;
// Entries of versions nobody fetches again are few; a bound keeps a long run's list small.
constexpr int cMaxEntries = 4096;

// Given up is not for good: a blob given up (damaged, or missing on the depot) is looked at again
// at every start and, in a run, once a pause has passed that doubles with each look, from the
// first (the option "sync/givenUpLookSeconds") up to cMaxLookMs. A look is one fetch: sound, the
// blob is taken in; damaged again, it waits for the next look. The pauses run on the wall clock
// (ms since 1970 UTC), as the next look is kept in the database across a restart.
constexpr qint64 cMaxLookMs = 8LL * 60 * 60 * 1000;
// The pause after the give-up (`looks` 0) or after the `looks`-th look that found it damaged.
qint64 lookPause(unsigned int looks, qint64 firstMs);
// The wall clock, ms since 1970 UTC.
qint64 wallNowMs();

CDamagedObjectTries &shared();
QString key(quint32 spaceID, const QString &globalVersionID);
} // namespace DamagedBlobs
