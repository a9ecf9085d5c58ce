// Every way the settings are refused, row by row: what stands where the settings folder or file
// should be is refused as it always was (a portable installation's stick refuses only what is no
// folder or file of its kind, links among them), the log names it in the words it always had, and
// the start-up's box names it through both catalogues, each in its own language.
#include "CatalogueScope.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the uid that plays the other user. It is looked up by the name nobody because the number
// differs between systems, with 65534 as the fallback where no such account exists. Both the
// handing over of files and the expected log text call this, so the owner on disk and the uid
// looked for in the message agree.
uid_t stranger()
{
    const struct passwd *entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : uid_t(65534);
}

} // namespace

// A row builds its own home and resources tree, puts one layout at the settings folder, its parent
// or the file, and constructs CIniFileSettings on it. A refusal is then checked as a path, as the
// log's text and as the box's text under both catalogues.
class TstSettingsRefusals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedAndNamed_data();
    void refusedAndNamed();

private:
    // Holds the trees of all rows, so it has to outlive them. It is filled in initTestCase, where
    // a folder that could not be made fails the run through QVERIFY.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TstSettingsRefusals::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    // A set XDG_CONFIG_HOME would take the place of $HOME/.config, which is where the rows without
    // a portable installation plant their layouts.
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_Dir->filePath(QStringLiteral("run"))));
}

// The refused column also steers the test: where it is empty the settings have to be accepted, and
// refusedAndNamed returns before it uses the three text columns.
void TstSettingsRefusals::refusedAndNamed_data()
{
    // What stands at the settings folder or file; whether the installation is portable; what is
    // refused (relative to the settings' base: the home, or the portable resources folder; empty
    // when nothing is), the log's words ("%1": the stranger's uid) and the box's, in English and
    // German ("%1": the refused path).
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("portable");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    const QString folder = QStringLiteral(".config/Quorvex");
    const QString file = QStringLiteral(".config/Quorvex/Quorvex.ini");
    QTest::newRow("a link as the folder")
        << "folder link" << false << folder << "the settings folder is a symbolic link"
        << "The settings folder %1 is a symbolic link."
        << "Der Einstellungsordner %1 ist ein symbolischer Link.";
    QTest::newRow("a file as the folder")
        << "folder file" << false << folder << "the settings folder is not a folder"
        << "The settings folder %1 is not a folder."
        << "Der Einstellungsordner %1 ist kein Ordner.";
    QTest::newRow("a folder of another user")
        << "folder stranger" << false << folder << "the settings folder belongs to another user (uid %1)"
        << "The settings folder %1 belongs to another user."
        << "Der Einstellungsordner %1 gehört einem anderen Benutzer.";
    QTest::newRow("a link as the file")
        << "file link" << false << file << "the settings file is a symbolic link"
        << "The settings file %1 is a symbolic link."
        << "Die Einstellungsdatei %1 ist ein symbolischer Link.";
    QTest::newRow("a folder as the file")
        << "file folder" << false << file << "the settings file is not a file"
        << "The settings file %1 is not a file."
        << "Die Einstellungsdatei %1 ist keine Datei.";
    QTest::newRow("a file of another user")
        << "file stranger" << false << file << "the settings file belongs to another user (uid %1)"
        << "The settings file %1 belongs to another user."
        << "Die Einstellungsdatei %1 gehört einem anderen Benutzer.";
    // The refused path is the parent of the settings folder here. The Quorvex folder and its file
    // stay with the running user, so the refusal has to come from looking one level higher, and
    // the texts say "the folder" instead of "the settings folder".
    QTest::newRow("~/.config of another user") << "above stranger" << false << QStringLiteral(".config")
                                               << "the folder belongs to another user (uid %1)"
                                               << "The folder %1 belongs to another user."
                                               << "Der Ordner %1 gehört einem anderen Benutzer.";
    const QString stick = QStringLiteral("QuorvexData");
    const QString stickFile = QStringLiteral("QuorvexData/Quorvex.ini");
    QTest::newRow("portable, a link as the folder")
        << "folder link" << true << stick << "the settings folder is a symbolic link"
        << "The settings folder %1 is a symbolic link."
        << "Der Einstellungsordner %1 ist ein symbolischer Link.";
    QTest::newRow("portable, a link as the file")
        << "file link" << true << stickFile << "the settings file is a symbolic link"
        << "The settings file %1 is a symbolic link."
        << "Die Einstellungsdatei %1 ist ein symbolischer Link.";
    QTest::newRow("portable, a folder as the file")
        << "file folder" << true << stickFile << "the settings file is not a file"
        << "The settings file %1 is not a file."
        << "Die Einstellungsdatei %1 ist keine Datei.";
    // The same layout is refused under the home folder. In a portable installation the owner does
    // not count, neither for the file here nor for the folder in the next row.
    QTest::newRow("portable, a file of another user") << "file stranger" << true << ""
                                                      << ""
                                                      << ""
                                                      << "";
    QTest::newRow("portable, a folder of another user") << "folder stranger" << true << ""
                                                        << ""
                                                        << ""
                                                        << "";
}

