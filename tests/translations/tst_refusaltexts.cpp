// The box that says why the program does not start with settings or a user folder another user
// could have made reads wholly in the language of the screen. The program opens its settings and
// looks at its user folder before it loads its catalogue, so the refusal is found in one language
// and shown in another: what the box says must be put into words only when it is shown. Over the
// build's real catalogues.
#include "CatalogueScope.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <unistd.h>

namespace {

const uid_t cStranger = 65534;

// Words only one of the two languages has in these texts.
const QStringList cEnglishWords = {QStringLiteral("belongs to"), QStringLiteral("another user"),
    QStringLiteral("symbolic link"), QStringLiteral("does not start"), QStringLiteral("Please")};
const QStringList cGermanWords = {QStringLiteral("gehört"), QStringLiteral("anderen Benutzer"),
    QStringLiteral("symbolischer Link"), QStringLiteral("startet nicht"), QStringLiteral("Bitte")};

} // namespace

class TstRefusalTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeInTheShownLanguage_data();
    void wholeInTheShownLanguage();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TstRefusalTexts::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_Dir->filePath(QStringLiteral("run"))));
}

void TstRefusalTexts::wholeInTheShownLanguage_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("language");
    // What the box's own sentence and its cause say in that language.
    QTest::addColumn<QStringList>("said");
    for (const char *language : {"de", "en"}) {
        const bool de = QLatin1String(language) == QLatin1String("de");
        const QString settingsTail = de ? QStringLiteral("Quorvex startet nicht mit Einstellungen")
                                        : QStringLiteral("Quorvex does not start with settings");
        const QString folderTail = de ? QStringLiteral("Quorvex startet nicht mit einem Benutzerordner")
                                      : QStringLiteral("Quorvex does not start with a user folder");
        // The row's name, kept until the end of the statement that names the row.
        const auto row = [&](const char *name) {
            return QStringLiteral("%1, %2").arg(QLatin1String(language), QLatin1String(name)).toUtf8();
        };
        QTest::newRow(row("a link as the settings file").constData())
            << "settings"
            << "link" << language
            << QStringList {settingsTail,
                   de ? QStringLiteral("Die Einstellungsdatei") : QStringLiteral("The settings file"),
                   de ? QStringLiteral("ist ein symbolischer Link.") : QStringLiteral("is a symbolic link.")};
        QTest::newRow(row("a settings file of another user").constData())
            << "settings"
            << "stranger" << language
            << QStringList {settingsTail,
                   de ? QStringLiteral("Die Einstellungsdatei") : QStringLiteral("The settings file"),
                   de ? QStringLiteral("gehört einem anderen Benutzer.")
                      : QStringLiteral("belongs to another user.")};
        QTest::newRow(row("a link as the start-up file").constData())
            << "user folder"
            << "link" << language
            << QStringList {folderTail,
                   de ? QStringLiteral("ist ein symbolischer Link.") : QStringLiteral("is a symbolic link.")};
        QTest::newRow(row("a start-up file of another user").constData())
            << "user folder"
            << "stranger" << language
            << QStringList {folderTail, de ? QStringLiteral("Die Datei") : QStringLiteral("The file"),
                   de ? QStringLiteral("gehört einem anderen Benutzer.")
                      : QStringLiteral("belongs to another user.")};
        QTest::newRow(row("a user folder of another user").constData())
            << "user folder"
            << "stranger folder" << language
            << QStringList {folderTail, de ? QStringLiteral("Der Ordner") : QStringLiteral("The folder"),
                   de ? QStringLiteral("gehört einem anderen Benutzer.")
                      : QStringLiteral("belongs to another user.")};
    }
}

void TstRefusalTexts::wholeInTheShownLanguage()
{
    QFETCH(QString, refused);
    QFETCH(QString, layout);
    QFETCH(QString, language);
    QFETCH(QStringList, said);
    if (layout.startsWith(QLatin1String("stranger")) && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const QString home
        = m_Dir->filePath(QString::fromLatin1(QTest::currentDataTag())
                              .replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-")));
    QVERIFY(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    const QString elsewhere = home + QStringLiteral("/elsewhere");
    QVERIFY(TestSupport::writeFile(elsewhere, "[%67eneral]\nstartGUI=false\n"));
    const QString planted = refused == QLatin1String("settings")
        ? home + QStringLiteral("/.config/Quorvex/Quorvex.ini")
        : home + QStringLiteral("/.qv2/startUp.xml");
    QVERIFY(QDir().mkpath(QFileInfo(planted).absolutePath()));
    if (layout == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, planted));
    } else {
        QVERIFY(QFile::copy(elsewhere, planted));
        const QString owned
            = layout == QLatin1String("stranger folder") ? QFileInfo(planted).absolutePath() : planted;
        QCOMPARE(::chown(QFile::encodeName(owned).constData(), cStranger, cStranger), 0);
    }

    // Found as the program finds it, before its catalogue is loaded; shown once it is.
    QString shown;
    if (refused == QLatin1String("settings")) {
        const CIniFileSettings settings(CIniFileSettings::defaultResourcesDirectory());
        QVERIFY(!settings.refusal().isEmpty());
        const CCatalogueScope catalogue(language);
        QVERIFY(catalogue.loaded());
        shown = settings.refusalText();
    } else {
        const CGlobalData data;
        QVERIFY(data.isUserFolderRefused());
        const CCatalogueScope catalogue(language);
        QVERIFY(catalogue.loaded());
        shown = data.userFolderRefusalText();
    }
    for (const QString &words : said)
        QVERIFY2(shown.contains(words), qPrintable(shown));
    for (const QString &other : language == QLatin1String("de") ? cEnglishWords : cGermanWords)
        QVERIFY2(!shown.contains(other), qPrintable(shown));
}

QTEST_GUILESS_MAIN(TstRefusalTexts)
#include "tst_refusaltexts.moc"
