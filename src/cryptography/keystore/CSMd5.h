#pragma once

#include "CSVarbin.h"

struct evp_md_ctx_st;

// MD5 (RFC 1321) of the key-store library, on OpenSSL's EVP layer.
class CSMd5
{
public:
    CSMd5();
    virtual ~CSMd5();

    void md5_init();
    void md5_append(const void *bytes, int count);
    void md5_append(const char *text);
    void md5_append(const CSVarchar &text);
    // Finishes and returns the 16-byte digest buffer (owned by this object).
    const unsigned char *md5_digest();
    static int md5_digest_len() { return 16; }

    // The 16 raw digest bytes of a text without its terminator; null when memory runs out.
    CSVarbin md5_string(const char *text);
    CSVarbin md5_string(const CSVarchar &text);

private:
    CSMd5(const CSMd5 &) = delete;
    CSMd5 &operator=(const CSMd5 &) = delete;

    evp_md_ctx_st *m_Context;
    unsigned char m_Digest[16];
};
