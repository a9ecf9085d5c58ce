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

    // The chooser as the global data's language source (the list of the
    // program's resources folder, the marker of the user folder); one object
    // for the life of the process.
    static const ILanguageSource &languageSource();
};
