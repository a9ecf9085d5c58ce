#pragma once

// Set-up shared by the tests of renames and moves: a worker that can be told a mount point stands
// in the way, and a space of its own for every test with the exchange folders and the member who
// created the seeded rows.

#include "FrameSupport.h"
#include "PurgeSupport.h"
#include "SyncTestSupport.h"

#include <memory>

namespace MoveTest {

// A worker that sees a mount point between any two paths when asked to.
class CMountWorker : public FrameTest::CFrameWorker
{
public:
    using FrameTest::CFrameWorker::CFrameWorker;
    bool mountInTheWay = false;

protected:
    bool isSameFileSystem(const QString &first, const QString &second) const override;
};

class CMoveBench : protected FrameTest::CSpaceBench
{
protected:
    // Notes the live guarded objects and adds the space "<name><n>" with the global id
    // "<globalPrefix><n>", n counting the tests, its exchange folders and the member "alice" of
    // device "DEVICE"; whether all of it was made. Opens a worker.
    bool openSpace(const QString &name, const QString &globalPrefix);
    // The folders "/docs/" and "/dst/" (global ids "DOCS-1", "DST-1") in the database and on disk,
    // and "/bin/" ("BIN-1") in the trash; the trashed one recorded as on disk with `trashedOnDisk`.
    bool seedFolders(bool trashedOnDisk);
    QString globalSpaceID() const { return m_GlobalPrefix + QString::number(m_SpaceCount); }
    // A new worker of the queue (the old one let go of) with its scan catcher; the history copies go
    // to m_History.
    void openWorker();
    // Lets go of the worker and lets the space run again (dropping its queued jobs when asked);
    // whether every guarded object made since openSpace is gone and nothing appeared outside.
    bool closeSpace(bool dropQueuedJobs = false);

    std::unique_ptr<CMountWorker> m_Worker;
    std::unique_ptr<PurgeTest::CScanJobCatcher> m_Scans;
    SyncTest::CHistoryCounter m_History;
    QString m_GlobalPrefix;
};

} // namespace MoveTest
