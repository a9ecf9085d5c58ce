// How a received event takes an item out of the space folder without a window between the check
// and the removal: the item is first parked (one atomic rename into the exchange-out folder, where
// no program of the user's writes), then the parked copy is compared with the database, and only
// what the comparison proves ours is removed. Whatever is the user's (unknown to the database,
// changed, a name the filter hides, a link, a FIFO, a file saved into the folder meanwhile) goes
// back to its place; when something new took that place meanwhile (a save made the folder anew),
// it goes into what stands there now, entry by entry, an entry meeting one of the same name under
// a clash name beside it. Nothing is replaced; only what cannot be put back waits in the exchange
// folder, and the next start tries again.
#include "synchronizer/CSyncParking.h"

#include "dbapi/SyncVersionOnDisk.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/SyncHandlerSupport.h"

#include "EventsAndMessages/CParkingMoves.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CQVFileInfo.h"
#include "misc/CPathOperations.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

using SyncHandler::found;
using namespace SyncVersionOnDisk;

// The in-folder version's size, time and fingerprint of a file row. The read locks the row, so it
// runs in a transaction of its own when the caller has none open. False when no version is recorded
// there.
bool inFolderVersion(CDBFileSystemAPI *db, quint32 spaceID, quint32 fileID, qint64 &size, QDateTime &created,
    QByteArray &fingerprint)
{
    CDBConnection &connection = db->dbConnection();
    const bool owner = !connection.isInTransaction();
    if (owner)
        connection.startTransaction();
    bool known = false;
    try {
        unsigned int versionID = 0;
        QByteArray creatorID;
        QByteArray globalID;
        known = found([&]() {
            return db->getCurrentVersionInFSInfo(
                spaceID, fileID, versionID, size, created, creatorID, globalID, fingerprint);
        });
        known = known && versionID != 0;
        if (owner)
            connection.commitTransaction();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
        if (owner)
            connection.rollbackTransaction();
        throw;
    }
    return known;
}

using SyncHandler::lstatOf;

