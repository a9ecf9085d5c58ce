/*
 * Turns the raw inotify events of one watched folder tree into file jobs for the owner: creations,
 * changes, deletions, renames and moves. A tree of SDir nodes mirrors the folders on disk, each
 * node with its watch number and the items last seen in it, and m_ByWd leads from an event's watch
 * number back to its node. open() builds this picture by a walk, readEvents() hands a batch to
 * process(), and expireMoves() has to be called as time passes, since it turns a move-out without
 * a partner into a deletion. When picture and disk can no longer be matched, the tree is watched
 * afresh and the owner is asked for a rescan.
 */
#include "CInotifySpaceWatch.h"

#include "EventsAndMessages/CParkingMoves.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <ftw.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// IN_MODIFY is left out on purpose: a file is reported once it is closed after writing.
const quint32 cWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Room for many events per read; the kernel never splits one event.
const size_t cReadBufferSize = 256 * 1024;
// Bytes asked for per read; 0 means the whole buffer. A small limit makes a read end between two
// events that belong together.
size_t s_ReadLimit = 0;
// A negative value means that cMoveWaitMs applies. 0 is a real wait: such a move-out is due at the
// next expireMoves().
qint64 s_MoveWaitMs = -1;
// Events that may come between the two moves of an exchange (a folder's own move event among them).
const int cExchangeWindow = 4;

// The flags of an event mask by name, for the debug log.
QString maskText(quint32 mask)
{
    static const struct
    {
        quint32 bit;
        const char *name;
    } names[] = {{IN_ACCESS, "ACCESS"}, {IN_MODIFY, "MODIFY"}, {IN_ATTRIB, "ATTRIB"},
        {IN_CLOSE_WRITE, "CLOSE_WRITE"}, {IN_CLOSE_NOWRITE, "CLOSE_NOWRITE"}, {IN_OPEN, "OPEN"},
        {IN_MOVED_FROM, "MOVED_FROM"}, {IN_MOVED_TO, "MOVED_TO"}, {IN_CREATE, "CREATE"},
        {IN_DELETE, "DELETE"}, {IN_DELETE_SELF, "DELETE_SELF"}, {IN_MOVE_SELF, "MOVE_SELF"},
        {IN_UNMOUNT, "UNMOUNT"}, {IN_Q_OVERFLOW, "Q_OVERFLOW"}, {IN_IGNORED, "IGNORED"}, {IN_ISDIR, "ISDIR"}};
    QStringList parts;
    for (const auto &name : names) {
        if (mask & name.bit)
            parts << QLatin1String(name.name);
    }
    // A created folder gives "CREATE|ISDIR (0x40000100)". A bit without a name in the table shows
    // in the number alone.
    return parts.join(QLatin1Char('|')) + QStringLiteral(" (0x%1)").arg(mask, 0, 16);
}

// A symbolic link is described as itself, so it is neither a folder nor a regular file here. The
// callers rely on this to leave links out.
bool lstatOf(const QString &path, struct stat &st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The birth time of the item at `path` (no link followed) when it is still the item `ino`; 0 where
// the file system keeps none or another item stands there by now. Read as the program's registry of
// its own moves reads it, so that the two compare.
qint64 birthOf(const QString &path, quint64 ino)
{
    const CParkingMoves::SItem item = CParkingMoves::itemAt(path);
    return item.ino == ino ? item.birthNs : 0;
}

} // namespace

// The walk's state: nftw has no user argument, and only the listener thread walks.
struct SWalkContext
{
    CInotifySpaceWatch *self;
    // True when what the walk finds is to be reported as created, false when it is merely taken
    // into the picture.
    bool synthesise;
    // The nodes from the start folder (index 0) down to the folder being read. An item at level n
    // has its parent at index n - 1.
    QVector<void *> stack;
};
static thread_local SWalkContext *t_Walk = nullptr;

CInotifySpaceWatch::CInotifySpaceWatch(IOwner *owner, const QString &root, quint32 spaceId)
    : m_Owner(owner)
    , m_Root(root)
    , m_SpaceId(spaceId)
    , m_Fd(-1)
    , m_Top(nullptr)
    , m_Broken(false)
    , m_WatchLimitReported(false)
    , m_Resync(false)
    , m_Now(0)
{
    // folderOf() begins with a separator, so the root must not end with one: "/data/a//" becomes
    // "/data/a". A lone "/" is kept.
    while (m_Root.size() > 1 && m_Root.endsWith(QLatin1Char('/')))
        m_Root.chop(1);
}

CInotifySpaceWatch::~CInotifySpaceWatch()
{
    close();
}

void CInotifySpaceWatch::setReadLimitForTests(int bytes)
{
    s_ReadLimit = bytes > 0 ? size_t(bytes) : 0;
}

void CInotifySpaceWatch::setMoveWaitForTests(qint64 ms)
{
    s_MoveWaitMs = ms;
}

