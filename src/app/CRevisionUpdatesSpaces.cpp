// The repairs of the spaces' state at every start: errors whose cause is gone
// are cleared, host limits are tried again, and space folders that cannot be
// found are looked for again or reported. A folder that is away never makes a
// space look emptied: the space keeps its data and is only marked.

#include "CRevisionUpdates.h"
#include "CRevisionUpdatesGuard.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSpaceCookieFile.h"
#include "app/CSpacePathRepair.h"
#include "dbapi/CDBSpaceMetaEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "fsapi/CFSOperations.h"
#include "gui/dialogs/CDialogSpacePathCheck.h"
#include "misc/CPathOperations.h"
#include "system/linux/CFSVolumeInformationLinux.h"
#include "threading/LogMessageTemplate.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cxxabi.h>

namespace {

const char *const cResetUnknown = "Unkown exception.";

// Whether a person can answer the space path dialog here: a widget application on a real
// display (not the offscreen or minimal platform). Without one the spaces are ignored for now.
bool screenToAskOn()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Space errors.
const quint32 cErrorNone = 0;
const quint32 cErrorLogin = 1;
const quint32 cErrorParser = 5;
const quint32 cErrorRootPathLost = 6;
const quint32 cErrorRootPathInvalid = 7;

// Space statuses.
const quint32 cStatusNone = 0;
const quint32 cStatusDiskLimit = 8;
const quint32 cStatusTrafficLimitBit = 32;

const char *const cMetaFileSystemType = "QV2_INTERNAL_FILESYSTEM";
const char *const cMetaFileSystemName = "SPACE_FS";
const char *const cMetaErrorParser = "SPACE_ERROR_PARSER";
const char *const cMetaErrorLogin = "SPACE_ERROR_LOGIN";

CDBSpaceMetaEntry spaceMeta(quint32 spaceId, const QString &type, const QString &name, const QString &value)
{
    CDBSpaceMetaEntry entry;
    entry.setSpaceID(spaceId);
    entry.setType(type.toUtf8());
    entry.setName(name.toUtf8());
    entry.setValue(value);
    return entry;
}

// Frees the records of a list when it goes out of scope, whatever happens.
struct SSpaceListOwner
{
    QList<CSpaceEntry *> list;
    ~SSpaceListOwner()
    {
        qDeleteAll(list);
        list.clear();
    }
};

} // namespace

void CRevisionUpdates::deleteSpaceMetaOfSpaces(const QList<CSpaceEntry *> &spaces, const QString &name)
{
    CDBSpaceModelAPI *db = dataBase();
    for (const CSpaceEntry *space : spaces)
        db->deleteSpaceMetaByName(spaceMeta(space->getSpaceID(), QString(), name, QString()));
}

void CRevisionUpdates::markRootPathLost(const CSpaceEntry &space)
{
    CDBSpaceModelAPI *db = dataBase();
    db->setSpaceError(space.getSpaceID(), cErrorRootPathLost);
    db->setSpaceTransferState(space.getSpaceID(), 0);
}

void CRevisionUpdates::resetSpacesUpdate()
{
    SSpaceListOwner spaces;
    qvRevisionGuard("resetSpaceUpdate", cResetUnknown, [&] {
        CDBSpaceModelAPI *db = dataBase();
        db->getSpacesNoUserInfo(spaces.list);
        for (const CSpaceEntry *space : qAsConst(spaces.list)) {
            QV_LOG_DEBUG << space->getSpaceName() << space->getSpaceStatus();
            if (space->getSpaceError() == cErrorParser) {
                db->setSpaceError(space->getSpaceID(), cErrorNone);
                // The messages skipped while the parser was outdated are read now.
                db->resetTransferInStateUpdate(space->getSpaceID());
                QV_LOG_DEBUG << space->getSpaceID();
            }
        }
        deleteSpaceMetaOfSpaces(spaces.list, QLatin1String(cMetaErrorParser));
    });
}

