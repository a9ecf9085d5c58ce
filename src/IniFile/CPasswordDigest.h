#pragma once

#include <QByteArray>
#include <QString>

// The salted MD5 digest of the local user's password, as the registration server expects it and
// as the socket API's login carries it. The salt is a setting ("security/md5Extension") whose
// default is the value both have always used.
namespace CPasswordDigest {
QString salt();
// The 16 digest bytes of the password's UTF-8 text followed by the salt.
QByteArray digest(const QString &password);
} // namespace CPasswordDigest
