/*
 * Turns real changes in a watched folder into the archive jobs a real rule engine makes of them.
 * The watch calls back into report(), which logs a line and hands the engine a notification, and
 * the engine's jobs come back through onNewArchiveJob() as text. jobs() drives both halves in a
 * fixed order: it drains the watch first, then runs one engine cycle over what was reported.
 */
#include "LiveReportsSupport.h"

#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/CParkingMoves.h"
#include "jobs/CArchiveJob.h"
#include "ruleEngine/CFSRuleEngine.h"

#include <QCoreApplication>
#include <limits>

namespace SyncTest {

CLiveReports::CLiveReports(quint32 spaceID, const QString &root)
    : m_Watch(this, root, spaceID)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/engine/");
    SRuleEngineFiles files;
    files.folder = folder;
    files.constructsFile = folder + QStringLiteral("constructs.clp");
    files.rulesFile = folder + QStringLiteral("rules.clp");
    files.binaryFile = m_Dir.filePath(QStringLiteral("data.bin"));
    files.encodedFile = m_Dir.filePath(QStringLiteral("data.b64c"));
    m_Engine = std::make_unique<CFSRuleEngine>(files);
    m_Engine->setSpaceFolderLookup([root](quint32) { return root; });
    // As the space's watcher does when it asks the daemon to watch the folder.
    CParkingMoves::shared().watchStarting(spaceID);
    // The chain stops at the first failure, so the watch is not opened without rules or without
    // the job connection. The direct connection lets jobs arrive inside runTrigger(), before
    // jobs() returns its list.
    m_Valid = m_Engine->hasRules()
        && CGuardedHandOver::connect(m_Engine.get(), &CFSRuleEngine::newArchiveJob, this,
            &CLiveReports::onNewArchiveJob, Qt::DirectConnection)
        && m_Watch.open();
}

CLiveReports::~CLiveReports()
{
    // The report and job lists are declared after the watch and so destroyed before it; closing
    // here comes while they still exist.
    m_Watch.close();
}

QStringList CLiveReports::jobs()
{
    // The kernel queued every event when the call made it: reads until one brings nothing new.
    for (int read = 0; read < 64; ++read) {
        const int before = m_Reports.size();
        m_Watch.readEvents(0);
        if (m_Reports.size() == before && m_Watch.nextDeadline(0) < 0)
            break;
        // A time this late is past any real deadline, and half the maximum leaves room to add a
        // wait without overflow.
        m_Watch.expireMoves(std::numeric_limits<qint64>::max() / 2);
    }
    m_Jobs.clear();
    m_Engine->runTrigger(-1);
    return m_Jobs;
}

bool CLiveReports::passes(quint32, const QString &absolute, const QString &, const QString &name, bool)
{
    // Hides "/s/.quorvex", "/s/.quorvex/in" and "/s/a.quorvex", but not "/s/.quorvexes/x".
    return !absolute.contains(QStringLiteral("/.quorvex/")) && !absolute.endsWith(QStringLiteral("/.quorvex"))
        && !name.endsWith(QStringLiteral(".quorvex"));
}

void CLiveReports::report(quint32 spaceId, CFSJobTypes::TFSJobType type, const QString &folder,
    const QString &name, quint64 fsid, const QString &newFolder, const QString &newName, quint64 newFsid,
    qint64 birthNs)
{
    m_Reports << QStringLiteral("%1 %2%3").arg(int(type)).arg(folder, name);
    auto *notification = new CFSNotification;
    notification->type = type;
    notification->spaceId = spaceId;
    notification->path = folder;
    notification->name = name;
    notification->fsid = fsid;
    notification->newPath = newFolder;
    notification->newName = newName;
    notification->newFsid = newFsid;
    notification->birthNs = birthNs;
    m_Engine->onNewFSNotification(notification);
}

void CLiveReports::reportRescan(quint32)
{
    m_Reports << QStringLiteral("rescan");
}

void CLiveReports::onNewArchiveJob(CArchiveJob *job)
{
    m_Jobs << QStringLiteral("%1 %2|%3 > %4|%5")
                  .arg(job->m_JobType)
                  .arg(
                      job->getSourcePath(), job->getSourceName(), job->getTargetPath(), job->getTargetName());
    // The job's strings must be copied before this releases it.
    IGuardedEmit::deleteEvent(job);
}

} // namespace SyncTest
