/*
 * Reads and hashes small files on worker threads shortly before a single consumer asks for them.
 * candidates() picks the files in FS ID order, the constructor starts the threads over that list,
 * work() claims entries by index, and take() hands out results while moving the cursor that limits
 * how far the threads run ahead. An atomic state per file decides who reads it: whoever swaps
 * eWaiting first owns the file. The mutex serves the two condition variables; states, cursor and
 * marks are atomics that are also read outside it.
 */
#include "scanner/CDigestPrefetch.h"

#include "cryptography/CHasher.h"
#include "misc/CPathOperations.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

bool CDigestPrefetch::digestSmallFile(
    const QString &path, qint64 size, CHasher &hasher, QByteArray &buffer, QByteArray &digest)
{
    if (size < 0 || size > cSmallFileBytes)
        return false;
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK lets the open of a FIFO
    // return at once; the S_ISREG test below then rejects it.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && qint64(info.st_size) == size;
    if (buffer.size() < int(cSmallFileBytes) + 1)
        buffer.resize(int(cSmallFileBytes) + 1);
    qint64 done = 0;
    while (read) {
        // Asking for one byte beyond the rest shows growth. For size 5 the first read asks for 6:
        // getting 5 bytes and then 0 at the end of the file is a match, while 6 bytes, or an end
        // after 4, is a failure.
        const ssize_t got = ::read(fd, buffer.data() + done, size_t(size + 1 - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            read = got == 0 && done == size;
            break;
        }
        done += got;
        if (done > size)
            read = false;
    }
    ::close(fd);
    return read
        && hasher.hashAll(QByteArray::fromRawData(buffer.constData(), int(size)), digest, CHasher::eMD5);
}

QVector<CDigestPrefetch::SFile> CDigestPrefetch::candidates(
    const QList<CQVFileInfo> &fs, const QList<CQVFileInfo> &db)
{
    QVector<SFile> files;
    int j = 0;
    for (int i = 0; i < fs.size(); ++i) {
        const CQVFileInfo &disk = fs.at(i);
        if (disk.m_Size <= 0 || disk.m_Size > cSmallFileBytes)
            continue;
        while (j < db.size() && db.at(j).m_FSID < disk.m_FSID)
            ++j;
        // k scans the rows of one FS ID while j stays at the first of them, so a second disk
        // record with the same ID sees them all again. With disk IDs 5, 5 and database IDs 2, 5,
        // 5, 7, j stands at index 1 for both.
        for (int k = j; k < db.size() && db.at(k).m_FSID == disk.m_FSID; ++k) {
            const CQVFileInfo &row = db.at(k);
            if (row.m_Size == disk.m_Size && !row.m_FingerPrint.isEmpty()) {
                SFile file;
                file.fsid = disk.m_FSID;
                file.path = disk.m_Path;
                file.name = disk.m_Name;
                file.size = disk.m_Size;
                files.append(file);
                break;
            }
        }
    }
    return files;
}

unsigned int CDigestPrefetch::defaultThreads()
{
    const unsigned int cores = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the count is unknown; that gives no threads, as one
    // core does. 2 cores give 2 threads, 8 give 4.
    return cores <= 1 ? 0 : std::min(4u, cores);
}

// The window is raised to at least 2, since work() divides by half of it. States and digests get
// their full size before a thread starts, so threads write to separate elements and nothing is
// reallocated. With no threads, take() answers eNotRead for every file.
CDigestPrefetch::CDigestPrefetch(const QString &root, QVector<SFile> files, unsigned int threads, int window,
    std::function<bool()> stopped)
    : m_Root(root)
    , m_Files(std::move(files))
    , m_Window(std::max(2, window))
    , m_Stopped(std::move(stopped))
    , m_States(new std::atomic<char>[size_t(m_Files.size())])
    , m_Digests(size_t(m_Files.size()))
    , m_Next(0)
    , m_Cursor(0)
    , m_ReadByThreads(0)
    , m_Cancelled(false)
    , m_Sleeping(0)
    , m_WakeAt(0)
    , m_Awaited(-1)
{
    for (int i = 0; i < m_Files.size(); ++i)
        m_States[size_t(i)].store(eWaiting);
    // The hashers are made and released on this thread; each is used by one thread at a time.
    for (unsigned int t = 0; t < threads && !m_Files.isEmpty(); ++t) {
        CHasher *hasher = new CHasher;
        if (!hasher->initHash(CHasher::eMD5)) {
            delete hasher;
            break;
        }
        m_Hashers.push_back(hasher);
    }
    for (CHasher *hasher : m_Hashers)
        m_Threads.emplace_back([this, hasher] { work(hasher); });
}

CDigestPrefetch::~CDigestPrefetch()
{
    cancel();
    for (std::thread &thread : m_Threads)
        thread.join();
    for (CHasher *hasher : m_Hashers)
        delete hasher;
}

void CDigestPrefetch::cancel()
{
    // Set before the lock is taken: a thread about to sleep either sees the flag in its wait
    // condition or already sleeps and gets the notification.
    m_Cancelled.store(true);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Wake.notify_all();
    // The pass may wait for a file whose thread stopped before reading it.
    m_Done.notify_all();
}

int CDigestPrefetch::readByThreads() const
{
    return m_ReadByThreads.load();
}

void CDigestPrefetch::work(CHasher *hasher)
{
    QByteArray buffer;
    QByteArray digest;
    const int count = m_Files.size();
    while (!m_Cancelled.load()) {
        const int index = m_Next.fetch_add(1);
        if (index >= count)
            return;
        if (index >= m_Cursor.load() + m_Window) {
            // Too far ahead of the pass: wait until it has taken half a window more. The threads
            // that run ahead together share one mark, so that one wake-up serves them all.
            const int half = m_Window / 2;
            // With a window of 8 and the cursor at 0, indexes 8 to 11 share mark 4, and index 12
            // gets 8. At its mark an index lies inside the window again: 11 is below 4 + 8.
            const int wakeAt = ((index - half) / half) * half;
            std::unique_lock<std::mutex> lock(m_Mutex);
            ++m_Sleeping;
            if (m_Sleeping.load() == 1 || wakeAt < m_WakeAt.load())
                m_WakeAt.store(wakeAt);
            m_Wake.wait(lock, [&] { return m_Cancelled.load() || m_Cursor.load() >= wakeAt; });
            --m_Sleeping;
            if (m_Cancelled.load())
                return;
        }
        // Passed over by the pass, or taken by it meanwhile.
        char waiting = eWaiting;
        if (index < m_Cursor.load()
            || !m_States[size_t(index)].compare_exchange_strong(waiting, char(eRunning)))
            continue;
        const SFile &file = m_Files.at(index);
        if (m_Stopped && m_Stopped()) {
            // Stored before cancel() notifies, so that a pass sleeping for this file wakes to
            // eLeft and reads it itself.
            m_States[size_t(index)].store(eLeft);
            cancel();
            return;
        }
        const QString path = CPathOperations::makeAbsolutePath(m_Root, file.path, false) + file.name;
        const bool read = digestSmallFile(path, file.size, *hasher, buffer, digest);
        if (read)
            m_Digests[size_t(index)] = digest;
        m_ReadByThreads.fetch_add(1);
        m_States[size_t(index)].store(read ? eDone : eFailed);
        // The state is stored before m_Awaited is read, and take() stores m_Awaited before it
        // reads the state again, so at least one side sees the other and no wake-up is lost. The
        // lock is needed only when the pass waits for this very file.
        if (m_Awaited.load() == index) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done.notify_all();
        }
    }
}

