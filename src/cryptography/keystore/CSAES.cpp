/*
 * Turns a stream of bytes into AES cipher text and back, 16 bytes at a time; OpenSSL supplies the
 * single-block cipher and the chaining is done here. aes_encrypt and aes_decrypt pull input
 * through the virtual aes_read_block and push results through aes_write_block, so the buffer and
 * file classes only decide where bytes come from and go to. Their entry points attach buffers or
 * files first and then start a run, which clears the error, builds the key schedule and streams
 * until the reader returns 0. An object holds one schedule, one error and one set of positions, so
 * it serves one run at a time.
 */
#include "CSAES.h"

#include "CSErrorBuffer.h"

#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/rand.h>

// Both flags are shared by the whole process: turning debug on changes aes_fillrand for every
// object, whichever thread uses it.
std::atomic<bool> CSAES::iDebugOn(false);
std::atomic<bool> CSAES::iRandInit(false);

namespace {

// Negative codes are this class's own. Positive ones are errno values; they yield null here, which
// sends aes_set_error to strerror.
const char *reasonText(int code)
{
    switch (code) {
    case -1:
        return "require version 1.x encoding";
    case -2:
        return "minimum encrypted message length is 18 bytes";
    case -3:
        return "too few bytes written on output";
    case -4:
        return "curruption detected";
    case -5:
        return "invalid key";
    case -6:
        return "insufficient memory";
    }
    return nullptr;
}

// The target may be the same array as a or b, since each byte is read before it is overwritten;
// the chain updates rely on that. A count of 0 changes nothing.
void xorInto(unsigned char *target, const unsigned char *a, const unsigned char *b, int count)
{
    for (int i = 0; i < count; ++i)
        target[i] = static_cast<unsigned char>(a[i] ^ b[i]);
}

} // namespace

// ---- CSAES -----------------------------------------------------------------------

CSAES::CSAES()
    : m_ErrorCode(0)
    , m_Schedule(nullptr)
{
    m_ErrorMessage[0] = '\0';
}

CSAES::~CSAES()
{
    releaseSchedule();
}

// Returning 0 means end of input, so the base class on its own acts as an empty source. Overrides
// return a negative value for failure and put an errno value in the last argument.
int CSAES::aes_read_block(unsigned char *, int, int &)
{
    return 0;
}

// Accepting fewer bytes than offered counts as a failure: writeOut turns it into code -3 and does
// not try again.
int CSAES::aes_write_block(const unsigned char *, int, int &)
{
    return 0;
}

// The message points into this object, so its text changes with the next run or aes_set_error and
// must not be used after the object is gone.
bool CSAES::aes_get_error(int &code, const char *&message) const
{
    code = m_ErrorCode;
    message = m_ErrorMessage;
    return m_ErrorCode != 0;
}

// A given message is stored as it is; otherwise the text is built from the code. Code -3 while
// decoding gives "AES decode error- too few bytes written on output"; 0 and unlisted negative
// codes give "unknown".
void CSAES::aes_set_error(int code, const char *message, bool encoding)
{
    m_ErrorCode = code;
    if (message) {
        CSErrorBuffer::strcpy(int(sizeof m_ErrorMessage), m_ErrorMessage, message);
        return;
    }
    const char *direction = encoding ? "encode" : "decode";
    const char *reason = reasonText(code);
    if (!reason)
        reason = code > 0 ? std::strerror(code) : "unknown";
    std::snprintf(m_ErrorMessage, sizeof m_ErrorMessage, "AES %s error- %s", direction, reason);
}

void CSAES::aes_print_error(const char *prefix) const
{
    std::printf("%s%s\n", prefix ? prefix : "", m_ErrorMessage);
}

void CSAES::aes_debug_on(bool on)
{
    iDebugOn = on;
}

bool CSAES::aes_fillrand(unsigned char *buffer, int count)
{
    if (!buffer || count <= 0)
        return true;
    // The debug bytes depend on the index alone: 11, 48, 85 and so on, wrapping at 256, so index 7
    // gives 270 - 256 = 14. Every call starts again at 11.
    if (iDebugOn) {
        for (int i = 0; i < count; ++i)
            buffer[i] = static_cast<unsigned char>(i * 37 + 11);
        return true;
    }
    iRandInit = true;
    return RAND_bytes(buffer, count) == 1;
}