// Also used to start over: whatever was open is closed first, so all SDir pointers from before are
// invalid afterwards. On false the watch is closed and holds no nodes.
bool CInotifySpaceWatch::open()
{
    close();
    struct stat st;
    if (!lstatOf(m_Root, st) || !S_ISDIR(st.st_mode)) {
        QV_LOG_WARNING << "cannot watch" << m_Root << "for space" << m_SpaceId << ": no folder";
        return false;
    }
    m_Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_Fd < 0) {
        QV_LOG_WARNING << "inotify_init1 failed for space" << m_SpaceId << "Error:" << errno
                       << QString::fromLocal8Bit(std::strerror(errno))
                       << "(raise the sysctl fs.inotify.max_user_instances)";
        return false;
    }
    // These flags describe one inotify instance; a fresh one starts without them, so the watch
    // limit may be reported once more.
    m_Broken = false;
    m_WatchLimitReported = false;
    m_Resync = false;
    m_Top = new SDir;
    m_Top->ino = quint64(st.st_ino);
    addWatch(m_Top, m_Root);
    // The root has to be watched, or there is nothing to go on with. A folder further down that
    // gets no watch does not make open() fail.
    if (m_Top->wd < 0) {
        close();
        return false;
    }
    // The root's watch stands before the walk, so an item made meanwhile is found by one or the
    // other. What exists already is no news and is not reported.
    walk(m_Top, false);
    QV_LOG_DEBUG << "watching" << m_Root << "for space" << m_SpaceId << "with" << m_ByWd.size() << "watches";
    return true;
}

void CInotifySpaceWatch::close()
{
    // Folders on their way out hang in m_Pending and no longer in the tree, so dropping m_Top
    // would not free them. The copy is needed because dropNode() goes through m_Pending itself.
    // The kernel's watches need no removal one by one: closing the descriptor ends them all.
    const QHash<quint32, SPendingMove> pending = m_Pending;
    m_Pending.clear();
    m_Tail = SExchangeTail();
    for (const SPendingMove &move : pending) {
        if (move.node)
            dropNode(move.node);
    }
    if (m_Top)
        dropNode(m_Top);
    m_Top = nullptr;
    m_ByWd.clear();
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = -1;
}

// The folder's path within the space, with a separator at both ends: the root gives "/", a node
// "b" in "a" gives first "/b/" and then "/a/b/". It is put together from the parents at each call,
// so moving a node takes no more than a new parent and name, and everything below it follows.
QString CInotifySpaceWatch::folderOf(const SDir *dir) const
{
    QString folder = QStringLiteral("/");
    for (const SDir *d = dir; d && d->parent; d = d->parent)
        folder.insert(1, d->name + QLatin1Char('/'));
    return folder;
}

// With an empty name this is the folder's own path with a separator at its end. Root "/data",
// folder "a" and name "x.txt" give "/data/a/x.txt".
QString CInotifySpaceWatch::absoluteOf(const SDir *dir, const QString &name) const
{
    return m_Root + folderOf(dir) + name;
}

// Once the limit is reached, each further folder of a walk would fail the same way; the flag
// leaves one warning and one rescan per open(). resetAfterOverflow() reads it too, so as not to
// ask twice.
void CInotifySpaceWatch::reportWatchLimit()
{
    if (m_WatchLimitReported)
        return;
    m_WatchLimitReported = true;
    QV_LOG_WARNING << "no inotify watch left for space" << m_SpaceId << m_Root
                   << ": raise the sysctl fs.inotify.max_user_watches (100,000 folders need about 130 MB of"
                      " kernel memory); the space is rescanned";
    m_Owner->reportRescan(m_SpaceId);
}

// On failure the node stays in the tree with the watch number it had, -1 for a new one. Callers
// tell from dir->wd whether it worked.
void CInotifySpaceWatch::addWatch(SDir *dir, const QString &absolute)
{
    const int wd = ::inotify_add_watch(m_Fd, QFile::encodeName(absolute).constData(), cWatchMask);
    if (wd < 0) {
        // Kept at once, because the calls made for logging may change errno.
        const int error = errno;
        if (error == ENOSPC)
            reportWatchLimit();
        else if (error != ENOENT && error != ENOTDIR)
            QV_LOG_WARNING << "cannot watch" << absolute << "Error:" << error
                           << QString::fromLocal8Bit(std::strerror(error));
        else
            QV_LOG_DEBUG << "space" << m_SpaceId << "no watch for" << absolute << ": gone or no folder";
        return;
    }
    // The kernel answers the same number for a folder it already watches: a node that still
    // holds it is stale (its folder went away unnoticed).
    SDir *previous = m_ByWd.value(wd);
    if (previous && previous != dir) {
        QV_LOG_DEBUG << "space" << m_SpaceId << "wd" << wd << "taken from the stale node"
                     << absoluteOf(previous, QString());
        // Without this the stale node would still claim the number that now belongs to the other
        // folder.
        previous->wd = -1;
    }
    dir->wd = wd;
    m_ByWd.insert(wd, dir);
    QV_LOG_DEBUG << "space" << m_SpaceId << "watch added wd" << wd << absolute;
}

