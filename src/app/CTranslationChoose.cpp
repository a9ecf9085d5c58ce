/*
 * Works out which interface languages can be offered and which one applies, from two encrypted
 * lists, the translation files on disk and a marker file in a folder. The short overloads take the
 * resources folder and distributor from the global data and pass them to the full ones. Choosing a
 * language runs in steps: the marker or system locale gives a code, the file checks tell what is
 * translated, and the distributor list decides whether the code may be used. Nothing is cached, so
 * every call reads the disk again.
 */
#include "CTranslationChoose.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/ILanguageSource.h"
#include "cryptography/CStaticDataCrypter.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The decrypted content of one of the resources' encrypted lists; false (logged when it does not
// decrypt) when it cannot be read.
bool readEncryptedList(const QString &path, QByteArray &plain)
{
    QFile file(path);
    // A file that cannot be opened fails without a log entry, unlike one that does not decrypt.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray encrypted = file.readAll();
    file.close();
    // One character per byte of the master pass phrase.
    CStaticDataCrypter crypter(
        QString::fromLatin1(CSingleton<CIniFileSettings>::instance()->getMasterPassPhrase()),
        CEncryptionSettings());
    // An empty file counts as a failed decryption; the check comes first, so the crypter is not
    // called for it.
    if (encrypted.isEmpty() || !crypter.decrypt(encrypted, plain)) {
        QV_LOG_CRITICAL << "Could not decrypt!" << path;
        return false;
    }
    return true;
}

} // namespace

QMap<QString, QString> CTranslationChoose::initLanguageMap()
{
    return initLanguageMap(QV2GlobalData()->workingDirectory());
}

QMap<QString, QString> CTranslationChoose::initLanguageMap(const QString &resourcesDirectory)
{
    QMap<QString, QString> languages;
    QString resources = resourcesDirectory;
    if (!resources.endsWith(QLatin1Char('/')))
        resources += QLatin1Char('/');

    QByteArray plain;
    if (!readEncryptedList(resources + QStringLiteral("Languages.ini"), plain))
        return languages;

    // The translations lie beside the resources folder.
    const QString translations
        = QDir::cleanPath(resources + QStringLiteral("../Translations")) + QLatin1Char('/');
    const QStringList lines = QString::fromUtf8(plain).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char('='));
        // Blank lines and lines without "=" are skipped. Text after a second "=" is dropped:
        // "de=Deutsch=x" gives the name "Deutsch".
        if (parts.size() < 2)
            continue;
        const QString code = parts.at(0).trimmed();
        const QString name = parts.at(1).trimmed();
        // A repeated code keeps the name from its last line, since inserting replaces the earlier
        // value.
        if (QFileInfo(translations + QStringLiteral("QuorvexVel_") + code + QStringLiteral(".qm")).exists())
            languages.insert(code, name);
    }
    return languages;
}

QString CTranslationChoose::getSelectedLanguage(const QString &folder)
{
    // The anchors make the whole file name count: "de" and "pt_BR" match, "de.txt" does not.
    const QRegularExpression marker(QStringLiteral("\\A[a-z]{2,2}_{0,1}[A-Za-z]{0,2}\\z"));
    QString selected;
    // No folder (a user folder refused): the system's language; an empty path would be the working folder.
    const QStringList files
        = folder.isEmpty() ? QStringList() : QDir(folder).entryList(QDir::Files, QDir::Unsorted);
    // Each match replaces the one before, so with several marker files the last one in the
    // unsorted listing wins.
    for (const QString &name : files) {
        if (marker.match(name).hasMatch())
            selected = name;
    }
    if (!selected.isEmpty())
        return selected;

    // A name such as "de_DE" has its underscore at 2 and gives "de"; "C" has none, so the result
    // is "en".
    const QString locale = QLocale::system().name();
    const int underscore = locale.indexOf(QLatin1Char('_'));
    if (underscore > 0)
        return locale.left(underscore);
    return QStringLiteral("en");
}

bool CTranslationChoose::isDistAllowed(const QString &language)
{
    return isDistAllowed(language, QV2GlobalData()->workingDirectory(), QV2GlobalData()->getDistributor());
}

bool CTranslationChoose::isDistAllowed(
    const QString &language, const QString &resourcesDirectory, const QString &distributor)
{
    QString resources = resourcesDirectory;
    if (!resources.endsWith(QLatin1Char('/')))
        resources += QLatin1Char('/');
    QByteArray plain;
    if (!readEncryptedList(resources + QStringLiteral("LangForDist.ini"), plain))
        return false;
    // ASCII text up to the first NUL byte.
    const int end = plain.indexOf('\0');
    const QString text = QString::fromLatin1(end < 0 ? plain : plain.left(end));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('='));
        // A matching line that does not allow the language does not end the search; a later line
        // for the same code still can.
        if (fields.size() != 2 || fields.at(0).compare(language, Qt::CaseInsensitive) != 0)
            continue;
        const QString allowed = fields.at(1).trimmed();
        if (allowed.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0)
            return true;
        // Every text contains the empty code: without a code only "ALL" allows a language.
        if (!distributor.isEmpty() && allowed.contains(distributor, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool CTranslationChoose::chooseLanguage(const QString &translationsPath, const QString &selectionFolder,
    QString &appLanguage, QString &qtLanguage)
{
    return chooseLanguage(translationsPath, selectionFolder, QV2GlobalData()->workingDirectory(),
        QV2GlobalData()->getDistributor(), appLanguage, qtLanguage);
}

// The two output languages are left untouched unless replaced, so the caller must set its defaults
// first, as loadTranslations does with "en". The translations path must end with a slash because
// file names are appended to it directly.
bool CTranslationChoose::chooseLanguage(const QString &translationsPath, const QString &selectionFolder,
    const QString &resourcesDirectory, const QString &distributor, QString &appLanguage, QString &qtLanguage)
{
    const QString language = getSelectedLanguage(selectionFolder);
    const bool programFile
        = QFileInfo::exists(translationsPath + QStringLiteral("QuorvexVel_%1.qm").arg(language));
    const bool toolkitFile = QFileInfo::exists(translationsPath + QStringLiteral("qt_%1.qm").arg(language));
    // The two are decided separately: if "de" is allowed and only its program file exists,
    // appLanguage becomes "de" and qtLanguage keeps the caller's value.
    if (isDistAllowed(language, resourcesDirectory, distributor)) {
        if (programFile)
            appLanguage = language;
        if (toolkitFile)
            qtLanguage = language;
    }
    return true;
}

namespace {

// Holds no state; it forwards the interface's calls to the static functions above.
class CTranslationSource final : public ILanguageSource
{
public:
    QMap<QString, QString> availableLanguages() const override
    {
        return CTranslationChoose::initLanguageMap();
    }
    QString selectedLanguage(const QString &userFolder) const override
    {
        return CTranslationChoose::getSelectedLanguage(userFolder);
    }
};

} // namespace

const ILanguageSource &CTranslationChoose::languageSource()
{
    // Built on the first call, so the returned reference stays valid for later callers, who must
    // not delete it.
    static const CTranslationSource source;
    return source;
}
