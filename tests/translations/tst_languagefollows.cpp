// The language follows the person: a fresh start, run as a program of its own under a given
// system locale and user folder, loads the catalogues the locale or the user's choice asks for
// (English where the locale is neither English nor German), from the build tree's Translations
// folder and the encrypted language lists the build puts into Resources/. The settings window's
// choice writes the marker, and the next start loads that language. Each start is a child
// process: the system locale is read once per process.
#include "IniFile/CGlobalData.h"
#include "SettingsServices.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "adminPanel/CAdminPanel.h"
#include "app/CTranslationChoose.h"
#include "app/CTranslator.h"
#include "app/QVProgram.h"
#include "gui/dialogs/CModalPrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTranslator>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

const char *const cProbe = "QV_LANGUAGE_PROBE";

// The child: one start's catalogues, and how they answer a text of the program's, one of its
// plural texts and one of the toolkit's buttons, one line each.
int probe(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CTranslator program;
    QTranslator toolkit;
    if (!loadTranslations(&program, &toolkit))
        return 3;
    const QStringList lines
        = {QFileInfo(program.filePath()).fileName(), QFileInfo(toolkit.filePath()).fileName(),
            QCoreApplication::translate("frmQuorvexMain", "Syncronisieren"),
            QCoreApplication::translate("CMainFormBase", "%n new Invitation(s)", nullptr, 2),
            QCoreApplication::translate("QPlatformTheme", "Cancel")};
    std::fputs(lines.join(QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}

} // namespace

using TestSupport::archiveService;
using TestSupport::keyFiles;
using TestSupport::networkAccess;

class TstLanguageFollows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void startLoads_data();
    void startLoads();
    void settingsChoiceTakesEffectAtNextStart_data();
    void settingsChoiceTakesEffectAtNextStart();

private:
    QStringList start(const QString &locale);
    void writeMarker(const QString &code);

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    QString m_UserFolder;
};

void TstLanguageFollows::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir->filePath(QStringLiteral("config"))));
    CGlobalData::setLanguageSource(&CTranslationChoose::languageSource());
    m_UserFolder = QV2GlobalData()->getUserAppPath();
    QVERIFY(QFileInfo(m_UserFolder).isDir());
    // The build's lists offer both catalogues.
    const QMap<QString, QString> languages = CTranslationChoose::initLanguageMap();
    QCOMPARE(languages.value(QStringLiteral("en")), QStringLiteral("English"));
    QCOMPARE(languages.value(QStringLiteral("de")), QStringLiteral("Deutsch"));
    QVERIFY(CTranslationChoose::isDistAllowed(QStringLiteral("de")));
    QVERIFY(CTranslationChoose::isDistAllowed(QStringLiteral("en")));
}

void TstLanguageFollows::cleanup()
{
    for (const QString &name : QDir(m_UserFolder).entryList(QDir::Files)) {
        if (name.size() == 2 || name.contains(QLatin1Char('_')))
            QFile::remove(m_UserFolder + name);
    }
}

void TstLanguageFollows::writeMarker(const QString &code)
{
    QVERIFY(TestSupport::writeFile(m_UserFolder + code, QByteArray()));
}

// A start of the program's language choice under the given system locale (as LC_ALL and LANG).
QStringList TstLanguageFollows::start(const QString &locale)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG", "LANGUAGE"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QLatin1String(cProbe), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        qWarning() << "the start failed" << child.exitCode() << child.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
}

namespace {

QStringList expected(const QString &language)
{
    if (language == QLatin1String("de"))
        return {QStringLiteral("QuorvexVel_de.qm"), QStringLiteral("qt_de.qm"),
            QStringLiteral("Synchronisieren"), QStringLiteral("2 neue Einladungen"),
            QStringLiteral("Abbrechen")};
    return {QStringLiteral("QuorvexVel_en.qm"), QStringLiteral("qt_en.qm"), QStringLiteral("Synchronize"),
        QStringLiteral("2 new invitations"), QStringLiteral("Cancel")};
}

} // namespace

void TstLanguageFollows::startLoads_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("language");
    // The first start: the system locale picks.
    QTest::newRow("German locale") << "de_DE.UTF-8"
                                   << ""
                                   << "de";
    QTest::newRow("Austrian German locale") << "de_AT.UTF-8"
                                            << ""
                                            << "de";
    QTest::newRow("US English locale") << "en_US.UTF-8"
                                       << ""
                                       << "en";
    QTest::newRow("British English locale") << "en_GB.UTF-8"
                                            << ""
                                            << "en";
    QTest::newRow("French locale: English") << "fr_FR.UTF-8"
                                            << ""
                                            << "en";
    QTest::newRow("Japanese locale: English") << "ja_JP.UTF-8"
                                              << ""
                                              << "en";
    QTest::newRow("C locale: English") << "C"
                                       << ""
                                       << "en";
    // The user's choice wins over the locale.
    QTest::newRow("German chosen under an English locale") << "en_US.UTF-8"
                                                           << "de"
                                                           << "de";
    QTest::newRow("English chosen under a German locale") << "de_DE.UTF-8"
                                                          << "en"
                                                          << "en";
    // A language without catalogue leaves the start on English.
    QTest::newRow("French chosen under a German locale") << "de_DE.UTF-8"
                                                         << "fr"
                                                         << "en";
}

void TstLanguageFollows::startLoads()
{
    QFETCH(QString, locale);
    QFETCH(QString, marker);
    QFETCH(QString, language);
    if (!marker.isEmpty())
        writeMarker(marker);
    QCOMPARE(start(locale), expected(language));
}

void TstLanguageFollows::settingsChoiceTakesEffectAtNextStart_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("German chosen under an English locale") << "en_US.UTF-8"
                                                           << "Deutsch"
                                                           << "en"
                                                           << "de";
    QTest::newRow("English chosen under a German locale") << "de_DE.UTF-8"
                                                          << "English"
                                                          << "de"
                                                          << "en";
    QTest::newRow("back to the default under a German locale") << "de_DE.UTF-8"
                                                               << "Default"
                                                               << "en"
                                                               << "de";
}

void TstLanguageFollows::settingsChoiceTakesEffectAtNextStart()
{
    QFETCH(QString, locale);
    QFETCH(QString, choice);
    QFETCH(QString, before);
    QFETCH(QString, after);
    // The default row starts from an earlier choice of English.
    if (choice == QLatin1String("Default"))
        writeMarker(QStringLiteral("en"));
    QCOMPARE(start(locale), expected(before));

    QStringList told;
    CModalPrompt::setMessageAnswerer([&](const CModalPrompt::Request &request) {
        told << request.text;
        return QMessageBox::Ok;
    });
    {
        CAdminPanel panel(archiveService(), keyFiles(), networkAccess(), nullptr);
        panel.fillLanguagesCmBX();
        QComboBox *combo = panel.form().cmbBoxLanguage;
        const int index = combo->findText(choice);
        QVERIFY2(index >= 0, qPrintable(choice));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    CModalPrompt::clearAnswerers();
    // The window tells that the change waits for the next start; this process keeps its language.
    QCOMPARE(told.size(), 1);
    const QStringList markers = QDir(m_UserFolder).entryList({QStringLiteral("??")}, QDir::Files);
    QCOMPARE(markers, choice == QLatin1String("Default") ? QStringList() : QStringList {after});
    QCOMPARE(start(locale), expected(after));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(cProbe))
        return probe(argc, argv);
    QApplication app(argc, argv);
    TstLanguageFollows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_languagefollows.moc"