// The key length in bytes picks the AES variant; a length other than 16, 24 or 32 leaves cipher
// null and fails. A schedule works in one direction only, so each run builds its own.
bool CSAES::makeSchedule(const unsigned char *key, int keyLength, bool encrypt)
{
    releaseSchedule();
    const EVP_CIPHER *cipher = nullptr;
    if (keyLength == 16)
        cipher = EVP_aes_128_ecb();
    else if (keyLength == 24)
        cipher = EVP_aes_192_ecb();
    else if (keyLength == 32)
        cipher = EVP_aes_256_ecb();
    if (!cipher || !key)
        return false;
    m_Schedule = EVP_CIPHER_CTX_new();
    // ECB gives the bare block cipher that the chaining is built on. Padding must be off: with it
    // on, EVP_DecryptUpdate holds back the last full block, and blockD would not get its 16 bytes
    // at once.
    if (!m_Schedule || EVP_CipherInit_ex(m_Schedule, cipher, nullptr, key, nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(m_Schedule, 0) != 1) {
        releaseSchedule();
        return false;
    }
    return true;
}

void CSAES::releaseSchedule()
{
    if (m_Schedule)
        EVP_CIPHER_CTX_free(m_Schedule);
    m_Schedule = nullptr;
}

// Needs a schedule made with encrypt set; exactly 16 bytes go in and 16 come out.
void CSAES::blockE(const unsigned char *in, unsigned char *out)
{
    int length = 0;
    EVP_EncryptUpdate(m_Schedule, out, &length, in, 16);
}

void CSAES::blockD(const unsigned char *in, unsigned char *out)
{
    int length = 0;
    EVP_DecryptUpdate(m_Schedule, out, &length, in, 16);
}

// Always returns false, so that a caller can record the error and leave in one statement.
bool CSAES::failWith(int code, bool encoding)
{
    aes_set_error(code, nullptr, encoding);
    return false;
}

bool CSAES::writeOut(const unsigned char *bytes, int count, bool encoding)
{
    int errorNumber = 0;
    const int written = aes_write_block(bytes, count, errorNumber);
    if (written < 0)
        return failWith(errorNumber ? errorNumber : EIO, encoding);
    if (written < count)
        return failWith(-3, encoding);
    return true;
}

// Delivers the plain stream, which is the input followed by the four check bytes. A result below
// count means the stream has ended; 0 means it ended exactly on the previous block.
int CSAES::encrypt_read(EncDataRec *record, unsigned char *buffer, int count, bool &failed)
{
    failed = false;
    int n = 0;
    // Once a check byte has gone out the input is finished and the reader is not asked again. With
    // 14 input bytes the first call returns those plus 2 check bytes, the second skips the reader
    // and returns the other 2.
    if (record->count == 0) {
        // Input first; whatever the reader does not fill takes the check bytes.
        while (n < count) {
            int errorNumber = 0;
            const int got = aes_read_block(buffer + n, count - n, errorNumber);
            if (got < 0) {
                failed = true;
                failWith(errorNumber ? errorNumber : EIO, true);
                return 0;
            }
            if (got == 0)
                break;
            n += got;
        }
    }
    while (n < count && record->count < 4)
        buffer[n++] = record->check[record->count++];
    return n;
}

// At most 4 bytes stay in held between calls, so count may be at most 16 to fit its 20 bytes. A
// first block of 16 releases 12 and keeps 4.
bool CSAES::decrypt_write(DecDataRec *record, const unsigned char *bytes, int count)
{
    // The last four bytes of the plain stream are the check bytes: hold them back.
    std::memcpy(record->held + record->count, bytes, size_t(count));
    record->count += count;
    if (record->count <= 4)
        return true;
    const int release = record->count - 4;
    if (!writeOut(record->held, release, false))
        return false;
    // The regions overlap when fewer than 4 bytes were released, hence memmove.
    std::memmove(record->held, record->held + release, 4);
    record->count = 4;
    return true;
}

// Returns false with the error set on any failure; output written before that point stays with the
// writer.
bool CSAES::aes_encrypt(const unsigned char *key, int keyLength)
{
    m_ErrorCode = 0;
    m_ErrorMessage[0] = '\0';
    if (!makeSchedule(key, keyLength, true))
        return failWith(-5, true);

    unsigned char v[16];
    if (!aes_fillrand(v, 16))
        return failWith(EIO, true); // never encrypt under a predictable IV
    EncDataRec record;
    record.count = 0;
    // The check bytes are the first four bytes of V. Decryption recovers them from the header
    // block and compares them with the end of the plain stream, so nothing else has to be sent.
    std::memcpy(record.check, v, 4);

    bool failed = false;
    unsigned char current[16];
    const int length = encrypt_read(&record, current, 16, failed);
    if (failed)
        return false;

    if (length < 16) {
        // Short form: the whole plain stream fits into one block with part of V.
        unsigned char w[16];
        unsigned char y[16];
        unsigned char h[16];
        unsigned char out[18 + 16];
        // With 5 input bytes length is 9: w takes the last 7 bytes of V and the 9 plain bytes. The
        // header block then encrypts the first 9 bytes of V and the first 7 of y; the other 9
        // bytes of y follow, masked with V. Output is 18 + 9 = 27 bytes. Length is at least 4
        // because of the check bytes, so the header always carries the bytes that are compared
        // later.
        std::memcpy(w, v + length, size_t(16 - length));
        std::memcpy(w + 16 - length, current, size_t(length));
        blockE(w, y);
        std::memcpy(h, v, size_t(length));
        std::memcpy(h + length, y, size_t(16 - length));
        out[0] = 1;
        out[1] = 0;
        blockE(h, out + 2);
        xorInto(out + 18, y + 16 - length, v, length);
        return writeOut(out, 18 + length, true);
    }

    unsigned char head[18];
    head[0] = 1;
    head[1] = 0;
    blockE(v, head + 2);
    if (!writeOut(head, 18, true))
        return false;

    // The chain starts as V and takes in each plain block by XOR. It is applied after the block
    // cipher here, and therefore before it in aes_decrypt.
    unsigned char chain[16];
    std::memcpy(chain, v, 16);
    // Works one block behind the reader, because a short next block changes how the current one is
    // encoded. With 30 input bytes the stream has 34: one normal block, then 16 + 2 bytes from the
    // stealing branch, 18 + 16 + 18 = 52 in all.
    forever
    {
        unsigned char next[16];
        const int r = encrypt_read(&record, next, 16, failed);
        if (failed)
            return false;
        unsigned char out[32];
        if (r > 0 && r < 16) {
            // Ciphertext stealing for the tail of r bytes.
            unsigned char y[16];
            // The last 16 - r bytes of y are not sent openly but encrypted inside z, which fills
            // the tail up to a whole block. Decryption opens z first and gets them back, so the
            // cipher text grows by r bytes only.
            unsigned char vk[16];
            unsigned char z[16];
            blockE(current, y);
            xorInto(vk, chain, current, 16);
            xorInto(z, next, vk, r);
            std::memcpy(z + r, y + r, size_t(16 - r));
            blockE(z, out);
            xorInto(out + 16, y, chain, r);
            return writeOut(out, 16 + r, true);
        }
        unsigned char e[16];
        blockE(current, e);
        xorInto(out, e, chain, 16);
        if (!writeOut(out, 16, true))
            return false;
        xorInto(chain, chain, current, 16);
        if (r == 0)
            return true;
        std::memcpy(current, next, 16);
    }
}

// Plain bytes reach aes_write_block while the input is still being read, before the check bytes
// are compared. They count as valid only if this returns true.
bool CSAES::aes_decrypt(const unsigned char *key, int keyLength)
{
    m_ErrorCode = 0;
    m_ErrorMessage[0] = '\0';
    if (!makeSchedule(key, keyLength, false))
        return failWith(-5, false);

    // Reads up to `count` bytes, taking as many calls as the reader needs.
    const auto readUpTo = [this](unsigned char *buffer, int count, bool &failed) {
        failed = false;
        int n = 0;
        while (n < count) {
            int errorNumber = 0;
            const int got = aes_read_block(buffer + n, count - n, errorNumber);
            if (got < 0) {
                failed = true;
                failWith(errorNumber ? errorNumber : EIO, false);
                return n;
            }
            if (got == 0)
                break;
            n += got;
        }
        return n;
    };

    bool failed = false;
    unsigned char head[18];
    // A short count has two causes: the reader failed, which has already set the error, or the
    // input ended too early.
    if (readUpTo(head, 18, failed) < 18)
        return failed ? false : failWith(-2, false);
    if (head[0] != 1)
        return failWith(-1, false);
    unsigned char h[16];
    // In the long form h is the whole of V; in the short form it is the first m bytes of V
    // followed by part of y. The first four bytes are the check bytes in both.
    blockD(head + 2, h);
    unsigned char check[4];
    std::memcpy(check, h, 4);

    DecDataRec record;
    record.count = 0;
    unsigned char current[16];
    const int m = readUpTo(current, 16, failed);
    if (failed)
        return false;

    // This length test mirrors the one in aes_encrypt, so both sides choose the same form. With m
    // equal to 0 there is nothing to write, and the count test at the end rejects the input.
    if (m < 16) {
        unsigned char y[16];
        unsigned char w[16];
        std::memcpy(y, h + m, size_t(16 - m));
        xorInto(y + 16 - m, current, h, m);
        blockD(y, w);
        if (m > 0 && !decrypt_write(&record, w + 16 - m, m))
            return false;
    } else {
        unsigned char chain[16];
        std::memcpy(chain, h, 16);
        forever
        {
            unsigned char next[16];
            const int r = readUpTo(next, 16, failed);
            if (failed)
                return false;
            if (r > 0 && r < 16) {
                // Undoes the stealing in reverse order: the first r bytes of y come from the tail,
                // the rest from the opened z. Only then can y be decrypted to p, and p is needed
                // to unmask the tail.
                unsigned char y[16];
                unsigned char z[16];
                unsigned char p[16];
                unsigned char tail[16];
                xorInto(y, next, chain, r);
                blockD(current, z);
                std::memcpy(y + r, z + r, size_t(16 - r));
                blockD(y, p);
                for (int i = 0; i < r; ++i)
                    tail[i] = static_cast<unsigned char>(z[i] ^ chain[i] ^ p[i]);
                // Two calls, because held has room for 16 new bytes at a time; the order keeps the
                // check bytes last.
                if (!decrypt_write(&record, p, 16) || !decrypt_write(&record, tail, r))
                    return false;
                break;
            }
            unsigned char x[16];
            unsigned char p[16];
            xorInto(x, current, chain, 16);
            blockD(x, p);
            if (!decrypt_write(&record, p, 16))
                return false;
            xorInto(chain, chain, p, 16);
            if (r == 0)
                break;
            std::memcpy(current, next, 16);
        }
    }
    // A count below 4 means the body was shorter than the check bytes, as with 18 to 21 bytes of
    // input.
    if (record.count != 4 || std::memcmp(record.held, check, 4) != 0)
        return failWith(-4, false);
    return true;
}

// ---- CSAESBuffer -----------------------------------------------------------------

CSAESBuffer::CSAESBuffer()
    : m_InputLength(0)
    , m_InputPosition(0)
    , m_Input(nullptr)
    , m_OutputCapacity(0)
    , m_OutputPosition(0)
    , m_Output(nullptr)
{
}

CSAESBuffer::~CSAESBuffer() { }

// Keeps the pointers without copying, so both buffers must outlive the run. A null pointer or
// negative length counts as empty.
void CSAESBuffer::setBuffers(
    const unsigned char *input, int inputLength, unsigned char *output, int outputCapacity)
{
    m_Input = input;
    m_InputLength = input && inputLength > 0 ? inputLength : 0;
    m_InputPosition = 0;
    m_Output = output;
    m_OutputCapacity = output && outputCapacity > 0 ? outputCapacity : 0;
    m_OutputPosition = 0;
}

int CSAESBuffer::aes_read_block(unsigned char *buffer, int count, int &)
{
    int n = m_InputLength - m_InputPosition;
    if (n > count)
        n = count;
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_Input + m_InputPosition, size_t(n));
    m_InputPosition += n;
    return n;
}

