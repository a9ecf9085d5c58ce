// The settings of a test process on the shared server: the home (and with it
// the way to the server) is the fixture's, the settings file is the process's
// own, so that no test reads a value another test process wrote.
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Set for the second process this test starts: the value the first one wrote.
const char cWrittenByOther[] = "QV_TEST_SETTING_OF_OTHER_PROCESS";

QString sharedSettingsFile(const TestDatabase::FixtureServer &server)
{
    return server.home + QStringLiteral("/.config/Quorvex/Quorvex.ini");
}

} // namespace

class TestDBFixtureSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsFileIsThisProcesssOwn();
    void programConnectionReachesTheSharedServer();
    void writesReachNoOtherProcess();
    void otherProcessReadsItsOwnCopy();

private:
    TestDatabase::FixtureServer m_Server;
};

void TestDBFixtureSettings::initTestCase()
{
    QVERIFY(TestDatabase::useFixtureHome());
    m_Server = TestDatabase::fixtureServer();
    QVERIFY(m_Server.isValid());
}

void TestDBFixtureSettings::settingsFileIsThisProcesssOwn()
{
    const QString file = CIniFileSettings::instance()->fileName();
    QVERIFY2(!file.startsWith(m_Server.home + QLatin1Char('/')), qPrintable(file));
    QVERIFY2(file.startsWith(QDir(TestSupport::tempRoot()).absolutePath() + QLatin1Char('/')), qPrintable(file));
    // The user folder, which leads the program to the server, stays the fixture's.
    QCOMPARE(QV2GlobalData()->getUserAppPath(), m_Server.home + QStringLiteral("/.qv2/"));
}

void TestDBFixtureSettings::programConnectionReachesTheSharedServer()
{
    // Through the program's own connection class, with the login of this process's settings.
    CDBConnection connection(QStringLiteral("fixturesettings"), m_Server.dataBase);
    QVERIFY(connection.aquireConnection());
    QSqlQuery query(connection.getConnection());
    QVERIFY(query.exec(QStringLiteral("SELECT 1")) && query.next());
    QCOMPARE(query.value(0).toInt(), 1);
}

void TestDBFixtureSettings::writesReachNoOtherProcess()
{
    if (qEnvironmentVariableIsSet(cWrittenByOther))
        QSKIP("run by the first process only");
    const QString value = QStringLiteral("/written/by/process/%1/").arg(QCoreApplication::applicationPid());
    CIniFileSettings::instance()->setDefaultSpacesPath(value);
    QCOMPARE(CIniFileSettings::instance()->getDefaultSpacesPath(), value);
    // Written out once the event loop runs.
    QTRY_VERIFY(TestSupport::readFile(CIniFileSettings::instance()->fileName()).contains(value.toUtf8()));
    QVERIFY(!TestSupport::readFile(sharedSettingsFile(m_Server)).contains(value.toUtf8()));

    // A second test process on the same fixture reads its own copy, without the value.
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(cWrittenByOther), value);
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("otherProcessReadsItsOwnCopy")});
    QVERIFY(other.waitForFinished(120000));
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), 0);
}

void TestDBFixtureSettings::otherProcessReadsItsOwnCopy()
{
    const QString written = qEnvironmentVariable(cWrittenByOther);
    if (written.isEmpty())
        QSKIP("run as the second process of writesReachNoOtherProcess");
    const QString file = CIniFileSettings::instance()->fileName();
    QVERIFY2(!TestSupport::readFile(file).contains(written.toUtf8()), qPrintable(file));
    QVERIFY(CIniFileSettings::instance()->getDefaultSpacesPath() != written);
}

QTEST_GUILESS_MAIN(TestDBFixtureSettings)
#include "tst_dbfixturesettings.moc"
