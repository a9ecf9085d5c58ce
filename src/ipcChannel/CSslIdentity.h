#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// This installation's TLS identity for channel servers: an RSA key of at least 2048 bits and a
// self-signed certificate, made once and kept in files private to the user. Clients of the same
// installation pin that certificate instead of trusting any authority.
namespace CSslIdentity {
// Reads the pair; when neither file exists, makes a new pair first (key file 0600). False with
// `reason` when the files cannot be read or made, or the key is too short.
bool loadOrCreate(const QString &certificateFile, const QString &keyFile, QSslCertificate &certificate,
    QSslKey &key, QString *reason);
// The certificate in the file; null when it cannot be read.
QSslCertificate readCertificate(const QString &certificateFile);
} // namespace CSslIdentity
