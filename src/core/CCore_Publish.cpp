// Publishing a file's current version: a plain copy for the depot's "public/" folder and its
// address as version meta data shared with every member; withdrawing deletes the copy again.
#include "CCore.h"

#include "EventsAndMessages/CEventVersionNewMeta.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "archiveManager/CArchiveManager.h"
#include "archiveManager/CFileVersionControler.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBVersionMetaEntry.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QFileInfo>

#include <memory>

namespace {

// Publishes and withdraws versions through one meta entry per version, found by its type and name.
// Publishing checks the stored entries, builds the public name and address, asks the user,
// restores a plain copy and only then records the event, stores the entry and requests the upload.
// Withdrawing starts from the stored entry, sends its id again with an empty value and requests
// the deletion of the copy. Both leave the file itself alone and do their work inside an exception
// guard.
const char *const cPublishMetaType = "QVMeta";
// Together with the type this is the key publishedMeta searches for and both events carry. A
// changed text would no longer match the entries already stored, and their versions would count as
// unpublished.
const char *const cPublishMetaName = "PublicURL";

} // namespace

// The name is the version's id, a "P" and the last suffix of the file: id "abc" with "plan.pdf"
// gives "abcP.pdf", with "README" just "abcP". The rest of the file name does not appear in the
// address.
QString CCore::publicFileName(const QString &globalVersionID, const QString &fileName)
{
    // The id and the name came from other members: the result names one file in the publish
    // folder or nothing.
    if (!CSpacePathGuard::isSafeGlobalID(globalVersionID))
        return QString();
    const QString suffix = QFileInfo(fileName).suffix();
    const QString name = suffix.isEmpty() ? globalVersionID + QLatin1Char('P')
                                          : globalVersionID + QStringLiteral("P.") + suffix;
    // Checked once more as a whole, because the suffix comes from the file name and was not
    // covered by the check of the id.
    return CSpacePathGuard::isSafeName(name) ? name : QString();
}

// The query selects by the version's global id alone, so space, type and name are compared here.
// The first match is copied to entry; on false, entry is left as the caller passed it.
bool CCore::publishedMeta(quint32 spaceID, const QByteArray &globalVersionID, CDBVersionMetaEntry &entry)
{
    QList<CDBVersionMetaEntry> entries;
    dataBase()->getVersionMetaEntrysByGlobalID(globalVersionID, entries);
    for (const CDBVersionMetaEntry &meta : entries) {
        if (meta.getSpaceID() == spaceID && meta.getType() == QByteArray(cPublishMetaType)
            && meta.getName() == QByteArray(cPublishMetaName)) {
            entry = meta;
            return true;
        }
    }
    return false;
}

