/*
 * Gives both sides of the package exchange one converter configuration, and judges a foreign crypt
 * version by comparing its number with the one in our own version text.
 */
#include "CMessagePackageFormat.h"

#include "IniFile/CGlobalData.h"
#include "cryptography/CBlobConverter.h"

const char *const C_MESSAGEBUILDER_CRYPTVERSION = "VERSION_1000";

std::unique_ptr<CBlobConverter> CMessagePackageFormat::makeConverter()
{
    const CGlobalData *data = QV2GlobalData();
    return std::make_unique<CBlobConverter>(C_CONVERTER_BLOCK_SIZE,
        CCompressionSettings(C_COMPRESSION_BLOCK_SIZE, C_COMPRESSION_LEVEL,
            data ? data->localCompressionFilterFile(true) : QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
}

bool CMessagePackageFormat::isNewerCryptVersion(const QString &cryptVersion)
{
    const QString prefix = QStringLiteral("VERSION_");
    if (!cryptVersion.startsWith(prefix))
        return false;
    const QStringRef digits = cryptVersion.midRef(prefix.size());
    // With at most nine digits the largest value is 999999999, which fits an int, so toInt() below
    // cannot overflow.
    if (digits.isEmpty() || digits.size() > 9)
        return false;
    // toInt() alone would also accept a sign, as in "VERSION_+2000".
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const QString ours = QString::fromLatin1(C_MESSAGEBUILDER_CRYPTVERSION);
    // "VERSION_1001" is newer; "VERSION_1000" and "VERSION_0999" are not.
    return digits.toInt() > ours.midRef(prefix.size()).toInt();
}
