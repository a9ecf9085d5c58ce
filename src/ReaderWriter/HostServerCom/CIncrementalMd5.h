#pragma once

#include <QByteArray>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// A running MD5 digest on OpenSSL's EVP layer, fed block by block; the digest
// so far can be read at any time without disturbing the state.
class CIncrementalMd5
{
public:
    CIncrementalMd5();
    ~CIncrementalMd5();

    void reset();
    void addData(const char *data, qint64 length);
    void addData(const QByteArray &data) { addData(data.constData(), data.size()); }
    // 16 raw bytes.
    QByteArray result() const;

private:
    CIncrementalMd5(const CIncrementalMd5 &) = delete;
    CIncrementalMd5 &operator=(const CIncrementalMd5 &) = delete;

    EVP_MD_CTX *m_Context;
};
