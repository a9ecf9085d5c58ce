#pragma once

// Helpers of the connection-layer tests: each test executable works in a
// database of its own (the program's schema under another name) on the shared
// fixture server, so tests running at the same time never see each other's rows.

#include "TestDatabase.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBSchema.h"
#include "threading/CException.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QtDebug>

namespace DBConnTest {

inline QString dataBaseName(const char *test)
{
    return QStringLiteral("qvt_%1_%2").arg(QLatin1String(test)).arg(QCoreApplication::applicationPid());
}

// An administrator's connection of the test itself (not through the layer
// under test).
inline QSqlDatabase adminConnection(const QString &name = QStringLiteral("admin"))
{
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
        QSqlDatabase::removeDatabase(name);
    }
    return TestDatabase::openFixtureConnection(name);
}

using TestDatabase::exec;

// Creates `name` with every table of the program's schema (dropping an old
// copy first).
inline bool createDataBase(const QString &name)
{
    QSqlDatabase admin = adminConnection();
    if (!admin.isOpen())
        return false;
    if (!exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)))
        return false;
    for (const QString &statement : CDBSchema::createStatements(name)) {
        if (!exec(admin, statement))
            return false;
    }
    return true;
}

inline void dropDataBase(const QString &name)
{
    {
        QSqlDatabase admin = adminConnection();
        if (admin.isOpen())
            exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    }
    TestDatabase::closeConnection(QStringLiteral("admin"));
}

// A single number read by the admin connection (-1 on failure).
inline qlonglong count(const QString &statement)
{
    return TestDatabase::count(adminConnection(), statement);
}

// Runs a statement of the catalogue; a raised database error fails.
inline bool runStatement(CDBAPI &db, QSqlQuery &query)
{
    try {
        return db.executeQuery(query);
    } catch (CException *e) {
        qWarning() << e->what();
        delete e;
        return false;
    }
}

} // namespace DBConnTest
