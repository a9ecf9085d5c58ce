#include "CSpaceDeleter.h"

#include "EventsAndMessages/CWatchReleases.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSpaceCookieFile.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "QV2Interfaces/ISharedFolderPrompt.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CWatchDog.h"
#include "dbapi/CDBAPI.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "system/CFolderDecoration.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <sys/stat.h>

namespace {

// Handed in by the program when it shows windows (GUI thread only).
ISharedFolderPrompt *gSharedFolderPrompt = nullptr;

ISharedFolderPrompt *sharedFolderPrompt()
{
    return gSharedFolderPrompt;
}

// How the line for an unknown exception ends: the folder, link and move operations add "! ".
enum _UnknownText_
{
    eUnknownWithBang,
    eUnknownPlain
};

// Whatever body throws is logged as "Failed to " and the operation's log name, under the calling
// function's name, and swallowed. False when something was caught.
template <typename Body>
bool guarded(const char *function, const char *logName, _UnknownText_ unknown, Body body)
{
    return qvExceptionGuard(
        function, logName, unknown == eUnknownWithBang ? "! Unkown exception." : "Unkown exception.", body);
}

// The daemon is to stop watching the space's folder before the folder goes: a root vanishing under
// its watch is a root lost to it, which our own removal is not.
void waitForWatchRelease(quint32 spaceID)
{
    if (!CWatchReleases::shared().waitReleased(spaceID))
        QV_LOG_WARNING << "the file-system daemon did not confirm the end of its watch of space" << spaceID
                       << "- its folder goes all the same";
}

QString withoutTrailingSeparator(const QString &path)
{
    return CPathOperations::withoutTrailingSeparators(path);
}

bool entryStat(const QString &path, struct stat &st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool entryExists(const QString &path)
{
    struct stat st;
    return entryStat(path, st);
}

bool isSymbolicLinkEntry(const QString &path)
{
    struct stat st;
    return entryStat(path, st) && S_ISLNK(st.st_mode);
}

// The clean absolute form of a path and, when it exists, its form with every link resolved.
QStringList pathForms(const QString &path)
{
    QStringList forms;
    if (path.isEmpty())
        return forms;
    forms << QDir::cleanPath(QDir(path).absolutePath());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty() && !forms.contains(canonical))
        forms << canonical;
    return forms;
}

bool isSameOrInside(const QString &path, const QString &folder)
{
    return path == folder
        || (folder == QLatin1String("/") ? true : path.startsWith(folder + QLatin1Char('/')));
}

// Whether any form of `inner` is `outer` or lies below it.
bool anyInside(const QStringList &inner, const QStringList &outer)
{
    for (const QString &i : inner) {
        for (const QString &o : outer) {
            if (isSameOrInside(i, o))
                return true;
        }
    }
    return false;
}

// "\040" and its kind in a mount table field back to the character.
QString decodeMountField(const QByteArray &field)
{
    QByteArray decoded;
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                decoded += char(value);
                i += 3;
                continue;
            }
        }
        decoded += field.at(i);
    }
    return QFile::decodeName(decoded);
}

// A file system mounted below the folder (not on the folder itself), or empty. A deletion walk
// would go on into it, and what it holds is not the space's.
QString mountPointBelow(const QString &folder)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return QString();
    const QStringList forms = pathForms(folder);
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QString mountPoint = QDir::cleanPath(decodeMountField(fields.at(4)));
        for (const QString &form : forms) {
            if (form == QLatin1String("/") ? mountPoint != form
                                           : mountPoint.startsWith(form + QLatin1Char('/')))
                return mountPoint;
        }
    }
    return QString();
}

// Why a folder may never be deleted as a whole, whoever asks; empty when it may: it must be a
// plain absolute path, and neither the file-system root nor the home folder, the data folder,
// the archive group or the default spaces folder, nor hold one of them.
QString protectedFolderRefusal(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("no folder");
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("not an absolute path");
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral(".")) || parts.contains(QStringLiteral(".."))
        || path.contains(QChar(0)))
        return QStringLiteral("not a plain path");
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return QStringLiteral("the file-system root");
    QStringList protectedFolders;
    protectedFolders << QDir::homePath() << QV2GlobalData()->getUserAppPath()
                     << CIniFileSettings::instance()->getDefaultArchivGroupPath();
    QString defaultFolder;
    QV2GlobalData()->localSpaceDefaultFolder(defaultFolder, true);
    protectedFolders << defaultFolder;
    const QStringList forms = pathForms(clean);
    for (const QString &folder : protectedFolders) {
        if (!folder.isEmpty() && anyInside(pathForms(folder), forms))
            return QStringLiteral("holds %1").arg(folder);
    }
    return QString();
}

