#include "InvitationSupport.h"

#include "IniFile/CGlobalData.h"
#include "RegServerCom/CRegistration.h"
#include "dbapi/CDBSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool InvTest::prepareAccount(TestDatabase::ShortTempDir &home, CFakeRegServer &server, bool withDataBase)
{
    // A request times out only when the test makes it stall, not on a busy machine.
    if (!home.isValid() || !RegTest::prepareProcess(home.path(), 5000))
        return false;
    CGlobalData *data = QV2GlobalData();
    if (withDataBase) {
        const TestDatabase::FixtureServer fixture = TestDatabase::fixtureServer();
        if (!fixture.isValid())
            return false;
        // The program's connection finds the shared server through its socket in the user folder.
        const QString socket = data->getMysqlDataPathUser(true) + data->getMysqlSocketName();
        if (!QDir().mkpath(QFileInfo(socket).absolutePath()) || !QFile::link(fixture.socket, socket))
            return false;
    }
    if (!server.start())
        return false;
    RegTest::setSetting(QStringLiteral("security/regServerMasterKey"), server.serverKey().publicBlock());
    RegTest::pointClientsAt(server);
    data->setRegServerDeviceID(cDevice);
    data->setLocalUserPasswordMD5(QString::fromLatin1(cPasswordMD5));
    data->setLocalUserPasswordSHA256(QString::fromLatin1(cPasswordSHA256));
    data->setLocalUserName(QStringLiteral("bob"));
    data->setLocalUserEmail(QStringLiteral("bob@example.org"));
    data->setRegServerName(QStringLiteral("QuorvexMaster"));
    data->setRegServerUserID(815);
    data->setGlobalDeviceID(QStringLiteral("DEVICE0000000000000000000000001"));
    CRegistration registration;
    server.setDeviceKey(int(cDevice), registration.getMyPublicKey(int(cDevice), true).toUtf8());
    return true;
}

bool InvTest::createDataBase(const QString &admin, const QString &name)
{
    if (!TestDatabase::openFixtureConnection(admin, QStringLiteral("mysql")).isOpen())
        return false;
    QSqlDatabase db = QSqlDatabase::database(admin, false);
    if (!TestDatabase::exec(db, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)))
        return false;
    for (const QString &statement : CDBSchema::createStatements(name)) {
        if (!TestDatabase::exec(db, statement))
            return false;
    }
    TestDatabase::closeConnection(admin);
    return TestDatabase::openFixtureConnection(admin, name).isOpen();
}

void InvTest::dropDataBase(const QString &admin, const QString &name)
{
    if (!QSqlDatabase::contains(admin))
        return;
    TestDatabase::exec(
        QSqlDatabase::database(admin, false), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    TestDatabase::closeConnection(admin);
}

QStringList InvTest::rows(const QString &admin, const QString &statement)
{
    return TestDatabase::rows(QSqlDatabase::database(admin, false), statement);
}

bool InvTest::exec(const QString &admin, const QString &statement)
{
    return TestDatabase::exec(QSqlDatabase::database(admin, false), statement);
}
