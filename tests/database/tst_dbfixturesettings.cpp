// A test process on the shared server: only the server is shared. The home,
// with the program's user folder, its settings file and its runtime folder, is
// the process's own, so that no test reads, writes or removes what another test
// process left there, though the ids of rows repeat across the tests' databases.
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
// Set for the second process of userFolderIsThisProcesssOwn: the first one's
// user folder, runtime folder and the package it put in its transfer folder.
const char cUserFolderOfOther[] = "QV_TEST_USER_FOLDER_OF_OTHER_PROCESS";
const char cRuntimeOfOther[] = "QV_TEST_RUNTIME_OF_OTHER_PROCESS";
const char cPackageOfOther[] = "QV_TEST_PACKAGE_OF_OTHER_PROCESS";
// The space id both processes use, as the tests' databases hand out the same ids.
const quint32 cSameSpaceID = 7;

QString sharedSettingsFile(const TestDatabase::FixtureServer &server)
{
    return server.home + QStringLiteral("/.config/Quorvex/Quorvex.ini");
}

// Runs one test function of this program as a second test process on the same fixture, with
// `values` added to its environment; true when it passed.
bool passesInOtherProcess(const char *function, const QList<QPair<const char *, QString>> &values)
{
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &value : values)
        environment.insert(QString::fromLatin1(value.first), value.second);
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
    return other.waitForFinished(120000) && other.exitStatus() == QProcess::NormalExit
        && other.exitCode() == 0;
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
    void userFolderIsThisProcesssOwn();
    void otherProcessHasItsOwnUserFolder();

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
    const QString home = QDir::homePath();
    QVERIFY2(home != m_Server.home, qPrintable(home));
    const QString file = CIniFileSettings::instance()->fileName();
    QCOMPARE(file, home + QStringLiteral("/.config/Quorvex/Quorvex.ini"));
    QVERIFY(file != sharedSettingsFile(m_Server));
    // So is the user folder, which leads the program to the server through a link to its socket.
    QCOMPARE(QV2GlobalData()->getUserAppPath(), home + QStringLiteral("/.qv2/"));
    QVERIFY(QV2GlobalData()->getUserAppPath() != m_Server.home + QStringLiteral("/.qv2/"));
    QVERIFY(QV2GlobalData()->getQuorvexApplicationSupportFolder().startsWith(home + QLatin1Char('/')));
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
    QVERIFY(passesInOtherProcess("otherProcessReadsItsOwnCopy", {{cWrittenByOther, value}}));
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

void TestDBFixtureSettings::userFolderIsThisProcesssOwn()
{
    if (qEnvironmentVariableIsSet(cPackageOfOther))
        QSKIP("run by the first process only");
    CGlobalData *data = QV2GlobalData();
    const QString package = data->getLocalTransferInFolder(cSameSpaceID, true)
        + QStringLiteral("package-of-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(TestSupport::writeFile(package, "first"));

    // A second test process on the same fixture, with a space of the same id: it neither sees the
    // package nor removes it when it removes its own transfer folder of that space.
    QVERIFY(passesInOtherProcess("otherProcessHasItsOwnUserFolder",
        {{cUserFolderOfOther, data->getUserAppPath()},
            {cRuntimeOfOther, data->getQuorvexApplicationSupportFolder()}, {cPackageOfOther, package}}));

    QCOMPARE(TestSupport::readFile(package), QByteArray("first"));
    QCOMPARE(QDir(data->getLocalTransferInFolder(cSameSpaceID, true)).entryList(QDir::Files),
        QStringList {QFileInfo(package).fileName()});
    QVERIFY(QDir(data->getLocalTransferInFolder(cSameSpaceID, true)).removeRecursively());
}

void TestDBFixtureSettings::otherProcessHasItsOwnUserFolder()
{
    const QString package = qEnvironmentVariable(cPackageOfOther);
    if (package.isEmpty())
        QSKIP("run as the second process of userFolderIsThisProcesssOwn");
    CGlobalData *data = QV2GlobalData();
    QVERIFY(data->getUserAppPath() != qEnvironmentVariable(cUserFolderOfOther));
    QVERIFY(data->getQuorvexApplicationSupportFolder() != qEnvironmentVariable(cRuntimeOfOther));
    const QString folder = data->getLocalTransferInFolder(cSameSpaceID, true);
    QVERIFY2(!QFileInfo::exists(folder + QFileInfo(package).fileName()), qPrintable(folder));
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    // What a poller test does with the received packages of its space.
    QVERIFY(TestSupport::writeFile(folder + QStringLiteral("package-of-second"), "second"));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QFileInfo::exists(package));
}

QTEST_GUILESS_MAIN(TestDBFixtureSettings)
#include "tst_dbfixturesettings.moc"
