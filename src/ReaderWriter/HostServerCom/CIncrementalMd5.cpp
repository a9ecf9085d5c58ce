/*
 * Keeps one OpenSSL context for the object's whole life; reset, addData and result test it first,
 * so after a failed allocation data is ignored and the result is an empty array.
 */
#include "CIncrementalMd5.h"

#include <openssl/evp.h>

CIncrementalMd5::CIncrementalMd5()
    : m_Context(EVP_MD_CTX_new())
{
    reset();
}

CIncrementalMd5::~CIncrementalMd5()
{
    EVP_MD_CTX_free(m_Context);
}

void CIncrementalMd5::reset()
{
    if (m_Context)
        EVP_DigestInit_ex(m_Context, EVP_md5(), nullptr);
}

void CIncrementalMd5::addData(const char *data, qint64 length)
{
    // A negative length would turn into a huge size_t, so it is skipped just like zero.
    if (m_Context && length > 0)
        EVP_DigestUpdate(m_Context, data, size_t(length));
}

QByteArray CIncrementalMd5::result() const
{
    QByteArray digest;
    if (!m_Context)
        return digest;
    // Finishing consumes a context: finish a copy.
    EVP_MD_CTX *copy = EVP_MD_CTX_new();
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (copy && EVP_MD_CTX_copy_ex(copy, m_Context) == 1 && EVP_DigestFinal_ex(copy, bytes, &length) == 1)
        digest = QByteArray(reinterpret_cast<const char *>(bytes), int(length));
    EVP_MD_CTX_free(copy);
    return digest;
}
