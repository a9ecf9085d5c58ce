// What the start-up hands the layers below it: the language chooser as the
// global data's language source, and the key store's private-key pass phrase
// from the settings file. The chooser itself on real folders: the marker of
// the user folder and the encrypted language list.
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/ILanguageSource.h"
#include "TestSupport.h"
#include "app/CStartUpSettings.h"
#include "app/CTranslationChoose.h"
#include "cryptography/CStaticDataCrypter.h"
#include "cryptography/keystore/KVLM.h"

#include <QLocale>
#include <QSettings>
#include <QtTest>

#include <memory>

// Checks the language marker, the language list and the hand-down of settings against real files.
// Each test, and each data row, gets a fresh folder tree from init(), so marker files cannot leak
// from one row to the next; the home folder is shared by the whole run. The language source and
// the default private pass phrase are static state that outlives a test, so cleanup() resets both.
// The hand-down tests depend on this, as they compare the state before and after
// CStartUpSettings::handDown().
class TestStartUpSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectedLanguage_data();
    void selectedLanguage();
    void languageMap();
    void handDownLanguageSource();
    void handDownKeyStorePassPhrase_data();
    void handDownKeyStorePassPhrase();

private:
    std::unique_ptr<CGlobalData> make();

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    QString m_Home;
    QString m_Resources;
};

void TestStartUpSettings::initTestCase()
{
    // The settings file lives in a private home folder.
    static TestSupport::TempDir home;
    // The folder object is static, so the path stays valid for every test after this method
    // returns.
    m_Home = home.path();
    qputenv("HOME", m_Home.toLocal8Bit());
    // Qt prefers XDG_CONFIG_HOME to HOME for its settings path, so a value inherited from the
    // environment would lead out of the private home.
    qunsetenv("XDG_CONFIG_HOME");
}

void TestStartUpSettings::init()
{
    m_Dir.reset(new TestSupport::TempDir);
    // The closing slash matters: file names are appended to this path directly.
    m_Resources = m_Dir->filePath(QStringLiteral("stick/Quorvex/Resources/"));
    QVERIFY(QDir().mkpath(m_Resources));
}

void TestStartUpSettings::cleanup()
{
    CGlobalData::setLanguageSource(nullptr);
    KVLM::setDefaultPrivatePassPhrase(nullptr);
    m_Dir.reset();
}

// The caller owns the object. The language source is static in CGlobalData, so a later hand-down
// also reaches objects made before it.
std::unique_ptr<CGlobalData> TestStartUpSettings::make()
{
    CGlobalDataOptions options;
    options.resourcesDirectory = m_Resources;
    return std::unique_ptr<CGlobalData>(new CGlobalData(options));
}

void TestStartUpSettings::selectedLanguage_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("language");
    // The expected fallback follows the machine's locale: "de_DE" gives "de", while "C" has no
    // underscore and gives "en".
    const QString system = QLocale::system().name().contains(QLatin1Char('_'))
        ? QLocale::system().name().section(QLatin1Char('_'), 0, 0)
        : QStringLiteral("en");
    QTest::newRow("none") << QStringList() << system;
    QTest::newRow("de") << QStringList {QStringLiteral("de")} << "de";
    QTest::newRow("pt_BR") << QStringList {QStringLiteral("pt_BR")} << "pt_BR";
    // Upper case, a single letter, a hyphen, a file name and a three-letter region are all passed
    // over, so the system language remains.
    QTest::newRow("not codes") << QStringList {QStringLiteral("DE"), QStringLiteral("d"),
        QStringLiteral("de-DE"), QStringLiteral("startUp.xml"), QStringLiteral("de_DEU")}
                               << system;
    // "de_" counts as a code even with nothing after the underscore, and comes back unchanged.
    QTest::newRow("one code among others")
        << QStringList {QStringLiteral("DE"), QStringLiteral("startUp.xml"), QStringLiteral("de_")} << "de_";
    QTest::newRow("folder is no marker") << QStringList {QStringLiteral("fr/")} << system;
}

