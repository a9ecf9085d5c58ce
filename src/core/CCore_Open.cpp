// Opening, downloading and revealing files and versions on the user's request. Everything here
// runs in the GUI thread inside the emission of the controller's signal; only a download request
// leaves it.
#include "CCore.h"

#include "CFileBrowser.h"
#include "QV2Interfaces/ICoreViews.h"
#include "archiveManager/CFileVersionControler.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "dbapi/CFileEntry.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Turns a request that names a space, a file and a version into an opened path, an announced
// download or an early end. The plain file slots pass the given path straight on, while the
// version slots meet in openVersion, which decides from the database whether to download, to
// restore from the archive or to open the file in the space. Paths built from stored parts go
// through currentFilePath, which first has relocateSpaceRoot confirm or replace the root and then
// checks the parts against it.
const int cOpenShowCommand = CFileBrowser::eShowNormal;

} // namespace

// The path is used as given and the ids only reach the log. The false passed to the opener marks
// the file as no restored copy; openVersion passes true there for a version taken from the
// archive.
void CCore::onFileOpen(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath)
{
    QV_LOG_DEBUG << spaceID << fileID << versionID << filePath;
    CFileBrowser opener(m_DesktopLauncher);
    opener.openFile(filePath, false, cOpenShowCommand);
}

void CCore::onFileOpenWith(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath)
{
    QV_LOG_DEBUG << spaceID << fileID << versionID << filePath;
    CFileBrowser opener(m_DesktopLauncher);
    opener.openFileWithApplication(filePath, QString(), false, cOpenShowCommand);
}

// The blob is announced before the transfer view is asked for its index, so that an entry added
// during the emission can already be found. If the view sets no index, doShowVersionDownload still
// goes out, with an invalid one.
void CCore::requestDownload(quint32 spaceID, const QString &globalID, const QString &fileName)
{
    emit doAddBlobForDownload(spaceID, globalID, fileName);
    QModelIndex index;
    m_Views->transferSelectDownload(spaceID, globalID, index);
    emit doShowVersionDownload(index);
}

// The download's name is the last part of the given path: "docs/plan.txt" is requested as
// "plan.txt". An exception in the look-up ends the slot before anything is announced.
void CCore::onFileDownload(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath)
{
    QV_LOG_DEBUG << spaceID << fileID << versionID << filePath;
    QByteArray globalID;
    if (!qvExceptionGuard(__FUNCTION__, "getGlobalVersionIDByID", "! Unkown exception.",
            [&] { dataBase()->getGlobalVersionIDByID(spaceID, versionID, globalID, false); }))
        return;
    requestDownload(spaceID, CCore::globalIDText(globalID), QFileInfo(filePath).fileName());
}

// Unlike onFileDownload, the name comes from the file's row and the path is only logged. Without a
// row the name stays empty and the download is requested all the same, since the global id
// identifies the blob.
void CCore::onVersionDownload(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath)
{
    QV_LOG_DEBUG << spaceID << fileID << versionID << filePath;
    QByteArray globalID;
    QString fileName;
    if (!qvExceptionGuard(__FUNCTION__, "onVersionDownload", "! Unkown exception.", [&] {
            dataBase()->getGlobalVersionIDByID(spaceID, versionID, globalID, false);
            std::unique_ptr<CFileEntry> file(dataBase()->getFileByID(spaceID, fileID));
            if (file)
                fileName = file->getName();
        }))
        return;
    requestDownload(spaceID, CCore::globalIDText(globalID), fileName);
}

// Builds the path of the file as it lies in the space. An empty result means that the root is
// unknown, could not be found again or that the parts were refused; openVersion then opens
// nothing.
QString CCore::currentFilePath(quint32 spaceID, const QString &folder, const QString &name, bool makeAbsolute)
{
    QString root;
    if (!m_SpaceController->getSpacePathForSpace(spaceID, root)) {
        QV_LOG_WARNING << "Could not get spacePath for Space " << spaceID;
        return QString();
    }
    // Must come before the guard: the call may replace root, and the parts have to be checked
    // against the root that the path is finally built from.
    if (!relocateSpaceRoot(spaceID, root))
        return QString();
    // The folder and name came from the member who made the file: they name a file inside the
    // space or nothing.
    if (!CSpacePathGuard::isInsideSpace(root, folder, name)) {
        QV_LOG_WARNING << "refused to open a file outside its space" << spaceID;
        return QString();
    }
    // Single separators between root, folder and name, whatever ends the stored parts.
    if (makeAbsolute)
        return QDir::cleanPath(
            CPathOperations::makeAbsolutePath(root, folder, false) + QLatin1Char('/') + name);
    return QDir::cleanPath(
        CPathOperations::concatPath(root, folder, QString(), false, false) + QLatin1Char('/') + name);
}

namespace {

// The kind selects the opener call inside openVersion. The form of the path is fixed by the
// currentPath callback of each slot, so a further kind needs a decision in both places.
enum EOpenKind
{
    eOpenDefault,
    eOpenWith
};

} // namespace

