// Deleting a space on its hosting server: the request of the user (members told, the owner's
// invitations revoked, the local copy removed first), then the server step once the space
// deleter is done: a directory deletion after a login on a server of our own protocol, a rename
// of the space's folder on a WebDAV depot. Each deletion has its own protocol object; its answer
// tells the user, and only a confirmed deletion removes the space's access file.
#include "CCore.h"

#include "EventsAndMessages/CEventSpaceDeleteSpace.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CKeyCode.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "RegServerCom/CMemberInviteDataWrapper.h"
#include "core/CSpaceDeleter.h"
#include "core/CWatchDog.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserModelEntry.h"
#include "misc/CPrototypeFactory.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

namespace {

const quint32 cSrvDelDeletedMark = 4;
const quint32 cSrvDelNoticeType = 1;
const quint32 cSrvDelNoticeInterval = 10000;
const quint32 cSrvDelErrorType = 3;
const quint32 cSrvDelErrorInterval = 5000;
const int cSrvDelActiveMember = 0;
// The three values below are the numbers under which CPrototypeFactory is asked for a protocol
// object, so they must match the registered prototypes. They are not the deleter's result codes;
// startServerDeletion maps one to the other.
const int cSrvDelOwnProtocol = 0;
const int cSrvDelWebDav = 1;
const int cSrvDelWebDavs = 2;

} // namespace

// Builds the rename target for a WebDAV depot. The path "/depot/Team/" is trimmed to
// "/depot/Team", cut is 6, the folder is "Team" and the target path becomes
// "/depot/Team_deleted/". On false from the checks before the copy, destination is left untouched.
bool CCore::deletedSpaceFolderUrl(const CTransferUrl2 &source, CTransferUrl2 &destination)
{
    // Only the space's own folder moves: the last segment of its path, renamed beside itself.
    QString path = source.getPathText();
    // Without the trimming the last segment of "/depot/Team/" would be empty. A path of nothing
    // but slashes ends up empty here and is refused below.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0 || cut + 1 >= path.size())
        return false;
    const QString folder = path.mid(cut + 1);
    // A dot segment stands for the parent folder itself or the one above it, so a rename would hit
    // more than this space.
    if (folder == QLatin1String(".") || folder == QLatin1String(".."))
        return false;
    // The whole address is copied first, so that only the path differs between source and target.
    destination = source;
    destination.setPath(path.left(cut + 1) + folder + QStringLiteral("_deleted/"));
    return destination.isValid() && destination.getPathText() != source.getPathText();
}

// Only prepares the server deletion. delFrServer goes to the space deleter as its onServer flag;
// when the deleter finishes with one of the server results, onSpaceDeleteFinished calls
// startServerDeletion. Names and IDs are read first, because the notices, the history entry and
// the deleter need them.
void CCore::onDeleteSpaceOnServer(quint32 spaceID, bool delInFS, bool delInArch, bool delFrServer)
{
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QString globalSpaceID;
    QString spaceName;
    spaces->getGlobalIDForSpace(spaceID, globalSpaceID);
    m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
    // The access file stays until the server has confirmed the deletion: a failed server step
    // leaves the space recoverable.

    CGlobalData *global = QV2GlobalData();
    const QString divider = global->getRegServerUsernameDivider();
    // 0 stands for an unknown owner: the loop below then matches no member as owner, and the user
    // name and global ID of the revocation's member entry stay unset.
    unsigned int ownerID = 0;
    m_SpaceController->getSpaceOwner(spaceID, ownerID);
    CMemberInviteDataWrapper owner;
    owner.setLocalUserID(ownerID);
    owner.setRegServerName(global->getRegServerName());
    // The guard's result is not checked, so the steps after it run whether or not the members
    // could be read.
    qvExceptionGuard(__FUNCTION__, "onDeleteSpaceOnServer failed.", "Unkown exception.", [&] {
        QList<CUserModelEntry> members;
        dataBase()->getUsers(members);
        for (const CUserModelEntry &member : members) {
            const CUserEntry *user = member.m_User;
            // The list is not limited to this space, so members of other spaces are skipped here,
            // as are entries without a user record.
            if (!user || user->getSpaceID() != spaceID)
                continue;
            if (ownerID != 0 && user->getID() == ownerID) {
                owner.setUserName(user->getUserName());
                owner.setGlobalUserID(user->getGlobalID());
            }
            // Members with another status than 0 get no notice. The recipient is addressed by user
            // name, divider and registration server name joined in that order.
            if (user->getUserStatus() == cSrvDelActiveMember)
                emit doSendSpaceDeletedToThread(user->getUserName() + divider + user->getRegServName(),
                    spaceID, spaceName, globalSpaceID);
        }
        // The records are released in a second loop, after the last use of the m_User pointers,
        // and for the skipped members as well.
        for (CUserModelEntry &member : members)
            member.deleteRecords();
    });

    // The owner's invitations to the space are revoked.
    CInvitationData revocation(INV_TYPE_NONE);
    revocation.setLocalSpaceID(spaceID);
    revocation.setSpaceName(spaceName);
    revocation.setGlobalSpaceID(globalSpaceID);
    revocation.setInvitationType(INV_TYPE_KICK);
    // The owner is added only now because the member loop above fills in the user name and global
    // ID.
    revocation.addMember(owner);
    emit doSendUserKickedToThread(revocation, true);

    if (!m_SpaceController->setSpaceDeleted(spaceID, cSrvDelDeletedMark))
        QV_LOG_WARNING << "Could not set SpaceDeleted!" << spaceID;
    auto *history = new CEventSpaceDeleteSpace;
    history->setSpaceID(spaceID);
    history->setDeleteMessage(tr("Der Space %1 wurde von Ihnen auf dem Server geloescht.").arg(spaceName));
    history->setUserName(global->getLocalUserName());
    onAddEventToDB(history);

    // Polling and the watchdog are told before the deleter starts, since it works in its own
    // thread and may begin before this method returns.
    emit doRemoveSpaceForPolling(spaceID);
    CWatchDog::instance()->onAddIgnoreSpace(spaceID);
    QString spacePath;
    spaces->getGlobalIDForSpace(spaceID, globalSpaceID);
    spaces->getSpacePathForSpace(spaceID, spacePath);
    startSpaceDeleter(spaceID, spaceName, globalSpaceID, spacePath, delInFS, delInArch, delFrServer, false);
    emit doShowMessage(
        cSrvDelNoticeType, tr("Der Space wird auf dem Server geloescht."), 0, cSrvDelNoticeInterval);
    emit doRemoveTransfersForSpace(spaceID);
    initializeTransferProgress();
}

