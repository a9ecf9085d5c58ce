// Actions on whole spaces (leave, delete on the server or locally, a space deleted by another
// member, recover, enter again with an access file), the space notices and prompts, and the
// details of the shown space with its depot state.
#include "CMainController.h"

#include "gui/dialogs/CModalPrompt.h"
#include "spaceFacts/CPSSManager.h"

#include "EventsAndMessages/CEventSpaceDeleteSpace.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLReader.h"
#include "QV2DataModules/CUserModelController.h"
#include "ReaderWriter/HostServerCom/CDepotAwayCause.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "gui/dialogs/CDialogDeleteSpace.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/CSideWindowSharedSpaceInfo.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceTypes/CRightMap.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutexLocker>
#include <QTimer>

#include <memory>

// ---- Leave and delete ---------------------------------------------------------------------------

void CMainController::onLeaveSelectedSpace()
{
    // Forgets the shown space before the signal goes out. onDataBySpaceID drops a call for the
    // space it has shown last, and the refresh slots work on m_LastSpaceID; with 0 neither holds
    // on to a space that is about to go.
    m_LastSpaceID = 0;
    emit doLeaveSelectedSpace();
}

void CMainController::onDeleteSelectedSpace()
{
    m_LastSpaceID = 0;
    emit doDeleteSelectedSpace();
}

void CMainController::onDeleteSelectedSpaceLocaly()
{
    m_LastSpaceID = 0;
    emit doDeleteSelectedSpaceLocaly();
}

// Runs in three steps: the dialog with the person's choices, the checks that may each ask for
// confirmation, then the tray message and the signal. Nothing is changed before that signal, so
// every refusal leaves the space as it was.
void CMainController::onGetLeaveSettings(quint32 spaceID, QString spaceName, bool online)
{
    Q_UNUSED(online)
    bool delInFS = true;
    bool delInArch = false;
    bool delFrServer = false;
    if (leaveDialog()->doShowDlg(spaceName, true, false) != 1)
        return;
    // Reads the dialog that leaveDialog() handed out just above. That call has to come first, as
    // the member is used here directly.
    m_LeaveDialog->getDeleteSettings(delInFS, delInArch, delFrServer);
    // Leaving never deletes the space on the server.
    delFrServer = false;
    // The returns inside the block below leave the lambda and not this method, so the decision has
    // to come out through this flag. It is set at the block's very end: a refusal or an error on
    // the way leaves it false.
    bool go = false;
    guarded("getActiveAdminsForSpaceLeave", [&] {
        const unsigned int adminKey = unsigned(int(CRightMap::instance()->getAdminKey()));
        unsigned int adminCount = 0;
        unsigned int localRights = 0;
        unsigned int syncStatus = 0;
        // Fills the last three arguments: the number of active administrators, the local user's
        // rights and the synchronisation status.
        dataBase()->getActiveAdminsForSpaceLeave(spaceID, adminKey, adminCount, localRights, syncStatus);
        // Warns an administrator who has no other beside him. Admin rights with a count of 1 ask;
        // with a count of 2 they do not; a member with other rights is never asked here, whatever
        // the count.
        if (localRights == adminKey && adminCount <= 1) {
            const int answer = messageBox(QMessageBox::Critical, tr("Achtung"),
                tr("Sie sind der letzte Administrator im Space. Um dem Space wieder als Admin beizutreten "
                   "benoetigen Sie Ihre PSS-Datei!"),
                int(QMessageBox::Ok | QMessageBox::Cancel));
            if (answer != QMessageBox::Ok)
                return;
        }
        // Either kind of unsent work is enough, messages to upload or outgoing events. The
        // question comes after the one about the last administrator, so a person may have to
        // confirm twice.
        if (dataBase()->getMessagesUploadCountBySpaceID(spaceID) != 0
            || dataBase()->getEventsOutCountBySpaceID(spaceID) != 0) {
            const int answer = messageBox(QMessageBox::Critical, tr("Achtung"),
                tr("Es sind noch aktive Transfers zum Upload vorhanden! \nWenn Sie fortfahren wird der Space "
                   "(eventuell) vor Abschluss aller offenen Transfers verlassen."),
                int(QMessageBox::Ok | QMessageBox::Cancel));
            if (answer != QMessageBox::Ok)
                return;
        }
        go = true;
    });
    if (!go)
        return;
    trayMessage(1,
        tr("Die Ueberwachung des Spaces wird deaktiviert. Bitte warten Sie noch auf die "
           "Server-Bestaetigung!"),
        0, cNoticeMs);
    // The last argument is false because no deletion on the server was asked for; compare the
    // offline case in onGetDeleteSettings, which sends true.
    emit doDeleteSpaceLeave(spaceID, delInFS, delInArch, false);
}