// Stops at the capacity and reports the smaller number, so a buffer that is too small ends the run
// with code -3 instead of an overrun.
int CSAESBuffer::aes_write_block(const unsigned char *buffer, int count, int &)
{
    int n = m_OutputCapacity - m_OutputPosition;
    if (n > count)
        n = count;
    if (n <= 0)
        return 0;
    std::memcpy(m_Output + m_OutputPosition, buffer, size_t(n));
    m_OutputPosition += n;
    return n;
}

// Input and output must not overlap: the 18 header bytes are written when only 16 input bytes have
// been read.
bool CSAESBuffer::aes_encrypt_data(const unsigned char *key, int keyLength, const unsigned char *input,
    int inputLength, unsigned char *output, int outputCapacity)
{
    setBuffers(input, inputLength, output, outputCapacity);
    return aes_encrypt(key, keyLength);
}

bool CSAESBuffer::aes_decrypt_data(const unsigned char *key, int keyLength, const unsigned char *input,
    int inputLength, unsigned char *output, int outputCapacity)
{
    setBuffers(input, inputLength, output, outputCapacity);
    return aes_decrypt(key, keyLength);
}

int CSAESBuffer::allocating(bool encrypt, const unsigned char *key, int keyLength, const unsigned char *input,
    int inputLength, unsigned char **output)
{
    if (output)
        *output = nullptr;
    // The upper limit leaves room to add 22 for the format and 1 for the NUL without overflowing
    // int.
    if (inputLength < 0 || inputLength > 0x7fffff00) {
        aes_set_error(-6, nullptr, encrypt);
        return -1;
    }
    const int capacity = encrypt ? aes_encrypt_dest_len(inputLength) : aes_decrypt_dest_len(inputLength);
    unsigned char *buffer = static_cast<unsigned char *>(std::malloc(size_t(capacity) + 1));
    if (!buffer) {
        aes_set_error(-6, nullptr, encrypt);
        return -1;
    }
    setBuffers(input, inputLength, buffer, capacity);
    const bool ok = encrypt ? aes_encrypt(key, keyLength) : aes_decrypt(key, keyLength);
    if (!ok) {
        std::free(buffer);
        return -1;
    }
    // The extra byte allocated above makes this index valid even when the output is full. The NUL
    // is not part of the returned length.
    buffer[m_OutputPosition] = 0;
    if (output)
        *output = buffer;
    else
        std::free(buffer);
    return m_OutputPosition;
}