// Shared by the failure paths of the server step except onMoveFailed, which opens a message box
// instead.
void CCore::showServerDeletionFailure(const QString &text)
{
    emit doShowMessage(cSrvDelErrorType, text, 0, cSrvDelErrorInterval);
}

// Has to run before the request is sent: the answering slots find their deletion by the sending
// protocol object, and an answer without an entry is dropped. The destroyed handler uses the
// pointer only as a key, so no entry outlives its object.
void CCore::addServerDeletion(AProtocol *protocol, const SServerDeletion &deletion)
{
    m_ServerDeletions.insert(protocol, deletion);
    // A protocol object that goes elsewhere takes its deletion with it.
    connect(protocol, &QObject::destroyed, this, [this, protocol] { m_ServerDeletions.remove(protocol); });
}

// True means only that a request was sent; the outcome arrives later in one of the slots below. On
// false the user has already been told. onSpaceDeleteFinished calls this before it removes the
// space from the model, so the restore ID can still be looked up here.
bool CCore::startServerDeletion(quint32 result, quint32 spaceID, const QString &globalSpaceID,
    const QString &spaceName, const QString &spaceURL)
{
    const QString failure = tr("Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten!");
    // The address carries the depot's credentials: it is never logged.
    CTransferUrl2 url;
    url.setUrl(spaceURL);
    // The address is empty when the result came through the overload of onSpaceDeleteFinished
    // without a URL.
    if (spaceURL.isEmpty() || !url.isValid()) {
        QV_LOG_WARNING << "could not parse the depot address of space" << spaceID;
        showServerDeletionFailure(failure);
        return false;
    }
    const bool ownProtocol = result == CSpaceDeleter::eServerOwnProtocol;
    if (ownProtocol && url.getType() != CTransferUrl2::eQV2 && url.getType() != CTransferUrl2::eQVP)
        qvPrintAssert("(transferUrl.getType() == CTransferUrl2::eQV2 || transferUrl.getType() == "
                      "CTransferUrl2::eQVP)",
            __FILE__, __LINE__);
    CTransferUrl2 destination;
    // Checked before a protocol object exists, so this way out has nothing to release.
    if (!ownProtocol && !deletedSpaceFolderUrl(url, destination)) {
        QV_LOG_WARNING << "the depot address of space" << spaceID << "names no folder of its own; nothing is "
                       << "renamed on" << url.toLogString();
        showServerDeletionFailure(failure);
        return false;
    }

    // For example, eServerDAVS gives 2 and eServerDAV gives 1. The caller passes only the three
    // server results, so whatever is left over is plain WebDAV.
    const int protocolID = ownProtocol         ? cSrvDelOwnProtocol
        : result == CSpaceDeleter::eServerDAVS ? cSrvDelWebDavs
                                               : cSrvDelWebDav;
    AProtocol *protocol = CPrototypeFactory<AProtocol, false>::instance()->make(protocolID);
    if (!protocol) {
        QV_LOG_CRITICAL << (protocolID == cSrvDelOwnProtocol ? "Http wird nicht unterstuetzt!"
                : protocolID == cSrvDelWebDav                ? "WebDAV wird nicht unterstuetzt!"
                                                             : "WebDAVs wird nicht unterstuetzt!");
        showServerDeletionFailure(failure);
        return false;
    }
    bool connectionResult
        = bool(connect(protocol, &AProtocol::doInternalError, this, &CCore::onInternalError))
        && bool(connect(protocol, &AProtocol::doProxyAuthenticationFailed, this,
            &CCore::onProxyAuthenticationFailedSpaceDelete))
        && bool(connect(protocol, &AProtocol::doTimeOut, this, &CCore::onTimeOut));
    // Our own protocol answers twice, first to the login and then to the directory deletion.
    // WebDAV needs one request, whose answer is either finished or failed.
    if (ownProtocol)
        connectionResult = connectionResult
            && bool(connect(protocol, &AProtocol::doLoginSuccessful, this, &CCore::onLoginSuccessful))
            && bool(connect(protocol, &AProtocol::doDeleteDirectorySuccessful, this,
                &CCore::onDeleteDirectorySuccessful));
    else
        connectionResult = connectionResult
            && bool(connect(protocol, &AProtocol::doMoveFinished, this, &CCore::onMoveFinished))
            && bool(connect(protocol, &AProtocol::doMoveFailed, this, &CCore::onMoveFailed));
    // Until addServerDeletion has recorded it, the protocol object belongs to this method and must
    // be deleted before the assertion throws.
    if (!connectionResult) {
        delete protocol;
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    }

    SServerDeletion deletion;
    deletion.spaceID = spaceID;
    deletion.spaceName = spaceName;
    deletion.globalSpaceID = globalSpaceID;
    if (ownProtocol) {
        unsigned long long restoreID = 0;
        if ((url.getType() == CTransferUrl2::eQV2 || url.getType() == CTransferUrl2::eQVP)
            && CExternalSpaceController::instance()->getRestoreIDForSpace(spaceID, restoreID))
            url.setRestoreID(qint64(restoreID));
        // Stored after the restore ID is set, because onLoginSuccessful parses this string again
        // for the second request and takes the depot password from it. For WebDAV the field stays
        // empty, which marks a deletion that waits for no login.
        deletion.spaceURL = url.asString(CTransferUrl2::UrlComponents(0xFF), true);
        addServerDeletion(protocol, deletion);
        protocol->login(url);
    } else {
        addServerDeletion(protocol, deletion);
        protocol->move(url, destination, false, true, nullptr);
    }
    return true;
}

