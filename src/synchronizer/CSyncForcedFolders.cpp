#include "synchronizer/CSyncForcedFolders.h"

#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/SyncHandlerSupport.h"

// Forced folders: a folder the database does not know yet is made known through a folder-creation
// event of this device, a folder the database knows but the disk lacks is created on disk, and a
// folder about to be moved is walked for entries whose path would be too long at the target.

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/QVEvents.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsFilter/CFileSystemFilter.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "synchronizer/CSynchronizer.h"
#include "synchronizer/SyncEventInFlags.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cxxabi.h>
#include <exception>

namespace {

using namespace SyncEventIn;

// The database's form of a missing time stamp is the start of the epoch.
bool isNullTimeStamp(const QDateTime &time)
{
    return !time.isValid() || time.toMSecsSinceEpoch() == 0;
}

bool startsWithAny(const QString &path, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes) {
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

CSyncForcedFolders::CSyncForcedFolders(CSyncContext &context)
    : ASyncPart(context)
{
}

bool CSyncForcedFolders::forceCreateDirectory(unsigned int spaceID, const QString &globalSpaceID,
    const QString &path, const QByteArray &globalID, EForced *outcome)
{
    QV_LOG_DEBUG;
    EForced ownOutcome = eForcedRefused;
    EForced &result = outcome ? *outcome : ownOutcome;
    result = eForcedRefused;
    // Path and id come from a received event: nothing is written for a folder that could lie
    // outside the space or an id that could not name a file.
    const QString globalIDString = idText(globalID);
    if (path.isEmpty() || !CSpacePathGuard::isSafeRelativePath(path)) {
        QV_LOG_WARNING << "refusing to force directory with unsafe path:" << path;
        return false;
    }
    if (!CSpacePathGuard::isSafeGlobalID(globalIDString)) {
        QV_LOG_WARNING << "refusing to force directory with unsafe global id:" << globalIDString
                       << "path:" << path;
        return false;
    }

    CEventFolderCreated *event = nullptr;
    bool rowWritten = false;
    // Whatever was thrown before the handler took over: a written row goes and the event is let
    // go; before the event exists there is nothing to clean up.
    // A cause that passes (the server away, a lost connection) is tried again later as long as it
    // lasts; any other is a fault, tried a bounded number of times by the caller. Either is told
    // once per spell of the space, never at Critical per try.
    auto failedToForce = [this, &result, spaceID, &path](const QString &text, CEventFolderCreated *built,
                             bool written, bool passes = false) {
        result = passes ? eForcedLater : eForcedFault;
        int held = 0;
        if (spaceSpells().admit(QStringLiteral("force-failed:%1:%2").arg(spaceID).arg(int(passes)), &held))
            QV_LOG_WARNING << "could not force directory" << path << (passes ? "(tried again later):" : ":")
                           << text << CSpaceSpellLog::THeldBack {held};
        if (built)
            bookkeeping().cleanUpEventIn(built, written, true);
        return false;
    };
    try {
        QString parentPath;
        QString name;
        if (!CPathOperations::splitPath(path, parentPath, name, false, true)) {
            QV_LOG_WARNING << "could not split path to force!" << path;
            return false;
        }
        QString grandParentPath;
        QString parentName;
        if (!CPathOperations::splitPath(parentPath, grandParentPath, parentName, false, true)) {
            QV_LOG_WARNING << "could not split path for parent!" << parentPath;
            return false;
        }

        CDBFileSystemAPI *db = dataBase();
        unsigned int parentID = 0;
        // Only one missing level is made here: a deeper one waits for the folder's own event.
        if (!db->directoryExists(spaceID, grandParentPath, parentName, parentID, false)) {
            QV_LOG_DEBUG << "parent directory of directory to force not known yet:" << parentPath;
            result = eForcedAwaitsFolder;
            return false;
        }
        // From here on a failure is this program's or the database's, not the event's: the event
        // that needed the folder is kept, and tried a bounded number of times.
        result = eForcedFault;
        QByteArray parentGlobalID;
        // An event without its parent's id could not be applied by any member; a row without it is
        // a state of the database that waiting does not change.
        if (!db->getGlobalFileIDByID(spaceID, parentID, parentGlobalID) || idText(parentGlobalID).isEmpty())
            return failedToForce(
                QStringLiteral("could not read global id of parent directory: %1").arg(parentPath), nullptr,
                false);

        const CGlobalData *global = QV2GlobalData();
        const QString deviceID = global ? global->getGlobalDeviceID() : QString();

        // Read before anything is built, so that a failing clock leaves nothing behind.
        const QDateTime timeStamp = context().currentTime();
        event = new CEventFolderCreated();
        event->setGlobalUserID(deviceID);
        event->setSpaceID(spaceID);
        event->setGlobalSpaceID(globalSpaceID);
        event->setGlobalID(globalIDString);
        event->setParentGlobalID(idText(parentGlobalID));
        CEventFileInfo *fileInfo = new CEventFileInfo();
        fileInfo->setFilePath(parentPath);
        fileInfo->setFileName(name);
        fileInfo->setFileTimeStamp(timeStamp);
        event->setFileInfo(fileInfo);
        event->setCreatorType(cCreatorTypeSynchronizer);

        QByteArray serialized;
        // A row without its event could never be applied.
        if (!serializeFactory().writeToByteArray(event, serialized) || serialized.isEmpty()) {
            IGuardedEmit::deleteEvent(event);
            return failedToForce(
                QStringLiteral("failed to serialize event to force directory"), nullptr, false);
        }

        unsigned int syncState = 0;
        CExternalSpaceController *spaces = CSingleton<CExternalSpaceController>::instance();
        const bool syncStateRead = spaces && spaces->getSpaceSyncStateForSpace(spaceID, syncState);
        const unsigned int flags
            = (syncStateRead && syncState == 1) ? C_EVENTIN_FLAGS_SYNCSTATE_SILENCE : C_EVENTIN_FLAGS_NOFLAGS;

        unsigned int eventID = 0;
        if (!db->insertEventIn(
                spaceID, serialized, eventID, flags, event->getGlobalCreatorID().toLatin1(), cWaiting)) {
            // Never queued and without a row: letting go of the reference is all there is to do.
            IGuardedEmit::deleteEvent(event);
            return failedToForce(QStringLiteral("failed to insert event in"), nullptr, false);
        }
        rowWritten = true;
        // The id goes onto the event at once, so that a clean-up after a failure finds the row.
        event->setEventID(eventID);

        if ((syncStateRead && syncState == 1)
            || event->getGlobalCreatorID().compare(deviceID, Qt::CaseInsensitive) != 0)
            emit worker().eventInStarted(quint32(event->getClassTypeID()));
    } catch (abi::__forced_unwind &) {
        if (event)
            IGuardedEmit::deleteEvent(event);
        throw;
    } catch (CException *e) {
        const QString text
            = e ? QString::fromUtf8(e->what()) : QString::fromLatin1(CException::cNoExceptionMessage);
        // The server away or a lost connection (the database's expected conditions) passes.
        const bool passes = e && e->isExpectedCondition();
        delete e;
        return failedToForce(text, event, rowWritten, passes);
    } catch (std::exception *e) {
        const QString text
            = e ? QString::fromUtf8(e->what()) : QStringLiteral("catched exception with null pointer");
        delete e;
        return failedToForce(text, event, rowWritten);
    } catch (const std::exception &e) {
        return failedToForce(QString::fromUtf8(e.what()), event, rowWritten);
    } catch (...) {
        return failedToForce(QStringLiteral("unknown exception"), event, rowWritten);
    }

    // The handler takes over the event and its row.
    const quint32 eventID = event->getEventID();
    bookkeeping().clearLastKeptRow();
    if (worker().processCreateDirectoryEvent(event)) {
        result = eForcedMade;
        return true;
    }
    if (bookkeeping().lastKeptRow() != eventID) {
        // Given up by the handler (a folder this platform cannot hold, a place the database refuses).
        result = eForcedRefused;
        return false;
    }
    // Kept without the space stopped (a lost connection, a skip where a delay was refused): the
    // folder's row stays with the event that needs it. A row that stays is harmless: applied after
    // the folder's own event, it finds the folder known.
    if (!synchronizer() || !synchronizer()->isSpaceDeactivated(spaceID)) {
        result = eForcedLater;
        return false;
    }
    // The folder waits (for room, for its own folder) and the events of the space wait with it.
    // Its row goes, as though this try had not been made: the event that needs the folder stays
    // and forces it again when it is applied again, so that tries in vain queue nothing.
    result = eForcedWaits;
    qvExceptionGuard(__FUNCTION__, "delete the waiting forced folder's row", " (unknown exception)",
        [&] { dataBase()->deleteEventIn(spaceID, eventID); });
    return false;
}

bool CSyncForcedFolders::forceParentDirInFS(
    unsigned int spaceID, unsigned int dirID, const QString &spaceRoot, const QString &pathAndName)
{
    QV_LOG_DEBUG;
    QString folder = pathAndName;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);

    const QString relative = CPathOperations::makeSpaceRelativePath(spaceRoot, folder, false, true);
    QString parentPath;
    QString name;
    if (!CPathOperations::splitPath(relative, parentPath, name, false, true)) {
        QV_LOG_CRITICAL << "failed to split pathAndName" << pathAndName;
        return false;
    }

    // Nothing is created outside the space, nor in a space whose root is gone (an unmounted disk
    // must not be filled with a folder tree of its own).
    const QString rootWithSeparator
        = spaceRoot.endsWith(QLatin1Char('/')) ? spaceRoot : spaceRoot + QLatin1Char('/');
    if (spaceRoot.isEmpty() || !folder.startsWith(rootWithSeparator)
        || !CSpacePathGuard::isInsideSpace(spaceRoot, parentPath, name)) {
        QV_LOG_WARNING << "refusing to force directory outside the space:" << pathAndName;
        return false;
    }
    if (!CSpacePathGuard::isSpaceAvailable(spaceRoot)) {
        int held = 0;
        if (spaceSpells().admit(QStringLiteral("force-away:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "space root unavailable, directory not forced:" << pathAndName
                           << CSpaceSpellLog::THeldBack {held};
        return false;
    }

    // The check logs its own "path too long".
    if (CPathOperations::isPathTooLong(spaceRoot, parentPath, name, true))
        return false;

    CDBFileSystemAPI *db = dataBase();
    QDateTime created;
    if (!db->getTimeStampsForDir(spaceID, dirID, created)) {
        QV_LOG_CRITICAL << "could not retrieve timestamps" << pathAndName;
        return false;
    }

    try {
        const QString xchgInFolder = SyncHandler::exchangeInFolder(spaceRoot);
        const QString safePath = xchgInFolder + QString::number(dirID);
        // The exchange folder lives in the space's own hidden folder; a space that lost it gets it back.
        if (!QDir().mkpath(xchgInFolder))
            QV_LOG_WARNING << "could not create" << xchgInFolder;

        if (!fileSystem()->safeCreateDirectory(folder, safePath, created, QDateTime(), QDateTime(),
                IFSOperations::eFSAttributeNone, false)) {
            QV_LOG_WARNING << "failed to create directory/path in filesystem" << pathAndName;
            return false;
        }
        unsigned long long fsID = 0;
        if (!fileSystem()->getFSID(pathAndName, fsID)) {
            QV_LOG_WARNING << "failed to get FSID for dir" << pathAndName;
            return false;
        }
        if (!db->setFSID(spaceID, dirID, quint64(fsID))) {
            QV_LOG_CRITICAL << "failed to update FSID for dir" << pathAndName;
            return false;
        }
    } catch (Exceptions::FileSystemException *e) {
        QV_LOG(CException::logLevelOf(e)) << pathAndName << (e ? e->what() : CException::cNoExceptionMessage);
        delete e;
        return false;
    } catch (Exceptions::CDBDirectoryExists *e) {
        QV_LOG_WARNING << "Directory already exists in DB" << pathAndName
                       << (e ? e->what() : CException::cNoExceptionMessage);
        delete e;
        return false;
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << (e ? e->what() : CException::cNoExceptionMessage);
        delete e;
        return false;
    }
    return true;
}

bool CSyncForcedFolders::checkFSDirContentPaths(unsigned int spaceID, const QString &spaceRoot,
    const QString &sourcePath, const QString &targetPath, QList<QPair<QString, QString>> &tooLongDirs,
    QList<QPair<QString, QString>> &tooLongFiles, QStringList &filesCreated, QStringList &filesModified)
{
    QV_LOG_DEBUG;
    tooLongDirs.clear();
    tooLongFiles.clear();
    filesCreated.clear();
    filesModified.clear();
    // Each as space-relative path + name + "/": a prefix test with the trailing separator keeps
    // /docs/ab/ apart from /docs/a/.
    QStringList tooLongDirPrefixes;
    bool result = true;

    CFileSystemFilter *filters = CFileSystemFilter::instance();
    CFSFilter *filter = filters ? filters->getSpaceFilter(spaceID) : nullptr;
    const bool readOnly = synchronizer() && synchronizer()->isReadOnlySpace(spaceID);

    // Both in one form, without a trailing separator, so that the part of a folder below the
    // source can be put below the target.
    const QString source = QDir::cleanPath(sourcePath);
    const QString target = QDir::cleanPath(targetPath);

    QDirIterator it(source,
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString absolutePath = it.next();
        QFileInfo info(absolutePath);
        info.setCaching(false);
        if (info.isSymLink())
            continue;
        const bool isDirectory = info.isDir();
        const QString name = it.fileName();
        const QString folder = absolutePath.left(absolutePath.lastIndexOf(QLatin1Char('/')));
        const QString targetFolder = target + folder.mid(source.size());
        const QString targetRelative
            = CPathOperations::makeSpaceRelativePath(spaceRoot, targetFolder, false, true);
        const QString sourceRelative = CPathOperations::makeSpaceRelativePath(spaceRoot, folder, false, true);

        if (!CPathOperations::isPathTooLong(spaceRoot, targetRelative, name, isDirectory))
            continue;
        QV_LOG_WARNING << "absolute path too long" << spaceRoot << targetRelative << name;

        if (isDirectory) {
            // Only the outermost too-long folder is listed.
            if (startsWithAny(sourceRelative, tooLongDirPrefixes))
                continue;
            tooLongDirPrefixes.append(sourceRelative + name + QLatin1Char('/'));
            tooLongDirs.append(qMakePair(sourceRelative, name));
            continue;
        }

        if (!startsWithAny(sourceRelative, tooLongDirPrefixes))
            tooLongFiles.append(qMakePair(sourceRelative, name));
        // A read-only space holds no local content of its own to save.
        if (readOnly)
            continue;
        if (filter) {
            CFSFilterTypes::_FSFilterType_ type = CFSFilterTypes::TypeNone;
            if (filter->filter(CFSFilterTypes::ModuleScanner, spaceRoot, folder, name, false, type))
                continue;
        }

        CDBFileSystemAPI *db = dataBase();
        unsigned int fileID = 0;
        if (!db->fileExists(spaceID, sourceRelative, name, fileID, false)) {
            filesCreated.append(absolutePath);
            result = false;
            continue;
        }
        unsigned int versionID = 0;
        qint64 size = 0;
        QDateTime created;
        QByteArray creatorID;
        QByteArray globalID;
        QByteArray fingerprint;
        if (!db->getCurrentVersionInFSInfo(
                spaceID, fileID, versionID, size, created, creatorID, globalID, fingerprint)) {
            QV_LOG_CRITICAL << "failed to get currentVersionInFSInfo for file" << absolutePath;
            continue;
        }
        // Only the size tells local content apart from the recorded version here.
        if (!isNullTimeStamp(created) && info.size() != size) {
            QV_LOG_WARNING << "modified file found" << absolutePath;
            filesModified.append(absolutePath);
            result = false;
        }
    }
    return result;
}
