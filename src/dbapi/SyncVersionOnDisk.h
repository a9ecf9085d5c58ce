#pragma once

// Whether a file in a space folder still is the version recorded as being there. Every step that
// would replace or remove such a file asks first: a file that differs is the user's own change and
// is never overwritten or deleted. The synchroniser asks it, and so does the archive manager before
// a restore replaces a file in its space folder.
//
// Size and whole-second time only tell that a file changed: an edit that keeps the size within
// the same second (or any same-size edit where the version's time is not known) shows neither.
// So a file that looks unchanged is proven unchanged by its content, hashed as the archiver
// hashes it; only files about to be replaced or removed are read.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

namespace SyncVersionOnDisk {

// Whether a file's modification time is the one recorded for a version: whole seconds, as the
// platform layer writes them; two seconds either way on a FAT volume.
bool sameVersionTime(const QDateTime &onDisk, const QDateTime &recorded, bool fat);

// Whether a recorded version time says nothing: never set, or the epoch.
bool isUnknownTime(const QDateTime &recorded);

// The fingerprint of the plain content of the regular file at `path` (never through a link,
// never waiting on a FIFO), in the form a version records it. False when it cannot be read.
bool contentFingerprint(const QString &path, QByteArray &fingerprint);

// Whether the entry at `path` is a regular file holding exactly the version recorded with `size`,
// `recorded` time and `fingerprint`: the same size; the same whole-second time unless the recorded
// one is unknown; and the same content. A version of 0 bytes needs no fingerprint; a larger one
// without a fingerprint can never be proven. A link, a folder, a FIFO or nothing is not the version.
bool isUnchangedOnDisk(
    const QString &path, qint64 size, const QDateTime &recorded, const QByteArray &fingerprint, bool fat);
// The same for the entry `name` of the folder open as `folderFd`, judged by its descriptor; `seen`
// receives its state after the read (what a later removal compares with).
bool isUnchangedAt(int folderFd, const char *name, qint64 size, const QDateTime &recorded,
    const QByteArray &fingerprint, bool fat, struct stat &seen);
// Whether `status` is a regular file of the recorded size and whole-second time (any time when the
// recorded one is unknown). Only a reason to look at the content, never proof of it.
bool hasVersionSizeAndTime(const struct stat &status, qint64 size, const QDateTime &recorded, bool fat);

// What the last look at an entry saw: enough to tell, without reading it, whether it was written,
// renamed over or touched since.
struct SFileStamp
{
    bool exists = false;
    bool regular = false;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
};
// The stamp of the entry at `path` itself (links not followed).
SFileStamp stampOf(const QString &path);
// Same entry, same size, same modification time to the nanosecond. The change time is left out:
// the exchange's own rename into its parking folder sets it.
bool sameWrittenState(const SFileStamp &before, const SFileStamp &after);

// How long after its last write or change a file counts as still being written.
const int cBusySeconds = 3;
// Whether the file at `path` is being written: modified within cBusySeconds before `now`, or held
// open for writing by a process. A modification time after `now` (a copy that kept another clock's
// times, a device whose clock ran ahead) tells nothing of a writer: such a file is being written
// only while its last change, as the kernel's clock stamped it, lies within cBusySeconds.
bool isBusy(const QString &path, const QDateTime &now);

} // namespace SyncVersionOnDisk