// Closes the deletion of the protocol object whose signal is being handled; it relies on sender()
// and so works only when called from a slot. The return value says whether the caller should show
// its answer, not whether the deletion succeeded. The first answer wins: if a timeout ended the
// deletion, a later error finds no entry and gets false.
bool CCore::endServerDeletion(bool succeeded)
{
    auto *protocol = qobject_cast<AProtocol *>(sender());
    // Called without a protocol object: there is no deletion to end, only the answer to show.
    if (!protocol)
        return true;
    const auto it = m_ServerDeletions.find(protocol);
    if (it == m_ServerDeletions.end()) {
        QV_LOG_WARNING << "an answer about a server deletion that has ended already; not shown";
        return false;
    }
    // A copy, since erasing the entry invalidates the iterator and the details are still needed
    // below.
    const SServerDeletion deletion = it.value();
    m_ServerDeletions.erase(it);
    // Disconnecting keeps further signals of this object from reaching the core. The object is
    // freed through the event loop because it may still be in the middle of emitting the signal
    // handled here.
    protocol->disconnect(this);
    protocol->deleteLater();
    if (!succeeded) {
        QV_LOG_WARNING << "deleting space" << deletion.spaceID
                       << "on its server failed; its access file is kept";
        return true;
    }
    QV_LOG_DEBUG << "space" << deletion.spaceID << "deleted on its server";
    // A missing access file is only logged; the deletion still counts as successful, because the
    // server has confirmed it.
    if (!deletion.globalSpaceID.isEmpty() && !deletePSSFile(deletion.globalSpaceID))
        QV_LOG_WARNING << "no access file of space" << deletion.spaceID << "was removed";
    return true;
}

