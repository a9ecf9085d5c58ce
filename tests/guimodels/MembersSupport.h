#pragma once

// Members for the member model tests: spaces with member rows, their devices and profile rows,
// written to the private database with the test's own connection.
#include "DBAPITestSupport.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/CUserModelEntry.h"

#include <QString>
#include <QStringList>

namespace MembersTest {

struct SMember
{
    QString name;
    int status = 0;
    unsigned int rights = 1 | 1024;
    QStringList devices; // device names; global ids "DEV-<name>-<n>"
    QList<QPair<QString, QString>> profile; // QV_USERPROFILE name/value pairs
    QString storeForward; // QV_STOREFORWARD SFEmail value when not empty
};

// A space whose local user ("me", with `localRights`) is its first member; 0 on failure.
unsigned int addSpace(DBAPITest::CFixture &fixture, const QString &name, unsigned int localRights = 2047);
// The member row's id; 0 on failure.
unsigned int addMember(DBAPITest::CFixture &fixture, unsigned int spaceID, const SMember &member);

// A member record as the members tree takes it, not stored: a member of the space with the
// rights, state and devices (by name) given.
CUserModelEntry memberEntry(unsigned int id, unsigned int spaceID, const QString &name, int status,
    unsigned int rights, bool local, const QStringList &devices = QStringList());

// A transfer row as the history model controller builds it: space, key, file name, direction
// (0 upload, 2 download), size and space name.
CHistoryItem transferRow(quint32 spaceID, const QString &key, const QString &fileName, quint32 direction,
    qint64 size, const QString &spaceName);

} // namespace MembersTest
