/*
 * Seeds spaces and members straight into the test database and builds ready-made model rows in
 * memory. The id that addSpace returns is what addMember takes to tie its user, device and
 * metadata rows to that space. Both return 0 as soon as a write fails, and rows written before
 * that are not undone here, so callers should check for 0 before going on. memberEntry and
 * transferRow touch no database: they fill their objects from the arguments alone.
 */
#include "MembersSupport.h"

#include "SpaceFacadeTestSupport.h"
#include "dbapi/CDeviceEntry.h"
#include "dbapi/CUserEntry.h"

#include <QSqlQuery>

namespace MembersTest {

// The name also makes the global ids: "Team" gives "G-Team" for the space and "DEV-me-Team" for
// the device. Use distinct Latin-1 names, since characters outside Latin-1 are lost in the
// conversion and two ids could then coincide.
unsigned int addSpace(DBAPITest::CFixture &fixture, const QString &name, unsigned int localRights)
{
    SpaceFacadeTest::SSpace space;
    space.name = name;
    space.globalId = "G-" + name.toLatin1();
    space.rights = localRights;
    const unsigned int spaceID = SpaceFacadeTest::addSpace(fixture, space);
    if (!spaceID)
        return 0;
    // As in a joined space: the local user owns it, and his device is a device of the space
    // (the member read finds the local user through his device row).
    const QString me = SpaceFacadeTest::spaceColumn(fixture, spaceID, QStringLiteral("LocalUser"));
    // The user id is read as text and converted; the same number becomes the owner here and the
    // UserID of the device row below, so the two agree. Text that is no number would convert to 0.
    if (!SpaceFacadeTest::setSpaceColumn(fixture, spaceID, QStringLiteral("SpaceOwner"), me.toUInt()))
        return 0;
    if (!DBAPITest::execBound(fixture.admin(),
            QStringLiteral(
                "INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, DeviceName, "
                "LastOnline, DeviceStatus) VALUES (:sid, :uid, 1, :gid, 'this one', 0, 0)"),
            {{QStringLiteral(":sid"), spaceID}, {QStringLiteral(":uid"), me.toUInt()},
                {QStringLiteral(":gid"), QByteArray("DEV-me-" + name.toLatin1())}}))
        return 0;
    return spaceID;
}

// Writes the user first, because the device and metadata rows carry the id which that insert hands
// back in userID.
unsigned int addMember(DBAPITest::CFixture &fixture, unsigned int spaceID, const SMember &member)
{
    QVariant userID;
    if (!DBAPITest::execBound(fixture.admin(),
            QStringLiteral(
                "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                "UserType, UserStatus) VALUES (:sid, :name, 'reg', 3, :gid, :type, :status)"),
            {{QStringLiteral(":sid"), spaceID}, {QStringLiteral(":name"), member.name},
                {QStringLiteral(":gid"), QByteArray("U-" + member.name.toUtf8())},
                {QStringLiteral(":type"), member.rights}, {QStringLiteral(":status"), member.status}},
            &userID))
        return 0;
    const unsigned int id = userID.toUInt();
    // Numbers the devices from 1 for each member: two devices of "Ann" get "DEV-Ann-1" and
    // "DEV-Ann-2". The braced list below is evaluated left to right, so the global id sees n
    // already raised by the :rid value.
    int n = 0;
    for (const QString &device : member.devices) {
        if (!DBAPITest::execBound(fixture.admin(),
                QStringLiteral(
                    "INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, DeviceName, "
                    "LastOnline, DeviceStatus) VALUES (:sid, :uid, :rid, :gid, :name, 0, 0)"),
                {{QStringLiteral(":sid"), spaceID}, {QStringLiteral(":uid"), id},
                    {QStringLiteral(":rid"), ++n},
                    {QStringLiteral(":gid"),
                        QByteArray("DEV-" + member.name.toUtf8() + '-' + QByteArray::number(n))},
                    {QStringLiteral(":name"), device}}))
            return 0;
    }
    // Holds (Type, (Name, Value)), so that profile fields and the forwarding address go through
    // one insert.
    QList<QPair<QString, QPair<QString, QString>>> meta;
    for (const auto &p : member.profile)
        meta << qMakePair(QStringLiteral("QV_USERPROFILE"), p);
    // An empty address leaves no row at all, not a row with an empty value.
    if (!member.storeForward.isEmpty())
        meta << qMakePair(
            QStringLiteral("QV_STOREFORWARD"), qMakePair(QStringLiteral("SFEmail"), member.storeForward));
    for (const auto &m : meta) {
        if (!DBAPITest::execBound(fixture.admin(),
                QStringLiteral("INSERT INTO tbl_usermeta (UserID, SpaceID, Type, Name, Value) "
                               "VALUES (:uid, :sid, :type, :name, :value)"),
                {{QStringLiteral(":uid"), id}, {QStringLiteral(":sid"), spaceID},
                    {QStringLiteral(":type"), m.first}, {QStringLiteral(":name"), m.second.first},
                    {QStringLiteral(":value"), m.second.second}}))
            return 0;
    }
    return id;
}

// The user and devices are allocated here and handed over by pointer in the returned entry. The
// devices get no id of their own, only their name, space and user.
CUserModelEntry memberEntry(unsigned int id, unsigned int spaceID, const QString &name, int status,
    unsigned int rights, bool local, const QStringList &devices)
{
    CUserModelEntry e;
    e.m_User = new CUserEntry;
    e.m_User->setID(id);
    e.m_User->setSpaceID(spaceID);
    e.m_User->setUserName(name);
    e.m_User->setUserStatus(status);
    e.m_User->setUserRights(CRightMap::ERightFlags(rights));
    e.m_User->setIsLocalUser(local);
    for (const QString &d : devices) {
        auto *device = new CDeviceEntry;
        device->setDeviceName(d);
        device->setSpaceID(spaceID);
        device->setUserID(id);
        e.m_DeviceList << device;
    }
    return e;
}

// The file name is the display text of column 1, while the raw fields share one role and are told
// apart by the last argument. Key and size are set as members, not through setData.
CHistoryItem transferRow(quint32 spaceID, const QString &key, const QString &fileName, quint32 direction,
    qint64 size, const QString &spaceName)
{
    CHistoryItem item;
    item.setData(spaceID, CHistoryItem::cRawFieldRole, CHistoryItem::eRawSpaceID);
    item.setData(fileName, Qt::DisplayRole, 1);
    item.setData(spaceName, CHistoryItem::cRawFieldRole, CHistoryItem::eRawSpaceName);
    item.setData(direction, CHistoryItem::cRawFieldRole, CHistoryItem::eRawTransferState);
    item.m_GlobalID = key;
    item.m_Size = size;
    return item;
}

} // namespace MembersTest
