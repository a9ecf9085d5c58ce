// The space check at core start: every active space gets back its hidden exchange folders and
// its space cookie file when they went missing.
#include "CCore.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CSpaceCookie.h"
#include "IniFile/CSpaceCookieFile.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "system/linux/CFSVolumeInformationLinux.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>

namespace {

// Repairs the folder structure of active spaces without touching what is still there. For each
// space whose root exists, the exchange folders are restored first and the cookie file after them,
// and that file is written only if it is missing. A problem with one space's folders or cookie is
// logged and the loop moves on, so the result tells whether the pass ran to its end, not whether
// every space was repaired.
const char cSpaceCheckName[] = "reorganize quorvex folders and files";

QString inSpace(const QString &root, const QString &name)
{
    return CPathOperations::concatPath(root, name, QString(), false, false);
}

// A failed query and a drive that is neither removable nor fixed both end as eUnknown, so a cookie
// can be made in either case. The writable flag is filled by the query but not used.
CSpaceCookie::_DriveType cookieDriveType(const QString &root)
{
    CFSVolumeInformationLinux volume;
    CFSVolumeInformationLinux::_LinuxFSDriveType_ type = CFSVolumeInformationLinux::eDriveUnknown;
    bool writable = false;
    if (!volume.getDriveTypeByPath(root, type, writable))
        return CSpaceCookie::eUnknown;
    switch (type) {
    case CFSVolumeInformationLinux::eDriveRemovable:
        return CSpaceCookie::eRemovable;
    case CFSVolumeInformationLinux::eDriveFixed:
        return CSpaceCookie::eFixed;
    default:
        return CSpaceCookie::eUnknown;
    }
}

} // namespace

// Shared with space creation, so a restored cookie has the same form as a first one. It ties this
// device's global ID to the space's and stamps the current time, so two calls for one space can
// differ.
CSpaceCookie CCore::makeSpaceCookie(const QString &root, const QString &globalSpaceID)
{
    CSpaceCookie::_SpaceCookieIdentification_ identification;
    identification.m_GlobalDeviceID = QV2GlobalData()->getGlobalDeviceID();
    identification.m_GlobalSpaceID = globalSpaceID;
    CSpaceCookie::_SpaceCookieVolumeDescription_ description;
    // No serial number is read: the volume is described by drive type and file system name only.
    description.m_SerialNumber = 0;
    description.m_DriveType = cookieDriveType(root);
    description.m_FileSystem = CFSVolumeInformationLinux().getFileSystemName(root);
    return CSpaceCookie(
        0, 2, 0, QDateTime::currentDateTime(), CSpaceCookie::currentPlatform(), identification, description);
}

bool CCore::checkSpaces()
{
    bool done = false;
    // The guard encloses the whole loop: an exception at one space ends the pass for those after
    // it, and done stays false.
    qvExceptionGuard(__FUNCTION__, cSpaceCheckName, "! Unkown exception.", [&] {
        CGlobalData *global = QV2GlobalData();
        QList<quint32> spaceIDs;
        QStringList roots;
        QStringList globalSpaceIDs;
        // The three lists are read by one index, so unequal lengths are refused before the loop.
        // With three IDs but two roots, roots.at(2) would be out of range.
        if (!CExternalSpaceController::instance()->getActiveSpaceGlobalIDsAndRoots(
                spaceIDs, roots, globalSpaceIDs)
            || roots.size() != spaceIDs.size() || globalSpaceIDs.size() != spaceIDs.size()) {
            QV_LOG_CRITICAL << "Could not getActiveSpaceGlobalIDsAndRoots";
            // Leaves only the lambda; checkSpaces then returns false.
            return;
        }

        const QStringList folders {
            global->localXChangeFolder(), global->localXChangeInFolder(), global->localXChangeOutFolder()};
        // Path and file name joined, still relative to a space root; inSpace puts the root in
        // front for each space.
        const QString cookieName
            = global->getDefaultSpaceCookieFilePath() + global->getDefaultSpaceCookieFileName();

        CFSOperations fs;
        for (int i = 0; i < spaceIDs.size(); ++i) {
            const QString &root = roots.at(i);
            // A lost space folder is the start-up's space-path check's business.
            if (root.isEmpty() || !fs.directoryExists(root))
                continue;

            // Carries a failure out of the inner loop, where a continue would only go on to the
            // next folder. The first folder that cannot be created ends the work on this space, so
            // no cookie is written for it either.
            bool foldersThere = true;
            for (const QString &folder : folders) {
                const QString path = inSpace(root, folder);
                if (fs.directoryExists(path))
                    continue;
                if (!fs.createDirectory(path, QDateTime(), QDateTime(), QDateTime(),
                        IFSOperations::eFSAttributeNone, false)) {
                    QV_LOG_WARNING << "failed to create" << path;
                    foldersThere = false;
                    break;
                }
            }
            if (!foldersThere)
                continue;

            const QString cookiePath = inSpace(root, cookieName);
            // An existing cookie file is left unopened, whatever it contains; merging or replacing
            // entries happens in makeSpaceFolders.
            if (fs.fileExists(cookiePath))
                continue;

            CSpaceCookieFile cookieFile(cookiePath);
            const CSpaceCookie cookie = makeSpaceCookie(root, globalSpaceIDs.at(i));
            // saveFile runs only after the cookie was added. A failure of either is logged and
            // does not change the result.
            if (!cookieFile.addCookie(cookie) || !cookieFile.saveFile())
                QV_LOG_WARNING << "failed to create cookie file ..." << cookiePath;
        }
        // Reached once the loop has gone through all spaces, including those skipped; with no
        // active space it is reached at once.
        done = true;
    });
    return done;
}
