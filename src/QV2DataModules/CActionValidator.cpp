#include "CActionValidator.h"

#include "CExternalSpaceController.h"
#include "dbapi/CPathEntry.h"
#include "dbapi/CSpaceEntry.h"
#include "misc/CPathOperations.h"

#include <QStringList>

#include <atomic>

namespace {

using V = CActionValidator;
std::atomic<V::ItemLookup> s_ItemLookup {nullptr};

// The values a check reads of the space; zero when the space is not read.
struct SSpaceState
{
    unsigned int sync = 0;
    unsigned int status = 0;
    unsigned int error = 0;
    unsigned int deleted = 0;
    bool transfer = false;
    CRightMap::ERightFlags rights;
};

const CPathEntry *itemOf(unsigned int itemID)
{
    if (itemID == 0)
        return nullptr;
    const V::ItemLookup lookup = s_ItemLookup.load(std::memory_order_acquire);
    return lookup ? lookup(itemID) : nullptr;
}

} // namespace

void CActionValidator::setItemLookup(ItemLookup lookup)
{
    s_ItemLookup.store(lookup, std::memory_order_release);
}

const QHash<QString, CActionValidator::_Action_> &CActionValidator::actions()
{
    // Built once, safely against first calls from the GUI and the socket API's thread at once.
    static const QHash<QString, _Action_> table = [] {
        QHash<QString, _Action_> t;
        const struct
        {
            const char *name;
            _Action_ action;
        } rows[] = {{"actnFileDelete", ACTION_MODIFY_FILE}, {"actnFileAddComment", ACTION_MODIFY_FILE},
            {"actnFilePaste", ACTION_MODIFY_FILE}, {"actnFileRecoverFromTrash", ACTION_MODIFY_FILE},
            {"actnFileRename", ACTION_MODIFY_FILE}, {"actnFileUndelete", ACTION_MODIFY_FILE},
            {"actnVersionDissolveConflict", ACTION_MODIFY_FILE}, {"actnVersionMakeCurrent", ACTION_MODIFY_FILE},
            {"actnVersionPublish", ACTION_PUBLISH_VERSION}, {"actnVersionUnpublish", ACTION_PUBLISH_VERSION},
            {"actnFileDeleteFinally", ACTION_DELETE_FINALLY}, {"actnFileEmptyTrash", ACTION_DELETE_FINALLY},
            {"actnVersionDelete", ACTION_DELETE_FINALLY}, {"actnFileOpen", ACTION_FILE_OPEN},
            {"actnSpaceCreate", ACTION_SPACE_CREATE}, {"actnSpaceDelete", ACTION_SPACE_DELETE},
            {"actnSpaceDeleteUnsynced", ACTION_SPACE_DELETE_UNSYNCED},
            {"actnSpaceInviteAllOwnDevices", ACTION_SPACE_INVITE_ALL_OWN_DEVICES},
            {"actnSpaceInviteMember", ACTION_SPACE_INVITE_MEMBER},
            {"actnSpaceInviteMemberContext", ACTION_SPACE_INVITE_MEMBER_CONTEXT},
            {"actnSpaceLeave", ACTION_SPACE_LEAVE}, {"actnSpaceReEntry", ACTION_SPACE_RE_ENTRY},
            {"actnSpaceRecover", ACTION_SPACE_RECOVER}, {"actnSpaceRename", ACTION_SPACE_RENAME},
            {"actnSpaceScann", ACTION_SPACE_SCAN}, {"actnSpaceSendEMail", ACTION_SPACE_SEND_EMAIL},
            {"actnSpaceSyncActiv", ACTION_SPACE_SYNC_ON}, {"actnSpaceSyncDeActiv", ACTION_SPACE_SYNC_OFF},
            {"actnUserKickMember", ACTION_USER_KICK_MEMBER}, {"actnUserSendMessage", ACTION_USER_SEND_MESSAGE},
            {"actnUserShowUserDetails", ACTION_USER_SHOW_DETAILS},
            {"actnUserChangeRights", ACTION_USER_CHANGE_RIGHTS}, {"actnShowInFs", ACTION_SHOW_IN_FS},
            {"actnUserDeleteUser", ACTION_USER_DELETE_USER}, {"actnFileDeleteLocally", ACTION_FILE_DELETE_LOCALLY},
            {"actnFileOpenWith", ACTION_FILE_OPEN_WITH}, {"actnFileCopy", ACTION_FILE_COPY},
            {"actnFileCreateFolder", ACTION_FILE_CREATE_FOLDER}, {"actnFileDownload", ACTION_FILE_DOWNLOAD},
            {"actnVersionOpen", ACTION_VERSION_OPEN}, {"actnVersionOpenWith", ACTION_VERSION_OPEN_WITH},
            {"actnVersionDownload", ACTION_VERSION_DOWNLOAD},
            {"actnDownloadCurrentVersions", ACTION_DOWNLOAD_CURRENT_VERSIONS},
            {"actnDownloadAllVersions", ACTION_DOWNLOAD_ALL_VERSIONS}};
        for (const auto &row : rows)
            t.insert(QLatin1String(row.name), row.action);
        return t;
    }();
    return table;
}

