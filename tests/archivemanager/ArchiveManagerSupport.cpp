#include "ArchiveManagerSupport.h"

#include "threading/CBasicThread.h"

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
    return thread.startThread(nullptr, QThread::InheritPriority) && thread.wait(120000);
}

} // namespace ArchiveManagerTest