// Three ways out after the dialog. Server deletion while online goes to doDeleteSpaceOnServer;
// server deletion while offline asks and then deletes locally; without server deletion the space
// is deleted locally at once, online or not.
void CMainController::onGetDeleteSettings(quint32 spaceID, QString spaceName, bool online)
{
    bool delInFS = true;
    bool delInArch = false;
    bool delFrServer = false;
    if (deleteDialog()->doShowDlg(spaceName, true, false) != 1)
        return;
    m_DeleteDialog->getDeleteSettings(delInFS, delInArch, delFrServer);
    if (delFrServer && online) {
        emit doDeleteSpaceOnServer(spaceID, delInFS, delInArch, true);
        return;
    }
    // Online was dealt with above, so this is reached offline only. The person has to agree to the
    // smaller step, since the copy on the server stays.
    if (delFrServer) {
        const int answer = messageBox(QMessageBox::Critical, tr("Achtung"),
            tr("Sie sind offline! Um einen Space auch auf dem Server zu loeschen muessen Sie Online sein. \n "
               "Wenn "
               "Sie fortfahren wird der Space nur lokal geloescht."),
            int(QMessageBox::Ok | QMessageBox::Cancel));
        if (answer != QMessageBox::Ok)
            return;
        // Same signal as the plain local deletion below, but with true at the end: it marks that
        // the person had wanted the space gone from the server as well.
        emit doDeleteSpaceLeave(spaceID, delInFS, delInArch, true);
        return;
    }
    emit doDeleteSpaceLeave(spaceID, delInFS, delInArch, false);
}

// Returns false if the dialog was not confirmed. delInFS is already true by then, so the caller
// has to look at the return value before using it.
bool CMainController::onGetDeleteLocallySettings(quint32 spaceID, QString spaceName, bool &delInFS)
{
    Q_UNUSED(spaceID)
    delInFS = true;
    if (deleteDialog()->doShowDlg(spaceName, true, true) != 1)
        return false;
    // getDeleteSettings fills three values at once. These two are needed for the call and then
    // dropped, because the caller asks about the local files alone.
    bool delInArch = false;
    bool delFrServer = false;
    m_DeleteDialog->getDeleteSettings(delInFS, delInArch, delFrServer);
    return true;
}

// ---- A space deleted on the server by another member --------------------------------------------

void CMainController::onGotSpaceOnServerDeleted(quint32 invID, quint32 msgID, QString msg)
{
    // Held over the test and the creation together. If it were released in between, two notices
    // with the same invID could both find no dialog and both make one.
    QMutexLocker locker(&m_NoticeGuard);
    if (msgID == 0) {
        QV_LOG_WARNING << "ghost message";
        return;
    }
    // A repeated notice ends here, before anything is created, so it adds no second history entry
    // either.
    if (m_SpaceDeletedDialogs.contains(invID))
        return;
    createSpaceDeletedDialog(invID, msgID, msg);
}

