#include "CEarlyWriteback.h"

#include <fcntl.h>

CEarlyWriteback::CEarlyWriteback(qint64 window)
    : m_Window(qMax<qint64>(4096, window))
{
}

void CEarlyWriteback::written(int fd, qint64 end)
{
    if (fd < 0)
        return;
    if (end < m_Started)
        m_Started = 0;
    // One call per window, behind the newest window.
    const qint64 upTo = end - m_Window;
    if (upTo - m_Started < m_Window)
        return;
    // A file system that cannot start it early only costs the flush at the end its full time.
    ::sync_file_range(fd, off64_t(m_Started), off64_t(upTo - m_Started), SYNC_FILE_RANGE_WRITE);
    m_Started = upTo;
}