bool anySame(const QStringList &first, const QStringList &second)
{
    for (const QString &f : first) {
        if (second.contains(f))
            return true;
    }
    return false;
}

// One folder moved aside at a time in this process, so that two deletions never pick the same
// free name.
QMutex s_MoveAsideMutex;

} // namespace

CSpaceDeleter::CSpaceDeleter()
    : CSpaceDeleter(QString())
{
}

CSpaceDeleter::CSpaceDeleter(const QString &dataBaseName, CFSOperations *fileSystem)
    : QObject(nullptr)
    , m_DataBase(nullptr)
    , m_FileSystem(fileSystem)
    , m_SpaceID(0)
    , m_DeleteInArchive(false)
    , m_DeleteInFS(false)
    , m_DeleteOnServer(false)
    , m_DeleteInDB(false)
    , m_FolderInUse(false)
    , m_DataBaseName(dataBaseName)
{
}

CSpaceDeleter::~CSpaceDeleter()
{
    guarded(__FUNCTION__, "cleanupResources", eUnknownPlain, [&] {
        resetDBConnection();
        delete m_FileSystem;
        m_FileSystem = nullptr;
    });
}

void CSpaceDeleter::initDeleteSpace(unsigned int spaceID, const QString &spaceName,
    const QString &globalSpaceID, const QString &spacePath, bool deleteInFS, bool deleteInArchive,
    bool deleteOnServer, bool deleteInDB)
{
    m_SpaceID = spaceID;
    m_SpaceName = spaceName;
    m_GlobalSpaceID = globalSpaceID;
    m_SpacePath = spacePath;
    m_DeleteInFS = deleteInFS;
    m_DeleteInArchive = deleteInArchive;
    m_DeleteOnServer = deleteOnServer;
    m_DeleteInDB = deleteInDB;
    resetDBConnection();
    checkCookieFile();
}

void CSpaceDeleter::checkCookieFile()
{
    const char *const function = __FUNCTION__;
    QMutexLocker locker(&m_Mutex);
    guarded(__FUNCTION__, "checkCookieFile", eUnknownPlain, [&] {
        const QString refusal = spaceRootRefusal(m_SpacePath);
        if (!refusal.isEmpty()) {
            // Neither read nor written: the cookie file of such a folder is not this space's.
            QV_LOG_IN(function, QtCriticalMsg)
                << "no cookie check for the space folder" << m_SpacePath << "-" << refusal;
            return;
        }
        CGlobalData *data = QV2GlobalData();
        const QString deviceID = data->getGlobalDeviceID();
        const QString cookiePath
            = m_SpacePath + data->getDefaultSpaceCookieFilePath() + data->getDefaultSpaceCookieFileName();
        QV_LOG_IN(function, QtDebugMsg) << cookiePath;
        if (!fileSystem()->fileExists(cookiePath)) {
            QV_LOG_IN(function, QtCriticalMsg) << "no cookie file found";
            return;
        }
        CSpaceCookieFile cookies(cookiePath);
        if (!cookies.loadFile()) {
            QV_LOG_IN(function, QtCriticalMsg) << "failed to load cookie file";
            return;
        }
        QV_LOG_IN(function, QtDebugMsg) << "space cookie loaded ...";
        quint32 cookieID = 0;
        if (cookies.cookieExistsByGlobalSpaceID(m_GlobalSpaceID, cookieID)) {
            QV_LOG_IN(function, QtDebugMsg) << "cookie found with GlobalSpaceId - removing ...";
            cookies.removeCookie(cookieID);
        }
        if (cookies.cookieExistsByGlobalDeviceID(deviceID, cookieID)) {
            QV_LOG_IN(function, QtDebugMsg) << "cookie found with globalDeviceID - removing ...";
            cookies.removeCookie(cookieID);
        }
        if (cookies.getNumOfCookies() == 0) {
            // The folder that holds the file goes with the deletion run.
            QV_LOG_IN(function, QtDebugMsg) << "no more cookies ...";
            m_FolderInUse = false;
            return;
        }
        QV_LOG_IN(function, QtDebugMsg) << "more cookies ...";
        m_FolderInUse = true;
        ISharedFolderPrompt *prompt
            = CIniFileSettings::instance()->startGUI() ? sharedFolderPrompt() : nullptr;
        if (m_DeleteInFS) {
            QV_LOG_IN(function, QtDebugMsg) << "ask user ...";
            m_DeleteInFS = prompt && prompt->deleteSharedFolder();
        } else {
            QV_LOG_IN(function, QtDebugMsg) << "inform user ...";
            if (prompt)
                prompt->sharedFolderKept();
        }
        if (!m_DeleteInFS) {
            // The other installations keep their cookies.
            QV_LOG_IN(function, QtDebugMsg) << "save cookie file ...";
            if (!cookies.saveFile())
                QV_LOG_IN(function, QtCriticalMsg) << "failed to refresh space cookie";
        }
    });
}