// A rename that never replaces what stands at the target; errno tells why it failed.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = SyncHandler::encodedPath(from);
    const QByteArray target = SyncHandler::encodedPath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a file goes by a hard link (never replaces), a folder by a
    // rename that cannot replace a non-empty folder or a file, after a look at the target.
    struct stat st;
    if (::lstat(source.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(source.constData(), target.constData()) != 0)
            return false;
        if (::unlink(source.constData()) != 0)
            QV_LOG_WARNING << "could not remove the old name after moving" << from << to;
        return true;
    }
    if (::lstat(target.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

int openFolderAt(int folderFd, const char *name);

// The same through folder descriptors: `from` in the folder open as `fromFd` to `to` in `toFd`.
bool renameAtNoReplace(int fromFd, const char *from, int toFd, const char *to)
{
    if (::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st;
    if (::fstatat(fromFd, from, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(fromFd, from, toFd, to, 0) != 0)
            return false;
        ::unlinkat(fromFd, from, 0);
        return true;
    }
    if (::fstatat(toFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFd, from, toFd, to) == 0;
}

QDateTime modifiedOf(const struct stat &st)
{
    return QDateTime::fromMSecsSinceEpoch(
        qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

// Where kept entries go back: the space, for the rule engine's sake, and the clash names.
struct SPutBack
{
    quint32 spaceID;
    const QString &rootPath;
    const CSyncParking::TClashNamer &namer;
};

// Moves the entry `fromName` of the folder open as `fromFd` to the folder open as `toFd` (at the
// absolute `toPath`, "/" last) as `toName`: under that name when it is free, into the folder of
// that name there when both are folders, else under a clash name beside it. True when it left
// `fromFd`.
bool moveKeptEntry(int fromFd, const QString &fromName, int toFd, const QString &toName,
    const QString &toPath, const SPutBack &back, int depth);

// Every entry of the kept folder open as `keptFd` into the folder open as `placeFd`; true when
// the kept folder is empty afterwards.
bool mergeKeptFolder(int keptFd, int placeFd, const QString &placePath, const SPutBack &back, int depth)
{
    QStringList names;
    const int listFd = ::dup(keptFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    while (dirent *entry = ::readdir(dir)) {
        if (::strcmp(entry->d_name, ".") != 0 && ::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    bool empty = true;
    for (const QString &name : qAsConst(names))
        empty = moveKeptEntry(keptFd, name, placeFd, name, placePath, back, depth) && empty;
    return empty;
}

bool moveKeptEntry(int fromFd, const QString &fromName, int toFd, const QString &toName,
    const QString &toPath, const SPutBack &back, int depth)
{
    const QByteArray from = QFile::encodeName(fromName);
    const QByteArray to = QFile::encodeName(toName);
    struct stat kept;
    if (::fstatat(fromFd, from.constData(), &kept, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // The move into the space folder is ours; the caller's scan records what came back.
    const bool keptFolder = S_ISDIR(kept.st_mode);
    const CParkingMoves::SItem moved = CParkingMoves::itemAt(fromFd, from);
    const auto ownMove = [&](const QString &name, bool expect) {
        CSyncParking::ownMoveReport(
            back.spaceID, back.rootPath, toPath + name, keptFolder, true, moved, expect);
    };
    ownMove(toName, true);
    if (renameAtNoReplace(fromFd, from.constData(), toFd, to.constData())) {
        QV_LOG_WARNING << "kept entry back in the folder:" << toPath + toName;
        return true;
    }
    const int failure = errno;
    ownMove(toName, false);
    errno = failure;
    if (errno != EEXIST && errno != ENOTEMPTY) {
        QV_LOG_WARNING << "could not put kept entry back:" << toPath + toName
                       << QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    struct stat there;
    const bool bothFolders = ::fstatat(toFd, to.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(kept.st_mode) && S_ISDIR(there.st_mode);
    if (bothFolders && depth < 256) {
        const int keptFd = openFolderAt(fromFd, from.constData());
        const int placeFd = openFolderAt(toFd, to.constData());
        bool empty = false;
        if (keptFd >= 0 && placeFd >= 0)
            empty = mergeKeptFolder(keptFd, placeFd, toPath + toName + QLatin1Char('/'), back, depth + 1);
        if (keptFd >= 0)
            ::close(keptFd);
        if (placeFd >= 0)
            ::close(placeFd);
        // rmdir takes only an empty folder: whatever came into it meanwhile stays.
        return empty && ::unlinkat(fromFd, from.constData(), AT_REMOVEDIR) == 0;
    }
    const QString clash = back.namer ? back.namer(toPath, toName, modifiedOf(kept)) : QString();
    if (clash.isEmpty())
        return false;
    const QByteArray clashEntry = QFile::encodeName(clash);
    ownMove(clash, true);
    if (!renameAtNoReplace(fromFd, from.constData(), toFd, clashEntry.constData())) {
        const int clashFailure = errno;
        ownMove(clash, false);
        QV_LOG_WARNING << "could not put kept entry back:" << toPath + clash
                       << QString::fromLocal8Bit(strerror(clashFailure));
        return false;
    }
    QV_LOG_WARNING << "kept entry back in the folder under a clash name:" << toPath + clash;
    return true;
}

// Whether a file is what it was when it was compared: same node, size and change time.
bool sameAsCompared(const struct stat &now, const struct stat &compared)
{
    return now.st_ino == compared.st_ino && now.st_size == compared.st_size
        && now.st_ctim.tv_sec == compared.st_ctim.tv_sec && now.st_ctim.tv_nsec == compared.st_ctim.tv_nsec
        && now.st_mtim.tv_sec == compared.st_mtim.tv_sec && now.st_mtim.tv_nsec == compared.st_mtim.tv_nsec;
}

// A folder opened for a walk, never through a link; -1 with errno set when it cannot be.
int openFolderAt(int folderFd, const char *name)
{
    return ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folders of a parked item as descriptors, each reached from the item's base folder one name
// at a time; the one last asked for stays open, since its entries come together.
class CParkedFolders
{
public:
    explicit CParkedFolders(const QString &base)
        : m_Base(base)
    {
    }
    ~CParkedFolders() { close(); }
    CParkedFolders(const CParkedFolders &) = delete;
    CParkedFolders &operator=(const CParkedFolders &) = delete;

    // The descriptor of the folder holding `path` (an entry below the base); -1 with errno set.
    int folderOf(const QString &path)
    {
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
        if (m_Fd >= 0 && folder == m_Folder)
            return m_Fd;
        close();
        m_Folder = folder;
        if (folder != m_Base && !folder.startsWith(m_Base + QLatin1Char('/'))) {
            errno = EINVAL;
            return -1;
        }
        m_Fd = openFolderAt(AT_FDCWD, SyncHandler::encodedPath(m_Base).constData());
        const QStringList names = folder.mid(m_Base.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &name : names) {
            if (m_Fd < 0)
                break;
            const int next = openFolderAt(m_Fd, QFile::encodeName(name).constData());
            const int failure = errno;
            ::close(m_Fd);
            m_Fd = next;
            errno = failure;
        }
        return m_Fd;
    }
    void close()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
        m_Fd = -1;
    }

private:
    const QString m_Base;
    QString m_Folder;
    int m_Fd = -1;
};

} // namespace

bool CSyncParking::isEmptyPlaceholder(const QString &path)
{
    struct stat st;
    return lstatOf(path, st) && S_ISREG(st.st_mode) && st.st_size == 0;
}

CSyncParking::CSyncParking(CSyncContext &context)
    : ASyncPart(context)
{
}

void CSyncParking::diskStep(EDiskStep step, const QString &original, const QString &parked) const
{
    if (m_DiskStepHook)
        m_DiskStepHook(step, original, parked);
}

// What the database knows below a folder, read in one go: its live folders and files by path and
// name, each file with the version recorded in the space folder.
struct CSyncParking::SKnownContent
{
    QSet<QString> folders;
    QHash<QString, CQVFileInfo> files;
    // The placeholder of every file, by path and placeholder name.
    QSet<QString> placeholders;
};

void CSyncParking::readKnownContent(quint32 spaceID, const QString &contentPath, SKnownContent &known)
{
    QList<CQVFileInfo> entries;
    dataBase()->getDirContentWithVersionInFS(spaceID, contentPath, entries);
    for (const CQVFileInfo &entry : qAsConst(entries)) {
        if (entry.m_IsDirectory)
            known.folders.insert(entry.m_Path + entry.m_Name);
        else {
            known.files.insert(entry.m_Path + entry.m_Name, entry);
            known.placeholders.insert(entry.m_Path + CSyncFrame::placeholderName(entry.m_Name));
        }
    }
}

CSyncParking::EDiskEntry CSyncParking::classifyDiskEntry(const SKnownContent &known, const QString &dbFolder,
    const QString &name, int folderFd, const char *entry, unsigned char type, bool fat,
    bool sizeAndTimeEnough, struct stat &seen)
{
    // Everything is looked at through the folder's descriptor: one short look-up per entry, and
    // never through a link put in place of a folder meanwhile.
    bool looked = false;
    if (type != DT_REG || sizeAndTimeEnough) {
        if (::fstatat(folderFd, entry, &seen, AT_SYMLINK_NOFOLLOW) != 0)
            return eDiskEntryUser;
        looked = true;
        if (S_ISDIR(seen.st_mode))
            return known.folders.contains(dbFolder + name) ? eDiskEntryOurFolder : eDiskEntryUser;
        // Links, FIFOs, sockets and devices are never recorded: the user's.
        if (!S_ISREG(seen.st_mode))
            return eDiskEntryUser;
    }
    // A placeholder is ours only while it is empty and stands for a file the database knows. The
    // filter hides every such name, so one with content was never archived.
    if (known.placeholders.contains(dbFolder + name)) {
        if (!looked && ::fstatat(folderFd, entry, &seen, AT_SYMLINK_NOFOLLOW) != 0)
            return eDiskEntryUser;
        if (S_ISREG(seen.st_mode) && seen.st_size == 0)
            return eDiskEntryOurFile;
    }
    // Every other name counts as the user's unless it is a recorded version, unchanged; a name the
    // filter hides is never recorded, so it is kept too.
    const auto file = known.files.constFind(dbFolder + name);
    if (file == known.files.constEnd() || file->m_VersionID == 0)
        return eDiskEntryUser;
    if (sizeAndTimeEnough)
        return SyncVersionOnDisk::hasVersionSizeAndTime(seen, file->m_Size, file->m_Modified, fat)
            ? eDiskEntryOurFile
            : eDiskEntryUser;
    return SyncVersionOnDisk::isUnchangedAt(
               folderFd, entry, file->m_Size, file->m_Modified, file->m_FingerPrint, fat, seen)
        ? eDiskEntryOurFile
        : eDiskEntryUser;
}

void CSyncParking::compareParkedFolder(const SKnownContent &known, const QString &dbFolder,
    const QString &diskFolder, int folderFd, bool fat, SParkedItem &item)
{
    DIR *dir = folderFd >= 0 ? ::fdopendir(folderFd) : nullptr;
    if (!dir) {
        // What cannot be listed cannot be told ours.
        QV_LOG_WARNING << "could not list" << diskFolder << QString::fromLocal8Bit(strerror(errno));
        if (folderFd >= 0)
            ::close(folderFd);
        item.userContent = true;
        return;
    }
    // The files of a folder are compared (and listed as ours) together, before its subfolders:
    // the removal then goes through each folder once.
    QStringList subfolders;
    while (dirent *entry = ::readdir(dir)) {
        if (::strcmp(entry->d_name, ".") == 0 || ::strcmp(entry->d_name, "..") == 0)
            continue;
        if (item.userContent && item.firstUserEntryEnough)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        struct stat seen;
        const EDiskEntry kind = classifyDiskEntry(known, dbFolder, name, ::dirfd(dir), entry->d_name,
            entry->d_type, fat, item.sizeAndTimeEnough, seen);
        if (kind == eDiskEntryOurFolder) {
            subfolders.append(name);
        } else if (kind == eDiskEntryOurFile) {
            SParkedItem::SFile file;
            file.path = diskFolder + name;
            file.compared = seen;
            item.ourFiles.append(file);
        } else {
            QV_LOG_WARNING << "kept, not known to the database or changed:" << diskFolder + name;
            item.userContent = true;
        }
    }
    for (const QString &name : qAsConst(subfolders)) {
        if (item.userContent && item.firstUserEntryEnough)
            break;
        const QString path = diskFolder + name;
        const int subfolderFd = openFolderAt(::dirfd(dir), QFile::encodeName(name).constData());
        compareParkedFolder(
            known, dbFolder + name + QLatin1Char('/'), path + QLatin1Char('/'), subfolderFd, fat, item);
        item.ourFolders.append(path);
    }
    ::closedir(dir);
}

bool CSyncParking::isFolderContentKnown(
    quint32 spaceID, const QString &rootPath, const QString &absoluteFolder, bool fat)
{
    // The same comparison as for a parked folder, made in place: nothing counts as known because
    // the filter hides it, and a read-only space holds the user's files like any other. Nothing is
    // removed on its word, so size and time settle a file.
    QString folder = absoluteFolder;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QString contentPath = CPathOperations::makeSpaceRelativePath(rootPath, folder, false, true);
    SKnownContent known;
    readKnownContent(spaceID, contentPath, known);
    SParkedItem item;
    item.kind = eParkedFolder;
    item.firstUserEntryEnough = true;
    item.sizeAndTimeEnough = true;
    compareParkedFolder(known, contentPath, folder + QLatin1Char('/'),
        openFolderAt(AT_FDCWD, SyncHandler::encodedPath(folder).constData()), fat, item);
    return !item.userContent;
}

void CSyncParking::ownMoveReport(quint32 spaceID, const QString &rootPath, const QString &place,
    bool directory, bool cameBack, const CParkingMoves::SItem &moved, bool expect)
{
    QString root = rootPath;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    QString item = place;
    while (item.size() > 1 && item.endsWith(QLatin1Char('/')))
        item.chop(1);
    const int split = item.lastIndexOf(QLatin1Char('/'));
    if (root.isEmpty() || split < 0 || !item.startsWith(root + QLatin1Char('/')))
        return;
    const QString folder = item.left(split + 1).mid(root.size());
    const CParkingMoves::EReport report = cameBack ? CParkingMoves::eCameBack : CParkingMoves::eLeft;
    if (expect)
        CParkingMoves::shared().expect(spaceID, folder, item.mid(split + 1), directory, report, moved, item);
    else
        CParkingMoves::shared().withdraw(spaceID, folder, item.mid(split + 1), directory, report, moved.ino);
}

CSyncParking::EParkResult CSyncParking::parkItem(quint32 spaceID, const QString &rootPath,
    const QString &original, const QString &parkName, SParkedItem &item)
{
    item.spaceID = spaceID;
    item.rootPath = rootPath;
    item.original = original;
    item.parked = SyncHandler::exchangeOutFolder(rootPath) + parkName;
    item.ourFiles.clear();
    item.ourFolders.clear();
    item.userContent = false;
    struct stat st;
    if (!lstatOf(original, st))
        return eParkNothing;
    const bool wanted = item.kind == eParkedFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    if (!wanted) {
        // A folder where a file was, a file where a folder was, a link, a FIFO: the user's.
        QV_LOG_WARNING << "another kind of entry stands at the place, kept:" << original;
        return eParkForeign;
    }
    const QString exchange = SyncHandler::exchangeOutFolder(rootPath);
    // The space keeps its exchange folder; one that went missing comes back.
    SyncHandler::makeExchangeFolder(__FUNCTION__, spaceID, exchange);
    // Expected before the move, so that its report can never come first.
    const bool folder = item.kind == eParkedFolder;
    const CParkingMoves::SItem moved = CParkingMoves::itemAt(original);
    ownMoveReport(spaceID, rootPath, original, folder, false, moved);
    if (!renameNoReplace(original, item.parked)) {
        const int failure = errno;
        ownMoveReport(spaceID, rootPath, original, folder, false, moved, false);
        if (failure == ENOENT && !lstatOf(original, st))
            return eParkNothing;
        QV_LOG_WARNING << "could not park" << original << "at" << item.parked
                       << QString::fromLocal8Bit(strerror(failure));
        return eParkRefused;
    }
    if (m_DiskStepHook)
        m_DiskStepHook(eDiskStepParked, item.original, item.parked);
    return eParkDone;
}

void CSyncParking::compareParked(quint32 spaceID, bool fat, SParkedItem &item)
{
    try {
        if (item.kind == eParkedFolder) {
            // What the database knows below the folder, read in one go however large it is.
            SKnownContent known;
            readKnownContent(spaceID, item.folderContentPath, known);
            compareParkedFolder(known, item.folderContentPath, item.parked + QLatin1Char('/'),
                openFolderAt(AT_FDCWD, SyncHandler::encodedPath(item.parked).constData()), fat, item);
            item.ourFolders.append(item.parked);
        } else {
            struct stat st;
            bool ours = false;
            if (lstatOf(item.parked, st) && S_ISREG(st.st_mode)) {
                ours = item.kind == eParkedPlaceholder
                    ? st.st_size == 0
                    : isFileUnchangedOnDisk(spaceID, item.fileID, item.parked, fat);
            }
            if (ours) {
                SParkedItem::SFile file;
                file.path = item.parked;
                file.compared = st;
                item.ourFiles.append(file);
            } else {
                QV_LOG_WARNING << (item.kind == eParkedPlaceholder
                        ? "placeholder holds content, kept:"
                        : "file changed since its version was written, kept:")
                               << item.original;
                item.userContent = true;
            }
        }
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (...) {
        // Nothing is removed on a failed comparison: the item goes back as it was.
        item.ourFiles.clear();
        item.ourFolders.clear();
        item.userContent = true;
        putBackParked(item);
        throw;
    }
    if (m_DiskStepHook)
        m_DiskStepHook(eDiskStepCompared, item.original, item.parked);
}

CSyncParking::ERemoval CSyncParking::finishParked(SParkedItem &item)
{
    // Every entry is removed through its folder's descriptor, reached from the parked item down
    // without following links: a folder swapped for a link since the comparison leads nowhere.
    CParkedFolders folders(item.kind == eParkedFolder
            ? item.parked
            : item.parked.left(item.parked.lastIndexOf(QLatin1Char('/'))));
    for (const SParkedItem::SFile &file : qAsConst(item.ourFiles)) {
        const QByteArray name = QFile::encodeName(file.path.mid(file.path.lastIndexOf(QLatin1Char('/')) + 1));
        const int folderFd = folders.folderOf(file.path);
        struct stat now;
        if (folderFd < 0) {
            if (errno != ENOENT) {
                QV_LOG_WARNING << "could not remove" << file.path << QString::fromLocal8Bit(strerror(errno));
                item.userContent = true;
            }
            continue;
        }
        // Written to since the comparison: no longer the version compared.
        if (::fstatat(folderFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0
            || !sameAsCompared(now, file.compared)) {
            QV_LOG_WARNING << "changed after the comparison, kept:" << file.path;
            item.userContent = true;
            continue;
        }
        if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno != ENOENT) {
            QV_LOG_WARNING << "could not remove" << file.path << QString::fromLocal8Bit(strerror(errno));
            item.userContent = true;
        }
    }
    // Deepest first; a folder that holds anything of the user's stays.
    for (const QString &folder : qAsConst(item.ourFolders)) {
        if (folder == item.parked) {
            if (::rmdir(SyncHandler::encodedPath(folder).constData()) != 0 && errno != ENOENT)
                item.userContent = true;
            continue;
        }
        const int parentFd = folders.folderOf(folder);
        const QByteArray name = QFile::encodeName(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1));
        if (parentFd < 0 ? errno != ENOENT
                         : ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            item.userContent = true;
    }
    folders.close();
    item.ourFiles.clear();
    item.ourFolders.clear();
    struct stat st;
    if (lstatOf(item.parked, st))
        return putBackParked(item);
    if (lstatOf(item.original, st)) {
        // Saved anew at the place meanwhile: the user's, and a scan records it.
        QV_LOG_WARNING << "something new stands at the place:" << item.original;
        return eRemovalKept;
    }
    return eRemovalDone;
}

CSyncParking::ERemoval CSyncParking::putBackParked(SParkedItem &item)
{
    struct stat st;
    if (!lstatOf(item.parked, st))
        return eRemovalDone;
    const bool folder = item.kind == eParkedFolder;
    const CParkingMoves::SItem moved = CParkingMoves::itemAt(item.parked);
    ownMoveReport(item.spaceID, item.rootPath, item.original, folder, true, moved);
    if (renameNoReplace(item.parked, item.original)) {
        QV_LOG_WARNING << "put back at its place:" << item.original;
        return eRemovalKept;
    }
    const int failure = errno;
    ownMoveReport(item.spaceID, item.rootPath, item.original, folder, true, moved, false);
    errno = failure;
    // Something took the place meanwhile: nothing is replaced, the item waits in the exchange
    // folder under a name of its own so that the item's name there is free for the next event.
    QV_LOG_WARNING << "place taken meanwhile, kept in the exchange folder:" << item.original
                   << QString::fromLocal8Bit(strerror(errno));
    for (int n = 1; n < 1000; ++n) {
        const QString kept = item.parked + QStringLiteral("-kept%1").arg(n);
        if (renameNoReplace(item.parked, kept)) {
            QV_LOG_WARNING << "kept at" << kept;
            item.parked = kept;
            break;
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            break;
    }
    return eRemovalKeptParked;
}

bool CSyncParking::putKeptBack(quint32 spaceID, const QString &rootPath, const QString &kept,
    const QString &place, const TClashNamer &namer)
{
    QString keptPath = kept;
    QString placePath = place;
    while (keptPath.size() > 1 && keptPath.endsWith(QLatin1Char('/')))
        keptPath.chop(1);
    while (placePath.size() > 1 && placePath.endsWith(QLatin1Char('/')))
        placePath.chop(1);
    const int keptSplit = keptPath.lastIndexOf(QLatin1Char('/'));
    const int placeSplit = placePath.lastIndexOf(QLatin1Char('/'));
    if (keptSplit < 0 || placeSplit < 0)
        return false;
    const QString placeFolder = placePath.left(placeSplit + 1);
    // Both folders are reached without following a link in their last step; what lies in them is
    // looked at through their descriptors only.
    const int keptParentFd
        = openFolderAt(AT_FDCWD, SyncHandler::encodedPath(keptPath.left(keptSplit + 1)).constData());
    const int placeParentFd = openFolderAt(AT_FDCWD, SyncHandler::encodedPath(placeFolder).constData());
    const SPutBack to {spaceID, rootPath, namer};
    const bool back = keptParentFd >= 0 && placeParentFd >= 0
        && moveKeptEntry(keptParentFd, keptPath.mid(keptSplit + 1), placeParentFd,
            placePath.mid(placeSplit + 1), placeFolder, to, 0);
    if (keptParentFd >= 0)
        ::close(keptParentFd);
    if (placeParentFd >= 0)
        ::close(placeParentFd);
    if (!back)
        QV_LOG_WARNING << "kept item stays in the exchange folder:" << keptPath;
    return back;
}

bool CSyncParking::putKeptBackInPlace(quint32 spaceID, const QString &rootPath, SParkedItem &item)
{
    return putKeptBack(
        spaceID, rootPath, item.parked, item.original, clashNamer(dataBase(), spaceID, rootPath));
}

CSyncParking::TClashNamer CSyncParking::clashNamer(
    CDBFileSystemAPI *db, quint32 spaceID, const QString &rootPath)
{
    return [db, spaceID, rootPath](const QString &folder, const QString &name, const QDateTime &time) {
        QString path = folder;
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QString relative = CPathOperations::makeSpaceRelativePath(rootPath, path, false, true);
        return CSyncOptions::freeClashName(db, spaceID, relative, folder, name, time);
    };
}

CSyncParking::ERemoval CSyncParking::removeFromDisk(quint32 spaceID, const QString &rootPath,
    const QString &original, const QString &parkName, bool fat, SParkedItem &item)
{
    switch (parkItem(spaceID, rootPath, original, parkName, item)) {
    case eParkNothing:
        return eRemovalNothing;
    case eParkForeign:
        return eRemovalForeign;
    case eParkRefused:
        return eRemovalRefused;
    case eParkDone:
        break;
    }
    compareParked(spaceID, fat, item);
    const ERemoval removal = finishParked(item);
    if (removal == eRemovalKeptParked && putKeptBackInPlace(spaceID, rootPath, item))
        return eRemovalKept;
    return removal;
}

bool CSyncParking::isRecordedVersionOnDisk(const QString &absoluteFile, qint64 size,
    const QDateTime &recorded, const QByteArray &fingerprint, bool fat)
{
    QFileInfo onDisk(absoluteFile);
    onDisk.setCaching(false);
    // A link or a folder where the file was written is the user's.
    if (onDisk.isSymLink() || !onDisk.isFile())
        return false;
    // An unknown recorded time leaves the content to decide.
    return isUnchangedOnDisk(absoluteFile, size, recorded, fingerprint, fat);
}

bool CSyncParking::isFileUnchangedOnDisk(
    quint32 spaceID, quint32 fileID, const QString &absoluteFile, bool fat)
{
    qint64 size = -1;
    QDateTime created;
    QByteArray fingerprint;
    if (!inFolderVersion(dataBase(), spaceID, fileID, size, created, fingerprint))
        return false;
    return isRecordedVersionOnDisk(absoluteFile, size, created, fingerprint, fat);
}