// Called by nftw for each item, a folder before what it holds, so a parent has its node by the
// time its items come. The return values that skip a subtree or stop the walk work because walk()
// passes FTW_ACTIONRETVAL.
int walkVisit(const char *path, const struct stat *st, int flag, struct FTW *ftw)
{
    SWalkContext *context = t_Walk;
    CInotifySpaceWatch *self = context->self;
    if (self->m_Owner->stopRequested())
        return FTW_STOP;
    // Level 0 is the start folder itself; its node is on the stack already.
    if (ftw->level == 0)
        return FTW_CONTINUE;
    if (context->stack.size() < ftw->level)
        return FTW_SKIP_SUBTREE;
    // Cuts off the folders the walk has left. After "a/b/c" the stack holds start, a, b and c; for
    // "a/d" at level 2 it is cut to start and a, and the parent at index 1 is a.
    context->stack.resize(ftw->level);
    auto *parent = static_cast<CInotifySpaceWatch::SDir *>(context->stack.at(ftw->level - 1));
    const QString name = QFile::decodeName(path + ftw->base);
    const QString absolute = QFile::decodeName(path);
    const QString folder = self->folderOf(parent);
    if (flag == FTW_D || flag == FTW_DNR) {
        // A folder that does not pass is skipped with all it holds: it gets no entry and no watch,
        // so later events from inside it do not arrive.
        if (!self->m_Owner->passes(self->m_SpaceId, absolute, folder, name, true))
            return FTW_SKIP_SUBTREE;
        CInotifySpaceWatch::SEntry entry;
        entry.ino = quint64(st->st_ino);
        entry.birthNs = birthOf(absolute, entry.ino);
        entry.directory = true;
        // Marks an item reported by the walk. If the new watch saw its creation too, that event is
        // still queued, and onCreate() swallows it by this mark.
        entry.synthesised = context->synthesise;
        parent->entries.insert(name, entry);
        auto *node = parent->subdirs.value(name);
        if (!node) {
            node = new CInotifySpaceWatch::SDir;
            node->parent = parent;
            node->name = name;
            parent->subdirs.insert(name, node);
        }
        node->ino = entry.ino;
        // The watch is added before the folder's items are visited, which leaves no gap between
        // reading and watching.
        if (node->wd < 0)
            self->addWatch(node, absolute);
        if (context->synthesise)
            self->m_Owner->report(self->m_SpaceId, CFSJobTypes::eCreateDirectory, folder, name, entry.ino,
                QString(), QString(), 0);
        context->stack.append(node);
        // A folder that cannot be read (FTW_DNR) has its node and is tried for a watch, but there
        // is nothing to descend into.
        return flag == FTW_DNR ? FTW_SKIP_SUBTREE : FTW_CONTINUE;
    }
    // FTW_F also covers pipes, sockets and devices, hence the second test.
    if (flag == FTW_F && S_ISREG(st->st_mode)) {
        if (!self->m_Owner->passes(self->m_SpaceId, absolute, folder, name, false))
            return FTW_CONTINUE;
        CInotifySpaceWatch::SEntry entry;
        entry.ino = quint64(st->st_ino);
        entry.birthNs = birthOf(absolute, entry.ino);
        entry.synthesised = context->synthesise;
        parent->entries.insert(name, entry);
        if (context->synthesise)
            self->m_Owner->report(
                self->m_SpaceId, CFSJobTypes::eCreateFile, folder, name, entry.ino, QString(), QString(), 0);
    }
    // Symbolic links (never followed), other special files and unreadable entries are not ours.
    return FTW_CONTINUE;
}

// Takes what lies below `dir` into the picture and watches the folders found. The node must hang
// in the tree already, because the path to start from is made from its parents.
void CInotifySpaceWatch::walk(SDir *dir, bool synthesise)
{
    SWalkContext context {this, synthesise, {}};
    context.stack.append(dir);
    SWalkContext *outer = t_Walk;
    t_Walk = &context;
    const QByteArray start = QFile::encodeName(absoluteOf(dir, QString()));
    // FTW_PHYS: links are reported, not followed; FTW_MOUNT: another file system is not entered.
    ::nftw(start.constData(), walkVisit, 32, FTW_PHYS | FTW_MOUNT | FTW_ACTIONRETVAL);
    t_Walk = outer;
}

// Ends the kernel's watches of a whole subtree but keeps the nodes. It is for a folder that still
// exists somewhere and would go on sending events. The kernel answers each removal with
// IN_IGNORED, which process() skips because the number is no longer in m_ByWd.
void CInotifySpaceWatch::forgetWatches(SDir *dir)
{
    if (dir->wd >= 0) {
        // When the number belongs to another node by now, the kernel's watch is that node's and
        // must stay.
        if (m_ByWd.value(dir->wd) == dir) {
            QV_LOG_DEBUG << "space" << m_SpaceId << "watch removed wd" << dir->wd
                         << absoluteOf(dir, QString());
            m_ByWd.remove(dir->wd);
            if (m_Fd >= 0)
                ::inotify_rm_watch(m_Fd, dir->wd);
        }
        dir->wd = -1;
    }
    for (SDir *child : qAsConst(dir->subdirs))
        forgetWatches(child);
}

// Frees a node with its whole subtree. The caller first takes it out of its parent's subdirs,
// which would otherwise keep a dangling pointer. The kernel's watches are not ended here: for a
// deleted folder the kernel does that itself, for one that lives on forgetWatches() has to run
// first.
void CInotifySpaceWatch::dropNode(SDir *dir)
{
    if (dir->wd >= 0 && m_ByWd.value(dir->wd) == dir)
        m_ByWd.remove(dir->wd);
    // A move out of this folder that waits for its partner no longer has a place to come from.
    for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it) {
        if (it->from == dir) {
            // Both are cleared together: with `known` false, expireMoves() reports no deletion and
            // so does not use the null pointer.
            it->from = nullptr;
            it->known = false;
        }
    }
    for (SDir *child : qAsConst(dir->subdirs))
        dropNode(child);
    delete dir;
}

