#pragma once

#include <QMap>
#include <QString>

// Where the global data learns which user-interface languages exist and which
// one the user picked. The answers belong to the application (its translation
// files and the language marker in the user folder); the application registers
// its source at start-up with CGlobalData::setLanguageSource(), so that the
// settings layer needs nothing above it.
class ILanguageSource
{
public:
    virtual ~ILanguageSource() = default;

    // Language code -> display name; empty when no list can be read.
    virtual QMap<QString, QString> availableLanguages() const = 0;
    // The code of the language chosen for the given user folder; never empty.
    virtual QString selectedLanguage(const QString &userFolder) const = 0;
};
