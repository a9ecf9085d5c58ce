#pragma once

#include <QMap>
#include <QString>

class ILanguageSource;

// The user-interface language: which languages exist, and which one the
// user picked.
class CTranslationChoose
{
public:
    // Language code -> display name, from the encrypted "Languages.ini" of
    // the resources folder; only languages whose translation file exists in
    // the "Translations" folder beside the resources folder. Empty when the
    // list cannot be read.
    static QMap<QString, QString> initLanguageMap();
    // The same, reading the list from the given resources folder.
    static QMap<QString, QString> initLanguageMap(const QString &resourcesDirectory);

    // The language marked by a file named after its code in the folder, or
    // else the language of the system locale ("en" when it has none).
    static QString getSelectedLanguage(const QString &folder);

    // Whether this installation's distributor may offer the language: a line "code=ALL" or
    // "code=<text holding the distributor code>" of the encrypted "LangForDist.ini" (both compared
    // ignoring case). An empty distributor code is allowed only by "ALL". False when the file is
    // missing or cannot be decrypted.
    static bool isDistAllowed(const QString &language);
    static bool isDistAllowed(
        const QString &language, const QString &resourcesDirectory, const QString &distributor);

    // The program's and the toolkit's translation languages: the selected language of the
    // selection folder replaces each of the two only when the distributor allows it and its
    // translation file ("QuorvexVel_<code>.qm", "qt_<code>.qm") lies in the translations folder.
    // Always true.
    static bool chooseLanguage(const QString &translationsPath, const QString &selectionFolder,
        QString &appLanguage, QString &qtLanguage);
    static bool chooseLanguage(const QString &translationsPath, const QString &selectionFolder,
        const QString &resourcesDirectory, const QString &distributor, QString &appLanguage,
        QString &qtLanguage);

    // The chooser as the global data's language source (the list of the
    // program's resources folder, the marker of the user folder); one object
    // for the life of the process.
    static const ILanguageSource &languageSource();
};
