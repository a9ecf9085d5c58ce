// Linked into each screenshot test: before the test builds a window, the catalogues of the
// language it is built for (QV_TEST_LANGUAGE) are loaded from the build tree's Translations
// folder, the program's and the toolkit's, and the shown locale is set to it, as a start in that
// language does. So the pictures show what a person reads in that language. A catalogue that does
// not load stops the test at once rather than giving pictures of the source texts.
#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace {

void loadScreenshotLanguage()
{
    const QString language = QStringLiteral(QV_TEST_LANGUAGE);
    const QString folder = QStringLiteral(QV_TRANSLATIONS_DIR);
    static QTranslator toolkit;
    static QTranslator program;
    if (!toolkit.load(QStringLiteral("qt_") + language, folder))
        qFatal("cannot load the toolkit catalogue qt_%s from %s", qPrintable(language), qPrintable(folder));
    QCoreApplication::installTranslator(&toolkit);
    if (!program.load(QStringLiteral("QuorvexVel_") + language, folder))
        qFatal("cannot load the catalogue QuorvexVel_%s from %s", qPrintable(language), qPrintable(folder));
    QCoreApplication::installTranslator(&program);
    // The language's own locale, whatever the machine's: the pictures are the same everywhere.
    QLocale::setDefault(QLocale(language));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(loadScreenshotLanguage)