void TestStartUpSettings::selectedLanguage()
{
    QFETCH(QStringList, files);
    QFETCH(QString, language);
    const QString folder = m_Dir->filePath(QStringLiteral("user/"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &f : files) {
        // A closing slash in the row's name asks for a folder instead of an empty file.
        if (f.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(folder + f));
        else
            QVERIFY(TestSupport::writeFile(folder + f, QByteArray()));
    }
    QCOMPARE(CTranslationChoose::getSelectedLanguage(folder), language);
    // The interface object must give the same answer as the static call.
    QCOMPARE(CTranslationChoose::languageSource().selectedLanguage(folder), language);
}

void TestStartUpSettings::languageMap()
{
    // No Languages.ini exists yet, which gives an empty map.
    QCOMPARE(CTranslationChoose::initLanguageMap(m_Resources), (QMap<QString, QString>()));

    // The lines cover spaces around the equals sign, a line without one and a repeated code. The
    // literal is split after \xa7 because the hex escape would otherwise swallow the "a" of "ais".
    const QByteArray list = QByteArray("de = Deutsch\nen=English\nfr=Fran\xc3\xa7"
                                       "ais\nbroken line\nde=Deutsch (neu)\n");
    // The list has to be encrypted with the settings' master pass phrase, or initLanguageMap()
    // could not decrypt it.
    CStaticDataCrypter crypter(
        QString::fromLatin1(CSingleton<CIniFileSettings>::instance()->getMasterPassPhrase()));
    QByteArray encrypted;
    QVERIFY(crypter.encrypt(list, encrypted));
    QVERIFY(TestSupport::writeFile(m_Resources + QStringLiteral("Languages.ini"), encrypted));
    // Translations lies beside Resources. Only de and fr get a catalogue there, so en is listed
    // but must not be offered.
    const QString translations = m_Dir->filePath(QStringLiteral("stick/Quorvex/Translations/"));
    QVERIFY(TestSupport::writeFile(translations + QStringLiteral("QuorvexVel_de.qm"), QByteArray("qm")));
    QVERIFY(TestSupport::writeFile(translations + QStringLiteral("QuorvexVel_fr.qm"), QByteArray("qm")));

    QMap<QString, QString> expected;
    // Of the two de lines the later one wins.
    expected.insert(QStringLiteral("de"), QStringLiteral("Deutsch (neu)"));
    expected.insert(QStringLiteral("fr"),
        QString::fromUtf8("Fran\xc3\xa7"
                          "ais"));
    QCOMPARE(CTranslationChoose::initLanguageMap(m_Resources), expected);

    // A list that does not decrypt gives nothing.
    QVERIFY(TestSupport::writeFile(m_Resources + QStringLiteral("Languages.ini"), list));
    QCOMPARE(CTranslationChoose::initLanguageMap(m_Resources), (QMap<QString, QString>()));
}

void TestStartUpSettings::handDownLanguageSource()
{
    auto data = make();
    QVERIFY(TestSupport::writeFile(data->getUserAppPath() + QStringLiteral("pt_BR"), QByteArray()));
    // The marker file is already there, but without a language source it is not consulted and the
    // answer is "en".
    QCOMPARE(data->getSelectedLanguage(), QStringLiteral("en"));

    CStartUpSettings::handDown(*CSingleton<CIniFileSettings>::instance());
    // The same object now answers from the marker, without being built again.
    QCOMPARE(data->getSelectedLanguage(), QStringLiteral("pt_BR"));
    QCOMPARE(CGlobalData::getLanguages(), CTranslationChoose::initLanguageMap());
}

void TestStartUpSettings::handDownKeyStorePassPhrase_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("expected");
    // With nothing stored, the hand-down must bring back the key store's default.
    QTest::newRow("none: the key store's own") << QByteArray() << QByteArray(KVLM::cDefaultPrivatePassPhrase);
    QTest::newRow("set in the file") << QByteArray("local private phrase")
                                     << QByteArray("local private phrase");
}

void TestStartUpSettings::handDownKeyStorePassPhrase()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, expected);
    // A leftover value shows that the hand-down replaces the phrase even when the settings hold
    // none.
    KVLM::setDefaultPrivatePassPhrase("left from before");
    const QString resources = m_Dir->filePath(QStringLiteral("app/Resources/"));
    QVERIFY(QDir().mkpath(resources));
    // Serves here only to name the settings file; the values are checked on a second object built
    // after the write.
    CIniFileSettings settings(resources);
    {
        // The inner scope matters: QSettings writes its changes out at the latest when destroyed,
        // which must happen before the file is read again.
        QSettings file(settings.fileName(), QSettings::IniFormat);
        // The empty row tests a missing key, not a key with an empty value.
        if (stored.isEmpty())
            file.remove(QStringLiteral("security/keyStorePrivatePassPhrase"));
        else
            file.setValue(QStringLiteral("security/keyStorePrivatePassPhrase"), stored);
    }
    CIniFileSettings reread(resources);
    QCOMPARE(reread.getKeyStorePrivatePassPhrase(), stored);
    CStartUpSettings::handDown(reread);
    QCOMPARE(QByteArray::fromStdString(KVLM::getDefaultPrivatePassPhrase()), expected);
}

QTEST_MAIN(TestStartUpSettings)
#include "tst_startupsettings.moc"
