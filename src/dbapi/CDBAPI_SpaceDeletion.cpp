// Removing a space with everything that belongs to it.
#include "CDBAPI.h"

bool CDBAPI::deleteSpace(unsigned int spaceID)
{
    // Runs each statement with the space id bound to its one placeholder.
    auto run = [&](QSqlQuery &q, const char *placeholder) {
        q.bindValue(QLatin1String(placeholder), spaceID);
        executeQuery(q);
    };
    return inTransaction([&] {
        deleteNotificationMessageBySpaceID(spaceID);
        run(getPreparedUpdateUserForSpaceDeleteEntryQuery(), ":uSpaceID");
        run(getPreparedDeleteUsersInSpaceEntryQuery(), ":uSpaceID");
        run(getPreparedDeleteSpaceEntryQuery(), ":sID");
        run(getPreparedDeleteFileBySpaceIDEntryQuery(), ":fSpaceID");
        run(getPreparedDeleteVersionBySpaceIDEntryQuery(), ":vSpaceID");
        run(getPreparedDeleteParentVersionBySpaceIDEntryQuery(), ":pvSpaceID");
        run(getPreparedDeleteEventInBySpaceIDEntryQuery(), ":einSpaceID");
        run(getPreparedDeleteEventOutBySpaceIDEntryQuery(), ":eoutSpaceID");
        run(getPreparedDeleteTransferDeleteBySpaceIDEntryQuery(), ":tdelSpaceID");
        run(getPreparedDeleteTransferInBySpaceIDEntryQuery(), ":tinSpaceID");
        run(getPreparedDeleteTransferOutBySpaceIDEntryQuery(), ":toutSpaceID");
        run(getPreparedDeleteTransferLoadBySpaceIDEntryQuery(), ":tloadSpaceID");
        run(getPreparedDeleteDeviceBySpaceIDEntryQuery(), ":dSpaceID");
        run(getPreparedDeleteHistoryBySpaceIDEntryQuery(), ":hSpaceID");
        run(getPreparedDeleteHistoryMetaBySpaceIDEntryQuery(), ":hmSpaceID");
        run(getPreparedDeleteSpaceMetaBySpaceIDEntryQuery(), ":smSpaceID");
        run(getPreparedDeleteLogPositionBySpaceIDEntryQuery(), ":lpSpaceID");
        deleteAllFileMetaEntries(spaceID);
        deleteAllVersionMetaEntries(spaceID);
        deleteAllUserMetaEntriesBySpaceID(spaceID);
        return true;
    });
}