// Called with m_NoticeGuard held. Takes the notice's XML apart, turns the global space id into the
// local one, writes the history entry and then shows the dialog. A notice that cannot be read, or
// whose space is not known here, ends with a log line and leaves neither entry nor dialog.
void CMainController::createSpaceDeletedDialog(quint32 invID, quint32 msgID, const QString &msg)
{
    CXMLReader reader;
    if (!reader.loadInXMLByString(msg)) {
        QV_LOG_WARNING << "failed to create SpaceDeletion DLG. Unkown exception";
        return;
    }
    const QString userName = userNameWithoutServer(reader.getValueByTag(QStringLiteral("UserName")));
    const QString spaceTitle = reader.getValueByTag(QStringLiteral("SpaceTitle"));
    const QString globalSpaceID = reader.getValueByTag(QStringLiteral("GlobalSpaceID"));
    unsigned int spaceID = 0;
    // The message names the space by its global id, while history and dialog need the local one. 0
    // is no space, so it is refused even when the lookup reports success.
    if (!CExternalSpaceController::instance()->getSpaceIDByGlobalID(globalSpaceID, spaceID) || spaceID == 0) {
        QV_LOG_WARNING << "Could not get SpaceID By GlobalSpaceID For Space "
                       << QStringLiteral("\"%1\"").arg(globalSpaceID);
        return;
    }
    // Written before the dialog appears, so the entry does not depend on what the person does
    // there. Unlike the text in onPathInvalid, this one is translated now and keeps today's
    // language.
    auto *event = new CEventSpaceDeleteSpace;
    event->setSpaceID(spaceID);
    event->setDeleteMessage(
        tr("Der Spache %1 wurde von Benutzer %2 auf dem Server geloescht.").arg(spaceTitle, userName));
    event->setUserName(userName);
    emitHistoryEvent(event);

    CDialogSpaceDeletedOnServer *dialog = spaceDeletedDialog(invID);
    // The dialog escapes the title inside its rich text itself.
    dialog->doShowDlg(spaceTitle, spaceID, msgID, false);
}

// ---- Recover and enter again --------------------------------------------------------------------

void CMainController::onRecoverSpace(quint32 spaceID, QString spaceName)
{
    // Just asks: nothing is deleted in this method. The question comes before the search for the
    // access file, so a person may agree and then learn that the file is missing.
    const int answer = messageBox(QMessageBox::Question, tr("Space wiederherstellen."),
        tr("Soll der Space %1 wiederhergestellt werden? \nZum wiederherstellen werden die alten Daten im "
           "Dateisystem geloescht. \n Bitte stellen Sie sicher das Ihre letzten Aenderungen synchronisiert "
           "wurden "
           "und alle Dateien in diesem Space nicht mehr in Verwendung sind!")
            .arg(spaceName.toHtmlEscaped()),
        int(QMessageBox::Ok | QMessageBox::Cancel));
    if (answer != QMessageBox::Ok)
        return;
    QV_LOG_DEBUG << "Start recover space: " << spaceName;
    // Made anew for each call, so the search below works on what loadInPSSFiles reads now. That
    // call has to come before findPSSForSpace, which looks through the files it loaded.
    CPSSManager manager;
    manager.loadInPSSFiles();
    QString globalID;
    const bool found = CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalID);
    QV_LOG_DEBUG << (found ? "true" : "false");
    QString path;
    if (!manager.findPSSForSpace(globalID, path)) {
        // The parameter spaceName hides the method of that name, hence this-> below. The 1 is the
        // warning type of onShowMessageBox.
        onShowMessageBox(tr("Space wiederherstellen."),
            tr("Space %1 kann nicht wiederhergestellt werden, da dass PSS-File nicht gefunden wurde!")
                .arg(this->spaceName(spaceID).toHtmlEscaped()),
            1, int(QMessageBox::Ok));
        return;
    }
    // Passes on the file's path for the recover page; the recovery itself has not begun yet.
    emit doShowRecoverSpace(path);
}

void CMainController::onRecoverSpaceByPSS(QString pss, bool deleteSpaceFolder)
{
    // The pointer owns the file object and frees it on every way out. A file that cannot be read
    // gives null, and the method then ends without a message.
    std::unique_ptr<CPSSFile> file(CPSSFile::readFromFile(pss));
    if (!file)
        return;
    emit doRecoverSpace(file->m_GlobalSpaceID, deleteSpaceFolder);
}