// False means that the read failed; the rescan is requested by then. A closed watch, an empty
// queue and an interrupted call count as success without events. The time is kept for the
// deadlines of the moves in this batch.
bool CInotifySpaceWatch::readEvents(qint64 nowMs)
{
    m_Now = nowMs;
    if (m_Fd < 0)
        return true;
    // The events are read in place through a struct pointer, so the buffer needs that struct's
    // alignment. Being static, it does not burden the stack with 256 KB.
    alignas(struct inotify_event) static thread_local char buffer[cReadBufferSize];
    const size_t size = s_ReadLimit > 0 && s_ReadLimit < sizeof(buffer) ? s_ReadLimit : sizeof(buffer);
    const ssize_t got = ::read(m_Fd, buffer, size);
    if (got < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return true;
        QV_LOG_WARNING << "reading inotify events of space" << m_SpaceId << "failed. Error:" << errno
                       << QString::fromLocal8Bit(std::strerror(errno));
        m_Owner->reportRescan(m_SpaceId);
        return false;
    }
    QVector<SEvent> events;
    events.reserve(int(got / sizeof(struct inotify_event)));
    for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= got;) {
        const auto *raw = reinterpret_cast<const struct inotify_event *>(buffer + at);
        SEvent event;
        event.wd = raw->wd;
        event.mask = raw->mask;
        event.cookie = raw->cookie;
        // The kernel pads the name with zero bytes and counts them in len, so the real length has
        // to be looked for. With a header of 16 bytes, "a.txt" padded to 16 makes a record of 32
        // bytes.
        if (raw->len > 0)
            event.name = QFile::decodeName(QByteArray(raw->name, int(::strnlen(raw->name, raw->len))));
        QV_LOG_DEBUG << "space" << m_SpaceId << "event wd" << event.wd << "mask" << maskText(event.mask)
                     << "cookie" << event.cookie << "name" << event.name;
        events.append(event);
        at += ssize_t(sizeof(struct inotify_event)) + ssize_t(raw->len);
    }
    process(events);
    return true;
}

// Handles one batch in the kernel's order. Starting afresh waits until the loop is done, because
// open() frees the nodes that the events of the batch refer to.
void CInotifySpaceWatch::process(QVector<SEvent> &events)
{
    bool overflow = false;
    for (int i = 0; i < events.size(); ++i) {
        // A copy, because a handler may change the list: isExchange() sets the mask of events it
        // has used to 0.
        const SEvent event = events.at(i);
        if (event.mask == 0)
            continue; // taken by an exchange
        if (event.mask & IN_Q_OVERFLOW) {
            overflow = true;
            continue;
        }
        // Comes before the normal handling: the awaited second move of an exchange is already in
        // the picture and would otherwise be carried out a second time.
        if (m_Tail.waiting && takeExchangeTail(event))
            continue;
        SDir *dir = m_ByWd.value(event.wd);
        if (!dir) {
            QV_LOG_DEBUG << "space" << m_SpaceId << "event of no known watch, wd" << event.wd;
            continue;
        }
        if (event.mask & IN_IGNORED) {
            QV_LOG_DEBUG << "space" << m_SpaceId << "watch ended by the kernel wd" << event.wd
                         << absoluteOf(dir, QString());
            // The number is dead from here on; left in the map it would lead to a node that may be
            // freed later.
            m_ByWd.remove(event.wd);
            dir->wd = -1;
            if (dir == m_Top)
                m_Broken = true;
            continue;
        }
        // A subfolder's deletion or move is also told by its parent's watch, with a name, and is
        // handled there. The root has no watched parent, so this is the one sign that it went
        // away.
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (dir == m_Top)
                m_Broken = true;
            continue;
        }
        // Events without a name concern the watched folder itself, such as a change of its
        // attributes.
        if (event.name.isEmpty())
            continue;
        // The ISDIR flag is not consulted: the handlers go by the disk or by the remembered entry.
        if (event.mask & IN_CREATE)
            onCreate(dir, event.name);
        else if (event.mask & (IN_CLOSE_WRITE | IN_ATTRIB))
            onModify(dir, event.name);
        else if (event.mask & IN_DELETE)
            onDelete(dir, event.name);
        else if (event.mask & IN_MOVED_FROM)
            onMovedFrom(dir, event.name, event.cookie, m_Now);
        else if (event.mask & IN_MOVED_TO)
            onMovedTo(dir, event.name, event.cookie, events, i);
    }
    if (m_Broken) {
        QV_LOG_WARNING << "the root" << m_Root << "of space" << m_SpaceId << "went away or moved; rescan";
        m_Owner->reportRescan(m_SpaceId);
        return;
    }
    if (m_Resync && !overflow)
        QV_LOG_DEBUG << "space" << m_SpaceId << "resync: the instance and the picture are made afresh";
    if (overflow) {
        // An overflow also covers a pending resync, since both start over with open().
        resetAfterOverflow();
    } else if (m_Resync) {
        QV_LOG_WARNING << "lost track of an item in space" << m_SpaceId << "; watching afresh and rescanning";
        // The new watches come before the request for a rescan, so that a change made during the
        // scan is seen as an event.
        if (!open())
            m_Broken = true;
        m_Owner->reportRescan(m_SpaceId);
    }
}

// Tells whether the path kept for the node still leads to the same folder, by inode number. When
// an item is missing, this separates "the item is gone" from "its folder was moved and the path is
// out of date".
bool CInotifySpaceWatch::folderIntact(const SDir *dir) const
{
    struct stat st;
    return lstatOf(absoluteOf(dir, QString()), st) && S_ISDIR(st.st_mode) && quint64(st.st_ino) == dir->ino;
}

