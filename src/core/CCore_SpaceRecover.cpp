// Recovering a deleted space: the old local copy is moved aside or deleted, the space leaves the
// database and the model, and it is made anew from its space access file.
#include "CCore.h"

#include "EventsAndMessages/CWatchReleases.h"
#include "QV2Interfaces/ICoreViews.h"
#include "core/CWatchDog.h"
#include "fsapi/CFSOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

const int cRecoverCriticalBox = 2;
const int cRecoverWarningBox = 1;
const int cRecoverOkButton = 0x400;
const quint32 cRecoverNoticeType = 0;
const quint32 cRecoverNoticeInterval = 10000;

// Any entry counts as taken, also a file or a dangling link: the rename could not replace it.
bool recoveryNameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString CCore::recoveryBackupPath(QString spacePath)
{
    if (spacePath.endsWith(QLatin1Char('/')))
        spacePath.chop(1);
    // A root folder or an empty path has no place beside it to move to.
    if (spacePath.isEmpty() || !QDir::isAbsolutePath(spacePath))
        return QString();
    QString candidate = spacePath + QStringLiteral("_backup");
    quint32 counter = 0;
    while (recoveryNameTaken(candidate)) {
        ++counter;
        QV_LOG_DEBUG << "renaming " << spacePath << " to " << spacePath << "_backup_" << counter;
        candidate = spacePath + QStringLiteral("_backup_") + QString::number(counter);
    }
    return candidate;
}

void CCore::onRecoverSpaceCheck(quint32 spaceID, QString spaceName)
{
    if (checkSpaceOnline(spaceID))
        emit doRecoverSpace(spaceID, spaceName);
}

void CCore::onRecoverSpace(QString globalSpaceID, bool deleteSpaceFolder)
{
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    unsigned int spaceID = 0;
    if (!spaces->getSpaceIDByGlobalID(globalSpaceID, spaceID)) {
        QV_LOG_WARNING << "Could not get SpaceID for Space " << globalSpaceID;
        return;
    }
    // No module may touch the space's files from here on.
    CWatchDog::instance()->onAddIgnoreSpace(spaceID);

    QString spacePath;
    QString spaceName;
    if (!spaces->getSpacePathForSpace(spaceID, spacePath)
        || !spaces->getSpaceNameForSpace(spaceID, spaceName)) {
        QV_LOG_WARNING << "Could not get SpaceInformation " << spaceID;
        return;
    }
    if (m_Views)
        m_Views->historyDeleteSpace(spaceID);

    if (deleteSpaceFolder) {
        // The deleter's own rules decide what goes: no link followed, nothing outside the space.
        startSpaceDeleter(spaceID, spaceName, globalSpaceID, spacePath, true, false, false, false, true);
        return;
    }

    const QString failed = tr("Space-Folder konnte nicht umbenannt werden");
    const bool ok = qvExceptionGuard(__FUNCTION__, "onRecoverSpace failed.", "Unkown exception.", [&] {
        const QString backup = recoveryBackupPath(spacePath);
        QString source = spacePath;
        if (source.endsWith(QLatin1Char('/')))
            source.chop(1);
        CFSOperations fs;
        // The daemon's watch of the folder ends before the folder moves: moved under the watch
        // it would be a root lost.
        if (!backup.isEmpty() && !CWatchReleases::shared().waitReleased(spaceID))
            QV_LOG_WARNING << "the file-system daemon did not confirm the end of its watch of space"
                           << spaceID << "- its folder is renamed all the same";
        if (!backup.isEmpty() && fs.renameDirectory(source, backup)) {
            onToRecoverSpaceDeleted(spaceID, 1, spaceName);
            return;
        }
        emit doShowMessageBox(failed, failed, cRecoverCriticalBox, cRecoverOkButton);
        QV_LOG_WARNING << "Could not rename " << source;
    });
    if (!ok)
        emit doShowMessageBox(failed, failed, cRecoverCriticalBox, cRecoverOkButton);
}

void CCore::onToRecoverSpaceDeleted(quint32 spaceID, quint32 result, QString spaceName)
{
    // Held for the whole recovery, so that no event of the old space is recorded meanwhile.
    QMutexLocker locker(&m_Mutex);
    QString notice;
    if (result == 0) {
        notice = tr(
            "Es ist ein Fehler beim Wiederherstellen des Spaces %1 aufgetreten! Bitte wenden Sie sich an "
            "den Support!")
                     .arg(spaceName);
    } else {
        emit doRemoveTransfersForSpace(spaceID);
        emit doRemoveSpaceForPolling(spaceID);
        emit doSpaceDeleted(spaceID);
        initializeTransferProgress();

        CExternalSpaceController *spaces = CExternalSpaceController::instance();
        QString globalSpaceID;
        QString storedName;
        spaces->getGlobalIDForSpace(spaceID, globalSpaceID);
        spaces->getSpaceNameForSpace(spaceID, storedName);
        if (m_SpaceController->deleteSpace(spaceID))
            QV_LOG_DEBUG << "Space:" << spaceID << "deleted ...";
        else
            QV_LOG_DEBUG << "Space:" << spaceID << "failed to delete !!!";
        if (storedName.isEmpty())
            return;

        QString pssPath;
        {
            CPSSManager manager;
            manager.loadInPSSFiles();
            if (globalSpaceID.isEmpty() || !manager.findPSSForSpace(globalSpaceID, pssPath)) {
                pssPath.clear();
                emit doShowMessageBox(tr("Space wiederherstellen."),
                    tr("Space %1 kann nicht wiederhergestellt werden, da dass PSS-File nicht gefunden wurde!")
                        .arg(storedName),
                    cRecoverWarningBox, cRecoverOkButton);
            }
        }
        if (pssPath.isEmpty()) {
            notice = tr("Wiederherstellen wird abgebrochen!");
        } else {
            notice = tr("Der Space %1 wird auf Basis des PSS-Files: %2 wiederhergestellt!")
                         .arg(storedName, pssPath);
            onNewSpaceByPSS(pssPath);
        }
    }
    emit doShowMessage(cRecoverNoticeType, notice, spaceID, cRecoverNoticeInterval);
    QV_LOG_DEBUG << "Recovering space: " << spaceName;
}