// Up to the user's consent nothing is stored or sent, so an early return leaves no trace of a
// publication.
void CCore::onPublishVersion(quint32 spaceID, quint32 fileID, QString fileName, QString path)
{
    qvExceptionGuard(__FUNCTION__, "onPublishVersion", " Unkown exception.", [&] {
        unsigned int versionID = 0;
        dataBase()->getCurrentVersionID(spaceID, fileID, versionID, false);
        QByteArray globalIDBytes;
        if (!dataBase()->getGlobalVersionIDByID(spaceID, versionID, globalIDBytes, false))
            return;
        // The version list holds no items yet: the stored rows tell whether it is published.
        CDBVersionMetaEntry existing;
        if (publishedMeta(spaceID, globalIDBytes, existing))
            return;
        const QString globalVersionID = globalIDText(globalIDBytes);
        // The event belongs to this pointer, whose releaser frees it on each early return too; the
        // builder gets a copy at the end.
        std::unique_ptr<CEventVersionNewMeta, IGuardedEmit::Releaser> event(new CEventVersionNewMeta);
        event->setSpaceID(spaceID);
        event->setGlobalID(globalVersionID);
        event->setLocalParentID(fileID);

        QString spaceURL;
        m_SpaceController->getSpaceURLForSpace(spaceID, spaceURL);
        const QString publicName = publicFileName(globalVersionID, fileName);
        if (publicName.isEmpty()) {
            QV_LOG_WARNING << "refused to publish under an unsafe name, version" << versionID;
            return;
        }
        CTransferUrl2 transferURL;
        transferURL.setUrl(spaceURL);
        if (!transferURL.isValidSpaceUrl()) {
            qvPrintAssert("transferURL.isValidSpaceUrl()", __FILE__, __LINE__);
            return;
        }
        // Refused before the dialog, so the user is never asked to confirm an address that cannot
        // be served.
        if (transferURL.getType() == CTransferUrl2::eDAV) {
            emit doShowMessageBox(tr("Publish fuer WebDAV nicht moeglich"),
                tr("Diese Funktion steht nur fuer Quorvex-Server zur Verfuegung!"), 0, 0x400);
            return;
        }
        // Never with the depot's login: this address is shown and shared.
        const QString publicURL
            = transferURL.toString(QUrl::RemoveUserInfo) + QStringLiteral("public/") + publicName;
        // The entry gets an id of its own, apart from the version's. Withdrawing reads it back
        // from the stored row to name the same entry.
        const QString metaID = CGlobalIDGenerator::createGlobalID();
        event->setMetaData(
            metaID, QLatin1String(cPublishMetaType), QLatin1String(cPublishMetaName), publicURL);

        QString spaceName;
        m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
        QString message;
        // The emission returns the dialog's answer, so it has to be a direct call; an answer other
        // than 1 ends the publication.
        if (emit doShowPublishDialog(spaceName, fileName, publicURL, message, false) != 1)
            return;

        const QString folder = CArchiveManager::getLocalPublishFolder(true, true);
        QV_LOG_DEBUG << "publish folder" << folder;
        QString globalSpaceID;
        m_SpaceController->getGlobalIDForSpace(spaceID, globalSpaceID);
        QString sourcePath;
        CFileVersionControler restore(dataBase());
        // Comes before the recording, since the other members learn the address from the event.
        // The restore also fills sourcePath, which the upload needs.
        if (!restore.restoreFileVersionFromArchive(
                spaceID, versionID, fileID, globalSpaceID, sourcePath, folder, publicName, false, false)) {
            // Nothing to upload: a published address would name a file that never arrives.
            QV_LOG_WARNING << "Error restoring Version";
            return;
        }

        // False leaves the builder asleep for now: it is woken at the end, after the local entry
        // is stored and the upload requested.
        recordOwnEvent(event.get(), spaceID, false);
        // The versions are shown anew only if the local entry was really stored.
        if (insertVersionMetaOf(event.get(), versionID, fileID))
            emit doUpdateVersionsByPath(spaceID, path);
        emit doUploadPublicVersion(spaceID, versionID, sourcePath, publicName, spaceURL);
        // An event without its outgoing row wakes nothing.
        if (event->getEventID() != 0)
            CGuardedHandOver::emitCopy(this, &CCore::doJoinMessage, static_cast<AEvent *>(event.get()));
    });
}

// Without a stored publish entry for the version the slot ends silently, with no event and no
// deletion.
void CCore::onUnPublishVersion(
    quint32 spaceID, quint32 versionID, quint32 fileID, QString path, bool forEmptyTrash)
{
    qvExceptionGuard(__FUNCTION__, "getGlobalVersionIDByID", " Unkown exception.", [&] {
        QByteArray globalIDBytes;
        if (!dataBase()->getGlobalVersionIDByID(spaceID, versionID, globalIDBytes, false))
            return;
        CDBVersionMetaEntry published;
        if (!publishedMeta(spaceID, globalIDBytes, published))
            return;
        std::unique_ptr<CEventVersionNewMeta, IGuardedEmit::Releaser> event(new CEventVersionNewMeta);
        event->setSpaceID(spaceID);
        event->setGlobalID(globalIDText(globalIDBytes));
        event->setLocalParentID(fileID);
        const QString storedURL = published.getValue();
        // Only the part from "public/" on is kept and put behind the space's present URL, because
        // the stored address was written without login data. A stored value ending in
        // "public/abcP.pdf" thus yields the space URL plus "public/abcP.pdf"; without that marker
        // the whole value is appended.
        const int publicPart = storedURL.indexOf(QLatin1String("public/"));
        QString spaceURL;
        m_SpaceController->getSpaceURLForSpace(spaceID, spaceURL);
        const QString deleteURL = spaceURL + (publicPart < 0 ? storedURL : storedURL.mid(publicPart));
        // The same id with an empty value marks the address of this entry as withdrawn.
        event->setMetaData(QString::fromLatin1(published.getGlobalID()), QLatin1String(cPublishMetaType),
            QLatin1String(cPublishMetaName), QString());
        // True wakes the builder at once, but only if the outgoing row was written.
        recordOwnEvent(event.get(), spaceID, true);
        if (!forEmptyTrash)
            emit doUpdateVersionsByPath(spaceID, path);
        // Requested whether or not the event could be recorded.
        emit doDeletePublicVersion(spaceID, deleteURL);
    });
}
