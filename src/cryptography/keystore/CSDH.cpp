/*
 * Performs Diffie-Hellman key agreement directly on OpenSSL big numbers and passes them in and out
 * as big-endian bytes. A prime and a generator must be present, generated or set, before
 * generateKeys can make a pair; getSharedSecret then combines the private key with the peer's
 * public key. All numbers live in one State that is created on first use and owned by the object.
 * Failures set m_Error and return false, 0 or a null or empty result.
 */
#include "CSDH.h"

#include "CSAES.h"

#include <cstring>
#include <new>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

std::atomic<bool> CSDH::openssl_seeded(false);

namespace {

// An unlisted code yields null, and setError then leaves the previous error as it was.
const char *messageFor(int code)
{
    switch (code) {
    case -6:
        return "Diffie/Hellmen: out of memory";
    case -7:
        return "Diffie/Hellmen: DH_new call failed";
    case -8:
        return "Diffie/Hellmen: BN_new call failed";
    case -9:
        return "Diffie/Hellmen: BN_set_word call failed";
    case -10:
        return "Diffie/Hellmen: input out of range";
    case -11:
        return "Diffie/Hellmen: DH_generate_parameters call failed";
    case -12:
        return "Diffie/Hellmen: BN_bn2bin call failed";
    case -13:
        return "Diffie/Hellmen: not correctly initialized";
    case -14:
        return "Diffie/Hellmen: DH_generate_key call failed";
    case -15:
        return "Diffie/Hellmen: BN_bin2bn call failed";
    case -16:
        return "Diffie/Hellmen: DH_compute_key call failed";
    }
    return nullptr;
}

// Frees a number and wipes it first (it may be a private value).
void wipe(BIGNUM *&number)
{
    BN_clear_free(number);
    number = nullptr;
}

// A random exponent in [2, p - 2].
BIGNUM *randomExponent(const BIGNUM *prime)
{
    // The random value lies in 0 .. p - 4 and is then raised by 2. For p = 23 the range is 20, the
    // draw 0 .. 19 and the exponent 2 .. 21. A prime of 3 or less leaves no range and fails.
    BIGNUM *range = BN_dup(prime);
    BIGNUM *exponent = BN_secure_new();
    bool ok = range && exponent && BN_sub_word(range, 3) && !BN_is_zero(range) && !BN_is_negative(range)
        && BN_priv_rand_range(exponent, range) && BN_add_word(exponent, 2);
    BN_free(range);
    if (!ok) {
        BN_clear_free(exponent);
        return nullptr;
    }
    return exponent;
}

} // namespace

CSDH::CSDH()
    : m_State(nullptr)
{
}

// The first object destroyed also seeds OpenSSL, unless the flag is already set.
CSDH::~CSDH()
{
    freeState();
    if (!openssl_seeded.load())
        seedOpenSSL();
}

void CSDH::freeState()
{
    if (!m_State)
        return;
    wipe(m_State->prime);
    wipe(m_State->generator);
    wipe(m_State->publicKey);
    wipe(m_State->privateKey);
    delete m_State;
    m_State = nullptr;
}

void CSDH::setError(int code)
{
    const char *message = messageFor(code);
    if (message)
        m_Error.setError(code, message);
}

// Does nothing when a state exists, so setters can call it in any order without losing numbers set
// before.
bool CSDH::initDH()
{
    if (m_State)
        return true;
    m_State = new (std::nothrow) State;
    if (!m_State) {
        setError(-7);
        return false;
    }
    return true;
}

