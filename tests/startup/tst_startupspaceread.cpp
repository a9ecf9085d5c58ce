// The start-up's models step on a database whose space list cannot be read (its server's disk
// full, or the server gone): the start stops and tells the user, instead of going on with no
// spaces; no space row is removed and nothing is written. An empty database still starts.
#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CUserModelController.h"
#include "app/CStartUp.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "gui/dialogs/CModalPrompt.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TstStartUpSpaceRead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void modelsStep_data();
    void modelsStep();

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    QStringList m_Boxes;
};

void TstStartUpSpaceRead::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    // The settings of this run stay private to it (the fixture's home is shared): the GUI is on.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir.filePath(QStringLiteral("config"))));
    QVERIFY(CIniFileSettings::instance()->fileName().startsWith(m_Dir.path()));
    QVERIFY(CIniFileSettings::instance()->startGUI());
    m_Fixture = std::make_unique<DBAPITest::CFixture>("startupspaceread");
    QVERIFY(m_Fixture->isValid());
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    CModalPrompt::setMessageAnswerer([this](const CModalPrompt::Request &request) {
        m_Boxes << request.title + QLatin1Char('|') + request.text;
        return QMessageBox::Ok;
    });
}

void TstStartUpSpaceRead::init()
{
    QVERIFY(m_Fixture->clear());
    m_Boxes.clear();
}

void TstStartUpSpaceRead::cleanup()
{
    CExternalSpaceController::instance()->getModel()->dataBase()->dbConnection().setFaultHook(
        CDBConnection::FaultHook());
}

void TstStartUpSpaceRead::cleanupTestCase()
{
    CModalPrompt::clearAnswerers();
    // The started rows loaded the process-wide models: their connections go before the fixture.
    CFileModelController files(nullptr);
    files.finalize();
    CUserModelController users(nullptr);
    users.finalize();
    CExternalSpaceController::instance()->getModel()->finalize();
    m_Fixture.reset();
}

void TstStartUpSpaceRead::modelsStep_data()
{
    QTest::addColumn<int>("spaces");
    QTest::addColumn<bool>("readFails");
    QTest::newRow("spaces, read fails") << 2 << true;
    QTest::newRow("empty, read fails") << 0 << true;
    QTest::newRow("empty, read works") << 0 << false;
    QTest::newRow("spaces, read works") << 2 << false;
}

void TstStartUpSpaceRead::modelsStep()
{
    QFETCH(int, spaces);
    QFETCH(bool, readFails);
    for (int i = 0; i < spaces; ++i) {
        QVERIFY(m_Fixture->addSpace(QStringLiteral("S%1").arg(i), QByteArray("G") + QByteArray::number(i)));
    }
    QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET SpaceStatus = 3")));
    const QStringList before = m_Fixture->rows(QStringLiteral("SELECT * FROM tbl_space ORDER BY ID"));

    if (readFails) {
        CExternalSpaceController::instance()->getModel()->dataBase()->dbConnection().setFaultHook(
            [](const QString &statement, int) {
                if (statement.startsWith(QLatin1String("SELECT"))
                    && statement.contains(QLatin1String("tbl_space")))
                    return QSqlError(QStringLiteral("injected"), QStringLiteral("Lost connection to server"),
                        QSqlError::ConnectionError, QStringLiteral("2013"));
                return QSqlError();
            });
    }
    CStartUp startUp;
    const bool started = startUp.initDataModels();

    QCOMPARE(started, !readFails);
    if (readFails) {
        QCOMPARE(m_Boxes.size(), 1);
        QVERIFY2(m_Boxes.first().contains(QStringLiteral("nicht aus der Datenbank lesen"))
                && m_Boxes.first().contains(QV2GlobalData()->getMysqlDataPathUser(true)),
            qPrintable(m_Boxes.first()));
        // Nothing was written: the space rows are as they were, states included.
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT * FROM tbl_space ORDER BY ID")), before);
    } else {
        QVERIFY2(m_Boxes.isEmpty(), qPrintable(m_Boxes.join(QLatin1Char('\n'))));
        QCOMPARE(CExternalSpaceController::instance()->getModel()->rowCount(), spaces);
    }
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")), qlonglong(spaces));
}

QTEST_MAIN(TstStartUpSpaceRead)
#include "tst_startupspaceread.moc"
