// The catalogues the program loads at start, from the build tree's Translations folder (the
// test runs from the programs' own bin/ folder): both load, nothing is logged as missing, and
// the program's catalogue of the chosen language gives the plural forms of its texts.
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "app/CTranslator.h"
#include "app/QVProgram.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QTranslator>
#include <QtTest>

#include <memory>

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void catalogues_data();
    void catalogues();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    QString m_UserFolder;
};

void TestTranslations::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    m_UserFolder = QV2GlobalData()->getUserAppPath();
    QVERIFY(QFileInfo(m_UserFolder).isDir());
}

void TestTranslations::cleanup()
{
    for (const char *flag : {"en", "de", "fr"})
        QFile::remove(m_UserFolder + QLatin1Char('/') + QLatin1String(flag));
}

void TestTranslations::catalogues_data()
{
    QTest::addColumn<QString>("languageFlag");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("three");
    // Without a choice the system locale (pinned to C for this test) gives English.
    QTest::newRow("no choice") << QString() << "en"
                               << "1 new invitation"
                               << "3 new invitations";
    QTest::newRow("English chosen") << QStringLiteral("en") << "en"
                                    << "1 new invitation"
                                    << "3 new invitations";
    // Offered by the build's language lists.
    QTest::newRow("German chosen") << QStringLiteral("de") << "de"
                                   << "1 neue Einladung"
                                   << "3 neue Einladungen";
    // Neither listed nor translated: English stays.
    QTest::newRow("French chosen") << QStringLiteral("fr") << "en"
                                   << "1 new invitation"
                                   << "3 new invitations";
}

void TestTranslations::catalogues()
{
    QFETCH(QString, languageFlag);
    QFETCH(QString, language);
    QFETCH(QString, one);
    QFETCH(QString, three);
    if (!languageFlag.isEmpty())
        QVERIFY(TestSupport::writeFile(m_UserFolder + QLatin1Char('/') + languageFlag, QByteArray()));

    CTranslator program;
    QTranslator toolkit;
    {
        TestSupport::LogCapture log;
        QVERIFY(loadTranslations(&program, &toolkit));
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        QVERIFY2(!log.contains(QStringLiteral("failed loading")), qPrintable(log.text()));
    }
    const QString folder
        = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Translations"));
    QCOMPARE(
        QFileInfo(toolkit.filePath()).absoluteFilePath(), folder + QStringLiteral("/qt_%1.qm").arg(language));
    QCOMPARE(QFileInfo(program.filePath()).absoluteFilePath(),
        folder + QStringLiteral("/QuorvexVel_%1.qm").arg(language));

    QCOMPARE(QCoreApplication::translate("CMainFormBase", "%n new Invitation(s)", nullptr, 1), one);
    QCOMPARE(QCoreApplication::translate("CMainFormBase", "%n new Invitation(s)", nullptr, 3), three);
    // The menu texts of the translator's own stay as they are.
    QCOMPARE(QCoreApplication::translate("MAC_APPLICATION_MENU", "Quit %1"), QStringLiteral("Quit %1"));

    QCoreApplication::removeTranslator(&program);
    QCoreApplication::removeTranslator(&toolkit);
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