int CSAESBuffer::aes_encrypt_data(const unsigned char *key, int keyLength, const unsigned char *input,
    int inputLength, unsigned char **output)
{
    return allocating(true, key, keyLength, input, inputLength, output);
}

int CSAESBuffer::aes_decrypt_data(const unsigned char *key, int keyLength, const unsigned char *input,
    int inputLength, unsigned char **output)
{
    return allocating(false, key, keyLength, input, inputLength, output);
}

// ---- CSAESFile -------------------------------------------------------------------

CSAESFile::CSAESFile()
    : m_InputFile(nullptr)
    , m_OutputFile(nullptr)
    , m_Total(0)
{
}

CSAESFile::~CSAESFile() { }

int CSAESFile::aes_read_block(unsigned char *buffer, int count, int &errorNumber)
{
    const size_t n = std::fread(buffer, 1, size_t(count), m_InputFile);
    // A read that fails part way still returns the bytes it got; the error indicator stays set and
    // is reported by the next call that gets none.
    if (n == 0 && std::ferror(m_InputFile)) {
        errorNumber = errno ? errno : EIO;
        return -1;
    }
    return int(n);
}

int CSAESFile::aes_write_block(const unsigned char *buffer, int count, int &errorNumber)
{
    const size_t n = std::fwrite(buffer, 1, size_t(count), m_OutputFile);
    if (n == 0 && count > 0 && std::ferror(m_OutputFile)) {
        errorNumber = errno ? errno : EIO;
        return -1;
    }
    m_Total += int(n);
    return int(n);
}

