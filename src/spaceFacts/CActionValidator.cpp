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
            {"actnVersionDissolveConflict", ACTION_MODIFY_FILE},
            {"actnVersionMakeCurrent", ACTION_MODIFY_FILE}, {"actnVersionPublish", ACTION_PUBLISH_VERSION},
            {"actnVersionUnpublish", ACTION_PUBLISH_VERSION},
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
            {"actnUserKickMember", ACTION_USER_KICK_MEMBER},
            {"actnUserSendMessage", ACTION_USER_SEND_MESSAGE},
            {"actnUserShowUserDetails", ACTION_USER_SHOW_DETAILS},
            {"actnUserChangeRights", ACTION_USER_CHANGE_RIGHTS}, {"actnShowInFs", ACTION_SHOW_IN_FS},
            {"actnUserDeleteUser", ACTION_USER_DELETE_USER},
            {"actnFileDeleteLocally", ACTION_FILE_DELETE_LOCALLY},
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
        {RESULT_INVALID_TRANSFER, QStringLiteral("Invalid transfer")},
        {RESULT_INVALID_ID, QStringLiteral("Invalid id")},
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

    // Each failing test ORs its bit; only a missing item ends a check early.
    int r = RESULT_OK;
    const auto right = [&](int flag) {
        if (!s.rights.testFlag(CRightMap::ERightFlag(flag)))
            r |= RESULT_INVALID_RIGHTS;
    };
    const auto status = [&] {
        if (s.status != 0)
            r |= RESULT_INVALID_SPACE_STATE;
    };
    // The finally-deleting actions pass their status test also at status 16.
    const auto statusOr16 = [&] {
        if (s.status != 0 && s.status != 16)
            r |= RESULT_INVALID_SPACE_STATE;
    };
    const auto sync = [&] {
        if (s.sync != 0)
            r |= RESULT_INVALID_SYNC_STATE;
    };
    const auto errorAbove1 = [&] {
        if (s.error > 1)
            r |= RESULT_INVALID_FILE_SYSTEM;
    };
    const auto anyError = [&] {
        if (s.error != 0)
            r |= RESULT_INVALID_FILE_SYSTEM;
    };
    const auto deleted = [&] {
        if (s.deleted != 0)
            r |= RESULT_SPACE_DELETED;
    };
    const auto spaceTests = [&] {
        status();
        sync();
        errorAbove1();
        deleted();
    };
    const auto pathTooLong = [&](bool newChild) {
        if (checkPathTooLong(spaceID, item, newChild))
            r |= RESULT_INVALID_FILE_SYSTEM;
    };
    const auto missing = [&] { return ValidationResults(r | RESULT_INVALID_ID); };

    switch (action) {
    case ACTION_MODIFY_FILE:
        right(1024);
        spaceTests();
        break;
    case ACTION_FILE_CREATE_FOLDER:
        if (item)
            pathTooLong(true);
        right(1024);
        spaceTests();
        break;
    case ACTION_PUBLISH_VERSION:
        right(64);
        spaceTests();
        if (!item)
            return missing();
        if (!item->isArchived())
            r |= RESULT_INVALID_ARCHIVE_STATE;
        break;
    case ACTION_DELETE_FINALLY:
        right(128);
        statusOr16();
        sync();
        deleted();
        break;
    case ACTION_FILE_OPEN:
    case ACTION_FILE_OPEN_WITH:
        spaceTests();
        if (!item)
            return missing();
        if (!item->isArchived() && item->getCurrentInFSVID() == 0)
            r |= RESULT_INVALID_ARCHIVE_STATE;
        break;
    case ACTION_FILE_DOWNLOAD:
        spaceTests();
        if (!item)
            return missing();
        pathTooLong(false);
        if (item->isArchived() || item->getCurrentInFSVID() != 0)
            r |= RESULT_INVALID_ARCHIVE_STATE;
        break;
    case ACTION_FILE_COPY:
        spaceTests();
        if (!item)
            return missing();
        if (item->getCurrentInFSVID() == 0)
            r |= RESULT_INVALID_FILE_SYSTEM;
        pathTooLong(false);
        break;
    case ACTION_FILE_DELETE_LOCALLY:
        errorAbove1();
        deleted();
        if (!item)
            return missing();
        if (item->getCurrentInFSVID() == 0)
            r |= RESULT_INVALID_FILE_SYSTEM;
        break;
    case ACTION_SHOW_IN_FS:
        errorAbove1();
        sync();
        deleted();
        if (item)
            pathTooLong(false);
        break;
    case ACTION_VERSION_OPEN:
    case ACTION_VERSION_OPEN_WITH:
    case ACTION_VERSION_DOWNLOAD:
    case ACTION_DOWNLOAD_CURRENT_VERSIONS:
    case ACTION_DOWNLOAD_ALL_VERSIONS:
        spaceTests();
        break;
    case ACTION_SPACE_CREATE:
    case ACTION_SPACE_DELETE_UNSYNCED:
    case ACTION_SPACE_RE_ENTRY:
        // Refused exactly in the plain state.
        if (!(s.sync == 1 || s.error > 1 || s.deleted != 0 || s.status != 0))
            r |= RESULT_INVALID_SPACE_STATE;
        break;
    case ACTION_SPACE_DELETE:
        right(32);
        statusOr16();
        sync();
        deleted();
        break;
    case ACTION_SPACE_INVITE_MEMBER:
        if (spaceID == 0) {
            if (spaces->getSpaceCount() == 0)
                r |= RESULT_INVALID_SPACE_STATE;
            deleted();
            break;
        }
        Q_FALLTHROUGH();
    case ACTION_SPACE_INVITE_ALL_OWN_DEVICES:
    case ACTION_SPACE_INVITE_MEMBER_CONTEXT:
        right(2);
        status();
        sync();
        anyError();
        deleted();
        break;
    case ACTION_SPACE_LEAVE:
        status();
        sync();
        deleted();
        break;
    case ACTION_SPACE_RECOVER:
        status();
        deleted();
        break;
    case ACTION_SPACE_RENAME:
        right(16);
        spaceTests();
        break;
    case ACTION_SPACE_SCAN:
        right(1024);
        spaceTests();
        break;
    case ACTION_SPACE_SEND_EMAIL:
    case ACTION_USER_SEND_MESSAGE:
        right(1);
        status();
        sync();
        deleted();
        break;
    case ACTION_SPACE_SYNC_ON:
    case ACTION_SPACE_SYNC_OFF:
        anyError();
        if (s.status == 4)
            r |= RESULT_INVALID_SPACE_STATE;
        if (action == ACTION_SPACE_SYNC_ON ? s.transfer : !s.transfer)
            r |= RESULT_INVALID_TRANSFER;
        deleted();
        break;
    case ACTION_USER_KICK_MEMBER:
    case ACTION_USER_CHANGE_RIGHTS:
        // Never allowed by this check: the member dialogs decide with the member's own rights.
        r |= RESULT_INVALID_RIGHTS;
        status();
        sync();
        deleted();
        break;
    case ACTION_USER_SHOW_DETAILS:
        right(1);
        sync();
        deleted();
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