void CMainController::onReenterPss(QString file, QString spaceFolder)
{
    // A copy is needed unless the file lies in the access-file folder itself: read and checked
    // first, written in this device's format, its backup sealed (never a byte copy of a chosen
    // file).
    const QString own = CPSSManager::ownCopyOf(file);
    // An empty path means there is nothing usable to join with. This ends in the log alone; the
    // person sees no box from here.
    if (own.isEmpty()) {
        QV_LOG_WARNING << "no space joined from" << file << ": it is no readable space access file";
        return;
    }
    // The space goes into the folder the person confirmed on the rejoin page.
    quint32 outSpaceID = 0;
    // Sends own and not file, so the space is created from the access file in the program's own
    // folder, not from wherever the person picked it. outSpaceID is needed for the call and is not
    // read afterwards.
    emit doCreateNewSpace(own, false, spaceFolder, false, outSpaceID, false, false);
}

// ---- Notices, prompts and resets ----------------------------------------------------------------

void CMainController::onSpaceRootPathChanged(
    quint32 spaceID, QString newSpaceRootPath, QString oldSpaceRootPath)
{
    Q_UNUSED(spaceID)
    trayMessage(1,
        tr("The space root path has changed from <b>%1</b> to <b>%2</b>")
            .arg(oldSpaceRootPath.toHtmlEscaped(), newSpaceRootPath.toHtmlEscaped()),
        0, cNoticeMs);
}

void CMainController::onInvalidSpaceRootPath(quint32 spaceID, QString spaceRootPath)
{
    Q_UNUSED(spaceID)
    messageBox(QMessageBox::Warning, tr("SpaceRootPath invalid"),
        tr("The space root path <b>%1</b> is invalid!").arg(spaceRootPath.toHtmlEscaped()),
        int(QMessageBox::Ok));
}

void CMainController::onGUISpaceReset()
{
    // The map is empty here, whereas setSideBarWidgetSpaceDetails(0) sends its keys with empty
    // values. A receiver has to cope with missing keys as well.
    emit doSpaceDetails(0, QVariantMap());
    emit doSpaceNameForMembers(QStringLiteral("..."));
}

void CMainController::onSpaceCreating()
{
    runSpaceWizard();
}

void CMainController::onChangeSpaceProfile()
{
    // Starts empty and is dropped after the call: this slot opens the profile without a preset and
    // uses nothing that comes back in the map.
    QMap<QString, QVariant> userMeta;
    onEditProfile(userMeta, 0, 0);
}

void CMainController::onSpaceDeleted(quint32 spaceID)
{
    QV_LOG_DEBUG << "onSpaceDeleted";
    // Fetched before the box opens. The box waits for the person while other events go on, and the
    // space may be gone by the time it closes.
    const QString name = spaceName(spaceID);
    messageBox(QMessageBox::Warning, tr("Space nicht gefunden"),
        tr("Der Space %1 konnte nicht gefunden werden! Eventuell ist er auf dem Server geloescht oder "
           "umbenannt "
           "worden.")
            .arg(name.toHtmlEscaped()),
        int(QMessageBox::Ok));
    QV_LOG_DEBUG << "onSpaceDeleted done";
}

void CMainController::onShowNoDataForRestoreOnServer(quint32 spaceID)
{
    QString name;
    // The result is not tested: the box is shown even without a name, because the advice to copy
    // the backup folder by hand holds all the same.
    CExternalSpaceController::instance()->getSpaceNameForSpace(spaceID, name);
    messageBox(QMessageBox::Warning, tr("No recovery data on the server available"),
        tr("No recovery data on the server available for space <b>%1</b>. Please copy your space backup "
           "folder "
           "manually back in the space!")
            .arg(name.toHtmlEscaped()),
        int(QMessageBox::Ok));
}

