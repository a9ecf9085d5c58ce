#pragma once

#include "QV2Interfaces/CFSJobTypes.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <QtGlobal>

struct stat;

// One watched space folder on its own inotify instance: a watch on every folder below the root
// (symbolic links are never followed, other mounted file systems never entered) and the daemon's
// own picture of the tree, so that a deletion, a replaced file or a move can be reported with the
// inode number and the birth time the item had. Kernel events become the notification types of the
// watcher:
//
// - a new folder is watched first and read afterwards; what the read finds is reported as created,
//   and the kernel's own creation events for those items are not repeated;
// - moves are paired by their cookie; a move-out that finds no partner within a short wait is a
//   deletion, a move-in without a partner a creation (a moved-in folder is read in whole);
// - a rename over an existing item reports the replaced item's deletion first; an exchange
//   reports both files as modified;
// - a queue overflow, or a folder that cannot be watched for lack of watches, is reported as a
//   rescan of the space: nothing is ever dropped without it.
//
// Used by the listener thread only; not thread-safe.
class CInotifySpaceWatch
{
public:
    // What the watch needs of its owner.
    class IOwner
    {
    public:
        virtual ~IOwner() { }
        // Whether an item belongs to this space and passes its filter. `folder` is the
        // space-relative parent ("/" or "/a/b/"), `absolute` the full path.
        virtual bool passes(quint32 spaceId, const QString &absolute, const QString &folder,
            const QString &name, bool isDirectory)
            = 0;
        // `birthNs` is a removal's item as the file system had it born (0 where it keeps none, and
        // for every other report): with the number it tells that item from a new one given the
        // freed number.
        virtual void report(quint32 spaceId, CFSJobTypes::TFSJobType type, const QString &folder,
            const QString &name, quint64 fsid, const QString &newFolder, const QString &newName,
            quint64 newFsid, qint64 birthNs = 0)
            = 0;
        virtual void reportRescan(quint32 spaceId) = 0;
        // A long walk stops early when this turns true.
        virtual bool stopRequested() const = 0;
    };

    // How long a move-out waits for its move-in before it counts as a deletion.
    static const qint64 cMoveWaitMs = 50;

    // Tests: at most this many bytes per read (0: as many as the buffer holds), so that what the
    // kernel queued is taken in small parts, as a reader woken between two events of one rename
    // takes it. Every event must still fit (names up to 15 bytes take 32 bytes).
    static void setReadLimitForTests(int bytes);
    // Tests: the wait of a move-out for its move-in (negative: cMoveWaitMs), as a listener slowed
    // down between two reads sees it.
    static void setMoveWaitForTests(qint64 ms);

    CInotifySpaceWatch(IOwner *owner, const QString &root, quint32 spaceId);
    ~CInotifySpaceWatch();

    // Opens the instance and watches the tree (reporting nothing). False when the instance cannot
    // be opened or the root is no folder.
    bool open();
    void close();
    int descriptor() const { return m_Fd; }
    const QString &root() const { return m_Root; }
    quint32 spaceId() const { return m_SpaceId; }
    // The root went away or moved: the watch is of no more use.
    bool isBroken() const { return m_Broken; }
    int watchCount() const { return m_ByWd.size(); }

    // Reads what the kernel has queued and reports it. False on a read error (the space has been
    // reported for a rescan).
    bool readEvents(qint64 nowMs);
    // Reports the move-outs whose wait is over.
    void expireMoves(qint64 nowMs);
    // Milliseconds until the next move-out expires; -1 when none waits.
    qint64 nextDeadline(qint64 nowMs) const;

private:
    struct SEntry
    {
        quint64 ino = 0;
        // Nanoseconds since the epoch; 0 where the file system keeps none.
        qint64 birthNs = 0;
        bool directory = false;
        // Reported by the read of a new folder: the kernel's creation event for it is not repeated.
        bool synthesised = false;
    };
    struct SDir
    {
        SDir *parent = nullptr;
        QString name;
        quint64 ino = 0;
        int wd = -1;
        QHash<QString, SEntry> entries;
        QHash<QString, SDir *> subdirs;
    };
    struct SPendingMove
    {
        SDir *from = nullptr;
        QString name;
        SEntry entry;
        bool known = false;
        SDir *node = nullptr;
        qint64 deadline = 0;
    };
    struct SEvent
    {
        int wd;
        quint32 mask;
        quint32 cookie;
        QString name;
    };
    // The second move of an exchange whose first move has been handled already: it is taken
    // without a report when it comes (the read that held the first may have ended before it).
    struct SExchangeTail
    {
        bool waiting = false;
        int fromWd = -1;
        QString fromName;
        quint32 cookie = 0;
        bool fromSeen = false;
        // Other events that may still come before it; none left means it is not coming.
        int budget = 0;
    };
    enum EExchange
    {
        eNoExchange,
        eExchange,
        // The batch ends before the second move could be seen.
        eUndecided
    };

    friend int walkVisit(const char *, const struct stat *, int, struct FTW *);

    QString folderOf(const SDir *dir) const;
    QString absoluteOf(const SDir *dir, const QString &name) const;
    void addWatch(SDir *dir, const QString &absolute);
    // Watches the folders below `dir` (already watched) and records what is there; reports each
    // item as created when `synthesise` is set.
    void walk(SDir *dir, bool synthesise);
    void dropNode(SDir *dir);
    void forgetWatches(SDir *dir);
    void reportWatchLimit();
    void process(QVector<SEvent> &events);
    // lstat of an item the kernel named: false when it is gone or neither a folder nor a file.
    bool statItem(SDir *dir, const QString &absolute, struct stat &st);
    // A new child folder in the picture, watched and read.
    void addFolder(SDir *dir, const QString &name, quint64 ino, const QString &absolute, bool synthesise);
    void onCreate(SDir *dir, const QString &name);
    void onModify(SDir *dir, const QString &name);
    void onDelete(SDir *dir, const QString &name);
    void onMovedFrom(SDir *dir, const QString &name, quint32 cookie, qint64 nowMs);
    void onMovedTo(SDir *dir, const QString &name, quint32 cookie, QVector<SEvent> &events, int index);
    void moveIn(SDir *dir, const QString &name, const SEntry *replaced);
    void reportDeletion(SDir *dir, const QString &name, const SEntry &entry);
    EExchange isExchange(
        const SEvent &first, const SDir *from, const QString &fromName, QVector<SEvent> &events, int index);
    // Whether the item that stood at the target now stands at the move's source: the second
    // move of an exchange, not read yet. Lost track when a folder was in the way and the source
    // holds another item.
    bool exchangedOnDisk(const SDir *from, const QString &fromName, const SEntry &replaced);
    // True when the event is the awaited second move of an exchange (it is then taken).
    bool takeExchangeTail(const SEvent &event);
    void resetAfterOverflow();
    // Whether the folder still stands where the picture has it. An item that cannot be found
    // while its folder has moved is not gone: a move of a parent is still in the queue.
    bool folderIntact(const SDir *dir) const;
    void lostTrack();

    IOwner *m_Owner;
    QString m_Root;
    quint32 m_SpaceId;
    int m_Fd;
    SDir *m_Top;
    QHash<int, SDir *> m_ByWd;
    QHash<quint32, SPendingMove> m_Pending;
    SExchangeTail m_Tail;
    bool m_Broken;
    bool m_WatchLimitReported;
    // Set when an item could not be followed: after the batch the tree is watched afresh and the
    // space is rescanned.
    bool m_Resync;
    qint64 m_Now;
};
