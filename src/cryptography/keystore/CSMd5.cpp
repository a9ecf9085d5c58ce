/*
 * Feeds bytes to an OpenSSL digest context in the order md5_init, md5_append as often as needed,
 * md5_digest; after a digest, md5_init must come before the next append, which md5_string sees to,
 * so one object can serve several texts.
 */
#include "CSMd5.h"

#include <cstring>
#include <openssl/evp.h>

CSMd5::CSMd5()
    : m_Context(EVP_MD_CTX_new())
{
    std::memset(m_Digest, 0, sizeof m_Digest);
    md5_init();
}

CSMd5::~CSMd5()
{
    EVP_MD_CTX_free(m_Context);
}

void CSMd5::md5_init()
{
    if (m_Context)
        EVP_DigestInit_ex(m_Context, EVP_md5(), nullptr);
}

void CSMd5::md5_append(const void *bytes, int count)
{
    if (m_Context && bytes && count > 0)
        EVP_DigestUpdate(m_Context, bytes, size_t(count));
}

void CSMd5::md5_append(const char *text)
{
    if (text)
        md5_append(text, int(std::strlen(text)));
}

// Goes by the stored size, so zero bytes inside the text are hashed too.
void CSMd5::md5_append(const CSVarchar &text)
{
    md5_append(text.getData(), text.getSize());
}

const unsigned char *CSMd5::md5_digest()
{
    unsigned int length = 0;
    if (m_Context)
        EVP_DigestFinal_ex(m_Context, m_Digest, &length);
    return m_Digest;
}

// A null text hashes like an empty one. The result has its own buffer, which the caller frees with
// setNull.
CSVarbin CSMd5::md5_string(const char *text)
{
    md5_init();
    md5_append(text);
    CSVarbin result;
    result.setData(md5_digest(), md5_digest_len());
    return result;
}

CSVarbin CSMd5::md5_string(const CSVarchar &text)
{
    md5_init();
    md5_append(text);
    CSVarbin result;
    result.setData(md5_digest(), md5_digest_len());
    return result;
}
