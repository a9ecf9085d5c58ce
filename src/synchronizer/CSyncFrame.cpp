/*
 * Checks what a received event names, finds the space's root folder, and performs the disk,
 * history and database steps that event handlers have in common. enterFrame comes first: it judges
 * the ids and places as text, then looks up the root, and on failure it ends the event itself, so
 * a handler must stop when it answers false. The root path it yields is the measure for the later
 * disk steps, which ask diskParentPlace whether a folder really lies inside the space. The
 * remaining steps keep the pending rows of this device's own changes in order and file an event
 * under its parent. Nothing is remembered between calls; results travel through out parameters,
 * the event and the database.
 */
#include "synchronizer/CSyncFrame.h"

#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"

// The steps every handler of a received file, folder or version event shares: what an event
// names is checked before anything is looked up or written, every disk step stays below the real
// path of the space root, and the placeholder, history, own-device and parent steps are done one
// way for all handlers. None of these ends an event; the handler does.

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventsFile.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CSpaceCookieFile.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CQVFileInfo.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "synchronizer/SyncEventInFlags.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

const char *const CSyncFrame::C_PLACEHOLDER_SUFFIX = ".quorvex";

namespace {

// Names that only this program writes directly below a space root.
const char *const cReservedRootNames[] = {".quorvex", ".quorvex.spacecookie"};

// A refused text made printable for the log: a NUL would cut the line short.
QString shown(const QString &text)
{
    // A name of a, NUL, b is logged as "a\0b", with backslash and zero as two visible characters.
    QString printable = text;
    printable.replace(QChar(0), QLatin1String("\\0"));
    // The quotes make an empty text, or blanks at either end, visible in the log.
    return QLatin1Char('"') + printable + QLatin1Char('"');
}

QStringList components(const QString &path)
{
    // Empty parts are skipped: "/a//b/" gives a and b, and "/" gives an empty list.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Prefix tests need the closing slash: without it "/data/s2" would pass as lying below "/data/s".
QString withTrailingSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

CSyncFrame::CSyncFrame(CSyncContext &context)
    : ASyncPart(context)
{
}

// The first unsafe id or place refuses the whole event. Only the arguments are read, so this can
// run before the space is known to be available.
bool CSyncFrame::isFrameIdentityAccepted(
    const char *handler, const QStringList &globalIDs, const QList<SFramePlace> &places)
{
    for (const QString &id : globalIDs) {
        if (!CSpacePathGuard::isSafeGlobalID(id)) {
            QV_LOG_IN(handler, QtWarningMsg) << "refused event with unsafe global id:" << shown(id);
            return false;
        }
    }
    for (const SFramePlace &place : places) {
        if (!CSpacePathGuard::isSafeRelativePath(place.path)
            || (!place.name.isEmpty() && !CSpacePathGuard::isSafeName(place.name))) {
            QV_LOG_IN(handler, QtWarningMsg)
                << "refused event with unsafe path or name:" << shown(place.path) << shown(place.name);
            return false;
        }
        // The entry directly below the root that the place lies in or is.
        QStringList parts = components(place.path);
        // The name counts as the last part. Path "/" with name ".quorvex" has ".quorvex" as its
        // first part and is refused; path "/a/" with the same name has "a" first and passes. A
        // place without any part is the root itself and has nothing to compare.
        if (!place.name.isEmpty())
            parts.append(place.name);
        if (parts.isEmpty())
            continue;
        for (const char *reserved : cReservedRootNames) {
            if (parts.first() == QLatin1String(reserved)) {
                QV_LOG_IN(handler, QtWarningMsg)
                    << "refused event naming a reserved entry of the space root:" << shown(place.path)
                    << shown(place.name);
                return false;
            }
        }
    }
    return true;
}

// The tests build on each other: a root path must be known, then available, then proven to be this
// space's own folder. Callers must go by the answer and not by rootPath, which stays filled when
// one of the last two tests fails.
bool CSyncFrame::frameSpaceRoot(quint32 spaceID, QString &rootPath, QByteArray *spaceKey, bool *fat)
{
    rootPath.clear();
    QByteArray key;
    bool isFat = false;
    try {
        spaceDataCache().getSpaceData(spaceID, rootPath, key, isFat, dataBase());
    } catch (CException *e) {
        // Read again on the event's next delivery.
        QV_LOG(SyncHandler::failureLevel(spaceID, e)) << (e ? e->what() : CException::cNoExceptionMessage);
        // The exception arrives as a pointer and is owned here, so it is deleted once its text is
        // logged. Clearing the path sends this case into the empty-root branch below.
        delete e;
        rootPath.clear();
    }
    // Key and flag are handed out before the root is tested, so they are written even when the
    // answer is false.
    if (spaceKey)
        *spaceKey = key;
    if (fat)
        *fat = isFat;
    if (rootPath.isEmpty()) {
        int held = 0;
        // The log key joins cause and space, for example "frame-noroot:7", so that one space's
        // messages do not hold back another's, nor one cause those of another.
        if (spaceSpells().admit(QStringLiteral("frame-noroot:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "no space root path for space" << spaceID << CSpaceSpellLog::THeldBack {held};
        return false;
    }
    if (!CSpacePathGuard::isSpaceAvailable(rootPath)) {
        int held = 0;
        if (spaceSpells().admit(QStringLiteral("frame-away:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "space root unavailable:" << spaceID << rootPath
                           << CSpaceSpellLog::THeldBack {held};
        return false;
    }
    // Another space's folder mounted or moved to the root's place is not this space's folder.
    QString globalSpaceID;
    // A missing controller or an unknown global id ends here as well: without proof that the
    // folder belongs to the space, it is not used.
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    if (!spaces || !spaces->getGlobalIDForSpace(spaceID, globalSpaceID)
        || !CSpaceCookieFile::isSpaceFolderOf(rootPath, globalSpaceID)) {
        int held = 0;
        if (spaceSpells().admit(QStringLiteral("frame-foreign:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "space root is not the space's own folder:" << spaceID << rootPath
                           << CSpaceSpellLog::THeldBack {held};
        return false;
    }
    return true;
}

// The event must not be null. After a null answer it has already been ended, so the caller returns
// without touching it.
CEventFileInfo *CSyncFrame::eventFileInfo(AEvent *event, const char *handler)
{
    CEventFileInfo *info = event->getFileInfo();
    if (!info) {
        QV_LOG_IN(handler, QtWarningMsg)
            << "refused event without file information, event ID" << event->getEventID();
        bookkeeping().cleanUpEventIn(event, true, true);
    }
    return info;
}

bool CSyncFrame::enterFrame(AEvent *event, const char *handler, const QStringList &globalIDs,
    const QList<SFramePlace> &places, QString &rootPath, QByteArray *spaceKey, bool *fat)
{
    // This check comes before the root look-up because waiting cannot cure an unsafe name: such an
    // event is cleaned up even while its space is away.
    if (!isFrameIdentityAccepted(handler, globalIDs, places)) {
        bookkeeping().cleanUpEventIn(event, true, true);
        return false;
    }
    if (!frameSpaceRoot(event->getSpaceID(), rootPath, spaceKey, fat)) {
        // Not the event's fault: it waits for its space, and an unavailable one is never read as
        // anything having been deleted.
        bookkeeping().releaseEventKeepRow(event);
        return false;
    }
    return true;
}

// Climbs from the folder to its deepest existing ancestor and compares that one's real path with
// the root's. With root /data/s and folder /data/s/a/b, where only /data/s/a exists, the answer is
// missing; if /data/s/a is a link to /tmp, it is outside. The answer holds only for the moment of
// the call.
CSyncFrame::EDiskParent CSyncFrame::diskParentPlace(const QString &rootPath, const QString &absoluteFolder)
{
    if (rootPath.isEmpty() || absoluteFolder.isEmpty())
        return eDiskParentOutside;
    // The root may itself be reached through a link, so its real path is the one compared below. A
    // root that does not exist resolves to an empty text and counts as outside.
    const QString realRoot = QFileInfo(rootPath).canonicalFilePath();
    if (realRoot.isEmpty())
        return eDiskParentOutside;
    // Only the textual form below the root is walked: ".." could climb out before any link does.
    QString folder = QDir::cleanPath(absoluteFolder);
    const QString root = QDir::cleanPath(rootPath);
    // Cleaning has turned /data/s/../x into /data/x, which fails here. The root itself is accepted
    // through the equality.
    if (folder != root && !folder.startsWith(withTrailingSeparator(root)))
        return eDiskParentOutside;

    bool exists = true;
    QString existing = folder;
    while (true) {
        QFileInfo info(existing);
        info.setCaching(false);
        if (info.exists())
            break;
        exists = false;
        // The folder begins with the root's text, so comparing lengths is enough to tell that the
        // climb has reached the root. Otherwise one level is cut off: /data/s/a/b becomes
        // /data/s/a.
        if (existing.size() <= root.size())
            return eDiskParentOutside;
        existing = existing.left(existing.lastIndexOf(QLatin1Char('/')));
    }
    // canonicalFilePath resolves every link on the way, the last component included.
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty() || (real != realRoot && !real.startsWith(withTrailingSeparator(realRoot))))
        return eDiskParentOutside;
    // A file in the place of a folder cannot hold entries, so it is answered like a place outside.
    if (!QFileInfo(real).isDir())
        return eDiskParentOutside;
    return exists ? eDiskParentInside : eDiskParentMissing;
}

bool CSyncFrame::isWholePathTooLong(const QString &absolutePath)
{
    // PATH_MAX counts the closing NUL.
    const int bytes = absolutePath.toLocal8Bit().size();
    // The size leaves out the NUL that the limit includes: with a PATH_MAX of 4096, 4095 bytes
    // still fit and 4096 do not. Bytes are counted, not characters, as one character may take
    // several.
    if (bytes < PATH_MAX)
        return false;
    QV_LOG_WARNING << "whole path too long (" << bytes << "bytes):" << absolutePath.left(256) << "...";
    return true;
}

QString CSyncFrame::placeholderName(const QString &name)
{
    return CPathOperations::placeholderName(name);
}

QString CSyncFrame::placeholderPath(const QString &filePath)
{
    return CPathOperations::placeholderPath(filePath);
}

// Asks in order of cost: the suffix, then one look-up of the plain name, then a listing of the
// folder.
bool CSyncFrame::isPlaceholderOfKnownFile(quint32 spaceID, const QString &folder, const QString &entryName)
{
    if (!entryName.endsWith(QLatin1String(C_PLACEHOLDER_SUFFIX)))
        return false;
    unsigned int fileID = 0;
    const QString plain = CPathOperations::fileNameOfPlaceholder(entryName);
    if (!plain.isEmpty() && dataBase()->fileExists(spaceID, folder, plain, fileID, false))
        return true;
    // A shortened name does not tell its file: the folder's files are asked.
    QList<CQVFileInfo> entries;
    // A failed listing gives the same answer as an entry that is no placeholder, so false is no
    // proof that the entry is foreign.
    if (!dataBase()->getDirContentWithVersionInFS(spaceID, folder, entries))
        return false;
    for (const CQVFileInfo &entry : qAsConst(entries)) {
        // Each file's name is tested against the entry, because a shortened name cannot be turned
        // back into the full one. Folders and rows of another path are passed over.
        if (!entry.m_IsDirectory && entry.m_Path == folder
            && CPathOperations::isPlaceholderOf(entryName, entry.m_Name))
            return true;
    }
    return false;
}

bool CSyncFrame::createPlaceholderFile(const QString &rootPath, const QString &path, const QString &name,
    const QDateTime &created, const QDateTime &modified, bool *made)
{
    // Set first, so that every early return below leaves it false.
    if (made)
        *made = false;
    const QString placeholder = placeholderName(name);
    const QString folder = CPathOperations::makeAbsolutePath(rootPath, path, false);
    // The names are simply joined, which relies on the folder path ending with a separator.
    const QString target = folder + placeholder;
    // A placeholder is never required: one whose name cannot stand on disk is left out.
    if (CPathOperations::isPathTooLong(rootPath, path, placeholder, false) || isWholePathTooLong(target))
        return true;
    // No folder is created here, so a missing parent is refused just like one outside the space.
    if (!CSpacePathGuard::isSafeName(name) || diskParentPlace(rootPath, folder) != eDiskParentInside) {
        QV_LOG_WARNING << "failed to create .quorvex 0byte file" << target << "(folder not inside the space)";
        return false;
    }
    if (!fileSystem()->createFile(target, created, modified, QDateTime(), IFSOperations::eFSAttributeNone)) {
        QV_LOG_WARNING << "failed to create .quorvex 0byte file" << target;
        return false;
    }
    if (made)
        *made = true;
    return true;
}

bool CSyncFrame::removeFolderMadeForEvent(const QString &absolutePath)
{
    QString folder = absolutePath;
    // With a slash at the end, lstat would follow a link and report its target instead of the link
    // itself. The length test keeps "/" from becoming empty.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    struct stat status;
    // Nothing left to remove counts as success, so calling this again after a removal is harmless.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return true;
    // A link put in the folder's place shows up as a link here, even if it leads to a folder, and
    // is left alone.
    if (!S_ISDIR(status.st_mode)) {
        QV_LOG_WARNING << "not removing" << folder << ": no longer the folder made for the event";
        return false;
    }
    // rmdir removes only an empty folder: whatever was put into it meanwhile stays.
    if (::rmdir(QFile::encodeName(folder).constData()) != 0) {
        QV_LOG_WARNING << "could not remove the folder made for the event:" << folder;
        return false;
    }
    QV_LOG_WARNING << "removed the folder made for the event:" << folder;
    return true;
}

void CSyncFrame::emitHistoryCopy(AEvent *event)
{
    if (!event)
        return;
    CGuardedHandOver::emitCopy<CFSJobSynchronizer, AEvent>(
        &worker(), &CFSJobSynchronizer::newHistoryEvent, event);
}

bool CSyncFrame::isOwnDeviceEvent(const QString &globalCreatorID)
{
    const CGlobalData *data = QV2GlobalData();
    const QString device = data ? data->getGlobalDeviceID() : QString();
    // While the device's id is unknown no event counts as its own; without this test an event with
    // an empty creator id would match.
    return !device.isEmpty() && globalCreatorID.compare(device, Qt::CaseInsensitive) == 0;
}

void CSyncFrame::lowerNameConfirmed(
    quint32 spaceID, quint32 fileID, const QDateTime &eventTime, const QString &targetPath)
{
    // A false answer is logged and the caller goes on; an exception is not caught here and reaches
    // the caller.
    if (!dataBase()->settleOwnChange(spaceID, fileID, eventTime))
        QV_LOG_CRITICAL << "error decrementing NameConfirmed counter..." << fileID << targetPath;
}

void CSyncFrame::lowerNameConfirmedOfKnownEntry(
    quint32 spaceID, quint32 fileID, const QDateTime &eventTime, bool ownEvent, const QString &targetPath)
{
    if (ownEvent) {
        lowerNameConfirmed(spaceID, fileID, eventTime, targetPath);
        return;
    }
    bool lowered = false;
    // A thrown failure was told by the guard at its own level (an outage is a Warning).
    const bool noException
        = qvExceptionGuard(__FUNCTION__, "lowerNameConfirmedByOwnChanges", "! Unkown exception.",
            [&] { lowered = dataBase()->lowerNameConfirmedByOwnChanges(spaceID, fileID, 1); });
    // The flag also stays false when the call threw. That case was already reported, so it adds
    // only a Warning; a plain refusal by the database is Critical.
    if (!lowered)
        QV_LOG(noException ? QtCriticalMsg : QtWarningMsg)
            << "error decrementing NameConfirmed counter..." << fileID << targetPath;
}

bool CSyncFrame::isOutrunOwnReadBack(AEvent *event, quint32 spaceID, quint32 fileID)
{
    // A change coming straight from this device's user interface is the change itself and not its
    // read-back, so it is never held to be outrun.
    if (!event || context().isOwnGuiEvent(event) || !isOwnDeviceEvent(event->getGlobalCreatorID()))
        return false;
    bool newer = false;
    // Suppose this device renames a to b at time 10 and b to c at time 20. When the read-back of
    // 10 arrives while 20 is pending, the answer is true, and the name does not jump back to b. If
    // the query fails the answer is false, and the event is applied normally.
    if (!dataBase()->isNewerOwnChangePending(spaceID, fileID, event->getEventTimeStamp(), newer) || !newer)
        return false;
    QV_LOG_DEBUG << "own change read back while a newer own change of the entry is pending, confirmed only:"
                 << fileID;
    return true;
}

void CSyncFrame::dropUnsentOwnChange(AEvent *event)
{
    auto *fileEvent = dynamic_cast<CEventsFile *>(event);
    // A null event and events of other kinds end here, as the cast yields null for both.
    if (!fileEvent)
        return;
    const quint32 spaceID = fileEvent->getSpaceID();
    unsigned int fileID = 0;
    bool isDirectory = false;
    bool isDeleted = false;
    // A failure inside the guard does not reach the caller; the pending row may then remain.
    qvExceptionGuard(__FUNCTION__, "dropOwnChange", "! Unkown exception.", [&] {
        if (dataBase()->globalFileIDExists(
                spaceID, fileEvent->getGlobalID().toLatin1(), fileID, isDirectory, isDeleted, false))
            dataBase()->dropOwnChange(spaceID, fileID, fileEvent->getEventTimeStamp());
    });
}

void CSyncFrame::confirmOwnReadBack(
    AEvent *event, quint32 spaceID, quint32 fileID, const QString &targetPath, bool inTrash)
{
    lowerNameConfirmed(spaceID, fileID, event->getEventTimeStamp(), targetPath);
    // The history copy is sent before the clean-up, which ends the event. Callers must not use the
    // event afterwards.
    if (!inTrash)
        emitHistoryCopy(event);
    bookkeeping().cleanUpEventIn(event, true, true);
}

bool CSyncFrame::rewriteParentFromRow(CEventsFile *event, const QString &rowPath, bool versionText,
    QString &parentPath, QString &parentName, quint32 &parentID)
{
    // Cleared first, so a false answer always leaves the id 0, although parentPath and parentName
    // may already be filled.
    parentID = 0;
    if (!event)
        return false;
    if (!CPathOperations::splitPath(rowPath, parentPath, parentName, false, true)) {
        if (versionText)
            QV_LOG_CRITICAL << "failed to split path" << rowPath;
        else
            QV_LOG_CRITICAL << "could not split path for parent!" << rowPath;
        return false;
    }
    const quint32 spaceID = event->getSpaceID();
    unsigned int id = 0;
    if (!dataBase()->directoryExists(spaceID, parentPath, parentName, id, false)) {
        QV_LOG_CRITICAL << "no parent file information found in db -> SKIP!!" << parentPath << parentName;
        return false;
    }
    QByteArray globalID;
    // The database's parent is what the event is filed under, whatever the sender wrote.
    if (!dataBase()->getGlobalFileIDByID(spaceID, id, globalID) || SyncEventIn::idText(globalID).isEmpty()) {
        // A parent row without a usable global id is treated like an unknown parent, because the
        // event could not be filed under it.
        QV_LOG_CRITICAL << "no parent file information found in db -> SKIP!!" << parentPath << parentName;
        return false;
    }
    // The event is changed only after every look-up has succeeded, so a false answer leaves it as
    // it was.
    event->setParentGlobalID(SyncEventIn::idText(globalID));
    event->setLocalParentID(id);
    parentID = id;
    return true;
}