const QHash<int, QString> &CActionValidator::results()
{
    static const QHash<int, QString> table = {{RESULT_UNDEFINED, QStringLiteral("Undefined")},
        {RESULT_OK, QStringLiteral("OK")}, {RESULT_INVALID_RIGHTS, QStringLiteral("Invalid rights")},
        {RESULT_INVALID_SPACE_STATE, QStringLiteral("Invalid space state")},
        {RESULT_INVALID_SYNC_STATE, QStringLiteral("Invalid sync state")},
        {RESULT_INVALID_USER_STATE, QStringLiteral("Invalid user state")},
        {RESULT_INVALID_ARCHIVE_STATE, QStringLiteral("Invalid archive state")},
        {RESULT_INVALID_TRANSFER, QStringLiteral("Invalid transfer")}, {RESULT_INVALID_ID, QStringLiteral("Invalid id")},
        {RESULT_INVALID_FILE_SYSTEM, QStringLiteral("Invalid file system")},
        {RESULT_SPACE_DELETED, QStringLiteral("Space is deleted")}};
    return table;
}

void CActionValidator::initActions()
{
    actions();
}

int CActionValidator::actionNameCount()
{
    return actions().size();
}

CActionValidator::_Action_ CActionValidator::actionForName(const QString &actionName)
{
    return actions().value(actionName, ACTION_NONE);
}

CActionValidator::ValidationResults CActionValidator::isAllowed(
    _Action_ action, unsigned int spaceID, unsigned int itemID)
{
    return isAllowedForItem(action, spaceID, itemOf(itemID));
}

CActionValidator::ValidationResults CActionValidator::isAllowed(
    _Action_ action, unsigned int spaceID, const QList<unsigned int> &itemIDs)
{
    bool anyAllowed = false;
    // Every item is checked, without stopping early.
    for (unsigned int itemID : itemIDs)
        if (int(isAllowed(action, spaceID, itemID)) == RESULT_OK)
            anyAllowed = true;
    return anyAllowed ? ValidationResults(RESULT_OK) : ValidationResults(RESULT_UNDEFINED);
}

CActionValidator::ValidationResults CActionValidator::isAllowed(
    const QString &actionName, unsigned int spaceID, unsigned int itemID)
{
    return isAllowed(actionForName(actionName), spaceID, itemID);
}

CActionValidator::ValidationResults CActionValidator::isAllowed(
    const QString &actionName, unsigned int spaceID, const QList<unsigned int> &itemIDs)
{
    return isAllowed(actionForName(actionName), spaceID, itemIDs);
}

