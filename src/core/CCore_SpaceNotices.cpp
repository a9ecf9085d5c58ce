// Single reports and requests about a space: its folder found at a new place, a locked file to be
// archived at once, a notification e-mail to its members, and server access key files received
// from or revoked by another user.
#include "CCore.h"

#include "archiver/CGenerateArchiveJob.h"
#include "spaceFacts/CSpaceController.h"

#include <QDateTime>

void CCore::onSpaceRootPathChanged(quint32 spaceID, QString newSpaceRootPath, QString oldSpaceRootPath)
{
    m_SpaceController->setSpaceRoot(spaceID, newSpaceRootPath);
    emit doSpaceRootPathChanged(spaceID, newSpaceRootPath, oldSpaceRootPath);
}

void CCore::onForceArchiveJob(quint32 spaceID, QString path, QString fileName, quint32 fileID)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    CGenerateArchiveJob *generator = CGenerateArchiveJob::instance();
    if (fileID != 0)
        generator->onFileVersionCreated(spaceID, path, fileName, now, true, false, 0, 0);
    else
        generator->onFileCreated(spaceID, path, fileName, now, true, false, 0);
}

void CCore::onAutomaticDepotFileChanged(bool isCreatedOrRemoved, QString sender, QString filename)
{
    const QString text = isCreatedOrRemoved
        ? tr("You recieved a new Server Access Key from %1. The file was saved under the name %2 on your "
             "system "
             "and could now be used to create new spaces!")
        : tr("The user %1 revoked the usage of the Server Access Key %2! It's not longer possible for you to "
             "create new spaces on this server!");
    emit doShowMessage(1, text.arg(sender, filename), 0, 10000);
}

void CCore::onSendSpaceEMail(quint32 spaceID, QString spaceName)
{
    QList<QString> users = memberNames(spaceID);
    QString message;
    if (emit doShowAddSpaceCommentDialog(spaceName, users, message, false) != 1)
        return;
    // Profile addresses that are no single address, and names that could name further
    // recipients, are left out: the list is handed to the registration server as it is.
    const QString receivers = commentRecipients(spaceID, users);
    if (receivers.isEmpty())
        return;
    storeNotificationMail(spaceID, 0, tr("Quorvex Space Notification"), message, receivers);
}
