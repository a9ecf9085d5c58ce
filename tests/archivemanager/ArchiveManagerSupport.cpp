/*
 * Runs a test's work in a one-shot thread and reads the device number of a path.
 */
#include "ArchiveManagerSupport.h"
#include "TestSupport.h"

#include "threading/CBasicThread.h"

#include <QFile>

#include <sys/stat.h>

namespace {

class CJobThread : public CBasicThread
{
public:
    explicit CJobThread(const std::function<void()> &work)
        : CBasicThread("CArchiveCacheWorkerThread", false)
        , m_Work(work)
    {
    }

protected:
    int runMethod() override
    {
        m_Work();
        return 0;
    }

private:
    std::function<void()> m_Work;
};

} // namespace

namespace ArchiveManagerTest {

bool runInWorkerThread(const std::function<void()> &work)
{
    CJobThread thread(work);
    // The wait is reached only when the thread did start.
    return thread.startThread(nullptr, QThread::InheritPriority)
        && thread.wait(TestSupport::cLoadedMachineMs);
}

dev_t deviceOf(const QString &path)
{
    struct stat st;
    // st is uninitialised until stat succeeds, hence the order of the test; two unreadable paths
    // both give 0 and compare as equal.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

} // namespace ArchiveManagerTest