QString CMainController::onSelectPSS()
{
    // DontResolveSymlinks returns the path as the person picked it, and not the place a symbolic
    // link points to.
    return CModalPrompt::openFileName(m_Form, tr("Choose Space File"),
        QV2GlobalData()->localPSSFileFolder(true), tr("Spacefiles (*.pss)"),
        QFileDialog::DontResolveSymlinks);
}

QString CMainController::onGetPassword(QString errorMsg, bool &ok)
{
    // Starts as refused, so that a prompt ending without an answer does not pass for a password.
    // Callers have to go by ok: an empty text alone does not tell a cancelled prompt from an empty
    // entry.
    ok = false;
    return CModalPrompt::text(m_Form, tr("Falsches Passwort"), errorMsg, true, QString(), ok);
}

// ---- Details of the shown space and its depot ---------------------------------------------------

void CMainController::onDataBySpaceID(quint32 spaceID)
{
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    // 0 with a space on show means "clear the page". With none on show, the same 0 means "show the
    // first space". So after space 7, a first call with 0 empties the page and a second one picks
    // the first space.
    if (spaceID == 0 && m_LastSpaceID != 0) {
        setSideBarWidgetSpaceDetails(0);
        m_LastSpaceID = 0;
        emit giveRightForSpace(0, CRightMap::ERightFlags());
        return;
    }
    if (spaceID == 0)
        spaceID = spaces->getFirstSpaceID();
    // Spares a reload when the space on show is chosen again. A single space is the exception and
    // is loaded anew each time. Callers who need a reload regardless set m_LastSpaceID to 0 first,
    // as onSpaceDepotStateChanged does.
    if (spaceID == m_LastSpaceID && spaces->getSpaceCount() != 1)
        return;
    if (spaceID == 0)
        return;
    CRightMap::ERightFlags rights;
    if (!spaces->getLocalUserRights(spaceID, rights)) {
        // A space the facade does not hold (yet): the pages show it empty until it is loaded.
        QV_LOG_DEBUG << "space view not available yet:" << spaceID;
        rights = CRightMap::ERightFlags();
    }
    setSideBarWidgetSpaceDetails(spaceID);
    // From here on onSpaceRowsChanged, onFilesTreeChanged and refreshShownSpace take this as the
    // space to keep up to date.
    m_LastSpaceID = spaceID;
    emit giveRightForSpace(spaceID, rights);
}

