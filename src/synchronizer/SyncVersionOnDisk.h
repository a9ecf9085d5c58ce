#pragma once

// Whether a file in a space folder still is the version recorded as being there. Every step that
// would replace or remove such a file asks first: a file that differs is the user's own change and
// is never overwritten or deleted. Internal to the synchroniser's sources.

#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace SyncVersionOnDisk {

// Whether a file's modification time is the one recorded for a version: whole seconds, as the
// platform layer writes them; two seconds either way on a FAT volume.
inline bool sameVersionTime(const QDateTime &onDisk, const QDateTime &recorded, bool fat)
{
    if (!onDisk.isValid() || !recorded.isValid())
        return false;
    const qint64 a = onDisk.toSecsSinceEpoch();
    const qint64 b = recorded.toSecsSinceEpoch();
    return fat ? qAbs(a - b) < 3 : a == b;
}

// Whether the file at `path` exists with the version's size and modification time.
inline bool isUnchangedOnDisk(const QString &path, qint64 size, const QDateTime &recorded, bool fat)
{
    QFileInfo info(path);
    info.setCaching(false);
    if (!info.exists() || info.size() != size)
        return false;
    return sameVersionTime(info.lastModified(), recorded, fat);
}

} // namespace SyncVersionOnDisk
