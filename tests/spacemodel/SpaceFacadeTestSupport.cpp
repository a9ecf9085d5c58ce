/*
 * Builds a space for a test in three steps: the fixture makes the row, single-column updates fill
 * it in, and a member row is added and linked back to it. addSpace sends its updates through
 * setSpaceColumn and stops with 0 at the first step that fails. Rows written before such a failure
 * stay in the database, since nothing here rolls them back. spaceColumn reads a value back from
 * the table itself, past whatever a model holds in memory.
 */
#include "SpaceFacadeTestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace SpaceFacadeTest {

namespace {

using DBAPITest::execBound;

} // namespace

unsigned int addSpace(DBAPITest::CFixture &fixture, const SSpace &space)
{
    const unsigned int spaceID
        = fixture.addSpace(space.name, space.globalId, QStringLiteral("/tmp/qvt-") + space.name);
    if (!spaceID)
        return 0;
    // The record defaults, so that a space read back looks like a new one.
    QVariantMap columns {{QStringLiteral("Priority"), 1}, {QStringLiteral("SpaceVersion"), 1},
        {QStringLiteral("TransferEnabled"), 1}, {QStringLiteral("SyncStatus"), 0},
        {QStringLiteral("SpaceError"), 0}, {QStringLiteral("DownloadContent"), 4},
        {QStringLiteral("PollInterval"), 30}, {QStringLiteral("VersionCount"), 10},
        {QStringLiteral("DepotType"), 0}, {QStringLiteral("RestoreID"), 0}};
    // insert() replaces an existing key, so the caller's value wins: {"SpaceError", 5} takes the
    // place of the default 0.
    for (auto it = space.columns.cbegin(); it != space.columns.cend(); ++it)
        columns.insert(it.key(), it.value());
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        if (!setSpaceColumn(fixture, spaceID, it.key(), it.value()))
            return 0;
    }
    if (space.withUser) {
        // The member row needs the space's ID and the space needs the member's, so the space comes
        // first, then the member, and LocalUser closes the circle.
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
        if (!setSpaceColumn(fixture, spaceID, QStringLiteral("LocalUser"), userID.toUInt()))
            return 0;
    }
    return spaceID;
}

bool setSpaceColumn(
    DBAPITest::CFixture &fixture, unsigned int spaceID, const QString &column, const QVariant &value)
{
    // Placeholders stand for values, not for names, so the column goes into the statement text and
    // must be a real tbl_space column.
    return execBound(fixture.admin(),
        QStringLiteral("UPDATE tbl_space SET %1 = :v WHERE ID = :id").arg(column),
        {{QStringLiteral(":v"), value}, {QStringLiteral(":id"), spaceID}});
}

QString spaceColumn(DBAPITest::CFixture &fixture, unsigned int spaceID, const QString &column)
{
    const QStringList rows
        = fixture.rows(QStringLiteral("SELECT %1 FROM tbl_space WHERE ID = %2").arg(column).arg(spaceID));
    return rows.value(0);
}

} // namespace SpaceFacadeTest
