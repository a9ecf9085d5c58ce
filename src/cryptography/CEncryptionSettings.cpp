/*
 * Holds a cipher choice as three values fixed at construction and answers, from static tables,
 * which key length, IV length and library name belong to a cipher type. The tables read no object,
 * so a bare type value is enough to ask them.
 */
#include "CEncryptionSettings.h"

CEncryptionSettings::CEncryptionSettings()
    : m_CipherType(eAES256)
    , m_CipherMode(eCBC)
    , m_PaddingScheme(ePKCS7)
{
}

CEncryptionSettings::CEncryptionSettings(_CipherType_ type, _CipherMode_ mode, _PaddingScheme_ padding)
    : m_CipherType(type)
    , m_CipherMode(mode)
    , m_PaddingScheme(padding)
{
}

CEncryptionSettings::~CEncryptionSettings() { }

int CEncryptionSettings::generatedKeyLength(_CipherType_ type)
{
    switch (type) {
    case eAES256:
        return 32;
    case eAES192:
        return 24;
    case eAES128:
        return 16;
    case eBlowfish:
    case eDES:
        return 8;
    case eTripleDES:
        return 24;
    }
    // The switch has no default: a value outside the named types, which the enum can hold, ends up
    // here.
    return 0;
}

int CEncryptionSettings::generatedIVLength(_CipherType_ type)
{
    switch (type) {
    case eAES256:
    case eAES192:
    case eAES128:
        return 16;
    case eBlowfish:
    case eDES:
    case eTripleDES:
        return 8;
    }
    return 0;
}

int CEncryptionSettings::validIVLength(_CipherType_ type)
{
    const int length = generatedIVLength(type);
    // Turns the table's 0 into -1, so that an empty IV's length cannot match it: eDES gives 8, a
    // type of 9 gives -1.
    return length > 0 ? length : -1;
}

QString CEncryptionSettings::cipherTypeName(_CipherType_ type)
{
    switch (type) {
    case eAES256:
        return QStringLiteral("aes256");
    case eAES192:
        return QStringLiteral("aes192");
    case eAES128:
        return QStringLiteral("aes128");
    case eBlowfish:
        return QStringLiteral("blowfish");
    case eDES:
        return QStringLiteral("des");
    case eTripleDES:
        return QStringLiteral("tripledes");
    }
    return QStringLiteral("aes256");
}