void CSpaceDeleter::deleteSpace()
{
    quint32 code = eLocalFailed;
    QString url;
    runDeletion(code, url);
    // Reported only now: the space's lock and the deleter's mutex are free again, so a receiver
    // may act on the space at once.
    emit finished(m_SpaceID, code, m_SpaceName, url);
}

void CSpaceDeleter::runDeletion(quint32 &code, QString &url)
{
    const char *const function = __FUNCTION__;
    QMutexLocker mutex(&m_Mutex);
    // Waits for the space's lock; a refusal (an inactive space) is logged by the supervisor and
    // does not stop the run. A space the supervisor no longer lists (a leave takes it from the
    // supervisor before its folders go) has no lock anybody could take: nothing to wait for.
    // Released at the end of this scope, before the mutex.
    CWatchDogSpace listed(0);
    std::unique_ptr<CWatchDogSpaceLocker> locker;
    if (CWatchDog::instance()->getSpaceRecord(m_SpaceID, listed))
        locker.reset(new CWatchDogSpaceLocker(
            IStatusInfoProducer::moduleToInt(CModuleTypes::eSpaceDeleter), m_SpaceID, true, nullptr));
    else
        QV_LOG_DEBUG << "space" << m_SpaceID << "is not listed by the supervisor: no lock to wait for";

    quint32 result = eLocalFailed;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    guarded(__FUNCTION__, "deleteSpace", eUnknownPlain, [&] {
        // The model's values now, not those the request was made with.
        QString globalID;
        QString root;
        if (!spaces->getGlobalIDForSpace(m_SpaceID, globalID))
            QV_LOG_IN(function, QtCriticalMsg)
                << "space" << m_SpaceID << "is not in the space model any more";
        spaces->getSpacePathForSpace(m_SpaceID, root);
        QString defaultFolder;
        QV2GlobalData()->localSpaceDefaultFolder(defaultFolder, true);
        const bool insideDefaultFolder = !defaultFolder.isEmpty() && root.startsWith(defaultFolder);

        result = deleteSpaceInPrearchive(m_SpaceID);
        result = deleteSpaceInTransferIn(m_SpaceID);
        result = deleteSpaceInTransferOut(m_SpaceID);

        const QString refusal = spaceRootRefusal(root);
        if (!refusal.isEmpty()) {
            QV_LOG_IN(function, QtCriticalMsg)
                << "nothing deleted in the space folder" << root << "of space" << m_SpaceID << "-" << refusal;
            if (m_DeleteInFS || !m_FolderInUse)
                result = eLocalFailed;
        } else {
            if (!insideDefaultFolder) {
                QString parent;
                QString name;
                if (CPathOperations::splitPath(root, parent, name, false, true)) {
                    QV_LOG_IN(function, QtDebugMsg) << name;
                    QString linkFolder;
                    if (QV2GlobalData()->localSpaceDefaultFolder(linkFolder, true)) {
                        const QString link
                            = CPathOperations::concatPath(linkFolder, name, QString(), false, false);
                        // Only the link that leads to this space's folder is this space's.
                        if (!isSymbolicLinkEntry(link))
                            QV_LOG_IN(function, QtDebugMsg) << "no link of the space at" << link;
                        else if (!anySame(pathForms(QFileInfo(link).symLinkTarget()), pathForms(root)))
                            QV_LOG_IN(function, QtWarningMsg)
                                << "the link" << link << "leads elsewhere; left as it is";
                        else
                            deleteSymbolicLink(link);
                    } else {
                        QV_LOG_IN(function, QtCriticalMsg) << "Could not find " << linkFolder;
                    }
                }
            }
            QtMsgType decorationFailure = QtCriticalMsg;
            if (!resetFolderDecoration(root, decorationFailure))
                QV_LOG_IN(function, decorationFailure) << "failed to reset icon for space:" << root;
            if (m_DeleteInFS) {
                QV_LOG_IN(function, QtDebugMsg) << "delete Space in FS";
                waitForWatchRelease(m_SpaceID);
                result = deleteSpaceInFS(root);
            } else if (!m_FolderInUse) {
                result = deleteLocalXChangeFolder(root);
            }
        }

        if (m_DeleteInArchive) {
            QV_LOG_IN(function, QtDebugMsg) << "delete space from archive";
            // An empty or malformed id would name the archive of every space, or a folder
            // outside it.
            const QString spaceArchive = isWellFormedGlobalID(globalID)
                ? CArchiveManager::getSpaceArchiveFolder(globalID, true, false)
                : QString();
            if (!spaceArchive.isEmpty()) {
                result = deleteSpaceInFS(spaceArchive);
                // Blobs live under the id in upper case; older runs made the folder under the id
                // as written, which on a case-sensitive disk is another folder of the space.
                const QString asWritten
                    = CArchiveManager::getLocalArchiveFolder(true, false) + globalID + QLatin1Char('/');
                if (asWritten != spaceArchive && QFileInfo(asWritten).isDir()) {
                    const bool removed = deleteSpaceInFS(asWritten);
                    result = result && removed;
                }
            } else {
                QV_LOG_IN(function, QtCriticalMsg) << "no usable global id for space" << m_SpaceID
                                                   << "- its archive folder is left as it is";
                result = eLocalFailed;
            }
        }
    });

    bool handedOver = false;
    if (m_DeleteOnServer) {
        guarded(__FUNCTION__, "deleteSpace", eUnknownPlain, [&] {
            QString spaceURL;
            if (spaces->getSpaceURLForSpace(m_SpaceID, spaceURL) && !spaceURL.isEmpty()) {
                // The URL carries the depot's credentials: it is handed on, never logged.
                if (spaceURL.startsWith(QLatin1String("dav://")))
                    code = eServerDAV;
                else if (spaceURL.startsWith(QLatin1String("davs://")))
                    code = eServerDAVS;
                else
                    code = eServerOwnProtocol;
                url = spaceURL;
                handedOver = true;
            } else {
                QV_LOG_IN(function, QtCriticalMsg) << "Could not get SpaceURL for Space " << m_SpaceName;
            }
        });
    }
    if (handedOver)
        return;

    if (m_DeleteInDB) {
        guarded(__FUNCTION__, "deleteSpace", eUnknownPlain, [&] { dataBase()->deleteSpace(m_SpaceID); });
        // The connection belongs to this thread, which ends with the run.
        resetDBConnection();
    }
    code = result;
}