// Makes a new safe prime of the given size in bytes, a search that can take long for large sizes.
// Until the prime is found the old state is untouched, so a failed search keeps the earlier
// parameters and keys.
bool CSDH::generateParameters(int bytes)
{
    if (bytes < 2 || bytes > 50000) {
        setError(-10);
        return false;
    }
    unsigned long generator = 0;
    // A generator set earlier is kept and decides the residue class; without one, a random bit
    // picks 5 or 2. It is read now because freeState discards it below.
    if (m_State && m_State->generator) {
        generator = BN_get_word(m_State->generator);
    } else {
        unsigned char coin = 0;
        if (RAND_bytes(&coin, 1) != 1) {
            setError(-11);
            return false;
        }
        generator = (coin & 1) ? 5 : 2;
    }
    // Safe primes in the residue classes DH_generate_parameters uses per generator.
    unsigned long add = 12;
    unsigned long remainder = 11;
    // The prime will satisfy p mod add = remainder: 47 fits generator 2 (47 mod 24 = 23), and 59
    // fits generator 5 (59 mod 60 = 59).
    if (generator == 2) {
        add = 24;
        remainder = 23;
    } else if (generator == 5) {
        add = 60;
        remainder = 59;
    }
    BIGNUM *prime = BN_new();
    BIGNUM *bnAdd = BN_new();
    BIGNUM *bnRemainder = BN_new();
    BIGNUM *bnGenerator = BN_new();
    // Generators 0 and 1 are refused here. The argument 1 asks for a safe prime, one where (p - 1)
    // / 2 is prime too.
    const bool ok = prime && bnAdd && bnRemainder && bnGenerator && generator > 1 && BN_set_word(bnAdd, add)
        && BN_set_word(bnRemainder, remainder) && BN_set_word(bnGenerator, generator)
        && BN_generate_prime_ex(prime, bytes * 8, 1, bnAdd, bnRemainder, nullptr);
    BN_free(bnAdd);
    BN_free(bnRemainder);
    if (!ok) {
        BN_free(prime);
        BN_free(bnGenerator);
        setError(-11);
        return false;
    }
    // New parameters replace the whole state.
    freeState();
    if (!initDH()) {
        BN_free(prime);
        BN_free(bnGenerator);
        return false;
    }
    // The state owns both numbers from here on, so they must not be freed again in this method.
    m_State->prime = prime;
    m_State->generator = bnGenerator;
    return true;
}

// Draws a private exponent x and computes the public key as generator^x mod prime. The old pair is
// replaced only after both new numbers exist, so a failure leaves it usable.
bool CSDH::generateKeys()
{
    if (!m_State || !m_State->prime || !m_State->generator) {
        setError(-13);
        return false;
    }
    BIGNUM *privateKey = randomExponent(m_State->prime);
    BIGNUM *publicKey = BN_new();
    BN_CTX *context = BN_CTX_new();
    // The constant-time form keeps the running time from revealing the private exponent. It needs
    // an odd modulus, so an even prime number set from outside ends in code -14.
    const bool ok = privateKey && publicKey && context
        && BN_mod_exp_mont_consttime(
            publicKey, m_State->generator, privateKey, m_State->prime, context, nullptr);
    BN_CTX_free(context);
    if (!ok) {
        BN_clear_free(privateKey);
        BN_free(publicKey);
        setError(-14);
        return false;
    }
    wipe(m_State->privateKey);
    wipe(m_State->publicKey);
    m_State->privateKey = privateKey;
    m_State->publicKey = publicKey;
    return true;
}

// The member pointer names the field to replace, so the three setters share one path. Null input
// gives the number 0. Other fields stay as they are: keys made under an earlier prime remain after
// a new prime is set.
bool CSDH::setNumber(bignum_st *State::*field, const CSVarbin &bytes)
{
    BIGNUM *number = BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.getData()),
        bytes.isNull() ? 0 : bytes.getSize(), nullptr);
    if (!number) {
        setError(-15);
        return false;
    }
    if (!initDH()) {
        BN_clear_free(number);
        return false;
    }
    wipe(m_State->*field);
    m_State->*field = number;
    return true;
}

bool CSDH::setPrimeNumber(const CSVarbin &bytes)
{
    return setNumber(&State::prime, bytes);
}

bool CSDH::setPublicKey(const CSVarbin &bytes)
{
    return setNumber(&State::publicKey, bytes);
}

bool CSDH::setPrivateKey(const CSVarbin &bytes)
{
    return setNumber(&State::privateKey, bytes);
}

// Recomputes the public key from the candidate and compares. False alone means no match; a missing
// number also sets -13 and a failed computation -14, so callers who need the difference must look
// at the error.
bool CSDH::isPrivateKeyOfPublicKey(const CSVarbin &bytes)
{
    if (!m_State || !m_State->prime || !m_State->generator || !m_State->publicKey || bytes.isNull()) {
        setError(-13);
        return false;
    }
    BIGNUM *exponent = BN_secure_new();
    BIGNUM *value = BN_new();
    BN_CTX *context = BN_CTX_new();
    const bool computed = exponent && value && context
        && BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.getData()), bytes.getSize(), exponent)
        && BN_mod_exp_mont_consttime(value, m_State->generator, exponent, m_State->prime, context, nullptr);
    const bool matches = computed && BN_cmp(value, m_State->publicKey) == 0;
    BN_CTX_free(context);
    BN_free(value);
    BN_clear_free(exponent);
    if (!computed)
        setError(-14);
    return matches;
}

