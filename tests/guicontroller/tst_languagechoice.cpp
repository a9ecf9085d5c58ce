// The language choice: which languages the installation's distributor may offer (the encrypted
// "LangForDist.ini"), and which program and toolkit translations the start-up loads.
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "app/CTranslationChoose.h"
#include "app/CTranslator.h"
#include "cryptography/CStaticDataCrypter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TstLanguageChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void distributorAllows_data();
    void distributorAllows();
    void unreadableListAllowsNothing();
    void chooseLanguage_data();
    void chooseLanguage();

private:
    void writeList(const QByteArray &plain);

    QTemporaryDir m_Dir;
    QString m_Resources;
    QString m_Translations;
};

void TstLanguageChoice::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    m_Resources = m_Dir.filePath(QStringLiteral("Resources/"));
    m_Translations = m_Dir.filePath(QStringLiteral("Translations/"));
    QVERIFY(QDir().mkpath(m_Resources));
    QVERIFY(QDir().mkpath(m_Translations));
}

void TstLanguageChoice::writeList(const QByteArray &plain)
{
    CStaticDataCrypter crypter(
        QString::fromLatin1(CSingleton<CIniFileSettings>::instance()->getMasterPassPhrase()));
    QByteArray encrypted;
    QVERIFY(crypter.encrypt(plain, encrypted));
    QVERIFY(TestSupport::writeFile(m_Resources + QStringLiteral("LangForDist.ini"), encrypted));
}

void TstLanguageChoice::distributorAllows_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("distributor");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("ALL allows every distributor") << "fr"
                                                  << "XYZ" << true;
    QTest::newRow("all in lower case too") << "it"
                                           << "XYZ" << true;
    QTest::newRow("the code ignores case") << "FR"
                                           << "XYZ" << true;
    QTest::newRow("a listed distributor") << "de"
                                          << "XYZ" << true;
    QTest::newRow("a listed distributor in lower case") << "de"
                                                        << "xyz" << true;
    QTest::newRow("an unlisted distributor") << "de"
                                             << "QQQ" << false;
    QTest::newRow("an empty distributor code allows nothing by text") << "de"
                                                                      << "" << false;
    QTest::newRow("an empty distributor code with ALL") << "fr"
                                                        << "" << true;
    QTest::newRow("a line with two = is ignored") << "es"
                                                  << "ABC" << false;
    QTest::newRow("a language not listed") << "nl"
                                           << "ABC" << false;
}

void TstLanguageChoice::distributorAllows()
{
    QFETCH(QString, language);
    QFETCH(QString, distributor);
    QFETCH(bool, allowed);
    writeList("fr=ALL\nit=all\nde=ABC,XYZ\nes=ABC=x\n\n");
    QCOMPARE(CTranslationChoose::isDistAllowed(language, m_Resources, distributor), allowed);
}

void TstLanguageChoice::unreadableListAllowsNothing()
{
    QVERIFY(TestSupport::writeFile(m_Resources + QStringLiteral("LangForDist.ini"), QByteArray("fr=ALL\n")));
    QVERIFY(!CTranslationChoose::isDistAllowed(QStringLiteral("fr"), m_Resources, QStringLiteral("ABC")));
    QFile::remove(m_Resources + QStringLiteral("LangForDist.ini"));
    QVERIFY(!CTranslationChoose::isDistAllowed(QStringLiteral("fr"), m_Resources, QStringLiteral("ABC")));
}

void TstLanguageChoice::chooseLanguage_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("programFile");
    QTest::addColumn<bool>("toolkitFile");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("qt");
    QTest::newRow("allowed with both files") << "de" << true << true << "de"
                                             << "de";
    QTest::newRow("allowed without the toolkit file") << "de" << true << false << "de"
                                                      << "en";
    QTest::newRow("allowed without the program file") << "de" << false << true << "en"
                                                      << "de";
    QTest::newRow("not allowed") << "nl" << true << true << "en"
                                 << "en";
}

void TstLanguageChoice::chooseLanguage()
{
    QFETCH(QString, flag);
    QFETCH(bool, programFile);
    QFETCH(bool, toolkitFile);
    QFETCH(QString, app);
    QFETCH(QString, qt);
    writeList("de=ABC\nnl=XYZ\n");
    QTemporaryDir selection;
    QVERIFY(selection.isValid());
    QVERIFY(TestSupport::writeFile(selection.filePath(flag), QByteArray()));
    for (const QString &name : QDir(m_Translations).entryList(QDir::Files))
        QFile::remove(m_Translations + name);
    if (programFile)
        QVERIFY(TestSupport::writeFile(
            m_Translations + QStringLiteral("QuorvexVel_%1.qm").arg(flag), QByteArray("qm")));
    if (toolkitFile)
        QVERIFY(
            TestSupport::writeFile(m_Translations + QStringLiteral("qt_%1.qm").arg(flag), QByteArray("qm")));
    QString appLanguage = QStringLiteral("en");
    QString qtLanguage = QStringLiteral("en");
    QVERIFY(CTranslationChoose::chooseLanguage(
        m_Translations, selection.path(), m_Resources, QStringLiteral("ABC"), appLanguage, qtLanguage));
    QCOMPARE(appLanguage, app);
    QCOMPARE(qtLanguage, qt);
}

QTEST_MAIN(TstLanguageChoice)
#include "tst_languagechoice.moc"