void TstSettingsRefusals::refusedAndNamed()
{
    QFETCH(QString, layout);
    QFETCH(bool, portable);
    QFETCH(QString, refused);
    QFETCH(QString, logged);
    QFETCH(QString, english);
    QFETCH(QString, german);
    // Matches the layouts "folder stranger", "file stranger" and "above stranger"; the others need
    // no chown and run under an ordinary account too.
    if (layout.endsWith(QLatin1String("stranger")) && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    // The row's name becomes its folder: "~/.config of another user" gives
    // "-config-of-another-user". Names must still differ once everything but a-z is folded to
    // dashes, or a row would find the leftovers of another.
    const QString row
        = m_Dir->filePath(QString::fromLatin1(QTest::currentDataTag())
                              .replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-")));
    const QString home = row + QStringLiteral("/home");
    const QString resources = row + QStringLiteral("/Resources");
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(resources));
    qputenv("HOME", QFile::encodeName(home));
    // The file USB in the resources folder marks the installation as portable. It has to be there
    // before the settings are constructed.
    if (portable)
        QVERIFY(TestSupport::writeFile(resources + QStringLiteral("/USB"), ""));
    const QString base = portable ? resources : home;
    const QString folder
        = portable ? resources + QStringLiteral("/QuorvexData") : home + QStringLiteral("/.config/Quorvex");
    const QString file = folder + QStringLiteral("/Quorvex.ini");
    // The links' target is a proper folder with a readable settings file, owned by the running
    // user. That leaves the link itself as the reason to refuse.
    const QString elsewhere = row + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(
        TestSupport::writeFile(elsewhere + QStringLiteral("/Quorvex.ini"), "[General]\nstartGUI=false\n"));
    const auto give = [](const QString &path) {
        return ::lchown(QFile::encodeName(path).constData(), stranger(), stranger()) == 0;
    };
    // Creates the parent alone, because a link cannot be made where a folder already stands.
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    // The mode is set outright so that the umask of whoever runs the test has no say in the
    // result.
    QVERIFY(::chmod(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), 0700) == 0);
    if (layout == QLatin1String("folder link")) {
        QVERIFY(QFile::link(elsewhere, folder));
    } else if (layout == QLatin1String("folder file")) {
        QVERIFY(TestSupport::writeFile(folder, "no folder"));
    } else {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        if (layout == QLatin1String("file link"))
            QVERIFY(QFile::link(elsewhere + QStringLiteral("/Quorvex.ini"), file));
        else if (layout == QLatin1String("file folder"))
            QVERIFY(QDir().mkpath(file));
        else
            QVERIFY(TestSupport::writeFile(file, "[General]\nstartGUI=false\n"));
        // Ownership changes last, when the layout is complete. For "folder stranger" both the
        // folder and the file change hands, yet the row under the home folder expects the folder
        // to be named, so the folder's refusal must win over the file's.
        if (layout == QLatin1String("folder stranger"))
            QVERIFY(give(folder) && give(file));
        else if (layout == QLatin1String("file stranger"))
            QVERIFY(give(file));
        else if (layout == QLatin1String("above stranger"))
            QVERIFY(give(QFileInfo(folder).absolutePath()));
    }

    // Found as the program finds it, before its catalogue is loaded; shown once it is.
    const CIniFileSettings settings(resources + QLatin1Char('/'));
    // Checked first, since a marker that went unnoticed would make the expected paths below start
    // from the wrong base.
    QCOMPARE(settings.isPortable(), portable);
    if (refused.isEmpty()) {
        QVERIFY2(settings.refusal().isEmpty(), qPrintable(settings.refusal()));
        QVERIFY(settings.refusalText().isEmpty());
        return;
    }
    const QString path = base + QLatin1Char('/') + refused;
    QCOMPARE(settings.refusedPath(), path);
    // The uid is filled in only where the text has a place for it, as QString::arg warns about a
    // missing one. With uid 65534 the text ends in "(uid 65534)".
    QCOMPARE(settings.refusal(), logged.contains(QLatin1String("%1")) ? logged.arg(stranger()) : logged);
    // One settings object is asked under both catalogues in turn, so a text put together once and
    // kept would fail in the second pass.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")}) {
        const CCatalogueScope catalogue(language);
        QVERIFY(catalogue.loaded());
        const QString shown = settings.refusalText();
        const QString cause = (language == QLatin1String("en") ? english : german).arg(path);
        // The trailing space demands that the cause is the box's first sentence and that more text
        // follows it.
        QVERIFY2(shown.startsWith(cause + QLatin1Char(' ')), qPrintable(shown));
        QVERIFY2(shown.contains(language == QLatin1String("en") ? QStringLiteral("Quorvex does not start")
                                                                : QStringLiteral("Quorvex startet nicht")),
            qPrintable(shown));
    }
}

QTEST_GUILESS_MAIN(TstSettingsRefusals)
#include "tst_settingsrefusals.moc"
