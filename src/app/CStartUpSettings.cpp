/*
 * Pushes the language source and the key store's pass phrase into static setters.
 */
#include "CStartUpSettings.h"

#include "CTranslationChoose.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "cryptography/keystore/KVLM.h"

void CStartUpSettings::handDown(const CIniFileSettings &settings)
{
    CGlobalData::setLanguageSource(&CTranslationChoose::languageSource());

    const QByteArray phrase = settings.getKeyStorePrivatePassPhrase();
    // An empty phrase is passed as nullptr, never as a pointer to "".
    KVLM::setDefaultPrivatePassPhrase(phrase.isEmpty() ? nullptr : phrase.constData());
}