// Opens both files, runs the cipher over them and closes both on every path. The output file is
// truncated at opening and stays on disk if the run fails.
int CSAESFile::run(
    bool encrypt, const unsigned char *key, int keyLength, const char *inputPath, const char *outputPath)
{
    m_InputFile = std::fopen(inputPath, "rb");
    if (!m_InputFile) {
        aes_set_error(errno, nullptr, encrypt);
        return -1;
    }
    m_OutputFile = std::fopen(outputPath, "wb");
    if (!m_OutputFile) {
        // The error is stored before fclose, which may change errno.
        aes_set_error(errno, nullptr, encrypt);
        std::fclose(m_InputFile);
        m_InputFile = nullptr;
        return -1;
    }
    m_Total = 0;
    bool ok = encrypt ? aes_encrypt(key, keyLength) : aes_decrypt(key, keyLength);
    std::fclose(m_InputFile);
    // Buffered bytes may be written only at closing, so a full disk can show up here. The close
    // stands first in the condition to happen after a failed run too, and the test of ok keeps the
    // earlier error.
    if (std::fclose(m_OutputFile) != 0 && ok) {
        aes_set_error(errno, nullptr, encrypt);
        ok = false;
    }
    m_InputFile = nullptr;
    m_OutputFile = nullptr;
    return ok ? m_Total : -1;
}

int CSAESFile::aes_encrypt_file(
    const unsigned char *key, int keyLength, const char *inputPath, const char *outputPath)
{
    return run(true, key, keyLength, inputPath, outputPath);
}

int CSAESFile::aes_decrypt_file(
    const unsigned char *key, int keyLength, const char *inputPath, const char *outputPath)
{
    return run(false, key, keyLength, inputPath, outputPath);
}
