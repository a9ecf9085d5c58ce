#pragma once

#include "dbapi/CQVFileInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CHasher;

// Digests the small files that the file pass is going to compare by digest, a little ahead of
// the pass, on a few threads of its own. A rescan of an unchanged space reads every file: on one
// thread the disk waits while it hashes and the CPU waits while it reads. The pass stays on the
// worker's thread and decides as before, file by file in its own order; it only takes a file's
// digest from here, and only one read at the root the pass still holds (a moved root is read
// again there, a lost one still found by the pass's own root check).
//
// Bounded: the threads read at most `window` files beyond the one the pass last asked for, each
// holds one buffer of `cSmallFileBytes`; what is kept per file is its digest.
class CDigestPrefetch
{
public:
    // Files up to this size are digested in one read, and only those are read ahead.
    static const qint64 cSmallFileBytes = 1024 * 1024;

    // The MD5 digest of the regular file at `path` of exactly `size` bytes (`cSmallFileBytes` at
    // most) into `digest`. Never through a link, never waiting for the writer of a FIFO; the size
    // is judged on what was opened, and one byte more is asked for: a file that grew is not the
    // one described. `buffer` is grown to fit; false when the file cannot be read through so.
    static bool digestSmallFile(
        const QString &path, qint64 size, CHasher &hasher, QByteArray &buffer, QByteArray &digest);

    // One file the pass may ask for, by its disk record.
    struct SFile
    {
        quint64 fsid = 0;
        QString path;
        QString name;
        qint64 size = 0;
    };
    // The disk records the pass compares by digest, in its order: every small, non-empty file
    // that shares its FS ID with a database record of the same size and a digest. Both lists
    // sorted by FS ID (as the pass takes them).
    static QVector<SFile> candidates(const QList<CQVFileInfo> &fs, const QList<CQVFileInfo> &db);

    enum EAnswer
    {
        // Not read here (not a candidate, read by the caller meanwhile, another root, stopped):
        // the caller reads it itself.
        eNotRead = 0,
        // Read through; the digest is given.
        eDigested = 1,
        // Read at the root and not readable as a regular file of its size.
        eUnreadable = 2
    };

    // Starts `threads` threads over `files` below `root` (as CPathOperations::makeAbsolutePath
    // joins them). `stopped` is asked before each file from those threads.
    CDigestPrefetch(const QString &root, QVector<SFile> files, unsigned int threads, int window,
        std::function<bool()> stopped);
    // Ends and joins the threads (also when the pass ends by an exception).
    ~CDigestPrefetch();
    CDigestPrefetch(const CDigestPrefetch &) = delete;
    CDigestPrefetch &operator=(const CDigestPrefetch &) = delete;

    // The digest of `disk` read at `root`. Called by the pass's thread with FS IDs that never go
    // down. A candidate not started yet is left to the caller; one being read is waited for.
    EAnswer take(const QString &root, const CQVFileInfo &disk, QByteArray &digest);

    // How many files the threads read (for the benchmark and the tests).
    int readByThreads() const;

    // The default number of threads: min(4, cores), none on one core.
    static unsigned int defaultThreads();

private:
    enum EState : char
    {
        eWaiting,
        eRunning,
        eDone,
        eFailed,
        // Left to the pass (taken before a thread came to it, or passed over).
        eLeft
    };

    void work(CHasher *hasher);
    void cancel();

    const QString m_Root;
    const QVector<SFile> m_Files;
    const int m_Window;
    const std::function<bool()> m_Stopped;

    // Each file's state: a thread or the pass takes it from eWaiting, whoever comes first; its
    // digest is written before it reads eDone.
    std::unique_ptr<std::atomic<char>[]> m_States;
    std::vector<QByteArray> m_Digests;
    // The next file a thread takes up, and the first one the pass may still ask for.
    std::atomic<int> m_Next;
    std::atomic<int> m_Cursor;
    std::atomic<int> m_ReadByThreads;
    std::atomic<bool> m_Cancelled;

    // A thread that got too far ahead sleeps until the pass has taken half a window more; the
    // pass wakes the sleepers once its cursor reaches the lowest of their marks.
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::atomic<int> m_Sleeping;
    std::atomic<int> m_WakeAt;
    // The file the pass sleeps for (-1: none); the thread that reads it wakes the pass.
    std::condition_variable m_Done;
    std::atomic<int> m_Awaited;

    std::vector<CHasher *> m_Hashers;
    std::vector<std::thread> m_Threads;
};
