#include "CSslIdentity.h"

#include "fsapi/CWholeFile.h"
#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <sys/stat.h>

namespace {

const int cKeyBits = 3072;
const long cValidSeconds = 10L * 365 * 24 * 3600;

template <typename T, void (*F)(T *)> struct TFree
{
    void operator()(T *p) const { F(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY, EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TFree<X509, X509_free>>;
using TBio = std::unique_ptr<BIO, TFree<BIO, BIO_free_all>>;

QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

bool makePair(QByteArray &certificatePem, QByteArray &keyPem)
{
    TKey key(EVP_RSA_gen(cKeyBits));
    TCert cert(X509_new());
    if (!key || !cert)
        return false;
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return false;
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    ASN1_INTEGER *number = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    if (!number)
        return false;
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), cValidSeconds);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char *>("Quorvex channel server"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return false;
    TBio certBio(BIO_new(BIO_s_mem()));
    TBio keyBio(BIO_new(BIO_s_mem()));
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1
        || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return false;
    certificatePem = bioText(certBio.get());
    keyPem = bioText(keyBio.get());
    return true;
}

bool writePrivate(const QString &path, const QByteArray &data)
{
    CFolderTrust::makeFolders(QFileInfo(path).absolutePath());
    const CWholeFile::TResult written = CWholeFile::write(path, data, CWholeFile::eOwnerOnly);
    if (!written)
        QV_LOG_WARNING << "failed to write" << path << written.reason;
    return bool(written);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QSslCertificate CSslIdentity::readCertificate(const QString &certificateFile)
{
    const QList<QSslCertificate> list = QSslCertificate::fromData(readAll(certificateFile), QSsl::Pem);
    return list.isEmpty() ? QSslCertificate() : list.first();
}

bool CSslIdentity::loadOrCreate(const QString &certificateFile, const QString &keyFile,
    QSslCertificate &certificate, QSslKey &key, QString *reason)
{
    if (!QFileInfo::exists(certificateFile) && !QFileInfo::exists(keyFile)) {
        QByteArray certPem;
        QByteArray keyPem;
        bool made = makePair(certPem, keyPem) && writePrivate(keyFile, keyPem);
        // A key without its certificate would stand in the way of every later start.
        if (made && !writePrivate(certificateFile, certPem)) {
            QFile::remove(keyFile);
            made = false;
        }
        if (!made) {
            *reason = QStringLiteral("cannot make the SSL identity at ") + keyFile;
            return false;
        }
        QV_LOG_DEBUG << "made a new SSL identity" << certificateFile;
    }
    struct stat st;
    if (::stat(QFile::encodeName(keyFile).constData(), &st) != 0 || (st.st_mode & 077) != 0) {
        *reason = QStringLiteral("the SSL key file must be private to its owner (0600): ") + keyFile;
        return false;
    }
    certificate = readCertificate(certificateFile);
    key = QSslKey(readAll(keyFile), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (certificate.isNull() || key.isNull() || key.length() < 2048) {
        *reason = QStringLiteral("no usable SSL identity (an RSA key of at least 2048 bits) in ") + keyFile;
        return false;
    }
    return true;
}