void CRevisionUpdates::checkSpacesPathAndResetTraffic(int showSteps)
{
    SSpaceListOwner spaces;
    // Records of `spaces` until they are handed over, then owned here.
    QList<CSpaceEntry *> unreachable;
    bool handedOver = false;

    qvRevisionGuard("getSpaces", cResetUnknown, [&] {
        CDBSpaceModelAPI *db = dataBase();
        db->getSpaces(spaces.list);

        for (CSpaceEntry *space : qAsConst(spaces.list)) {
            const QString root = space->getSpaceRoot();
            if (root.isEmpty() || !QFileInfo::exists(root)) {
                unreachable.append(space);
                continue;
            }
            if (!checkCookie(root, space->getGlobalSpaceID())) {
                QV_LOG_DEBUG << "checkCookie";
                unreachable.append(space);
                continue;
            }

            // The values read above decide, not those written on the way.
            const quint32 spaceId = space->getSpaceID();
            const quint32 error = space->getSpaceError();
            const quint32 status = space->getSpaceStatus();
            if (error == cErrorRootPathLost) {
                db->setSpaceError(spaceId, cErrorNone);
                db->setSpaceTransferState(spaceId, 1);
            } else {
                const CDBSpaceMetaEntry fileSystem = spaceMeta(spaceId, QLatin1String(cMetaFileSystemType),
                    QLatin1String(cMetaFileSystemName), QString());
                if (!db->spaceMetaExists(fileSystem)) {
                    CFSVolumeInformationLinux volume;
                    db->insertSpaceMeta(spaceMeta(spaceId, QLatin1String(cMetaFileSystemType),
                        QLatin1String(cMetaFileSystemName), volume.getFileSystemName(root)));
                }
            }
            if (status & cStatusTrafficLimitBit)
                db->setSpaceState(spaceId, cStatusNone);
            if (status == cStatusDiskLimit)
                db->setSpaceState(spaceId, cStatusNone);
            if (error == cErrorLogin) {
                db->setSpaceError(spaceId, cErrorNone);
                deleteSpaceMetaOfSpaces(spaces.list, QLatin1String(cMetaErrorLogin));
            }
            if (error == cErrorRootPathInvalid)
                db->setSpaceError(spaceId, cErrorNone);
            if (space->getURL().startsWith(QLatin1String("dav")) && space->getDeleted()) {
                db->setSpaceDeleted(spaceId, 0);
                db->setSpaceState(spaceId, cStatusNone);
            }
        }

        // A portable installation that moved takes its spaces along: look
        // for each folder again below the program's folder.
        const QString workingDirectory = QV2GlobalData()->workingDirectory();
        for (int i = unreachable.size() - 1; i >= 0; --i) {
            const CSpaceEntry *space = unreachable.at(i);
            const QString candidate = workingDirectory + space->getSpaceRoot().mid(1);
            if (QFileInfo::exists(candidate) && checkCookie(candidate, space->getGlobalSpaceID())) {
                db->setSpaceRootPath(space->getSpaceID(), candidate);
                unreachable.removeAt(i);
            }
        }

        // The records still unreachable change hands: to the dialog or to
        // the clean-up below.
        for (CSpaceEntry *space : qAsConst(unreachable))
            spaces.list.removeOne(space);
        handedOver = true;
        QV_LOG_DEBUG << unreachable.size();

        if (unreachable.isEmpty())
            return;
        if (showSteps != 0 && CSingleton<CIniFileSettings>::instance()->startGUI() && screenToAskOn()) {
            CSpacePathRepair repair;
            CDialogSpacePathCheck dialog(unreachable, repair, nullptr);
            dialog.showDlg();
            return;
        }
        // Nobody to ask (an automatic start, no GUI, or no screen): the space
        // keeps its data and waits with its transfers off until its folder
        // is back, which the next start notices.
        qvRevisionGuard("onSkipSpace", cResetUnknown, [&] {
            for (const CSpaceEntry *space : qAsConst(unreachable))
                markRootPathLost(*space);
        });
    });

    // The dialog frees the records it took out; the rest are freed here.
    if (handedOver)
        qDeleteAll(unreachable);
    unreachable.clear();
}

bool CRevisionUpdates::checkCookie(const QString &spacePath, const QString &globalSpaceID) const
{
    CGlobalData *data = QV2GlobalData();
    const QString cookiePath = CPathOperations::concatPath(spacePath,
        data->getDefaultSpaceCookieFilePath() + data->getDefaultSpaceCookieFileName(), QString(), false,
        false);
    QV_LOG_DEBUG << "searching for cookie file" << cookiePath;

    bool exists = false;
    try {
        CFSOperations fileSystem;
        exists = fileSystem.fileExists(cookiePath);
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        // Something other than a file where the cookie belongs.
        delete e;
    } catch (...) {
    }
    if (!exists) {
        QV_LOG_WARNING << "no cookie file found";
        return false;
    }

    CSpaceCookieFile cookieFile(cookiePath);
    if (!cookieFile.loadFile()) {
        QV_LOG_WARNING << "failed to load cookie file";
        return false;
    }
    quint32 cookieId = 0;
    if (cookieFile.cookieExistsByGlobalSpaceID(globalSpaceID, cookieId)) {
        QV_LOG_DEBUG << "cookieExistsByGlobalSpaceID";
        return true;
    }
    return false;
}
