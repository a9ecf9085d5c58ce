#include "synchronizer/CExchangeLeftovers.h"

#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncParking.h"

#include "IniFile/CGlobalData.h"
#include "cryptography/CAtomicTargetFile.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cxxabi.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString exchangeFolder(const QString &spaceRoot, const QString &relative)
{
    if (!CSpacePathGuard::isInsideSpace(spaceRoot, relative, QString()))
        return QString();
    return CPathOperations::makeAbsolutePath(spaceRoot, relative, false);
}

// Runs `read` in a transaction of its own when none is open (rows are read with a lock). A read
// the database refuses finds nothing: `what` and `id` say what was looked for in the log.
template <typename TRead>
bool readInOwnTransaction(CDBAPI *db, const char *what, const QString &id, TRead &&read)
{
    CDBConnection &connection = db->dbConnection();
    const bool owner = !connection.isInTransaction();
    if (owner)
        connection.startTransaction();
    bool found = false;
    try {
        found = read();
        if (owner)
            connection.commitTransaction();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        // Not there exactly once: not restored; nothing else depends on it.
        QV_LOG(CException::logLevelOf(e)) << what << id << (e ? e->what() : CException::cNoExceptionMessage);
        delete e;
        if (owner)
            connection.rollbackTransaction();
        return false;
    } catch (...) {
        if (owner)
            connection.rollbackTransaction();
        throw;
    }
    return found;
}

// The row of a global file id, trashed or not.
bool readEntry(CDBAPI *db, quint32 spaceID, const QString &globalID, CDBFileEntry &file)
{
    return readInOwnTransaction(db, "failed to find the entry of kept item", globalID, [&] {
        unsigned int fileID = 0;
        bool isDirectory = false;
        bool isDeleted = false;
        return db->globalFileIDExists(spaceID, globalID.toLatin1(), fileID, isDirectory, isDeleted, false)
            && db->getFileEntryByLocalID(spaceID, fileID, file);
    });
}

// The file a parked version belongs to.
bool readOwner(CDBAPI *db, quint32 spaceID, const QString &globalVersionID, CDBFileEntry &file)
{
    return readInOwnTransaction(db, "failed to find the file of parked version", globalVersionID, [&] {
        unsigned int fileID = 0;
        unsigned int versionID = 0;
        QByteArray globalFileID;
        return db->getIDsByGlobalVersionID(
                   spaceID, globalVersionID.toLatin1(), fileID, versionID, globalFileID)
            && db->getFileEntryByLocalID(spaceID, fileID, file);
    });
}

// Makes the folders of the space-relative `path` that are missing, one by one; an entry on the way
// that is not a real folder (a file, a link) stops it, nothing is followed or replaced.
bool makeFolderChain(const QString &spaceRoot, const QString &path)
{
    QString current = spaceRoot;
    while (current.size() > 1 && current.endsWith(QLatin1Char('/')))
        current.chop(1);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat st;
        if (::lstat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        if (errno != ENOENT)
            return false;
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        QV_LOG_WARNING << "made a removed folder again for what it kept:" << current;
    }
    return true;
}

} // namespace

int CExchangeLeftovers::restore(quint32 spaceID, const QString &spaceRoot, CDBAPI *db)
{
    if (!db || !CSpacePathGuard::isSpaceAvailable(spaceRoot))
        return 0;
    const CGlobalData *data = QV2GlobalData();
    const QString xchgOutRelative
        = data ? data->localXChangeOutFolder() : QStringLiteral(".quorvex/.xchgOut/");
    if (!CSpacePathGuard::isInsideSpace(spaceRoot, xchgOutRelative, QString()))
        return 0;
    const QDir xchgOut(CPathOperations::makeAbsolutePath(spaceRoot, xchgOutRelative, false));
    if (!xchgOut.exists())
        return 0;

    int restored = 0;
    const QStringList parked = xchgOut.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &globalVersionID : parked) {
        const QString source = xchgOut.filePath(globalVersionID);
        if (!CSpacePathGuard::isSafeGlobalID(globalVersionID) || QFileInfo(source).isSymLink()) {
            QV_LOG_WARNING << "leaving unknown item in exchange folder" << source;
            continue;
        }
        CDBFileEntry file;
        if (!readOwner(db, spaceID, globalVersionID, file)) {
            QV_LOG_WARNING << "leaving parked file of unknown version" << source;
            continue;
        }
        const QString path = file.getPath();
        const QString name = file.getName();
        if (file.isDirectory() || file.isDeleted() || !CSpacePathGuard::isSafeRelativePath(path)
            || !CSpacePathGuard::isSafeName(name) || !CSpacePathGuard::isInsideSpace(spaceRoot, path, name)) {
            QV_LOG_WARNING << "leaving parked file whose file has no place in the folder" << source << path
                           << name;
            continue;
        }
        const QString target = CPathOperations::concatPath(
            CPathOperations::makeAbsolutePath(spaceRoot, path, false), name, QString(), false, false);
        const QFileInfo targetInfo(target);
        if (targetInfo.exists() || targetInfo.isSymLink()) {
            QV_LOG_WARNING << "leaving parked file, its place is taken:" << source << target;
            continue;
        }
        // A hard link never replaces what appeared at the target meanwhile; the parked name goes
        // only once the file is back. The file's coming back is our own move: its report makes
        // no job (the start's scan settles the space).
        const CParkingMoves::SItem parkedFile = CParkingMoves::itemAt(source);
        CSyncParking::ownMoveReport(spaceID, spaceRoot, target, false, true, parkedFile);
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
            const int failure = errno;
            CSyncParking::ownMoveReport(spaceID, spaceRoot, target, false, true, parkedFile, false);
            QV_LOG_WARNING << "could not put parked file back" << source << target
                           << QString::fromLocal8Bit(strerror(failure));
            continue;
        }
        if (::unlink(QFile::encodeName(source).constData()) != 0)
            QV_LOG_WARNING << "could not remove parked file after putting it back" << source;
        QV_LOG_WARNING << "restored file left in exchange folder by an interrupted exchange:" << target;
        ++restored;
    }
    return restored;
}