// Stores the value without a range check. To influence the prime it has to be set before
// generateParameters.
bool CSDH::setGenerator(unsigned long generator)
{
    if (!initDH())
        return false;
    if (!m_State->generator) {
        m_State->generator = BN_new();
        if (!m_State->generator) {
            setError(-8);
            return false;
        }
    }
    if (!BN_set_word(m_State->generator, generator)) {
        setError(-9);
        return false;
    }
    return true;
}

CSVarbin CSDH::getNumber(const bignum_st *number)
{
    CSVarbin result;
    if (!number) {
        setError(-13);
        return result;
    }
    // Leading zero bytes are dropped, so a key can come out shorter than getKeySize, and the
    // number 0 gives size 0.
    const int size = BN_num_bytes(number);
    if (!result.setSize(size)) {
        setError(-6);
        return result;
    }
    if (BN_bn2bin(number, reinterpret_cast<unsigned char *>(result.getData())) != size) {
        result.setNull();
        setError(-12);
    }
    return result;
}

CSVarbin CSDH::getPrimeNumber()
{
    return getNumber(m_State ? m_State->prime : nullptr);
}

CSVarbin CSDH::getPublicKey()
{
    return getNumber(m_State ? m_State->publicKey : nullptr);
}

CSVarbin CSDH::getPrivateKey()
{
    return getNumber(m_State ? m_State->privateKey : nullptr);
}

// The result 0 together with code -13 means that no generator is set.
unsigned long CSDH::getGenerator()
{
    if (!m_State || !m_State->generator) {
        setError(-13);
        return 0;
    }
    return BN_get_word(m_State->generator);
}

int CSDH::getKeySize() const
{
    return m_State && m_State->prime ? BN_num_bytes(m_State->prime) : 0;
}

// Computes peer^private mod prime. The public key must be present as well, although the
// computation does not use it.
CSVarbin CSDH::getSharedSecret(const CSVarbin &peerPublicKey)
{
    CSVarbin result;
    if (!m_State || !m_State->prime || !m_State->generator || !m_State->publicKey || !m_State->privateKey) {
        setError(-13);
        return result;
    }
    BIGNUM *peer = BN_bin2bn(reinterpret_cast<const unsigned char *>(peerPublicKey.getData()),
        peerPublicKey.isNull() ? 0 : peerPublicKey.getSize(), nullptr);
    if (!peer) {
        setError(-15);
        return result;
    }
    // As DH_compute_key: a peer value outside 2 .. p - 2 is refused (it would
    // force a known shared value).
    BIGNUM *upper = BN_dup(m_State->prime);
    BIGNUM *shared = BN_secure_new();
    BN_CTX *context = BN_CTX_new();
    // The peer value must be above 1 and below p - 1. Null input became 0 above, so it fails here
    // with code -16.
    bool ok = upper && shared && context && BN_sub_word(upper, 1) && BN_cmp(peer, BN_value_one()) > 0
        && BN_cmp(peer, upper) < 0
        && BN_mod_exp_mont_consttime(shared, peer, m_State->privateKey, m_State->prime, context, nullptr);
    const int keySize = getKeySize();
    if (ok) {
        const int length = BN_num_bytes(shared);
        // The result has the full key size whatever the value: with a 2-byte prime, a shared value
        // of 5 gives the bytes 05 00. Both sides must pad in this way to get equal secrets.
        if (length > keySize || !result.setSize(keySize)) {
            ok = false;
        } else {
            // Big-endian without leading zero bytes, then zero bytes at the end.
            std::memset(result.getData(), 0, size_t(keySize));
            BN_bn2bin(shared, reinterpret_cast<unsigned char *>(result.getData()));
        }
    }
    BN_CTX_free(context);
    BN_free(upper);
    BN_clear_free(shared);
    BN_clear_free(peer);
    if (!ok) {
        result.setNull();
        setError(-16);
    }
    return result;
}

// Adds 256 bytes to the state of OpenSSL's generator and wipes the local copy. The flag is set
// even when no bytes could be obtained, so later destructors do not try again.
void CSDH::seedOpenSSL()
{
    unsigned char seed[256];
    if (CSAES::aes_fillrand(seed, int(sizeof seed)))
        RAND_seed(seed, int(sizeof seed));
    OPENSSL_cleanse(seed, sizeof seed);
    openssl_seeded.store(true);
}
