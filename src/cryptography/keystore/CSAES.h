#pragma once

#include <atomic>
#include <cstdio>

struct evp_cipher_ctx_st;

// State of the encryption's reader: check bytes already delivered.
struct EncDataRec
{
    int count;
    unsigned char check[4];
};

// State of the decryption's writer: the last bytes held back.
struct DecDataRec
{
    int count;
    unsigned char held[20];
};

// AES stream format shared with the personal hosting server: version byte 1,
// a zero byte, an encrypted 16-byte header block, then the body in a chained
// block mode with ciphertext stealing. The output is exactly 22 bytes longer
// than the input and carries four check bytes that expose a wrong key or
// damage. Subclasses deliver input and accept output.
class CSAES
{
public:
    CSAES();
    virtual ~CSAES();

    virtual int aes_read_block(unsigned char *buffer, int count, int &errorNumber);
    virtual int aes_write_block(const unsigned char *buffer, int count, int &errorNumber);

    bool aes_encrypt(const unsigned char *key, int keyLength);
    bool aes_decrypt(const unsigned char *key, int keyLength);

    static int aes_encrypt_dest_len(int length) { return length + 22; }
    static int aes_decrypt_dest_len(int length) { return length - 22 < 0 ? 0 : length - 22; }

    bool aes_get_error(int &code, const char *&message) const;
    void aes_set_error(int code, const char *message, bool encoding);
    void aes_print_error(const char *prefix) const;

    // Random bytes from the system's cryptographic generator; with the debug
    // switch on, a fixed repeatable sequence (for tests). False when the
    // generator fails.
    static bool aes_fillrand(unsigned char *buffer, int count);
    static void aes_debug_on(bool on = true);

    int encrypt_read(EncDataRec *record, unsigned char *buffer, int count, bool &failed);
    bool decrypt_write(DecDataRec *record, const unsigned char *bytes, int count);

    static std::atomic<bool> iDebugOn;
    static std::atomic<bool> iRandInit;

protected:
    int m_ErrorCode;
    char m_ErrorMessage[128];

private:
    CSAES(const CSAES &) = delete;
    CSAES &operator=(const CSAES &) = delete;

    bool makeSchedule(const unsigned char *key, int keyLength, bool encrypt);
    void releaseSchedule();
    void blockE(const unsigned char *in, unsigned char *out);
    void blockD(const unsigned char *in, unsigned char *out);
    bool writeOut(const unsigned char *bytes, int count, bool encoding);
    bool failWith(int code, bool encoding);

    evp_cipher_ctx_st *m_Schedule;
};

// Works on memory buffers.
class CSAESBuffer : public CSAES
{
public:
    CSAESBuffer();
    ~CSAESBuffer() override;

    int aes_read_block(unsigned char *buffer, int count, int &errorNumber) override;
    int aes_write_block(const unsigned char *buffer, int count, int &errorNumber) override;

    // Into the caller's buffer of aes_encrypt_dest_len / aes_decrypt_dest_len bytes.
    bool aes_encrypt_data(const unsigned char *key, int keyLength, const unsigned char *input,
        int inputLength, unsigned char *output, int outputCapacity);
    bool aes_decrypt_data(const unsigned char *key, int keyLength, const unsigned char *input,
        int inputLength, unsigned char *output, int outputCapacity);
    // Allocating forms: a C-allocated buffer with a NUL after the result, owned
    // by the caller; the number of bytes written, or -1.
    int aes_encrypt_data(const unsigned char *key, int keyLength, const unsigned char *input, int inputLength,
        unsigned char **output);
    int aes_decrypt_data(const unsigned char *key, int keyLength, const unsigned char *input, int inputLength,
        unsigned char **output);

protected:
    void setBuffers(const unsigned char *input, int inputLength, unsigned char *output, int outputCapacity);
    int allocating(bool encrypt, const unsigned char *key, int keyLength, const unsigned char *input,
        int inputLength, unsigned char **output);

    int m_InputLength;
    int m_InputPosition;
    const unsigned char *m_Input;
    int m_OutputCapacity;
    int m_OutputPosition;
    unsigned char *m_Output;
};

// Works on files.
class CSAESFile : public CSAESBuffer
{
public:
    CSAESFile();
    ~CSAESFile() override;

    int aes_read_block(unsigned char *buffer, int count, int &errorNumber) override;
    int aes_write_block(const unsigned char *buffer, int count, int &errorNumber) override;

    // The number of bytes written, or -1.
    int aes_encrypt_file(
        const unsigned char *key, int keyLength, const char *inputPath, const char *outputPath);
    int aes_decrypt_file(
        const unsigned char *key, int keyLength, const char *inputPath, const char *outputPath);

private:
    int run(
        bool encrypt, const unsigned char *key, int keyLength, const char *inputPath, const char *outputPath);

    FILE *m_InputFile;
    FILE *m_OutputFile;
    int m_Total;
};