void CInotifySpaceWatch::lostTrack()
{
    QV_LOG_DEBUG << "space" << m_SpaceId
                 << "lost track of an item: the tree is watched afresh after the batch";
    // A flag and no immediate restart: the calling handlers hold node pointers that open() would
    // free.
    m_Resync = true;
}

void CInotifySpaceWatch::resetAfterOverflow()
{
    QV_LOG_WARNING << "inotify queue overflow for space" << m_SpaceId << m_Root
                   << ": events were lost, the space is rescanned (raise the sysctl"
                      " fs.inotify.max_queued_events for bursts this large)";
    // The picture of the tree is stale, and folders made meanwhile are not watched: start over
    // on a fresh instance, then have the space scanned, so the scan sees what the watches miss.
    QV_LOG_DEBUG << "space" << m_SpaceId << "overflow: the instance and the picture are made afresh";
    if (!open())
        m_Broken = true;
    // A walk that ran out of watches has asked for the rescan already.
    if (!m_WatchLimitReported)
        m_Owner->reportRescan(m_SpaceId);
}

// True when a folder or regular file stands at the path. False covers links and special files as
// well as items that are gone.
bool CInotifySpaceWatch::statItem(SDir *dir, const QString &absolute, struct stat &st)
{
    if (!lstatOf(absolute, st)) {
        // Gone already (its deletion follows and finds nothing to report), unless its folder
        // moved meanwhile.
        if (!folderIntact(dir))
            lostTrack();
        return false;
    }
    return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
}

// A name that has a node already must have been cleared by the caller, or the old node would be
// lost unfreed. If the watch cannot be added, the contents are not read either.
void CInotifySpaceWatch::addFolder(
    SDir *dir, const QString &name, quint64 ino, const QString &absolute, bool synthesise)
{
    SDir *node = new SDir;
    node->parent = dir;
    node->name = name;
    node->ino = ino;
    dir->subdirs.insert(name, node);
    // Watch first, then read: what was made inside before the watch existed is found by the
    // read, what comes after by the watch.
    addWatch(node, absolute);
    if (node->wd >= 0)
        walk(node, synthesise);
}

void CInotifySpaceWatch::onCreate(SDir *dir, const QString &name)
{
    const QString absolute = absoluteOf(dir, name);
    struct stat st;
    if (!statItem(dir, absolute, st))
        return;
    const bool isDirectory = S_ISDIR(st.st_mode);
    auto known = dir->entries.find(name);
    // The walk has reported this very item, so its late event is dropped, once. Example: "a" is
    // made and "a/x" right after; the walk of "a" reports x, then x's own creation event arrives.
    // Another inode number means a new item under the same name, and that is reported.
    if (known != dir->entries.end() && known->synthesised && known->ino == quint64(st.st_ino)) {
        known->synthesised = false;
        return;
    }
    const QString folder = folderOf(dir);
    if (!m_Owner->passes(m_SpaceId, absolute, folder, name, isDirectory))
        return;
    SEntry entry;
    entry.ino = quint64(st.st_ino);
    entry.birthNs = birthOf(absolute, entry.ino);
    entry.directory = isDirectory;
    dir->entries.insert(name, entry);
    if (!isDirectory) {
        m_Owner->report(
            m_SpaceId, CFSJobTypes::eCreateFile, folder, name, entry.ino, QString(), QString(), 0);
        return;
    }
    SDir *node = dir->subdirs.value(name);
    // A node still under this name belongs to an earlier folder that the picture has not let go
    // of.
    if (node) {
        dir->subdirs.remove(name);
        forgetWatches(node);
        dropNode(node);
    }
    // Reported before addFolder(), whose walk reports the contents: the folder's job comes ahead
    // of those for the items in it.
    m_Owner->report(
        m_SpaceId, CFSJobTypes::eCreateDirectory, folder, name, entry.ino, QString(), QString(), 0);
    addFolder(dir, name, entry.ino, absolute, true);
}

void CInotifySpaceWatch::onModify(SDir *dir, const QString &name)
{
    const QString absolute = absoluteOf(dir, name);
    const QString folder = folderOf(dir);
    // The file the event is about is the one the picture holds; the path may hold another by now.
    const auto known = dir->entries.find(name);
    if (known != dir->entries.end()) {
        if (known->directory)
            return; // folders change with their content; that is reported on its own
        // Events come in order, so a creation event for this file would have arrived before this
        // one. A later one means a new file and must not be swallowed.
        known->synthesised = false;
        if (m_Owner->passes(m_SpaceId, absolute, folder, name, false))
            m_Owner->report(
                m_SpaceId, CFSJobTypes::eModifyFile, folder, name, known->ino, QString(), QString(), 0);
        return;
    }
    struct stat st;
    if (!lstatOf(absolute, st) || !S_ISREG(st.st_mode))
        return;
    if (!m_Owner->passes(m_SpaceId, absolute, folder, name, false))
        return;
    SEntry entry;
    entry.ino = quint64(st.st_ino);
    entry.birthNs = birthOf(absolute, entry.ino);
    dir->entries.insert(name, entry);
    m_Owner->report(m_SpaceId, CFSJobTypes::eModifyFile, folder, name, entry.ino, QString(), QString(), 0);
}

// The item is gone from this path, so its kind, inode number and birth time come from the
// remembered entry.
void CInotifySpaceWatch::reportDeletion(SDir *dir, const QString &name, const SEntry &entry)
{
    const QString folder = folderOf(dir);
    if (!m_Owner->passes(m_SpaceId, absoluteOf(dir, name), folder, name, entry.directory))
        return;
    m_Owner->report(m_SpaceId, entry.directory ? CFSJobTypes::eDeleteDirectory : CFSJobTypes::eDeleteFile,
        folder, name, entry.ino, QString(), QString(), 0, entry.birthNs);
}

