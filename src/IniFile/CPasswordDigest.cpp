/*
 * Hashes a password together with a salt that is looked up in the settings store at each call, so
 * a changed setting applies from the next digest on.
 */
#include "CPasswordDigest.h"

#include "CIniFileSettings.h"

#include <QCryptographicHash>

namespace {
// Should the registration server change it, the setting names the new one.
const char cDefaultMD5Extension[] = "Qv2~Rg#5sA";
const char cSettingsGroupSecurity[] = "security";
const char cSettingMD5Extension[] = "md5Extension";
} // namespace

QString CPasswordDigest::salt()
{
    const QString configured = CIniFileSettings::instance()
                                   ->readSettings(QString::fromLatin1(cSettingsGroupSecurity))
                                   .value(QString::fromLatin1(cSettingMD5Extension))
                                   .toString();
    // A missing key and an empty value both give the built-in salt, so the salt cannot be switched
    // off through the settings.
    return configured.isEmpty() ? QString::fromLatin1(cDefaultMD5Extension) : configured;
}

QByteArray CPasswordDigest::digest(const QString &password)
{
    return QCryptographicHash::hash(password.toUtf8() + salt().toLatin1(), QCryptographicHash::Md5);
}