CDigestPrefetch::EAnswer CDigestPrefetch::take(
    const QString &root, const CQVFileInfo &disk, QByteArray &digest)
{
    if (root != m_Root) {
        // The pass follows a moved root: what was read at the old one says nothing.
        cancel();
        return eNotRead;
    }
    const int count = m_Files.size();
    int cursor = m_Cursor.load();
    const int before = cursor;
    // Stops at the first entry with this FS ID and not behind it, since several disk records may
    // share the ID and ask in turn.
    while (cursor < count && m_Files.at(cursor).fsid < disk.m_FSID)
        ++cursor;
    if (cursor != before) {
        m_Cursor.store(cursor);
        if (m_Sleeping.load() > 0 && cursor >= m_WakeAt.load()) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Wake.notify_all();
        }
    }
    for (int i = cursor; i < count && m_Files.at(i).fsid == disk.m_FSID; ++i) {
        const SFile &file = m_Files.at(i);
        if (file.size != disk.m_Size || file.name != disk.m_Name || file.path != disk.m_Path)
            continue;
        std::atomic<char> &state = m_States[size_t(i)];
        char waiting = eWaiting;
        // No thread came to it yet: the caller reads it at once rather than wait.
        if (state.compare_exchange_strong(waiting, char(eLeft)))
            return eNotRead;
        // A thread reads it now: one small file. A short spin, then a sleep until that thread
        // says it is done (a spinning pass would take a core from the threads it waits for).
        char now = state.load();
        for (int spin = 0; now == eRunning && spin < 4; ++spin) {
            std::this_thread::yield();
            now = state.load();
        }
        if (now == eRunning) {
            m_Awaited.store(i);
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Done.wait(lock, [&] { return (now = state.load()) != eRunning; });
            m_Awaited.store(-1);
        }
        if (now == eDone) {
            digest = m_Digests[size_t(i)];
            return eDigested;
        }
        return now == eFailed ? eUnreadable : eNotRead;
    }
    return eNotRead;
}