bool CSpaceDeleter::removeFolder(const QString &path, bool resetAttributes, const char *logName)
{
    const QString folder = withoutTrailingSeparator(path);
    bool result = false;
    bool moveAside = false;
    const bool ran = guarded(logName, logName, eUnknownWithBang, [&] {
        const QString refusal = protectedFolderRefusal(folder);
        if (!refusal.isEmpty()) {
            // Neither deleted nor moved aside.
            QV_LOG_IN(logName, QtCriticalMsg) << folder << "is not deleted -" << refusal;
            return;
        }
        if (isSymbolicLinkEntry(folder)) {
            // Only the link goes; what it leads to is not this space's to delete.
            QV_LOG_IN(logName, QtWarningMsg) << folder << "is a symbolic link; removing the link only";
            result = fileSystem()->deleteFile(folder, false);
            return;
        }
        if (!fileSystem()->directoryExists(folder)) {
            QV_LOG_IN(logName, QtWarningMsg) << "Directory:" << folder << "does not exist.";
            result = true;
            return;
        }
        const QString mountPoint = mountPointBelow(folder);
        if (!mountPoint.isEmpty()) {
            QV_LOG_IN(logName, QtCriticalMsg)
                << folder << "holds another file system mounted at" << mountPoint << "- not deleted";
            return;
        }
        if (resetAttributes
            && !fileSystem()->removeAttributes(folder,
                IFSOperations::EFileSystemAttribute(
                    IFSOperations::eFSAttributeReadOnly | IFSOperations::eFSAttributeFlag4)))
            QV_LOG_IN(logName, QtCriticalMsg) << "Error resetting fs attribute for folder shortcut" << folder;
        if (!fileSystem()->cleanDirectory(folder, true))
            QV_LOG_IN(logName, QtCriticalMsg) << folder << "failed to clean !!!";
        if (fileSystem()->deleteDirectory(folder, true)) {
            result = true;
            return;
        }
        QV_LOG_IN(logName, QtCriticalMsg) << folder << "failed to delete !!!";
        moveAside = true;
    });
    if (!ran || moveAside)
        result = moveDirForDelayedDelete(folder);
    return result;
}