void CInotifySpaceWatch::onDelete(SDir *dir, const QString &name)
{
    const auto known = dir->entries.find(name);
    if (known == dir->entries.end())
        return; // never ours: filtered, a link, or gone before it was seen
    const SEntry entry = *known;
    dir->entries.erase(known);
    if (SDir *node = dir->subdirs.take(name))
        dropNode(node);
    reportDeletion(dir, name, entry);
}

// Reports nothing yet. The move-in with the same cookie decides what this was; if none comes in
// time, expireMoves() makes it a deletion.
void CInotifySpaceWatch::onMovedFrom(SDir *dir, const QString &name, quint32 cookie, qint64 nowMs)
{
    SPendingMove move;
    move.from = dir;
    move.name = name;
    const auto known = dir->entries.find(name);
    if (known != dir->entries.end()) {
        move.entry = *known;
        move.known = true;
        dir->entries.erase(known);
    }
    // The node leaves the tree with its subtree and its watches intact, so a move within the space
    // needs no new walk. Until then m_Pending owns it.
    move.node = dir->subdirs.take(name);
    move.deadline = nowMs + (s_MoveWaitMs < 0 ? cMoveWaitMs : s_MoveWaitMs);
    QV_LOG_DEBUG << "space" << m_SpaceId << "move-out of" << folderOf(dir) + name << "cookie" << cookie
                 << (move.known ? "known" : "unknown") << (move.node ? "folder" : "") << "waits until"
                 << move.deadline;
    m_Pending.insert(cookie, move);
}

// Looks ahead in the batch from the first move's move-in. Exchanging a/x with b/y gives: out of
// a/x, into b/y (the event at `index`), out of b/y, into a/x. The last two are searched for, each
// within the window. eUndecided means that the batch ended first, and the caller then asks the
// disk.
CInotifySpaceWatch::EExchange CInotifySpaceWatch::isExchange(
    const SEvent &first, const SDir *from, const QString &fromName, QVector<SEvent> &events, int index)
{
    // An exchange is two moves issued together: the second names the first's target as its
    // source and the first's source as its target. The kernel queues them one after the other,
    // but a read may end between them.
    for (int j = index + 1; j <= index + cExchangeWindow; ++j) {
        if (j >= events.size())
            return eUndecided;
        const SEvent &out = events.at(j);
        if (!(out.mask & IN_MOVED_FROM) || out.wd != first.wd || out.name != first.name)
            continue;
        for (int k = j + 1; k <= j + cExchangeWindow; ++k) {
            if (k >= events.size())
                return eUndecided;
            const SEvent &in = events.at(k);
            if ((in.mask & IN_MOVED_TO) && in.cookie == out.cookie && from && in.wd == from->wd
                && in.name == fromName) {
                // Both events are used up; with mask 0 process() passes over them.
                events[j].mask = 0;
                events[k].mask = 0;
                return eExchange;
            }
        }
        // The item did leave the target name, but not to the first one's source: a move of its
        // own.
        return eNoExchange;
    }
    return eNoExchange;
}

// After an exchange the item that stood at the target is found at the source; after a plain
// replacing move the source is empty.
bool CInotifySpaceWatch::exchangedOnDisk(const SDir *from, const QString &fromName, const SEntry &replaced)
{
    struct stat st;
    if (!from || !lstatOf(absoluteOf(from, fromName), st))
        return false; // the source is empty: the target was replaced
    if (quint64(st.st_ino) == replaced.ino)
        return true;
    // Something else stands there by now. A file made there has an event of its own; of a folder
    // the watches cannot be told from the events.
    if (replaced.directory)
        lostTrack();
    return false;
}

// True when the event belongs to the awaited second move and needs no further handling. That move
// begins at the first one's target, and its two halves are matched by cookie.
bool CInotifySpaceWatch::takeExchangeTail(const SEvent &event)
{
    if (!m_Tail.fromSeen && (event.mask & IN_MOVED_FROM) && event.wd == m_Tail.fromWd
        && event.name == m_Tail.fromName) {
        m_Tail.fromSeen = true;
        m_Tail.cookie = event.cookie;
        QV_LOG_DEBUG << "space" << m_SpaceId << "second move of the exchange begins, cookie" << event.cookie;
        return true;
    }
    if (m_Tail.fromSeen && (event.mask & IN_MOVED_TO) && event.cookie == m_Tail.cookie) {
        QV_LOG_DEBUG << "space" << m_SpaceId << "second move of the exchange taken, cookie" << event.cookie;
        m_Tail = SExchangeTail();
        return true;
    }
    if (event.mask & IN_MOVE_SELF)
        return false;
    // Each unrelated event uses up one of the budget. With a window of 4, four may come in
    // between; the fifth brings it to -1 and ends the waiting.
    if (--m_Tail.budget < 0) {
        QV_LOG_WARNING << "the second move of an exchange in space" << m_SpaceId << "did not come";
        m_Tail = SExchangeTail();
        lostTrack();
    }
    return false;
}

