#include "WatchDogSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace WatchDogTest {

namespace {

using DBAPITest::execBound;

bool setColumn(
    DBAPITest::CFixture &fixture, unsigned int spaceID, const QString &column, const QVariant &value)
{
    // Column names come from the tests themselves, never from outside.
    return execBound(fixture.admin(),
        QStringLiteral("UPDATE tbl_space SET %1 = :v WHERE ID = :id").arg(column),
        {{QStringLiteral(":v"), value}, {QStringLiteral(":id"), spaceID}});
}

} // namespace

unsigned int addSpace(DBAPITest::CFixture &fixture, const SSpace &space)
{
    const QString root
        = space.root.isEmpty() ? QStringLiteral("/tmp/qvw-") + space.name + QLatin1Char('/') : space.root;
    const unsigned int spaceID = fixture.addSpace(space.name, space.globalId, root);
    if (!spaceID)
        return 0;
    QVariantMap columns {{QStringLiteral("Priority"), 1}, {QStringLiteral("SpaceVersion"), 1},
        {QStringLiteral("TransferEnabled"), 1}, {QStringLiteral("SyncStatus"), space.syncStatus},
        {QStringLiteral("SpaceError"), 0}, {QStringLiteral("DownloadContent"), 4},
        {QStringLiteral("PollInterval"), 30}, {QStringLiteral("VersionCount"), 10},
        {QStringLiteral("DepotType"), 0}, {QStringLiteral("RestoreID"), 0}};
    for (auto it = space.columns.cbegin(); it != space.columns.cend(); ++it)
        columns.insert(it.key(), it.value());
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        if (!setColumn(fixture, spaceID, it.key(), it.value()))
            return 0;
    }
    QVariant userID;
    if (!execBound(fixture.admin(),
            QStringLiteral(
                "INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, GlobalID, "
                "UserType, UserStatus) VALUES (:sid, :name, 'reg', 1, :gid, :type, 1)"),
            {{QStringLiteral(":sid"), spaceID}, {QStringLiteral(":name"), QStringLiteral("me")},
                {QStringLiteral(":gid"), QByteArray("USER-" + space.globalId)},
                {QStringLiteral(":type"), space.rights}},
            &userID))
        return 0;
    if (!setColumn(fixture, spaceID, QStringLiteral("LocalUser"), userID.toUInt()))
        return 0;
    return spaceID;
}

} // namespace WatchDogTest
