/*
 * Decides whether an action on a space is allowed and puts the outcome into words. The space's
 * state and the local user's rights come from the space controller; each obstacle sets its own
 * bit, so one result can carry several reasons. An action not known here and a space that cannot
 * be read return early with a single value.
 */
#include "CActionValidator.h"

#include "CExternalSpaceController.h"

#include <QStringList>

CActionValidator::ValidationResults CActionValidator::isAllowed(
    _Action_ action, unsigned int spaceID, unsigned int itemID)
{
    Q_UNUSED(itemID)
    if (action != ACTION_USER_SHOW_DETAILS)
        return RESULT_UNDEFINED;
    const CExternalSpaceController *spaces = CExternalSpaceController::instance();
    unsigned int deleted = 0;
    unsigned int sync = 0;
    CRightMap::ERightFlags rights;
    // A space that cannot be read is no space to act on.
    if (!spaces->getDeletedForSpace(spaceID, deleted) || !spaces->getSpaceSyncStateForSpace(spaceID, sync)
        || !spaces->getLocalUserRights(spaceID, rights))
        return RESULT_INVALID_ID;
    // Collects instead of stopping at the first obstacle: missing rights (1) in a deleted space
    // (512) give 513, shown as "Invalid rights, Space is deleted".
    int result = RESULT_OK;
    if (!rights.testFlag(CRightMap::eSeeMembers))
        result |= RESULT_INVALID_RIGHTS;
    if (sync != 0)
        result |= RESULT_INVALID_SYNC_STATE;
    if (deleted != 0)
        result |= RESULT_SPACE_DELETED;
    return ValidationResults(result);
}

QString CActionValidator::validResultToString(ValidationResults result)
{
    const int value = int(result);
    if (value == RESULT_OK)
        return QStringLiteral("OK");
    // Must come before the loop: -1 has every bit set and would list all names.
    if (value == RESULT_UNDEFINED)
        return QStringLiteral("Undefined");
    static const struct
    {
        int bit;
        const char *name;
    } names[] = {{RESULT_INVALID_RIGHTS, "Invalid rights"}, {RESULT_INVALID_SPACE_STATE, "Invalid space state"},
        {RESULT_INVALID_SYNC_STATE, "Invalid sync state"}, {RESULT_INVALID_USER_STATE, "Invalid user state"},
        {RESULT_INVALID_ARCHIVE_STATE, "Invalid archive state"}, {RESULT_INVALID_TRANSFER, "Invalid transfer"},
        {RESULT_INVALID_ID, "Invalid id"}, {RESULT_INVALID_FILE_SYSTEM, "Invalid file system"},
        {RESULT_SPACE_DELETED, "Space is deleted"}};
    QStringList parts;
    for (const auto &entry : names) {
        if (value & entry.bit)
            parts << QString::fromLatin1(entry.name);
    }
    return parts.join(QStringLiteral(", "));
}
