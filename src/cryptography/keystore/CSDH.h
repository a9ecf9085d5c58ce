#pragma once

#include "CSErrorBuffer.h"
#include "CSVarbin.h"

#include <atomic>

struct bignum_st;

// Diffie-Hellman of the key-store library. OpenSSL 3's DH functions refuse
// the 256-bit primes the key store uses, so the numbers are kept and computed
// on OpenSSL's big numbers directly: parameters as DH_generate_parameters makes
// them (a safe prime with generator 2 or 5), keys as DH_generate_key, and the
// shared value as DH_compute_key gives it, filled with zero bytes at its end
// to the prime's byte length. A failure leaves the state as it was.
class CSDH
{
public:
    CSDH();
    virtual ~CSDH();

    bool initDH();
    bool generateParameters(int bytes);
    bool generateKeys();
    bool setPrimeNumber(const CSVarbin &bytes);
    bool setPublicKey(const CSVarbin &bytes);
    bool setPrivateKey(const CSVarbin &bytes);
    // Whether `bytes` is the private value of the public value set (g^x mod p is it): what a pass
    // phrase unlocks is the key only when it is. The state is left as it is.
    bool isPrivateKeyOfPublicKey(const CSVarbin &bytes);
    bool setGenerator(unsigned long generator);
    CSVarbin getPrimeNumber();
    CSVarbin getPublicKey();
    CSVarbin getPrivateKey();
    unsigned long getGenerator();
    int getKeySize() const;
    CSVarbin getSharedSecret(const CSVarbin &peerPublicKey);

    static void seedOpenSSL();
    CSErrorBuffer &getError() { return m_Error; }
    void setError(int code);

    static std::atomic<bool> openssl_seeded;

private:
    CSDH(const CSDH &) = delete;
    CSDH &operator=(const CSDH &) = delete;

    struct State
    {
        bignum_st *prime = nullptr;
        bignum_st *generator = nullptr;
        bignum_st *publicKey = nullptr;
        bignum_st *privateKey = nullptr;
    };

    bool setNumber(bignum_st *State::*field, const CSVarbin &bytes);
    CSVarbin getNumber(const bignum_st *number);
    void freeState();

    State *m_State;
    CSErrorBuffer m_Error;
};
