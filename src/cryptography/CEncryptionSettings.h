#pragma once

#include <QString>
#include <QtGlobal>

// Names a symmetric cipher: algorithm, block mode and padding. Every record the
// system builds is the default one (AES-256, CBC, PKCS7).
class CEncryptionSettings
{
public:
    // 32-bit enums that may hold any value: values outside the tables have a meaning of their own.
    enum _CipherType_ : qint32
    {
        eAES256 = 0,
        eAES192 = 1,
        eAES128 = 2,
        eBlowfish = 3,
        eDES = 4,
        eTripleDES = 5
    };
    enum _CipherMode_ : qint32
    {
        eCBC = 0,
        eCFB = 1,
        eECB = 2,
        eOFB = 3
    };
    enum _PaddingScheme_ : qint32
    {
        eNoPadding = 0,
        ePKCS7 = 1
    };

    CEncryptionSettings();
    CEncryptionSettings(_CipherType_ type, _CipherMode_ mode, _PaddingScheme_ padding);
    virtual ~CEncryptionSettings();

    const _CipherType_ &getCipherType() const { return m_CipherType; }
    const _CipherMode_ &getCipherMode() const { return m_CipherMode; }
    const _PaddingScheme_ &getPaddingScheme() const { return m_PaddingScheme; }

    // Lengths in bytes that belong to a cipher type; 0 for a type outside the table.
    static int generatedKeyLength(_CipherType_ type);
    static int generatedIVLength(_CipherType_ type);
    // The only IV length a type accepts; -1 when no length is valid.
    static int validIVLength(_CipherType_ type);
    // The cipher's name as the crypto library knows it ("aes256" for unknown types).
    static QString cipherTypeName(_CipherType_ type);

private:
    _CipherType_ m_CipherType;
    _CipherMode_ m_CipherMode;
    _PaddingScheme_ m_PaddingScheme;
};
