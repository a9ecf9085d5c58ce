/*
 * Sets up the database state a received member event needs, then pushes the event into the core. A
 * test makes a space first, adds members to it by the returned space id, delivers events and reads
 * the outcome back from tbl_eventin and tbl_user. Rows are written by direct SQL behind the core's
 * back, so the models in memory are refreshed afterwards through showMember or onInitModel. The
 * helpers that make rows report failure as 0 instead of failing the test, so callers check the id.
 */
#include "MemberEventsSupport.h"

#include "CoreSlotsSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "core/CCore.h"
#include "dbapi/CDBAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace MemberEventsTest {

CMemberEventsFixture::CMemberEventsFixture(const char *testName)
    : CCoreOverDatabase(testName, QLatin1String(cLocalUser))
{
    QV2GlobalData()->setGlobalDeviceID(QLatin1String(cLocalDevice));
}

QString CMemberEventsFixture::rootOf(const QString &name) const
{
    return dir().filePath(QStringLiteral("spaces/") + name) + QLatin1Char('/');
}

QString CMemberEventsFixture::globalIDOf(const QString &name) const
{
    // The process id keeps ids of runs side by side apart, while one name gives the same id
    // throughout a run: "a" in process 4711 is "GEVT-a-4711".
    return QStringLiteral("GEVT-%1-%2").arg(name).arg(QCoreApplication::applicationPid());
}

unsigned int CMemberEventsFixture::addSpaceOfLocalUser(
    const QString &name, int localRights, unsigned int syncStatus)
{
    const QString root = rootOf(name);
    if (!QDir().mkpath(root + QStringLiteral(".quorvex")))
        return 0;
    const unsigned int spaceID = db().addSpace(name, globalIDOf(name).toLatin1(), root);
    if (!spaceID
        || !db().exec(QStringLiteral("UPDATE tbl_space SET SpaceOwner = 0, LocalUser = 0, SyncStatus = %1, "
                                     "SpaceVersion = 1, Deleted = 0 WHERE ID = %2")
                          .arg(syncStatus)
                          .arg(spaceID)))
        return 0;
    // The test also guards the cast below: -1 as an unsigned value would be 4294967295. For a
    // negative value LocalUser stays 0.
    if (localRights >= 0) {
        const unsigned int me
            = addMember(spaceID, QLatin1String(cLocalUser), uint(localRights), {QLatin1String(cLocalDevice)});
        // addMember stored the global id "U-Evt-Me"; here it becomes one per space, "U-ME-3" in
        // space 3. The member was already loaded with the old id, hence the second showMember.
        if (!me
            || !db().exec(QStringLiteral("UPDATE tbl_user SET GlobalID = '%1' WHERE ID = %2")
                              .arg(localGlobalUserID(spaceID))
                              .arg(me))
            || !db().exec(
                QStringLiteral("UPDATE tbl_space SET LocalUser = %1 WHERE ID = %2").arg(me).arg(spaceID))
            || !showMember(spaceID, me))
            return 0;
    }
    spaceController()->onInitModel();
    return spaceID;
}

unsigned int CMemberEventsFixture::addMember(unsigned int spaceID, const QString &name, unsigned int rights,
    const QStringList &devices, unsigned int status)
{
    // The text as third argument selects the base class overload, which inserts the row and
    // already shows the member.
    const unsigned int userID
        = addMember(spaceID, name, QStringLiteral("U-") + name, int(rights), int(status));
    if (!userID)
        return 0;
    for (const QString &device : devices) {
        if (!db().exec(
                QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, "
                               "DeviceName, LastOnline, DeviceStatus) VALUES (%1, %2, 1, '%3', 'box', 0, %4)")
                    .arg(spaceID)
                    .arg(userID)
                    .arg(device)
                    .arg(status)))
            return 0;
    }
    // Read as (empty or shown) ? userID : 0. The member was shown before its devices existed, so
    // it is read again when there are some.
    return devices.isEmpty() || showMember(spaceID, userID) ? userID : 0;
}

void CMemberEventsFixture::deliver(AEvent *event)
{
    // The bytes are made before the row exists, so they do not hold the new event id; only the
    // object gets it. If the insert fails, the event is delivered all the same with its id
    // unchanged.
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event, bytes);
    unsigned int eventID = 0;
    if (db().api().insertEventIn(
            event->getSpaceID(), bytes, eventID, 0, event->getGlobalCreatorID().toLatin1(), 1))
        event->setEventID(eventID);
    // Invoked by name, the slot is reached whatever its access level. The direct call finishes
    // before deliver returns, so a test can check results at once.
    QMetaObject::invokeMethod(core(), "onNewUserEvent", Qt::DirectConnection, Q_ARG(AEvent *, event));
}

int CMemberEventsFixture::eventRows(unsigned int spaceID)
{
    return int(
        db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(spaceID)));
}

QString CMemberEventsFixture::memberColumn(unsigned int spaceID, const QString &name, const QString &column)
{
    const QStringList rows
        = db().rows(QStringLiteral("SELECT %1 FROM tbl_user WHERE SpaceID = %2 AND UserName = '%3'")
                        .arg(column)
                        .arg(spaceID)
                        .arg(name));
    return rows.isEmpty() ? QString() : rows.first();
}

} // namespace MemberEventsTest
