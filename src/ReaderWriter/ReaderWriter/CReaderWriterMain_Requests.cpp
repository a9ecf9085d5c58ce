// Requests that become jobs of the job manager: blob downloads, joining a space, public versions
// and final deletes. None of them touches the network or the job queue itself.
#include "CReaderWriterMain.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventUserMarker.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>
#include <QMutexLocker>

// ---- blob downloads ----

void CReaderWriterMain::onDownloadBlob(quint32 spaceID, quint32 locVersionID)
{
    qvExceptionGuard(__FUNCTION__, "onDownloadBlob failed.", " Unkown exception.", [&] {
        QByteArray id;
        dataBase()->getGlobalVersionIDByID(spaceID, locVersionID, id, false);
        const int end = id.indexOf('\0');
        const QString text = QString::fromLatin1(end < 0 ? id : id.left(end));
        QV_LOG_DEBUG << text;
        if (text.isEmpty())
            return;
        if (text.endsWith(QLatin1Char('M')) && text.contains(QLatin1Char('_'))) {
            // The content of such a version arrives with its message package.
            QV_LOG_DEBUG << "get version from package";
            return;
        }
        QV_LOG_DEBUG << "emitting doDownloadBlob()";
        emit doDownLoadBlob(spaceID, text, QString(), -1);
    });
}

void CReaderWriterMain::onReDownloadBlob(
    quint32 spaceID, const QString &globalVersionID, const QString &fileName)
{
    QMutexLocker locker(&m_ComponentMutex);
    if (globalVersionID.endsWith(QLatin1Char('M'))) {
        emit doDownLoadMessage(spaceID, globalVersionID, fileName);
        return;
    }
    // Unknown: the job manager decides what a request of unknown size becomes.
    qint64 size = -1;
    qvExceptionGuard(__FUNCTION__, "getVersionEntryByGlobalID failed.", " Unkown exception.", [&] {
        CDBVersionEntry entry;
        if (dataBase()->getVersionEntryByGlobalID(spaceID, globalVersionID.toLatin1(), entry))
            size = qint64(entry.getArchiveSize());
    });
    emit doDownLoadBlob(spaceID, globalVersionID, fileName, size);
}

// ---- joining a space ----

void CReaderWriterMain::onReadyToJoinSpace(
    quint32 spaceID, CRightMap::ERightFlags userRights, const QString &oldGlobID)
{
    QMutexLocker locker(&m_ComponentMutex);
    CEventUserMarker *marker = new CEventUserMarker();
    marker->setSpaceID(spaceID);
    marker->markerGlobalID = oldGlobID;
    marker->userType = userRights;
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(marker, bytes);
    unsigned int eventID = 0;
    qvExceptionGuard(__FUNCTION__, "onReadyToJoinSpace failed.", " Unkown exception.", [&] {
        if (!dataBase()->deleteSpaceMarkerID(spaceID))
            QV_LOG_CRITICAL << "failed to clear the marker of space" << spaceID;
        if (!dataBase()->insertEventIn(
                spaceID, bytes, eventID, 2, marker->getGlobalCreatorID().toLatin1(), 1)) {
            QV_LOG_CRITICAL << "failed to insert event in";
            eventID = 0;
        }
        emit doEventInStarted(marker->getClassTypeID());
    });
    marker->setEventID(eventID);
    CGuardedHandOver::emitCopy(this, &CReaderWriterMain::newEvent, static_cast<AEvent *>(marker));
    QV_LOG_DEBUG << "emitted CEventUserMarker";
    IGuardedEmit::deleteEvent(marker);
    emit doReadyToJoinSpace(spaceID, userRights, oldGlobID);
}

// ---- public versions and final deletes ----

void CReaderWriterMain::onUploadPublicVersion(quint32 spaceID, quint32 versionID, const QString &sourcePath,
    const QString &fileName, const QString &targetURL)
{
    QSharedPointer<CTransferCommandUploadBlob> command(new CTransferCommandUploadBlob());
    command->setSpaceID(spaceID);
    command->setBlobName(fileName);
    command->setRealFileName(fileName);
    command->setVersionID(qint32(versionID));
    command->setSourceFilePathAndName(sourcePath);
    command->m_IsPublic = true;
    const QFileInfo source(sourcePath);
    command->m_TransferSize = source.exists() ? source.size() : 0;
    CTransferUrl2 url;
    url.setUrl(targetURL);
    if (!url.isValidSpaceUrl()) {
        qvPrintAssert("url.isValidSpaceUrl()", __FILE__, __LINE__);
        return;
    }
    command->setSpaceURL(url);
    emit doNewBlobForUpload(command);
}

void CReaderWriterMain::onDeletePublicVersion(quint32 spaceID, const QString &url)
{
    QSharedPointer<CTransferCommandDeleteBlob> command(new CTransferCommandDeleteBlob());
    command->setSpaceID(spaceID);
    command->m_IsPublic = true;
    CTransferUrl2 transferURL;
    transferURL.setUrl(url);
    if (!transferURL.isValidSpaceUrl()) {
        qvPrintAssert("transferURL.isValidSpaceUrl()", __FILE__, __LINE__);
        return;
    }
    QString path = transferURL.getPathText();
    const QString publicName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (publicName.isEmpty()) {
        // Without a name the space's own folder would be the object to delete.
        QV_LOG_CRITICAL << "public version of space" << spaceID << "has no name; not deleted";
        return;
    }
    command->setGlobalID(publicName);
    path.remove(QStringLiteral("public/") + publicName);
    transferURL.setPath(path);
    command->setSpaceURL(transferURL);
    emit doDeletePublicVersion(command);
}

void CReaderWriterMain::onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID)
{
    emit doDeleteFileFin(spaceID, globalVersionID);
}
