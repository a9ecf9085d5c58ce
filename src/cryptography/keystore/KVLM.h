#pragma once

#include "CSBase64.h"
#include "CSErrorBuffer.h"
#include "CSVarbin.h"
#include "KVLMCache.h"

#include <atomic>
#include <string>

class CSRWLock;
class KVLMKey;

// The key store: Diffie-Hellman key pairs of this device and public keys of
// other parties, one per device name, in one key file. Instances are light
// (one per operation); the store itself is process-wide and opened once with
// initKVLM. Results are buffers the caller frees with setNull; a null result
// means failure and getError tells why.
class KVLM
{
public:
    KVLM();
    ~KVLM();

    static bool initKVLM(const char *passPhrase, const char *keyFile, CSRWLock *lock, CSErrorBuffer &error);
    bool wasInitDone();
    bool keyExist(const char *deviceName);
    static bool keyNotFound(int code);
    CSErrorBuffer &getError() { return m_Error; }

    bool generateKey(
        const char *name, const char *comment, const char *deviceName, const char *privatePassPhrase);
    bool generateKey(const char *name, const char *comment, const char *deviceName);
    CSVarchar exportKey(const char *deviceName);
    bool importKey(const char *block);
    // The same for a block that must carry `expectedDeviceName`: a block naming
    // any other key (another server's, a device's own) is refused, -29738.
    bool importKey(const char *block, const char *expectedDeviceName);
    bool deleteKey(const char *deviceName);
    // Whether the armoured public key block holds the same key (name and public value) as the one stored
    // under `deviceName`.
    bool samePublicKey(const char *deviceName, const char *block);
    CSVarchar encrypt(const void *data, int length, const char *deviceName);
    CSVarchar encrypt(const char *text, const char *deviceName);
    CSVarchar decrypt(const char *block, const char *privatePassPhrase);
    CSVarchar decrypt(const char *block);

    CSVarchar b64Encode(const CSVarbin &bytes, int lineLength);
    CSVarbin b64Decode(const CSVarchar &text);

    // The private-key pass phrase of the forms that take none: a setting whose
    // default is the built-in value existing key files were written with.
    static void setDefaultPrivatePassPhrase(const char *passPhrase);
    static std::string getDefaultPrivatePassPhrase();
    static const char *const cDefaultPrivatePassPhrase;

    static int keySize;
    static std::atomic<bool> initDone;
    static CSVarchar applicationPass;
    static KVLMCache keyCache;

private:
    KVLM(const KVLM &) = delete;
    KVLM &operator=(const KVLM &) = delete;

    bool importChecked(const char *block, const char *expectedDeviceName);
    // Imports the key block of a cache entry and releases the entry; false with the error set.
    bool importEntryKey(KVLMCacheEntry *entry, KVLMKey &key, bool forEncryption);
    // The stored key of a device, imported; false with the error set.
    bool importDeviceKey(const char *deviceName, KVLMKey &key, bool forEncryption);
    // Passes a result of `key` on, taking its error when the result is null.
    CSVarchar keyResult(const CSVarchar &result, KVLMKey &key);

    CSErrorBuffer m_Error;
    CSBase64 m_Base64;
};