bool CSpaceDeleter::moveDirForDelayedDelete(const QString &path)
{
    const char *const function = __FUNCTION__;
    bool moved = false;
    guarded(__FUNCTION__, "moveDirForDelayedDelete", eUnknownWithBang, [&] {
        const QString source = withoutTrailingSeparator(path);
        const QString toDelete
            = withoutTrailingSeparator(CArchiveManager::getLocalToDeleteFolder(true, true));
        const QString name = folderNameForSpace(m_SpaceName, m_SpaceID);
        QMutexLocker locker(&s_MoveAsideMutex);
        // Every folder gets a destination of its own: nothing already waiting there is replaced.
        QString destination;
        for (int n = 1; n <= 100000 && destination.isEmpty(); ++n) {
            const QString candidate
                = toDelete + QLatin1Char('/') + (n == 1 ? name : name + QStringLiteral("_%1").arg(n));
            if (!entryExists(candidate))
                destination = candidate;
        }
        if (!destination.isEmpty() && fileSystem()->moveDirectory(source, destination, false)) {
            QV_LOG_IN(function, QtDebugMsg) << source << "moved to" << destination << "for delayed deletion";
            moved = true;
            return;
        }
        QV_LOG_IN(function, QtCriticalMsg) << path << "failed to move for delayed deletion !!!";
    });
    return moved;
}

bool CSpaceDeleter::deleteSpaceInPrearchive(unsigned int spaceID)
{
    const char *const function = __FUNCTION__;
    QString folder;
    if (!guarded(__FUNCTION__, "deleteSpaceInPrearchive", eUnknownWithBang,
            [&] { folder = CArchiveManager::getLocalPreArchive(spaceID, true, true); }))
        return false;
    QV_LOG_IN(function, QtDebugMsg) << folder;
    return removeFolder(folder, false, "deleteSpaceInPrearchive");
}

bool CSpaceDeleter::deleteSpaceInTransferIn(unsigned int spaceID)
{
    const char *const function = __FUNCTION__;
    QString folder;
    if (!guarded(__FUNCTION__, "deleteSpaceInTransferIn", eUnknownWithBang,
            [&] { folder = QV2GlobalData()->getLocalTransferInFolder(spaceID, true); }))
        return false;
    QV_LOG_IN(function, QtDebugMsg) << folder;
    return removeFolder(folder, false, "deleteSpaceInTransferIn");
}

bool CSpaceDeleter::deleteSpaceInTransferOut(unsigned int spaceID)
{
    const char *const function = __FUNCTION__;
    QString folder;
    if (!guarded(__FUNCTION__, "deleteSpaceInTransferOut", eUnknownWithBang,
            [&] { folder = QV2GlobalData()->getLocalTransferOutFolder(spaceID, true); }))
        return false;
    QV_LOG_IN(function, QtDebugMsg) << folder;
    return removeFolder(folder, false, "deleteSpaceInTransferOut");
}

bool CSpaceDeleter::deleteLocalXChangeFolder(const QString &spacePath)
{
    const char *const function = __FUNCTION__;
    // A relative exchange folder would be looked for in the working directory.
    if (spacePath.isEmpty()) {
        QV_LOG_IN(function, QtCriticalMsg) << "no space folder given; no exchange folder deleted";
        return false;
    }
    return removeFolder(CPathOperations::concatPath(
                            spacePath, QV2GlobalData()->localXChangeFolder(), QString(), false, false),
        false, "deleteLocalXChangheFolder");
}

bool CSpaceDeleter::deleteSpaceInFS(const QString &path)
{
    return removeFolder(path, true, "deleteSpaceInFS");
}

bool CSpaceDeleter::deleteFolderShortcut(const QString &path)
{
    return removeFolder(path, true, "deleteFolderShortcut");
}

