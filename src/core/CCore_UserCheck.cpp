// The user and device consistency check of every start: the spaces in the database must belong
// to the registered user, and every space must know this device.
#include "CCore.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventUserJoined.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <memory>

namespace {

// Shared by both checks and by the guard around each space, so a logged exception carries this one
// name whichever of them failed.
const char cUserCheckName[] = "UserAndDeviceConsistencyCheck";
const int cUserWarningBox = 1;
const unsigned int cEventOutWaitingToBeSent = 1;

// Whatever `body` throws is logged under the check's name and swallowed. False when something
// was caught.
template <typename Body> bool guarded(Body body)
{
    return qvExceptionGuard(__FUNCTION__, cUserCheckName, "Unkown exception.", body);
}

} // namespace

// The two checks run in separate guards: neither an exception in the first nor a foreign space
// found there keeps the second from running. The three reads before them stand outside any guard,
// so an exception there leaves the method.
void CCore::UserAndDeviceConsistencyCheck()
{
    CGlobalData *global = QV2GlobalData();
    const QString localUserName = global->getLocalUserName();
    const QString regServerName = global->getRegServerName();

    // User check: a space of another registration means this installation was registered
    // again under another account.
    guarded([&]() {
        QList<unsigned int> spaceIDs;
        QList<QString> spaceNames;
        QList<QString> regServerNames;
        QList<QString> userNames;
        dataBase()->getSpacesWhithUsernames(spaceIDs, spaceNames, regServerNames, userNames);
        // Set in the loop instead of stopping at the first hit, so that every foreign space gets
        // its own log line while the user sees a single box.
        bool foreign = false;
        QString foreignUser;
        for (int i = 0; i < spaceIDs.size(); ++i) {
            // Server and user must both match, ignoring case. With "anna" registered on "reg1", a
            // space of "Anna" on "REG1" passes, while one of "anna" on "reg2" counts as foreign.
            if (regServerNames.value(i).compare(regServerName, Qt::CaseInsensitive) == 0
                && userNames.value(i).compare(localUserName, Qt::CaseInsensitive) == 0)
                continue;
            // The names go in through one arg call with several arguments, which replaces their
            // markers in a single pass; a space name that itself contains "%3" is therefore not
            // expanded.
            QV_LOG_WARNING << qPrintable(QStringLiteral("SpaceID: %1 Name: %2 belongs to %3 and not for the "
                                                        "registered user %4")
                                             .arg(spaceIDs.at(i))
                                             .arg(spaceNames.value(i), userNames.value(i), localUserName));
            foreign = true;
            // Overwritten at each hit: with foreign spaces of "ben" and then "carl", the box names
            // "carl" and the log names both.
            foreignUser = userNames.value(i);
        }
        // Leaves only the lambda; the device check below still follows.
        if (!foreign)
            return;
        emit doShowMessageBox(tr("Registration"),
            tr("You reregister this Quorvex installation with user %1, but at least one space in the "
               "database "
               "belongs to the user registration %2. Please register with the correct username!")
                .arg(localUserName, foreignUser),
            cUserWarningBox, int(CCore::eBoxOk));
        // Called directly, the same slot that handles the supervisor's doDeviceNotFound signal,
        // and only after the box has been requested.
        onSystemDeviceNotFound();
    });

    // Device check: announce this device in every space that does not know it yet.
    guarded([&]() {
        const QString globalDeviceID = global->getGlobalDeviceID();
        QList<unsigned int> spaceIDs;
        QList<unsigned int> localUserIDs;
        dataBase()->getSpacesWhereGlobalDeviceIDMissing(globalDeviceID, spaceIDs, localUserIDs);
        CExternalSpaceController *spaces = CExternalSpaceController::instance();
        for (const unsigned int spaceID : spaceIDs) {
            // One hold, released when this space is done, whatever happens.
            std::unique_ptr<CEventUserJoined, IGuardedEmit::Releaser> event(new CEventUserJoined);
            event->setUserName(localUserName);
            event->setRegServerName(regServerName);
            event->setRegServerUserID(int(global->getRegServerUserID()));
            event->setDeviceName(global->getLocalDeviceName());
            event->setRegServerDeviceID(int(global->getRegServerDeviceID()));
            event->setGlobalDeviceID(globalDeviceID);
            event->setRegistrationEMail(global->getLocalUserEmail());
            event->setSpaceID(spaceID);
            QFlags<CRightMap::ERightFlag> rights;
            // A failed lookup does not skip the space: the event goes on with no rights set, and
            // likewise with an empty global ID below.
            if (!spaces->getLocalUserRights(spaceID, rights))
                rights = QFlags<CRightMap::ERightFlag>();
            event->setUserType(rights);
            event->setGlobalUserID(dataBase()->getGlobalUserIDbySpaceID(spaceID));
            QString globalSpaceID;
            if (!spaces->getGlobalIDForSpace(spaceID, globalSpaceID))
                globalSpaceID.clear();
            event->setGlobalSpaceID(globalSpaceID);

            // An exception in here costs only this space, and the loop goes on with the next. One
            // thrown while the event is being filled above reaches the outer guard and ends the
            // loop. Membership and model come first, so if either throws, no outgoing event is
            // stored.
            guarded([&]() {
                addMemberToSpace(event.get());
                onUpdateUserInSpaceModel(event.get());
                QByteArray bytes;
                ASerializeFactory().writeToByteArray(event.get(), bytes);
                unsigned int eventID = 0;
                if (!dataBase()->insertEventOut(spaceID, bytes, eventID, cEventOutWaitingToBeSent))
                    QV_LOG_CRITICAL << "failed to insert eventout";
                // Only the type ID travels with the signal, so receivers do not need the event,
                // whose hold ends with this pass.
                emit doEventOutStarted(event->getClassTypeID());
            });
        }
    });
}