// For an item whose source is not ours: it is reported as new here, or as a change of the file it
// replaced. The caller has already cleared the old entry and node of this name.
void CInotifySpaceWatch::moveIn(SDir *dir, const QString &name, const SEntry *replaced)
{
    const QString absolute = absoluteOf(dir, name);
    struct stat st;
    if (!statItem(dir, absolute, st))
        return;
    const bool isDirectory = S_ISDIR(st.st_mode);
    const QString folder = folderOf(dir);
    if (!m_Owner->passes(m_SpaceId, absolute, folder, name, isDirectory))
        return;
    SEntry entry;
    entry.ino = quint64(st.st_ino);
    entry.birthNs = birthOf(absolute, entry.ino);
    entry.directory = isDirectory;
    dir->entries.insert(name, entry);
    if (!isDirectory) {
        // A file over a file stays the same file with new content. If a file with inode 10 is
        // replaced by one with inode 22, a modification of 10 is reported with 22 as the new
        // number.
        if (replaced && !replaced->directory)
            m_Owner->report(m_SpaceId, CFSJobTypes::eModifyFile, folder, name, replaced->ino, QString(),
                QString(), entry.ino);
        else
            m_Owner->report(
                m_SpaceId, CFSJobTypes::eCreateFile, folder, name, entry.ino, QString(), QString(), 0);
        return;
    }
    if (replaced && replaced->directory)
        m_Owner->report(m_SpaceId, CFSJobTypes::eDeleteDirectory, folder, name, replaced->ino, QString(),
            QString(), 0, replaced->birthNs);
    // The watcher reads a moved-in folder in whole; here it only needs watching.
    m_Owner->report(
        m_SpaceId, CFSJobTypes::eCreateMovedDirectory, folder, name, entry.ino, QString(), QString(), 0);
    addFolder(dir, name, entry.ino, absolute, false);
}