// Gathers everything the details page shows into one map and sends it with a single signal. The
// key names are the agreement with the receivers: renaming one here without them leaves a field
// unfilled. It changes no state of the controller, so it can be repeated at will, also with 0 for
// an empty page.
void CMainController::setSideBarWidgetSpaceDetails(quint32 spaceID)
{
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QString path;
    // The start values are what the page gets for anything the lookups below do not fill, since
    // their results are not tested.
    unsigned int owner = 0;
    QString url;
    QString name;
    unsigned int versionsKept = 0;
    QString ownerName;
    int fileCount = 0;
    unsigned long long size = 0;
    guarded("getSpaceSummary", [&] {
        spaces->getSpacePathForSpace(spaceID, path);
        spaces->getSpaceOwner(spaceID, owner);
        spaces->getSpaceURLForSpace(spaceID, url);
        spaces->getSpaceNameForSpace(spaceID, name);
        spaces->getVersionCountForSpace(spaceID, versionsKept);
        // Needs the owner's id, so getSpaceOwner has to run before it.
        CExternalUserModelController::instance()->getUserNameByID(owner, ownerName);
        // Counted now, not the cached pair: that one keeps an old size while the count stays, and
        // the page follows the files tree.
        if (spaceID != 0) {
            fileCount = dataBase()->getSpaceFileCount(spaceID);
            size = dataBase()->getSumFileSystemSize(spaceID);
        }
    });
    CRightMap::ERightFlags rights;
    if (!spaces->getLocalUserRights(spaceID, rights))
        rights = CRightMap::ERightFlags();
    unsigned int download = 0;
    spaces->getDownloadContentStatusForSpace(spaceID, download);
    QVariantMap details;
    details.insert(QStringLiteral("SpaceName"), name);
    details.insert(QStringLiteral("SpaceOwner"), userNameWithoutServer(ownerName));
    details.insert(QStringLiteral("VersionsKept"), versionsKept);
    // Sent as a plain number, so a receiver can read it from the map without the flags type being
    // known to QVariant.
    details.insert(QStringLiteral("Rights"), quint32(int(rights)));
    // Only the lowest bit counts, whatever else is set: 1 and 3 give true, 0 and 2 give false.
    details.insert(QStringLiteral("MetadataOnly"), bool(download & 1));
    details.insert(QStringLiteral("LocalPath"), path);
    details.insert(QStringLiteral("FilesSize"), quint64(size));
    details.insert(QStringLiteral("FileCount"), quint64(fileCount));
    // The page gets the address already taken apart: never the password it carries. The user part
    // of an own-server address is the space's id on the server, shown as Space-ID.
    int depotSelector = 1;
    QString serverID;
    bool hideID = false;
    details.insert(QStringLiteral("SpaceURL"),
        CSideWindowSharedSpaceInfo::displayUrl(url, depotSelector, serverID, hideID));
    // These three values are filled by the displayUrl call above, so they have to be inserted
    // after it; earlier they would still be the start values.
    details.insert(QStringLiteral("DepotSelector"), depotSelector);
    details.insert(QStringLiteral("SpaceServerID"), serverID);
    details.insert(QStringLiteral("HideSpaceServerID"), hideID);
    unsigned long long trafficLimit = 0, trafficUsed = 0, storageLimit = 0, storageUsed = 0;
    int depotStatus = 0;
    unsigned int depotType = 0;
    // Without a depot status the four limit and usage keys are missing from the map, not 0. A
    // receiver can thus tell "unknown" from "nothing used"; the depot type is sent as 0.
    if (spaces->getDepotStatus(
            spaceID, trafficLimit, trafficUsed, storageLimit, storageUsed, depotStatus, depotType)) {
        details.insert(QStringLiteral("TrafficLimit"), quint64(trafficLimit));
        details.insert(QStringLiteral("TrafficUsed"), quint64(trafficUsed));
        details.insert(QStringLiteral("StorageLimit"), quint64(storageLimit));
        details.insert(QStringLiteral("StorageUsed"), quint64(storageUsed));
    } else {
        depotType = 0;
    }
    details.insert(QStringLiteral("DepotType"), depotType);
    unsigned int syncState = 0, spaceState = 0, spaceError = 0;
    spaces->getSpaceSyncStateForSpace(spaceID, syncState);
    spaces->getSpaceStateForSpace(spaceID, spaceState);
    spaces->getSpaceErrorForSpace(spaceID, spaceError);
    details.insert(QStringLiteral("SyncState"), syncState);
    details.insert(QStringLiteral("SpaceState"), spaceState);
    details.insert(QStringLiteral("SpaceError"), spaceError);
    // Starts as connected, so a lookup that fills nothing does not make the page report a broken
    // connection.
    bool depotConnected = true;
    spaces->getDepotConnectedForSpace(spaceID, depotConnected);
    details.insert(QStringLiteral("DepotConnected"), depotConnected);
    // Why it does not answer, in the words the status bar and the transfer list use.
    if (!depotConnected) {
        const CDepotAwayCause cause = CDepotAwayCause::ofSpace(spaceID);
        // A cause without a name adds no keys: the page then knows that the depot does not answer,
        // but not why.
        if (cause.isNamed()) {
            details.insert(QStringLiteral("DepotCause"), cause.word());
            details.insert(QStringLiteral("DepotCauseDetail"), cause.describe());
        }
    }
    bool loginRefused = false;
    spaces->getDepotLoginRefusedForSpace(spaceID, loginRefused);
    details.insert(QStringLiteral("DepotLoginRefused"), loginRefused);
    bool waits = false;
    // Stays an invalid QDateTime if no next try is known. The key is sent even so, and the
    // receiver has to test the time before showing it.
    QDateTime nextTry;
    spaces->getWaitingWorkForSpace(spaceID, waits, nextTry);
    details.insert(QStringLiteral("WorkWaits"), waits);
    details.insert(QStringLiteral("NextTry"), nextTry);
    // Works on a copy, so the entry in the controller's own store is not held while the text is
    // made. If there is no entry, the key is missing.
    CSpaceEntry entry;
    if (spaces->getSpaceEntryCopy(spaceID, entry))
        details.insert(QStringLiteral("DepotServer"), entry.getDepotServerText());
    emit doSpaceNameForMembers(name);
    emit doSpaceDetails(spaceID, details);
}