// Both version slots share one road; kind picks the opener call and the path form.
static void openVersion(CDBSpaceModelAPI *db, IDesktopLauncher *launcher, CExternalSpaceController *spaces,
    quint32 spaceID, quint32 fileID, quint32 versionID, EOpenKind kind, const char *function,
    const std::function<QString(const QString &, const QString &)> &currentPath,
    const std::function<void(const QString &, const QString &)> &download)
{
    const char *operation = kind == eOpenWith ? "onVersionOpenWith" : "onVersionOpen";
    CFileBrowser opener(launcher);
    // Carries the restored flag through to either opener call, so the branches below need not know
    // which kind was asked for.
    auto open = [&](const QString &path, bool restored) {
        if (kind == eOpenWith)
            opener.openFileWithApplication(path, QString(), restored, cOpenShowCommand);
        else
            opener.openFile(path, restored, cOpenShowCommand);
    };

    unsigned int currentID = 0;
    CDBVersionEntry version;
    // A missing row is thrown as an exception so that it leaves by the same exit as a database
    // failure; otherwise the empty version entry would be judged below as if it were a stored one.
    if (!qvExceptionGuard(function, operation, " Unkown exception.", [&] {
            db->getCurrentVersionID(spaceID, fileID, currentID, false);
            if (!db->getVersionEntryByLocalID(spaceID, versionID, version))
                throw std::runtime_error("no such version");
        }))
        return;

    // Tested before the comparison with the current version: a version that is not archived is
    // downloaded even if it is the current one.
    if (!version.isArchived()) {
        QByteArray globalID;
        QString name;
        if (!qvExceptionGuard(function, operation, " Unkown exception.", [&] {
                db->getGlobalVersionIDByID(spaceID, versionID, globalID, false);
                std::unique_ptr<CFileEntry> file(db->getFileByID(spaceID, fileID));
                if (file)
                    name = file->getName();
            }))
            return;
        download(CCore::globalIDText(globalID), name);
        return;
    }

    // An older version is opened as a copy restored from the archive. With current version 7, a
    // request for 5 goes this way, while a request for 7 opens the file in the space further down.
    if (versionID != currentID) {
        QString globalSpaceID;
        if (!spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
            QV_LOG_IN(function, QtCriticalMsg) << "Could not get GlobalID for Space " << spaceID;
            return;
        }
        // The restore writes the path of the copy into restored; if it fails, nothing is opened.
        CFileVersionControler restore(db);
        QString restored;
        if (restore.restoreFileVersionFromArchive(
                spaceID, versionID, fileID, globalSpaceID, restored, QString(), QString(), true, true))
            open(restored, true);
        return;
    }

    // The opener runs inside the guard as well, so an exception from it does not leave the slot.
    qvExceptionGuard(function, operation, " Unkown exception.", [&] {
        std::unique_ptr<CFileEntry> file(db->getFileByID(spaceID, fileID));
        if (!file)
            return;
        const QString path = currentPath(file->getPath(), file->getName());
        if (!path.isEmpty())
            open(path, false);
    });
}

// The given path is only logged; the one opened is rebuilt from the file's row. The callbacks
// capture by reference, which holds because openVersion calls them before it returns and keeps
// neither.
void CCore::onVersionOpen(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath)
{
    QV_LOG_DEBUG << spaceID << fileID << versionID << filePath;
    openVersion(
        dataBase(), m_DesktopLauncher, m_SpaceController, spaceID, fileID, versionID, eOpenDefault,
        __FUNCTION__,
        [&](const QString &folder, const QString &name) {
            return currentFilePath(spaceID, folder, name, false);
        },
        [&](const QString &globalID, const QString &name) { requestDownload(spaceID, globalID, name); });
}

void CCore::onVersionOpenWith(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath)
{
    QV_LOG_DEBUG << spaceID << fileID << versionID << filePath;
    openVersion(
        dataBase(), m_DesktopLauncher, m_SpaceController, spaceID, fileID, versionID, eOpenWith, __FUNCTION__,
        [&](const QString &folder, const QString &name) {
            // True asks for the absolute form, the one difference in the path from onVersionOpen.
            return currentFilePath(spaceID, folder, name, true);
        },
        [&](const QString &globalID, const QString &name) { requestDownload(spaceID, globalID, name); });
}

// True means that root can be used, either unchanged or as replaced by the search; after false the
// callers must stop. The root is both input and output, so a caller that needs the old value has
// to keep a copy.
bool CCore::relocateSpaceRoot(quint32 spaceID, QString &root)
{
    // Without an observer (no supervisor yet) the stored root is taken as it is.
    CFSSpaceObserver *observer = CFSSpaceObserver::existingInstance();
    if (!observer || observer->spaceRootPathExists(spaceID))
        return true;
    QV_LOG_WARNING << "lost space root path - searching ..." << spaceID << root;
    bool found = false;
    // An exception during the search counts as a root that was not found.
    if (!qvExceptionGuard(__FUNCTION__, "refreshSpaceRootPath", "! Unkown exception.",
            [&] { found = observer->refreshSpaceRootPath(spaceID, root, dataBase()); }))
        return false;
    if (!found)
        QV_LOG_WARNING << "failed to find space space root path" << spaceID << root;
    return found;
}

void CCore::onShowInFileSys(QString filePath, quint32 spaceID)
{
    QString path = filePath;
    QString oldRoot;
    // Without an observer both roots stay empty, relocateSpaceRoot agrees, and the path is shown
    // as given.
    if (CFSSpaceObserver *observer = CFSSpaceObserver::existingInstance())
        observer->getSpaceRootPathByID(spaceID, oldRoot);
    // The copy lets a move be noticed. If the root goes from "/a/Space" to "/b/Space", the path
    // "/a/Space/x.txt" keeps its tail "/x.txt" and becomes "/b/Space/x.txt".
    QString newRoot = oldRoot;
    if (!relocateSpaceRoot(spaceID, newRoot))
        return;
    // A path inside a moved root is shown inside its new place.
    if (newRoot != oldRoot && !oldRoot.isEmpty() && path.startsWith(oldRoot))
        path = newRoot + path.mid(oldRoot.size());
    CFileBrowser opener(m_DesktopLauncher);
    opener.showInFileSystem(path, cOpenShowCommand);
}