CActionValidator::ValidationResults CActionValidator::isAllowedForItem(
    _Action_ action, unsigned int spaceID, const CPathEntry *item)
{
    initActions();
    const CExternalSpaceController *spaces = CExternalSpaceController::instance();
    SSpaceState s;
    const bool read = spaces->getSpaceSyncStateForSpace(spaceID, s.sync)
        && spaces->getSpaceStateForSpace(spaceID, s.status) && spaces->getSpaceErrorForSpace(spaceID, s.error)
        && spaces->getDeletedForSpace(spaceID, s.deleted);
    // A space that cannot be read is refused, never allowed: the socket API asks about ids from
    // outside, and a space that is gone must not open every action.
    if (!read && spaceID != 0)
        return RESULT_INVALID_ID;
    if (!read) {
        s = SSpaceState();
    }
    spaces->getTransferEnabledForSpace(spaceID, s.transfer);
    if (!spaces->getLocalUserRights(spaceID, s.rights))
        s.rights = CRightMap::ERightFlags();

    int r = RESULT_OK;
    const auto lacks = [&](int flag) { return !s.rights.testFlag(CRightMap::ERightFlag(flag)); };
    const auto modifyTests = [&] {
        if (lacks(1024))
            r |= RESULT_INVALID_RIGHTS;
        if (s.status != 0)
            r |= RESULT_INVALID_SPACE_STATE;
        if (s.sync != 0)
            r |= RESULT_INVALID_SYNC_STATE;
        if (s.error > 1)
            r |= RESULT_INVALID_FILE_SYSTEM;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
    };
    // status, sync, error > 1, deleted: the space tests most item actions begin with.
    const auto spaceTests = [&] {
        if (s.status != 0)
            r |= RESULT_INVALID_SPACE_STATE;
        if (s.sync != 0)
            r |= RESULT_INVALID_SYNC_STATE;
        if (s.error > 1)
            r |= RESULT_INVALID_FILE_SYSTEM;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
    };
    const auto pathTooLong = [&](bool newChild) { return checkPathTooLong(spaceID, item, newChild); };
    const auto inviteTests = [&] {
        if (lacks(2))
            r |= RESULT_INVALID_RIGHTS;
        if (s.status != 0)
            r |= RESULT_INVALID_SPACE_STATE;
        if (s.sync != 0)
            r |= RESULT_INVALID_SYNC_STATE;
        if (s.error != 0)
            r |= RESULT_INVALID_FILE_SYSTEM;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
    };
    // rights lack `flag` → 1; then status, sync and deleted.
    const auto rightStatusSyncDeleted = [&](int flag) {
        if (flag && lacks(flag))
            r |= RESULT_INVALID_RIGHTS;
        if (s.status != 0)
            r |= RESULT_INVALID_SPACE_STATE;
        if (s.sync != 0)
            r |= RESULT_INVALID_SYNC_STATE;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
    };
    // The finally-deleting actions pass their status test also at status 16.
    const auto finalTests = [&](int flag) {
        if (lacks(flag))
            r |= RESULT_INVALID_RIGHTS;
        if (s.status != 0 && s.status != 16)
            r |= RESULT_INVALID_SPACE_STATE;
        if (s.sync != 0)
            r |= RESULT_INVALID_SYNC_STATE;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
    };

    switch (action) {
    case ACTION_MODIFY_FILE:
        modifyTests();
        break;
    case ACTION_FILE_CREATE_FOLDER:
        if (item && pathTooLong(true))
            r |= RESULT_INVALID_FILE_SYSTEM;
        modifyTests();
        break;
    case ACTION_PUBLISH_VERSION:
        if (lacks(64))
            r |= RESULT_INVALID_RIGHTS;
        spaceTests();
        if (!item)
            return ValidationResults(r | RESULT_INVALID_ID);
        if (!item->isArchived())
            r |= RESULT_INVALID_ARCHIVE_STATE;
        break;
    case ACTION_DELETE_FINALLY:
        finalTests(128);
        break;
    case ACTION_FILE_OPEN:
    case ACTION_FILE_OPEN_WITH:
        spaceTests();
        if (!item)
            return ValidationResults(r | RESULT_INVALID_ID);
        if (!item->isArchived() && item->getCurrentInFSVID() == 0)
            r |= RESULT_INVALID_ARCHIVE_STATE;
        break;
    case ACTION_FILE_DOWNLOAD:
        spaceTests();
        if (!item)
            return ValidationResults(r | RESULT_INVALID_ID);
        if (pathTooLong(false))
            r |= RESULT_INVALID_FILE_SYSTEM;
        if (item->isArchived() || item->getCurrentInFSVID() != 0)
            r |= RESULT_INVALID_ARCHIVE_STATE;
        break;
    case ACTION_FILE_COPY:
        spaceTests();
        if (!item)
            return ValidationResults(r | RESULT_INVALID_ID);
        if (item->getCurrentInFSVID() == 0)
            r |= RESULT_INVALID_FILE_SYSTEM;
        if (pathTooLong(false))
            r |= RESULT_INVALID_FILE_SYSTEM;
        break;
    case ACTION_FILE_DELETE_LOCALLY:
        if (s.error > 1)
            r |= RESULT_INVALID_FILE_SYSTEM;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
        if (!item)
            return ValidationResults(r | RESULT_INVALID_ID);
        if (item->getCurrentInFSVID() == 0)
            r |= RESULT_INVALID_FILE_SYSTEM;
        break;
    case ACTION_SHOW_IN_FS:
        if (s.error > 1)
            r |= RESULT_INVALID_FILE_SYSTEM;
        if (s.sync != 0)
            r |= RESULT_INVALID_SYNC_STATE;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
        if (item && pathTooLong(false))
            r |= RESULT_INVALID_FILE_SYSTEM;
        break;
    case ACTION_VERSION_OPEN:
    case ACTION_VERSION_OPEN_WITH:
    case ACTION_VERSION_DOWNLOAD:
        spaceTests();
        break;
    case ACTION_DOWNLOAD_CURRENT_VERSIONS:
    case ACTION_DOWNLOAD_ALL_VERSIONS:
        if (s.status != 0)
            r |= RESULT_INVALID_SPACE_STATE;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
        if (s.sync != 0)
            r |= RESULT_INVALID_SYNC_STATE;
        if (s.error > 1)
            r |= RESULT_INVALID_FILE_SYSTEM;
        break;
    case ACTION_SPACE_CREATE:
    case ACTION_SPACE_DELETE_UNSYNCED:
    case ACTION_SPACE_RE_ENTRY:
        if (s.sync == 1 || s.error > 1 || s.deleted != 0 || s.status != 0)
            break;
        r |= RESULT_INVALID_SPACE_STATE;
        break;
    case ACTION_SPACE_DELETE:
        finalTests(32);
        break;
    case ACTION_SPACE_INVITE_ALL_OWN_DEVICES:
    case ACTION_SPACE_INVITE_MEMBER_CONTEXT:
        inviteTests();
        break;
    case ACTION_SPACE_INVITE_MEMBER:
        if (spaceID != 0) {
            inviteTests();
        } else {
            if (spaces->getSpaceCount() == 0)
                r |= RESULT_INVALID_SPACE_STATE;
            if (s.deleted != 0)
                r |= RESULT_SPACE_DELETED;
        }
        break;
    case ACTION_SPACE_LEAVE:
        rightStatusSyncDeleted(0);
        break;
    case ACTION_SPACE_RECOVER:
        if (s.status != 0)
            r |= RESULT_INVALID_SPACE_STATE;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
        break;
    case ACTION_SPACE_RENAME:
        if (s.error > 1)
            r |= RESULT_INVALID_FILE_SYSTEM;
        rightStatusSyncDeleted(16);
        break;
    case ACTION_SPACE_SCAN:
        if (s.error > 1)
            r |= RESULT_INVALID_FILE_SYSTEM;
        if (s.status != 0)
            r |= RESULT_INVALID_SPACE_STATE;
        if (s.sync != 0)
            r |= RESULT_INVALID_SYNC_STATE;
        if (lacks(1024))
            r |= RESULT_INVALID_RIGHTS;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
        break;
    case ACTION_SPACE_SEND_EMAIL:
    case ACTION_USER_SEND_MESSAGE:
        rightStatusSyncDeleted(1);
        break;
    case ACTION_SPACE_SYNC_ON:
    case ACTION_SPACE_SYNC_OFF:
        if (s.error != 0)
            r |= RESULT_INVALID_FILE_SYSTEM;
        if (s.status == 4)
            r |= RESULT_INVALID_SPACE_STATE;
        if (action == ACTION_SPACE_SYNC_ON ? s.transfer : !s.transfer)
            r |= RESULT_INVALID_TRANSFER;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
        break;
    case ACTION_USER_KICK_MEMBER:
    case ACTION_USER_CHANGE_RIGHTS:
        // Never allowed by this check: the member dialogs decide with the member's own rights.
        r |= RESULT_INVALID_RIGHTS;
        rightStatusSyncDeleted(0);
        break;
    case ACTION_USER_SHOW_DETAILS:
        if (lacks(1))
            r |= RESULT_INVALID_RIGHTS;
        if (s.sync != 0)
            r |= RESULT_INVALID_SYNC_STATE;
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
        break;
    default:
        return RESULT_UNDEFINED;
    }
    return ValidationResults(r);
}

bool CActionValidator::checkPathTooLong(unsigned int spaceID, const CPathEntry *item, bool newChild)
{
    if (!item)
        return false;
    QString root = QStringLiteral("/");
    CSpaceEntry entry;
    if (CExternalSpaceController::instance()->getSpaceEntryCopy(spaceID, entry))
        root = entry.getSpaceRoot();
    const QString path = item->getPath();
    const QString name = item->getName();
    if (item->isFile())
        return CPathOperations::isPathTooLong(root, path, name, false);
    if (newChild)
        return CPathOperations::isPathTooLong(root, path, name + QLatin1Char('x'), true);
    return CPathOperations::isPathTooLong(root, path, name, true);
}

QString CActionValidator::validResultToString(ValidationResults result)
{
    const int value = int(result);
    const auto it = results().constFind(value);
    if (it != results().constEnd())
        return it.value();
    QStringList texts;
    for (int bit = 1; bit <= 512; bit <<= 1)
        if (value & bit)
            texts << results().value(bit, QStringLiteral("Undefined"));
    return texts.join(QStringLiteral(", "));
}