// Second step for our own protocol: turns the login's answer into the key code for the directory
// deletion and sends that request on the same protocol object. The entry stays in
// m_ServerDeletions until the final answer.
void CCore::onLoginSuccessful(ITransferData *data)
{
    if (!data) {
        qvPrintAssert("data", __FILE__, __LINE__);
        return;
    }
    auto *protocol = qobject_cast<AProtocol *>(sender());
    // Without a protocol object the iterator is set to the end, so the check below never
    // dereferences it.
    const auto it = protocol ? m_ServerDeletions.find(protocol) : m_ServerDeletions.end();
    if (it == m_ServerDeletions.end() || it->spaceURL.isEmpty()) {
        // No deletion waits for this login (or it was answered before).
        qvPrintAssert("!m_SpaceURL.isEmpty()", __FILE__, __LINE__);
        IGuardedEmit::deleteEvent(data);
        return;
    }
    // Copied before the stored address is cleared; the rest of the slot works with this copy.
    const QString spaceURL = it->spaceURL;
    // One login per deletion: a repeated answer deletes nothing twice.
    it->spaceURL.clear();

    // Every way out releases this slot's hold on the data; deleteDirectory takes it over.
    auto fail = [this, data](const char *assertion) {
        // A null assertion text marks a failure the caller has already logged itself.
        if (assertion)
            qvPrintAssert(assertion, __FILE__, __LINE__);
        IGuardedEmit::deleteEvent(data);
        // This erases the entry and schedules the protocol object for deletion, and the data is
        // released just before. After fail, the slot must return without touching any of them.
        if (endServerDeletion(false))
            showServerDeletionFailure(
                tr("Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten!"));
    };
    auto *hostData = data->getType() == ITransferData::eHostServer
        ? dynamic_cast<CHostServerTransferData *>(data)
        : nullptr;
    if (!hostData) {
        fail("(data->getType() == ITransferData::eHostServer)");
        return;
    }
    CTransferUrl2 transferUrl;
    transferUrl.setUrl(spaceURL);
    if (!transferUrl.isValid()) {
        fail("transferUrl.isValid()");
        return;
    }
    if (transferUrl.getType() == CTransferUrl2::eDAV) {
        fail("(transferUrl.getType() != CTransferUrl2::eDAV)");
        return;
    }
    QByteArray keyCode;
    if (!CKeyCode::compute(hostData->getKeyCode(), transferUrl.getPassword(), keyCode)) {
        QV_LOG_WARNING << "next code from" << transferUrl.toLogString()
                       << "gives no key code (no depot password, or a shorter next code)";
        fail(nullptr);
        return;
    }
    // hostData and data point to the same object, so the computed code travels with the data
    // passed to deleteDirectory.
    hostData->setKeyCode(keyCode);
    protocol->deleteDirectory(transferUrl, data);
}

// A WebDAV deletion ends as a rename, so the files still take up room on the depot; a folder
// "Team" is now "Team_deleted". The user is told to remove it by hand.
void CCore::onMoveFinished()
{
    if (!endServerDeletion(true))
        return;
    emit doShowMessageBox(tr("Space geloescht"),
        tr("Ihr Space wurde auf dem Server umbenannt in SpaceName_deleted. Um die Daten physikalisch zu "
           "entfernen, muessen Sie den Ordner loeschen."),
        0, 0x400);
}

void CCore::onMoveFailed()
{
    if (!endServerDeletion(false))
        return;
    emit doShowMessageBox(
        tr("Fehler"), tr("Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten!"), 1, 0x400);
}

// Every error type ends the deletion. Only an exhausted traffic limit and a failed authentication
// add their cause to the text; other types show the general message.
void CCore::onInternalError(AProtocol::TInternalErrorType error)
{
    if (!endServerDeletion(false))
        return;
    QString text = tr("Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten!");
    if (error == AProtocol::eRepositoryTrafficLimitReached)
        text = tr(
            "Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! Traffic Limit erreicht.");
    else if (error == AProtocol::eAuthenticationFailed)
        text = tr("Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! Autorisierung "
                  "fehlgeschlagen.");
    showServerDeletionFailure(text);
}

void CCore::onProxyAuthenticationFailedSpaceDelete()
{
    if (!endServerDeletion(false))
        return;
    showServerDeletionFailure(
        tr("Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! Proxy Autorisierung "
           "fehlgeschlagen."));
}

// Once the timeout has ended the deletion, a late success of the same request is no longer
// reported and the access file stays.
void CCore::onTimeOut()
{
    if (!endServerDeletion(false))
        return;
    showServerDeletionFailure(
        tr("Beim Loeschen des Spaces auf dem Server ist ein Fehler aufgetreten! TimeOut."));
}

// Final answer of our own protocol, reached after onLoginSuccessful has sent the request. Unlike
// the WebDAV rename it leaves nothing for the user to do, so a passing notice is enough.
void CCore::onDeleteDirectorySuccessful()
{
    if (!endServerDeletion(true))
        return;
    emit doShowMessage(cSrvDelNoticeType, tr("Space deleted successfully."), 0, cSrvDelNoticeInterval);
}
