#pragma once

// What the file step hands from its checks to its recording: one version made ready (its job,
// the file's values and its blob under a temporary name in the pre-archive), recorded on its own
// or with the others of a group in one transaction. Shared by the loop and the file step.

#include "archiver/CFSJobArchiver.h"
#include "dbapi/CDBAPI.h"
#include "jobs/CArchiveJob.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

class AEvent;

struct CFSJobArchiver::SPendingVersion
{
    SPendingVersion() = default;
    // Removes a blob still under its temporary name and releases events not handed on.
    ~SPendingVersion();
    SPendingVersion(const SPendingVersion &) = delete;
    SPendingVersion &operator=(const SPendingVersion &) = delete;

    // The job in hand the version belongs to; held by the group until the group ends.
    CArchiveJob *job = nullptr;
    bool modify = false;
    quint32 spaceID = 0;
    QString path;
    QString name;
    quint64 fsID = 0;
    QString deviceID;
    QDateTime created;
    QDateTime modified;
    qint64 size = 0;
    // The version in the folder before a change (for a conflict's history entry).
    unsigned int previousVersionID = 0;

    // The file on disk, to tell whether it changed since its blob was made.
    QString fullPath;
    QString preArchive;
    // The finished blob under its temporary name until it is placed.
    QString blobTemporary;
    QPair<QByteArray, QByteArray> fingerprints;
    qint64 blobSize = 0;
    bool compressed = false;

    // What the recording made: the events in order, the version's local id, the blob's place.
    QList<AEvent *> events;
    bool recorded = false;
    bool conflicted = false;
    // Left out of the group's recording (its place taken, its folder not recorded, the file changed
    // since): nothing was written for it, its job is worked on its own.
    bool keptOut = false;
    unsigned int versionID = 0;
    QString blobPath;
};

// What one look at the database found for an item (see lookAtCurrentItem).
struct CFSJobArchiver::SItemLook
{
    // False: nothing read, the single looks answer.
    bool answered = false;
    CDBAPI::SItemLookAnswer answer;
};

// The looks one read answered for the jobs of a group: they hold while the worker's connection
// wrote nothing since (the group holds the space's lock, so no other worker writes its rows).
struct CFSJobArchiverGroupLooks
{
    quint32 spaceID = 0;
    quint64 writeCount = 0;
    bool read = false;
    QHash<QString, CDBAPI::SItemLookAnswer> answers;

    static QString key(const QString &path, const QString &name, quint64 fsID)
    {
        return path + QLatin1Char('\n') + name + QLatin1Char('\n') + QString::number(fsID);
    }
};

// The versions of one space made ready while a group is open, recorded together at its end.
struct CFSJobArchiver::SVersionGroup
{
    CFSJobArchiverGroupLooks looks;
    // False once the group is recorded (or given up): the file step then records on its own.
    bool collecting = true;
    // The group's jobs not worked yet (the group's references).
    QList<CArchiveJob *> waiting;
    std::vector<std::unique_ptr<SPendingVersion>> versions;
    // The containing folders looked up inside the group's transaction, by folder path: the row
    // stays locked until the commit, so its id holds for every file of the folder.
    QHash<QString, unsigned int> folderIDs;

    // Whether a version waiting in the group is of the job's place or file: the job must then
    // see that version recorded before it looks at the database (a creation and a change of
    // one file queued side by side).
    bool holdsVersionFor(const CArchiveJob *job) const
    {
        for (const std::unique_ptr<SPendingVersion> &version : versions) {
            if ((version->path == job->m_TargetPath && version->name == job->m_TargetName)
                || (job->m_TargetFSID != 0 && version->fsID == job->m_TargetFSID))
                return true;
        }
        return false;
    }
};
