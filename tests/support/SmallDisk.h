#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace TestSupport {

// A file system of its own, small enough to fill: a size-limited tmpfs mounted over a folder of
// the test. The mounts of a test program that uses it are its own (a mount namespace made before
// main), so a mount never shows outside the program and goes with it even when a test dies; the
// object unmounts when it goes. Needs root (CI and these machines run as root): otherwise the
// object is invalid and skipReason() says why.
class SmallDisk
{
public:
    // Mounts a tmpfs of `bytes` over `folder` (made when missing). What the folder held is copied
    // onto it first, times and modes kept, so that the test's set-up stands on the small disk.
    // With `inodes`, the disk holds that many files and folders at most (its top folder counts).
    SmallDisk(const QString &folder, qint64 bytes, qint64 inodes = 0);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isValid() const { return m_Mounted; }
    QString skipReason() const { return m_Reason; }
    const QString &folder() const { return m_Folder; }

    // Takes all the room that is left with a filler file at the top of the disk: a write of one
    // more byte fails with ENOSPC afterwards. With `leave`, that many bytes (whole pages) stay
    // free, so that a writer meets the full disk part way.
    bool fill(qint64 leave = 0);
    // Takes every inode that is left with empty files in a filler folder at the top of the disk:
    // making one more file fails with ENOSPC afterwards, while the bytes stay free.
    bool fillInodes();
    // Removes the fillers: the room and the inodes they took are free again.
    bool release();
    // Bytes a writer can still use.
    qint64 available() const;
    // Files and folders that can still be made (-1 when the disk is not mounted).
    qint64 inodesAvailable() const;

private:
    QString m_Folder;
    QString m_Filler;
    QString m_InodeFiller;
    QString m_Reason;
    bool m_Mounted = false;
};

// Why this program has no mounts of its own (empty when it has): the mount namespace every
// program that links the small disk makes before main.
QString privateMountsFailure();

// Content that does not compress (a xorshift sequence from `seed`, the same every run): what a
// writer puts on a small disk takes as much room as its size says.
QByteArray incompressible(int size, quint32 seed);

// Every file below `folder` but the small disk's fillers, by path relative to it, sorted.
QStringList filesBelow(const QString &folder);
// The files and folders below `folder` (the inodes they take on a disk of their own).
qint64 entriesBelow(const QString &folder);

} // namespace TestSupport

// In a test function: a SmallDisk `disk` of `bytes` over `folder`, filled; the test is skipped
// where it cannot be mounted.
#define QV_FILLED_SMALL_DISK(disk, folder, bytes)                                                            \
    TestSupport::SmallDisk disk((folder), (bytes));                                                          \
    if (!disk.isValid())                                                                                     \
        QSKIP(qPrintable(disk.skipReason()));                                                                \
    QVERIFY(disk.fill())
