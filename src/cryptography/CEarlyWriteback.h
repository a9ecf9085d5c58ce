#pragma once

#include <QtGlobal>

// Starts the disk's writing of a long file written in order while it is being written, a window
// behind the writer, so that the flush which makes the file durable at its end (CDiskFlush) finds
// little left to write instead of the whole file. Nothing is waited for here and nothing is
// promised: the flush at the end stays what makes the file durable. The window's pages just
// written are left alone, so the writer never waits on pages it may still be filling.
class CEarlyWriteback
{
public:
    static constexpr qint64 cWindow = 8 * 1024 * 1024;

    explicit CEarlyWriteback(qint64 window = cWindow);

    // The file open at `fd` now holds its bytes up to `end` (a file begun afresh starts at 0
    // again). A descriptor below 0 does nothing.
    void written(int fd, qint64 end);
    // Where the writing was started up to (for tests).
    qint64 startedUpTo() const { return m_Started; }

private:
    const qint64 m_Window;
    qint64 m_Started = 0;
};
