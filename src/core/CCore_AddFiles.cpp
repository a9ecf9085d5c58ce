// Files and folders dropped onto a space: where they come from, where they go, and the copy
// handed to the file-copy controller, which copies on its own thread.
#include "CCore.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QFileInfo>

bool CCore::droppedFilePaths(const QList<QUrl> &urls, QString &sourceFolder, QList<QString> &relativePaths)
{
    sourceFolder.clear();
    relativePaths.clear();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return false;
    QString first = urls.first().toLocalFile();
    if (first != QLatin1String("/") && first.endsWith(QLatin1Char('/')))
        first.chop(1);
    sourceFolder = QFileInfo(first).path();
    if (!sourceFolder.endsWith(QLatin1Char('/')))
        sourceFolder += QLatin1Char('/');
    // Only the leading folder goes: the same text deeper in a path is part of a name.
    const QString prefix = sourceFolder.left(sourceFolder.size() - 1);
    for (const QUrl &url : urls) {
        const QString local = url.isLocalFile() ? url.toLocalFile() : QString();
        if (local.isEmpty() || !local.startsWith(sourceFolder)) {
            QV_LOG_WARNING << "left out a dropped item outside the folder of the first one";
            continue;
        }
        relativePaths.append(local.mid(prefix.size()));
    }
    return !relativePaths.isEmpty();
}

void CCore::onAddFileOrFolder(QList<QUrl> toAddPaths, quint32 parentID, quint32 spaceID)
{
    QString root;
    if (!m_SpaceController->getSpacePathForSpace(spaceID, root)) {
        QV_LOG_WARNING << "Could not get spacePath for Space " << spaceID;
        return;
    }
    if (!relocateSpaceRoot(spaceID, root))
        return;

    qvExceptionGuard(__FUNCTION__, "getFileEntryInfoByID", " Unkown exception.", [&] {
        QString target = root;
        if (parentID != spaceID) {
            QString folderPath;
            QString folderName;
            QByteArray creatorID;
            QDateTime created;
            QByteArray globalID;
            unsigned int currentVersionID = 0;
            unsigned int currentVersionInFSID = 0;
            if (dataBase()->getFileEntryInfoByID(spaceID, parentID, folderPath, folderName, creatorID,
                    created, globalID, currentVersionID, currentVersionInFSID, false)) {
                // The folder's path and name came from the member who made it: the target lies in
                // the space or the drop is refused.
                if (!CSpacePathGuard::isInsideSpace(root, folderPath, folderName)) {
                    QV_LOG_WARNING << "refused a drop into a folder outside its space" << spaceID;
                    return;
                }
                target = CPathOperations::concatPath(target, folderPath, QString(), false, false);
                target = CPathOperations::concatPath(target, folderName, QString(), false, false);
                if (!target.endsWith(QLatin1Char('/')))
                    target += QLatin1Char('/');
            }
        }

        CNetworkState *network = CNetworkState::instance();
        if (network->getSyncState() == CNetworkState::eStopped
            || network->isConnectionLost(QV2GlobalData()->hasRegistrationServer()))
            emit doShowOfflineWarning();

        QString source;
        QList<QString> relativePaths;
        if (!droppedFilePaths(toAddPaths, source, relativePaths))
            return;
        // Linux names are case-sensitive: only the very same folder is no copy.
        QString targetFolder = target;
        if (!targetFolder.endsWith(QLatin1Char('/')))
            targetFolder += QLatin1Char('/');
        if (source == targetFolder)
            return;
        emit doCopyFiles(relativePaths, spaceID, source, target, root);
    });
}
