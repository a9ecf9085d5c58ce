/*
 * Flattens status reports into strings and incoming jobs into value copies, so tests can inspect
 * both after the job itself is released.
 */
#include "FacadeSupport.h"

#include "jobs/CArchiveJob.h"

namespace FacadeTest {

// Compares the whole first word: "ready 2 7" matches "ready", but not "read".
QStringList CStatusRecorder::only(const QString &signal) const
{
    QStringList result;
    for (const QString &report : reports) {
        if (report.section(QLatin1Char(' '), 0, 0) == signal)
            result << report;
    }
    return result;
}

void CStatusRecorder::record(const char *what, quint32 type, quint32 spaceID)
{
    reports << QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(type).arg(spaceID);
}

void CJobRecorder::onNewArchiveJob(CArchiveJob *job)
{
    if (!job)
        return;
    // Everything is copied before the release below, since the job may be gone after it.
    SJob seen;
    seen.type = int(job->m_JobType);
    seen.creator = int(job->m_Creator);
    seen.spaceID = job->m_SpaceID;
    seen.sourcePath = job->getSourcePath();
    seen.sourceName = job->getSourceName();
    seen.targetPath = job->getTargetPath();
    seen.targetName = job->getTargetName();
    seen.sourceFSID = job->getSourceFSID();
    seen.targetFSID = job->getTargetFSID();
    seen.force = job->m_Force;
    seen.scanAfterFailure = job->m_IsScanAfterFailure;
    seen.size = job->m_Size;
    seen.created = job->m_Created;
    seen.timeStamp = job->m_TimeStamp;
    seen.text = job->toString();
    jobs << seen;
    IGuardedEmit::deleteEvent(job);
}

} // namespace FacadeTest