void CInotifySpaceWatch::onMovedTo(
    SDir *dir, const QString &name, quint32 cookie, QVector<SEvent> &events, int index)
{
    SEntry replaced;
    bool hasReplaced = false;
    const auto known = dir->entries.find(name);
    if (known != dir->entries.end()) {
        replaced = *known;
        hasReplaced = true;
    }
    const auto pending = m_Pending.find(cookie);
    QV_LOG_DEBUG << "space" << m_SpaceId << "move-in to" << folderOf(dir) + name << "cookie" << cookie
                 << (pending == m_Pending.end() ? "without partner" : "paired")
                 << (hasReplaced ? "over an item" : "");
    if (pending == m_Pending.end()) {
        // From outside the space (or from a part of it that is not ours). A folder in the way
        // may be one side of an exchange whose move-out waited too long: its watches cannot be
        // told apart from the events any more.
        if (hasReplaced && replaced.directory)
            lostTrack();
        if (SDir *old = dir->subdirs.take(name)) {
            forgetWatches(old);
            dropNode(old);
        }
        dir->entries.remove(name);
        moveIn(dir, name, hasReplaced ? &replaced : nullptr);
        return;
    }
    // From here on this method owns move.node: each way out hangs it into the tree again or drops
    // it.
    SPendingMove move = *pending;
    m_Pending.erase(pending);

    const QString absolute = absoluteOf(dir, name);
    struct stat st;
    const bool exists = lstatOf(absolute, st);
    SEntry entry = move.entry;
    if (exists) {
        // The disk decides what the item is, since it may not have been in the picture at its
        // source. If it is gone again but was known, the remembered entry is used, so that the
        // move is still followed.
        entry.ino = quint64(st.st_ino);
        entry.birthNs = birthOf(absolute, entry.ino);
        entry.directory = S_ISDIR(st.st_mode);
        if (!entry.directory && !S_ISREG(st.st_mode)) {
            if (move.node)
                dropNode(move.node);
            return;
        }
    } else if (!move.known) {
        if (move.node)
            dropNode(move.node);
        if (!folderIntact(dir))
            lostTrack();
        return;
    }
    entry.synthesised = false;

    // The source folder was dropped while the move waited. The target folder stands in so that the
    // paths below can be formed, and `known` false makes the item count as coming from outside.
    if (!move.from) {
        move.known = false;
        move.from = dir;
    }
    const QString fromFolder = folderOf(move.from);
    const QString toFolder = folderOf(dir);
    const bool fromPasses = move.known
        && m_Owner->passes(
            m_SpaceId, absoluteOf(move.from, move.name), fromFolder, move.name, entry.directory);
    const bool toPasses = m_Owner->passes(m_SpaceId, absolute, toFolder, name, entry.directory);

    bool exchange = false;
    if (hasReplaced) {
        const EExchange found = isExchange(events.at(index), move.from, move.name, events, index);
        exchange = found == eExchange;
        if (found != eExchange && exchangedOnDisk(move.from, move.name, replaced)) {
            // The second move is still to come (or further on than the events in between say).
            // One of an earlier exchange that has not come either cannot be placed any more.
            exchange = true;
            if (m_Tail.waiting)
                lostTrack();
            m_Tail = SExchangeTail();
            m_Tail.waiting = true;
            // The second move leads out of the name that the first one has just filled.
            m_Tail.fromWd = dir->wd;
            m_Tail.fromName = name;
            m_Tail.budget = cExchangeWindow;
            QV_LOG_DEBUG << "space" << m_SpaceId << "exchange told from the disk; its second move is awaited";
        }
    }
    if (exchange) {
        const SDir *standing = dir->subdirs.value(name);
        QV_LOG_DEBUG << "space" << m_SpaceId << "exchange of" << fromFolder + move.name << "(wd"
                     << (move.node ? move.node->wd : -1) << ") and" << toFolder + name << "(wd"
                     << (standing ? standing->wd : -1) << "): both keep their watches";
        // Both items stay and swap places.
        move.from->entries.insert(move.name, replaced);
        dir->entries.insert(name, entry);
        SDir *other = dir->subdirs.take(name);
        if (move.node) {
            move.node->parent = dir;
            move.node->name = name;
            dir->subdirs.insert(name, move.node);
        }
        // The nodes change places with their subtrees and watches. Watches stick to the folder and
        // not to its path, so a new parent and name are enough.
        if (other) {
            other->parent = move.from;
            other->name = move.name;
            move.from->subdirs.insert(move.name, other);
        }
        if (entry.directory || replaced.directory) {
            // Two folders changed places with all they hold: the space is read again.
            QV_LOG_DEBUG << "space" << m_SpaceId << "a folder took part in the exchange: rescan";
            m_Owner->reportRescan(m_SpaceId);
            return;
        }
        // Two exchanged files are two changed files, each reported with the inode number that now
        // stands at its path. If x was 1 and y was 2, x is reported with 2 and y with 1.
        if (fromPasses)
            m_Owner->report(m_SpaceId, CFSJobTypes::eModifyFile, fromFolder, move.name, replaced.ino,
                QString(), QString(), 0);
        if (toPasses)
            m_Owner->report(
                m_SpaceId, CFSJobTypes::eModifyFile, toFolder, name, entry.ino, QString(), QString(), 0);
        return;
    }

    // The moved item takes the target's place.
    if (SDir *old = dir->subdirs.take(name)) {
        forgetWatches(old);
        dropNode(old);
    }
    dir->entries.remove(name);

    if (fromPasses && toPasses) {
        dir->entries.insert(name, entry);
        if (move.node) {
            move.node->parent = dir;
            move.node->name = name;
            dir->subdirs.insert(name, move.node);
        } else if (entry.directory) {
            addFolder(dir, name, entry.ino, absolute, false);
        }
        // The replaced item's deletion goes first, so that the target name is free when the rename
        // or move is carried out.
        if (hasReplaced) {
            QV_LOG_DEBUG << "rename/move as replace" << entry.ino << replaced.ino;
            m_Owner->report(m_SpaceId,
                replaced.directory ? CFSJobTypes::eDeleteDirectory : CFSJobTypes::eDeleteFile, toFolder, name,
                replaced.ino, QString(), QString(), 0, replaced.birthNs);
        }
        CFSJobTypes::TFSJobType type;
        // "/a/x" to "/a/y" is a rename, "/a/x" to "/b/x" a move, and "/a/x" to "/b/y" both at
        // once.
        if (fromFolder == toFolder)
            type = entry.directory ? CFSJobTypes::eRenameDirectory : CFSJobTypes::eRenameFile;
        else if (move.name == name)
            type = entry.directory ? CFSJobTypes::eMoveDirectory : CFSJobTypes::eMoveFile;
        else
            type = entry.directory ? CFSJobTypes::eMoveAndRenameDirectory : CFSJobTypes::eMoveAndRenameFile;
        m_Owner->report(m_SpaceId, type, fromFolder, move.name, entry.ino, toFolder, name, 0);
        return;
    }

    // One side is not ours (another space inside this one, or a name the filter excludes): a move
    // from there is a creation here, a move there a deletion. A save that writes a temporary
    // name and renames it over the file is reported that way.
    if (move.node) {
        // Has to come before moveIn(): the kernel would give the same number for a folder it still
        // watches, and ending the old watch afterwards would end the new one.
        forgetWatches(move.node);
        dropNode(move.node);
    }
    // At most one of the two reports below is made, as the case where both sides pass has returned
    // above.
    if (toPasses)
        moveIn(dir, name, hasReplaced ? &replaced : nullptr);
    if (fromPasses)
        m_Owner->report(m_SpaceId, entry.directory ? CFSJobTypes::eDeleteDirectory : CFSJobTypes::eDeleteFile,
            fromFolder, move.name, entry.ino, QString(), QString(), 0, entry.birthNs);
}

// A move-out is due when its deadline is reached: one made at 5000 with a wait of 200 is kept at
// 5199 and expires at 5200.
void CInotifySpaceWatch::expireMoves(qint64 nowMs)
{
    for (auto it = m_Pending.begin(); it != m_Pending.end();) {
        if (it->deadline > nowMs) {
            ++it;
            continue;
        }
        const SPendingMove move = *it;
        it = m_Pending.erase(it);
        QV_LOG_DEBUG << "space" << m_SpaceId << "move-out of"
                     << (move.from ? folderOf(move.from) : QString()) + move.name
                     << "found no partner: a deletion";
        if (move.node) {
            // The folder lives on elsewhere: its watches must not report from there.
            forgetWatches(move.node);
            dropNode(move.node);
        }
        // A known move has a source folder, because dropNode() clears both together;
        // reportDeletion() depends on it.
        if (move.known)
            reportDeletion(move.from, move.name, move.entry);
    }
}

// Milliseconds until the next move-out is due, -1 when none waits. At 1000, deadlines of 1150 and
// 1080 give 80; one that has passed gives 0 and not a negative number, which would read as "none".
qint64 CInotifySpaceWatch::nextDeadline(qint64 nowMs) const
{
    qint64 next = -1;
    for (const SPendingMove &move : m_Pending) {
        const qint64 wait = qMax<qint64>(0, move.deadline - nowMs);
        if (next < 0 || wait < next)
            next = wait;
    }
    return next;
}
