#pragma once

// Power cuts for the tests. A power cut keeps what was forced to disk and drops the rest: a file
// holds what it held at its last flush (or at the start), a folder the names it held at its last
// flush (or at the start); a new file never forced is empty, a new folder never forced holds
// nothing. kill -9 keeps the page cache and shows none of this.
//
// Two disks stand for the folders a test watches (the roots), and both replay the cut onto a
// copy:
// - CFlushedDisk, everywhere: the flush primitive's test hook reads what each flush makes
//   durable (a file's bytes, a folder's names, by inode), and a replay writes the roots as a cut
//   at that moment leaves them, from the state at the start and the flushes since;
// - CLoopDisk, where the machine allows it (root, loop devices, ext4): the roots stand on ext4
//   images of their own (without the replace-by-rename heuristic, with a long commit interval),
//   and a replay copies each image as it is on the device at that moment and mounts the copy,
//   so that the kernel's own journal recovery shows what survived.
//
// CPowerCut cuts the power after every commit of the connections it watches (and every write
// outside a transaction) and checks every row that says content is in place against the replay:
// a file recorded in its space folder, a version's blob in the pre-archive or the archive, an
// upload package and its blobs, a received message waiting to be read, a received version whose
// blob came in its package (kept aside under its row while its creator is no member's device yet).
// The rows are read as the
// database server has them at that moment: its own durability is the server's (checked apart).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class CDBConnection;

namespace PowerCut {

// A disk whose state after a power cut can be replayed.
class IDisk
{
public:
    virtual ~IDisk() = default;
    // Replays what a cut at this moment leaves of the roots below `target` (an empty folder);
    // false with `error` on failure.
    virtual bool replay(const QString &target, QString &error) = 0;
    // The place of the live path `live` in a replay below `target`; empty when it lies outside
    // every root.
    virtual QString replayed(const QString &target, const QString &live) const = 0;
    // Gives up a replay below `target`.
    virtual void release(const QString &target) = 0;
    virtual QString name() const = 0;
};

// Roots as they are in the flushes of the program (see above).
class CFlushedDisk : public IDisk
{
public:
    // The roots (folders that exist) as they are now count as on disk.
    explicit CFlushedDisk(const QStringList &roots);
    ~CFlushedDisk() override;
    CFlushedDisk(const CFlushedDisk &) = delete;
    CFlushedDisk &operator=(const CFlushedDisk &) = delete;

    bool isValid() const { return m_Valid; }
    const QString &error() const { return m_Error; }

    bool replay(const QString &target, QString &error) override;
    QString replayed(const QString &target, const QString &live) const override;
    void release(const QString &target) override;
    QString name() const override { return QStringLiteral("flushes"); }

    // The flushes seen below the roots: "file <path>" or "folder <path>", in order.
    QStringList flushes() const;

    // What one inode is; an inode number can be taken again by a new file, so its birth is part
    // of it where the file system knows it.
    struct SKey
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 born = 0;
        bool operator==(const SKey &other) const
        {
            return device == other.device && inode == other.inode && born == other.born;
        }
    };
    enum EType
    {
        eFile,
        eFolder,
        eLink,
        eOther
    };
    struct SEntry
    {
        SKey key;
        EType type = eOther;
        QByteArray linkTarget;
    };
    typedef QMap<QByteArray, SEntry> TEntries;

private:
    bool snapshot(const QByteArray &folder, const SKey &key);
    void flushed(const QString &path, bool isFolder);
    bool replayFolder(const SKey &key, const QByteArray &target, QString &error) const;
    int rootOf(const QString &live, QString &relative) const;

    QStringList m_Roots;
    QList<SKey> m_RootKeys;
    QHash<SKey, TEntries> m_StartFolders;
    QHash<SKey, QByteArray> m_StartFiles;
    QHash<SKey, TEntries> m_FlushedFolders;
    QHash<SKey, QByteArray> m_FlushedFiles;
    QStringList m_Flushes;
    mutable QMutex m_Mutex;
    QString m_Error;
    bool m_Valid = false;
};

uint qHash(const CFlushedDisk::SKey &key, uint seed = 0);

// Roots on ext4 images of their own (see above). Needs root and a private mount namespace (made
// before main, see SmallDisk): otherwise the object is invalid and skipReason() says why.
class CLoopDisk : public IDisk
{
public:
    // Puts each root (a folder that exists) on an image of `bytes`, holding what the root holds;
    // everything is forced to disk before the test goes on.
    CLoopDisk(const QStringList &roots, qint64 bytes = 96 * 1024 * 1024);
    ~CLoopDisk() override;
    CLoopDisk(const CLoopDisk &) = delete;
    CLoopDisk &operator=(const CLoopDisk &) = delete;

    bool isValid() const { return m_Valid; }
    const QString &skipReason() const { return m_Reason; }
    // Forces everything the roots hold now to disk (a test's set-up); false on failure.
    bool settle();

    bool replay(const QString &target, QString &error) override;
    QString replayed(const QString &target, const QString &live) const override;
    void release(const QString &target) override;
    QString name() const override { return QStringLiteral("ext4 images"); }

private:
    QStringList m_Roots;
    QStringList m_Images;
    QStringList m_Mounted;
    QTemporaryDir m_Store;
    QString m_Reason;
    bool m_Valid = false;
};

// A row that says content is in place, and what the replay must hold for it.
struct SClaim
{
    // What the row says, for the report.
    QString what;
    // The places it may stand (the first that holds it counts).
    QStringList places;
    // Why the replayed file at `path` is not the content (empty: it is).
    std::function<QString(const QString &path)> check;
};

// Every claim of the space's rows, read through `db`.
QList<SClaim> claimsOfSpace(const QString &connectionName, quint32 spaceID);

// Cuts the power at each commit of the connections it watches and checks every claim of its
// spaces against the replay of `disk`.
class CPowerCut
{
public:
    CPowerCut(IDisk &disk, const QString &dataBaseName, const QList<quint32> &spaces);
    ~CPowerCut();
    CPowerCut(const CPowerCut &) = delete;
    CPowerCut &operator=(const CPowerCut &) = delete;

    // A cut after each commit of `connection` and after each write it makes outside a
    // transaction, in the committing thread, while the commit's caller waits. The connection
    // goes first, or is unwatched before this object goes.
    void watch(CDBConnection &connection);
    void unwatch(CDBConnection &connection);
    // A cut now (in the calling thread).
    void cutNow(const QString &moment);

    int cuts() const;
    // How many claims the cuts checked, in all.
    int claimsChecked() const;
    // "cut <n> after <moment>: <claim>: <why>" for every claim a cut found without its content.
    QStringList faults() const;
    QString report() const;

private:
    void cut(const QString &moment);

    IDisk &m_Disk;
    QString m_DataBaseName;
    QList<quint32> m_Spaces;
    QTemporaryDir m_Scratch;
    mutable QMutex m_Mutex;
    int m_Cuts = 0;
    int m_Claims = 0;
    int m_Unwatched = 0;
    QStringList m_Faults;
};

} // namespace PowerCut