int CExchangeLeftovers::restoreKept(quint32 spaceID, const QString &spaceRoot, CDBFileSystemAPI *db)
{
    if (!db || !CSpacePathGuard::isSpaceAvailable(spaceRoot))
        return 0;
    const CGlobalData *data = QV2GlobalData();
    const QString folder = exchangeFolder(
        spaceRoot, data ? data->localXChangeOutFolder() : QStringLiteral(".quorvex/.xchgOut/"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return 0;
    // "<id>-keptN": what a removal kept because its place was taken; a plain "<id>": a file or
    // folder parked by a removal that a kill cut off after the database let the entry go (a parked
    // version, named by its version id, is left to `restore`).
    static const QRegularExpression keptName(QStringLiteral("^(.+?)(-kept[0-9]{1,4})?$"));
    int restored = 0;
    const QDir exchange(folder);
    const QStringList items = exchange.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &item : items) {
        const QRegularExpressionMatch match = keptName.match(item);
        if (!match.hasMatch())
            continue;
        const QString globalID = match.captured(1);
        const bool plain = match.captured(2).isEmpty();
        const QString kept = exchange.filePath(item);
        if (plain && (QFileInfo(kept).isSymLink() || !CSpacePathGuard::isSafeGlobalID(globalID)))
            continue;
        CDBFileEntry entry;
        if (!CSpacePathGuard::isSafeGlobalID(globalID) || !readEntry(db, spaceID, globalID, entry)) {
            if (!plain)
                QV_LOG_WARNING << "leaving kept item of an unknown entry" << kept;
            continue;
        }
        const QString path = entry.getPath();
        const QString name = entry.getName();
        if (!CSpacePathGuard::isSafeRelativePath(path) || !CSpacePathGuard::isSafeName(name)
            || !CSpacePathGuard::isInsideSpace(spaceRoot, path, name)) {
            QV_LOG_WARNING << "leaving kept item whose entry has no place in the folder" << kept << path
                           << name;
            continue;
        }
        const QString parent = CPathOperations::makeAbsolutePath(spaceRoot, path, false);
        // The folder went meanwhile (another member removed it): it comes back for what the user
        // had in it, and the scan records it.
        if (!makeFolderChain(spaceRoot, path)) {
            QV_LOG_WARNING << "leaving kept item, its folder cannot be made again:" << kept << parent;
            continue;
        }
        const QString place = CPathOperations::concatPath(parent, name, QString(), false, false);
        // A clash name the database holds for another entry of the folder is not taken either,
        // though nothing stands there on disk (its file may be on its way); the scan records it.
        const bool back = CSyncParking::putKeptBack(
            spaceID, spaceRoot, kept, place, CSyncParking::clashNamer(db, spaceID, spaceRoot));
        if (back) {
            QV_LOG_WARNING << "put back what a removal kept in the exchange folder:" << place;
            ++restored;
        }
    }
    return restored;
}

int CExchangeLeftovers::removeInterruptedWrites(const QString &spaceRoot)
{
    if (!CSpacePathGuard::isSpaceAvailable(spaceRoot))
        return 0;
    const CGlobalData *data = QV2GlobalData();
    const QStringList folders {
        exchangeFolder(spaceRoot, data ? data->localXChangeInFolder() : QStringLiteral(".quorvex/.xchgIn/")),
        exchangeFolder(
            spaceRoot, data ? data->localXChangeOutFolder() : QStringLiteral(".quorvex/.xchgOut/"))};
    // The form the atomic target file gives its temporary: six random bytes in hex.
    static const QRegularExpression temporary(QStringLiteral("\\.qvtmp\\.[0-9a-f]{12}$"));
    int removed = 0;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QByteArray native = QFile::encodeName(folder);
        const int folderFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        const QStringList names
            = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &name : names) {
            if (!temporary.match(name).hasMatch())
                continue;
            // Only a plain file that no write of this process holds.
            if (CAtomicTargetFile::removeUnlessOpen(folderFd, QFile::encodeName(name).constData())) {
                QV_LOG_WARNING << "removed the temporary file of an interrupted write:" << folder + name;
                ++removed;
            }
        }
        ::close(folderFd);
    }
    return removed;
}