bool CSpaceDeleter::deleteSymbolicLink(const QString &path)
{
    const char *const function = __FUNCTION__;
    return guarded(__FUNCTION__, "deleteSymbolicLink", eUnknownWithBang, [&] {
        const QString link = withoutTrailingSeparator(path);
        struct stat st;
        if (!entryStat(link, st))
            return;
        if (S_ISLNK(st.st_mode)) {
            // The link itself, never what it leads to.
            if (!fileSystem()->deleteFile(link, false))
                QV_LOG_IN(function, QtCriticalMsg) << "Error deleting symbolic Link for space" << link;
        } else if (S_ISDIR(st.st_mode)) {
            // A real folder of that name is somebody's folder, not the space's link.
            QV_LOG_IN(function, QtWarningMsg)
                << link << "is a folder, not a link of the space; left as it is";
        }
    });
}

bool CSpaceDeleter::deleteShellLink(const QString &path)
{
    const char *const function = __FUNCTION__;
    return guarded(__FUNCTION__, "deleteShellLink", eUnknownWithBang, [&] {
        if (fileSystem()->fileExists(path) && !fileSystem()->deleteFile(path, false))
            QV_LOG_IN(function, QtCriticalMsg) << "Error deleting shortcut for space" << path;
    });
}

bool CSpaceDeleter::deleteSpaceInDB(unsigned int spaceID)
{
    const char *const function = __FUNCTION__;
    bool deleted = false;
    guarded(__FUNCTION__, "deleteSpace", eUnknownPlain, [&] {
        deleted = dataBase()->deleteSpace(spaceID);
        if (deleted)
            QV_LOG_IN(function, QtDebugMsg) << "Space:" << spaceID << "deleted ...";
        else
            QV_LOG_IN(function, QtDebugMsg) << "Space:" << spaceID << "failed to delete !!!";
    });
    return deleted;
}

bool CSpaceDeleter::resetFolderDecoration(const QString &path, QtMsgType &failureLevel)
{
    CFolderDecoration decoration;
    const bool reset = decoration.resetDecoration(path);
    failureLevel = decoration.failureLevel();
    return reset;
}

CDBAPI *CSpaceDeleter::dataBase()
{
    if (!m_DataBase) {
        // The thread's number, "_SpaceDeleter_" and its name: the connection is this thread's.
        const QString owner = QString::number(CBasicThread::getCurrentThreadId())
            + QStringLiteral("_SpaceDeleter_") + QString::fromLatin1(CBasicThread::getCurrentThreadName());
        m_DataBase = new CDBAPI(owner, m_DataBaseName);
    }
    return m_DataBase;
}

CFSOperations *CSpaceDeleter::fileSystem()
{
    if (!m_FileSystem)
        m_FileSystem = new CFSOperations();
    return m_FileSystem;
}

void CSpaceDeleter::resetDBConnection()
{
    guarded(__FUNCTION__, "resetDBConnection", eUnknownPlain, [&] {
        CDBAPI *dataBase = m_DataBase;
        m_DataBase = nullptr;
        delete dataBase;
    });
}

void CSpaceDeleter::cleanUpFolderToDelete()
{
    const char *const function = __FUNCTION__;
    guarded(__FUNCTION__, "cleanupFolderToDelete", eUnknownPlain, [&] {
        const QString folder = withoutTrailingSeparator(CArchiveManager::getLocalToDeleteFolder(true, true));
        if (!fileSystem()->directoryExists(folder)) {
            QV_LOG_IN(function, QtWarningMsg) << "Directory:" << folder << "does not exist.";
            return;
        }
        if (!fileSystem()->cleanDirectory(folder, true))
            QV_LOG_IN(function, QtCriticalMsg) << "cleaning up" << folder << "failed";
    });
}

QString CSpaceDeleter::spaceRootRefusal(const QString &spacePath)
{
    const QString refusal = protectedFolderRefusal(spacePath);
    if (!refusal.isEmpty())
        return refusal;
    const QString clean = QDir::cleanPath(spacePath);
    if (isSymbolicLinkEntry(clean))
        return QStringLiteral("a symbolic link");
    // The program's own data (archives, database, keys) holds no space folder.
    if (anyInside(pathForms(clean), pathForms(QV2GlobalData()->getUserAppPath())))
        return QStringLiteral("inside the program's data folder");
    return QString();
}

bool CSpaceDeleter::isWellFormedGlobalID(const QString &globalID)
{
    static const QRegularExpression cForm(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return cForm.match(globalID).hasMatch();
}

QString CSpaceDeleter::folderNameForSpace(const QString &spaceName, unsigned int spaceID)
{
    return CSpacePathGuard::spaceFolderName(spaceName, spaceID);
}

void CSpaceDeleter::setSharedFolderPrompt(ISharedFolderPrompt *prompt)
{
    gSharedFolderPrompt = prompt;
}
