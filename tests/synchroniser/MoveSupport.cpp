/*
 * Gives each test a numbered space of its own, a worker on it, and a check at the end that nothing
 * leaked. openSpace() notes the number of live guarded objects before it makes anything, and
 * closeSpace() compares against it after the worker is gone, so the two must be called as a pair.
 */
#include "MoveSupport.h"

#include "OptionsSupport.h"

#include "EventsAndMessages/IGuardedEmit.h"

namespace MoveTest {

bool CMountWorker::isSameFileSystem(const QString &first, const QString &second) const
{
    return !mountInTheWay && FrameTest::CFrameWorker::isSameFileSystem(first, second);
}

bool CMoveBench::openSpace(const QString &name, const QString &globalPrefix)
{
    m_LiveObjects = IGuardedEmit::liveObjects();
    m_History.classTypes.clear();
    m_History.relocations.clear();
    m_GlobalPrefix = globalPrefix;
    ++m_SpaceCount;
    m_Space
        = SyncTest::addSpace(*m_Fixture, name + QString::number(m_SpaceCount), globalSpaceID().toLatin1());
    if (!m_Space || !SyncTest::makeExchangeFolders(root())
        || !OptionsTest::addMember(m_Fixture->db(), m_Space, QStringLiteral("alice"), "DEVICE"))
        return false;
    openWorker();
    return true;
}

bool CMoveBench::seedFolders(bool trashedOnDisk)
{
    // "/bin/" gets a row only; no folder is made for it on disk, whatever `trashedOnDisk` says.
    const quint32 target
        = m_Fixture->db()
              .seed({DBAPITest::dir(QStringLiteral("/"), QStringLiteral("docs"), "DOCS-1"),
                        DBAPITest::dir(QStringLiteral("/"), QStringLiteral("dst"), "DST-1"),
                        DBAPITest::dir(QStringLiteral("/"), QStringLiteral("bin"), "BIN-1", 2)},
                  m_Space)
              .fileId("DST-1");
    // "Flags & 1" also matches rows with further bits set, such as 3, while "Flags = 1" leaves
    // those out.
    return target && m_Fixture->makeFolder(m_Space, QStringLiteral("docs"), QString())
        && m_Fixture->makeFolder(m_Space, QStringLiteral("dst"), QString())
        && m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 "
                           "WHERE SpaceID = %1 AND %2")
                .arg(m_Space)
                .arg(trashedOnDisk ? QStringLiteral("Flags & 1") : QStringLiteral("Flags = 1")));
}

void CMoveBench::openWorker()
{
    // The catcher belongs to the old worker and goes first. The new worker is built before the
    // assignment destroys the old one, so both exist for a moment.
    m_Scans.reset();
    m_Worker = std::make_unique<CMountWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectHistory(*m_Worker, m_History);
    m_Scans = std::make_unique<PurgeTest::CScanJobCatcher>(m_Worker.get());
}

bool CMoveBench::closeSpace(bool dropQueuedJobs)
{
    m_Scans.reset();
    m_Worker.reset();
    m_Queue->activateSpace(m_Space);
    if (dropQueuedJobs)
        m_Queue->removeAllJobs(m_Space);
    // Counted last, after the worker, the catcher and any dropped jobs have let go of their
    // objects.
    return IGuardedEmit::liveObjects() == m_LiveObjects && outside().isEmpty();
}

} // namespace MoveTest