// Does two separate things: reloads the details if this space is on show, then tells the owner
// once that a limit is reached. The reload comes first, because the returns below would otherwise
// skip it.
void CMainController::onSpaceDepotStateChanged(
    quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed)
{
    if (spaceID == m_LastSpaceID && spaceID != 0) {
        // Makes onDataBySpaceID take the same space as a new one. With 7 on show, the 0 lets the
        // call with 7 pass its test for a repeat, and it sets the 7 again. The test for 0 above
        // matters: a call with 0 would pick the first space.
        m_LastSpaceID = 0;
        onDataBySpaceID(spaceID);
    }
    // One flag for all spaces: once the notice was sent for one space, no other space sends it
    // again.
    if (m_SpaceLimitShown)
        return;
    unsigned int localUser = 0;
    unsigned int owner = 0;
    CExternalSpaceController::instance()->getLocalUserForSpace(spaceID, localUser);
    CExternalSpaceController::instance()->getSpaceOwner(spaceID, owner);
    // Members who do not own the space are not told, and the flag stays clear for them, so a space
    // the local user owns can still send the notice later.
    if (localUser != owner)
        return;
    // Set before the signal: a slot that opens a window may let further changes in while it waits,
    // and those must find the flag set.
    m_SpaceLimitShown = true;
    emit doShowSpaceLimitReached(spaceID, trafficLimit, trafficUsed, depotLimit, depotUsed);
}

void CMainController::onSpaceRowsChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (m_LastSpaceID == 0 || !topLeft.isValid() || !bottomRight.isValid())
        return;
    const QAbstractItemModel *model = topLeft.model();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // Column 0 holds the space's id. One hit is enough for the whole range: if rows 2 to 5
        // changed and the shown space is in row 4, the loop refreshes once and stops there.
        if (model->index(row, 0, topLeft.parent()).data().toUInt() == m_LastSpaceID) {
            refreshShownSpace();
            return;
        }
    }
}

void CMainController::onFilesTreeChanged()
{
    // A running timer is left alone. Starting it again would begin its interval anew, and a long
    // run of file changes could put the refresh off for as long as it lasts; this way a burst
    // leads to one refresh.
    if (m_LastSpaceID != 0 && m_DetailsRefresh && !m_DetailsRefresh->isActive())
        m_DetailsRefresh->start();
}

// Reloads the space on show without going through the choice in onDataBySpaceID. If its rights
// cannot be read, the page keeps what it shows, whereas onDataBySpaceID would show the space
// without rights.
void CMainController::refreshShownSpace()
{
    // Copied, so that both steps below speak of the same space even if a slot changes
    // m_LastSpaceID in between.
    const quint32 spaceID = m_LastSpaceID;
    if (spaceID == 0)
        return;
    CRightMap::ERightFlags rights;
    if (!CExternalSpaceController::instance()->getLocalUserRights(spaceID, rights))
        return;
    setSideBarWidgetSpaceDetails(spaceID);
    emit giveRightForSpace(spaceID, rights);
}

void CMainController::onShowSpaceStatusInfo(QString spaceName, QString spaceState)
{
    // spaceState is set into the sentence after "da", so it has to be a readable clause that fits
    // there and not a bare state number.
    trayMessage(3,
        tr("ACHTUNG: Synchronisation fuer Space '%1' unterbrochen, da %2 !").arg(spaceName, spaceState), 0,
        cNoticeMs);
}
