#pragma once

// Helpers of the tests on members, member metadata and devices: rows seeded
// through the administrator's connection, whole-table snapshots, the fault
// sweep of the operations that run several statements, and the collation
// test of the name columns.

#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QHash>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace DBAPIMemberTest {

// Rows as text; NULL reads "~" so that it differs from an empty value.
inline QString usersQuery(const QString &where = QString())
{
    return QStringLiteral("SELECT ID, SpaceID, COALESCE(UserName, '~'), COALESCE(RegServerName, '~'), "
                          "COALESCE(RegServerUserID, '~'), COALESCE(GlobalID, '~'), COALESCE(UserType, '~'), "
                          "COALESCE(UserStatus, '~') FROM tbl_user %1 ORDER BY ID")
        .arg(where);
}
inline QString metasQuery(const QString &where = QString())
{
    return QStringLiteral("SELECT UserID, SpaceID, Type, Name, COALESCE(Value, '~') FROM tbl_usermeta %1 "
                          "ORDER BY ID")
        .arg(where);
}
inline QString devicesQuery(const QString &where = QString())
{
    return QStringLiteral(
        "SELECT SpaceID, UserID, COALESCE(RegServerDeviceID, '~'), GlobalID, "
        "COALESCE(DeviceName, '~'), LastOnline, DeviceStatus FROM tbl_device %1 ORDER BY ID")
        .arg(where);
}
inline QString spacesQuery()
{
    return QStringLiteral("SELECT ID, COALESCE(SpaceOwner, '~'), COALESCE(LocalUser, '~') FROM tbl_space "
                          "ORDER BY ID");
}

// Every table the member operations write.
inline QStringList snapshot(const DBAPITest::CFixture &fixture)
{
    QStringList all;
    for (const QString &query : {usersQuery(), metasQuery(), devicesQuery(), spacesQuery(),
             QStringLiteral("SELECT ID, DeviceName, CreationTime, HEX(Data) FROM tbl_key")}) {
        all << fixture.rows(query) << QStringLiteral("--");
    }
    return all;
}

// A text as an SQL literal; a null text is NULL. Test values only.
inline QString literal(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("NULL");
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
inline QString literal(const QByteArray &bytes)
{
    return bytes.isNull() ? QStringLiteral("NULL") : literal(QString::fromLatin1(bytes));
}

// Runs an INSERT on the administrator's connection; the new key, 0 on failure.
inline unsigned int insertRow(const DBAPITest::CFixture &fixture, const QString &statement)
{
    if (!fixture.exec(statement))
        return 0;
    return uint(fixture.count(QStringLiteral("SELECT LAST_INSERT_ID()")));
}

inline unsigned int addSpace(const DBAPITest::CFixture &fixture, const QString &name)
{
    return insertRow(fixture,
        QStringLiteral("INSERT INTO tbl_space (SpaceName, GlobalID, SpaceOwner, LocalUser, "
                       "SyncStatus, Deleted) VALUES (%1, %2, 0, 0, 0, 0)")
            .arg(literal(name), literal(QString(name + QStringLiteral("-gid")))));
}

inline unsigned int addMember(const DBAPITest::CFixture &fixture, unsigned int spaceID,
    const QString &userName, const QString &regServerName, const QString &regServerUserID,
    const QByteArray &globalID, unsigned int userType, unsigned int userStatus)
{
    return insertRow(fixture,
        QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName, RegServerName, RegServerUserID, "
                       "GlobalID, UserType, UserStatus) VALUES (%1, %2, %3, %4, %5, %6, %7)")
            .arg(spaceID)
            .arg(literal(userName), literal(regServerName),
                regServerUserID.isNull() ? QStringLiteral("NULL") : regServerUserID, literal(globalID))
            .arg(userType)
            .arg(userStatus));
}

inline unsigned int addMeta(const DBAPITest::CFixture &fixture, unsigned int userID, unsigned int spaceID,
    const QString &type, const QString &name, const QString &value)
{
    return insertRow(fixture,
        QStringLiteral("INSERT INTO tbl_usermeta (UserID, SpaceID, Type, Name, Value) "
                       "VALUES (%1, %2, %3, %4, %5)")
            .arg(userID)
            .arg(spaceID)
            .arg(literal(type), literal(name), literal(value)));
}

inline unsigned int addDevice(const DBAPITest::CFixture &fixture, unsigned int spaceID, unsigned int userID,
    const QByteArray &globalID, const QString &deviceName, unsigned int status, double lastOnline = 0)
{
    return insertRow(fixture,
        QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, RegServerDeviceID, GlobalID, "
                       "DeviceName, LastOnline, DeviceStatus) VALUES (%1, %2, 7, %3, %4, "
                       "%5, %6)")
            .arg(spaceID)
            .arg(userID)
            .arg(literal(globalID), literal(deviceName))
            .arg(lastOnline, 0, 'f', 0)
            .arg(status));
}

// Replaces every "{key}" in the expected rows by the number the test seeded.
inline QStringList expand(QStringList rows, const QHash<QString, unsigned int> &ids)
{
    for (QString &row : rows) {
        for (auto it = ids.constBegin(); it != ids.constEnd(); ++it)
            row.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), QString::number(it.value()));
    }
    return rows;
}

// Whether the column compares letter case insensitively in the test's schema.
inline bool ignoresCase(const DBAPITest::CFixture &fixture, const char *table, const char *column)
{
    const QStringList collation = fixture.rows(
        QStringLiteral("SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%1' AND "
                       "TABLE_NAME = '%2' AND COLUMN_NAME = '%3'")
            .arg(fixture.dataBaseName(), QLatin1String(table), QLatin1String(column)));
    return collation.size() == 1 && collation.first().endsWith(QLatin1String("_ci"));
}

// The fault sweep over the tables of snapshot(): `result` is the clean run's
// answer, `faults` the number of failed runs. Check QTest::currentTestFailed()
// afterwards.
template <typename Operation>
void faultSweep(DBAPITest::CFixture &fixture, Operation operation, bool &result, int &faults)
{
    bool answer = false;
    const DBAPITest::SFaultSweep sweep = DBAPITest::faultSweep(
        fixture.api().dbConnection(), [&] { return snapshot(fixture); }, [&] { answer = operation(); });
    faults = sweep.faults;
    QVERIFY2(sweep.problem.isEmpty(), qPrintable(sweep.problem));
    result = answer;
}

} // namespace DBAPIMemberTest
