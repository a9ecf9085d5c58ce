/*
 * Runs the key store's operations by joining the process-wide record cache with a short-lived
 * KVLMKey that does the cryptography. An operation on a stored key checks initDone, takes a
 * read-locked entry from keyCache, imports its block with applicationPass, releases the entry and
 * then works on the imported key alone. Calls that add or delete a key change the cache first and
 * then rewrite the file through saveKeyFile. initKVLM has to succeed before that; until then
 * keyExist answers false and the other key operations fail with -29737. Errors of a KVLMKey are
 * copied to m_Error, because the key ends with the call.
 */
#include "KVLM.h"

#include "CSRWLock.h"
#include "CSVarbinGuard.h"
#include "KVLMKey.h"

#include <cstring>
#include <mutex>

// Bits of the Diffie-Hellman prime for new keys. KVLMKey::importKey accepts primes of 16, 24 or 32
// bytes, so 128, 192 and 256 are the values whose keys can be read back.
int KVLM::keySize = 256;
std::atomic<bool> KVLM::initDone(false);
// Encrypts the blocks in the key file and the exported ones alike, so two parties can exchange
// public keys only if both run with the same application pass phrase.
CSVarchar KVLM::applicationPass;
KVLMCache KVLM::keyCache;

const char *const KVLM::cDefaultPrivatePassPhrase = "Qv2-KeyStore-Pk#2010";

namespace {

std::mutex &passPhraseMutex()
{
    // A function-local static is built on first use, so a call from another file's static
    // initializer finds it ready.
    static std::mutex mutex;
    return mutex;
}

std::string &defaultPassPhrase()
{
    static std::string value(KVLM::cDefaultPrivatePassPhrase);
    return value;
}

// The first "Key-Code: " at the start of a line, or null.
const char *findKeyCode(const char *block)
{
    const char *field = "Key-Code: ";
    const size_t length = std::strlen(field);
    for (const char *line = block; line && *line;) {
        // In "Version: 1.0\r\nKey-Code: 7#\r\n" the second line matches and the result points at
        // "7#". It points into the block, so the rest of the text follows it.
        if (std::strncmp(line, field, length) == 0)
            return line + length;
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    return nullptr;
}

// Device names are fields of the key file's records ("ID;device;date;key;"):
// one holding a separator or a line break would add a record of its own
// making, and names come from blocks other devices send.
bool isUsableDeviceName(const char *name)
{
    return name && *name && !std::strpbrk(name, ";\r\n");
}

} // namespace

KVLM::KVLM() { }

KVLM::~KVLM() { }

// Null brings the built-in value back. A key stays locked with the phrase it was generated with,
// so after a change the forms without a phrase cannot unlock keys generated under another one.
void KVLM::setDefaultPrivatePassPhrase(const char *passPhrase)
{
    std::lock_guard<std::mutex> guard(passPhraseMutex());
    defaultPassPhrase() = passPhrase ? passPhrase : cDefaultPrivatePassPhrase;
}

// Returns a copy made under the mutex; callers hold it while they use its c_str(), which a
// concurrent change therefore cannot invalidate.
std::string KVLM::getDefaultPrivatePassPhrase()
{
    std::lock_guard<std::mutex> guard(passPhraseMutex());
    return defaultPassPhrase();
}

bool KVLM::initKVLM(const char *passPhrase, const char *keyFile, CSRWLock *lock, CSErrorBuffer &error)
{
    if (initDone.load())
        return true;
    if (!applicationPass.setCString(passPhrase)) {
        error.setOutOfMemory("KVLM");
        return false;
    }
    // The cache owns the lock from here on and deletes it when the load fails, so another attempt
    // needs a new one.
    if (!keyCache.loadKeyFile(keyFile, lock, error))
        return false;
    // Set last: other threads take a true value as leave to use applicationPass and keyCache.
    initDone.store(true);
    return true;
}

bool KVLM::wasInitDone()
{
    if (initDone.load())
        return true;
    m_Error.setError(-29737, "KVLM not initialized");
    return false;
}

// The look-up ignores case, so a name differing from a stored one only in case counts as taken.
bool KVLM::keyExist(const char *deviceName)
{
    if (!initDone.load())
        return false;
    KVLMCacheEntry *entry = keyCache.getEntryByDevice(deviceName);
    if (!entry)
        return false;
    entry->release();
    return true;
}

bool KVLM::keyNotFound(int code)
{
    return code == -29734 || code == -18123 || code == -18109;
}

// The entry must come in read-locked. The lock is held until the block has been read, which keeps
// another thread from deleting the entry meanwhile, and is given back on success and failure
// alike.
bool KVLM::importEntryKey(KVLMCacheEntry *entry, KVLMKey &key, bool forEncryption)
{
    const bool imported
        = key.importKey(applicationPass.getCString(), entry->getKeyBlock().getCString(), forEncryption);
    entry->release();
    if (!imported)
        m_Error = key.getError();
    return imported;
}

bool KVLM::importDeviceKey(const char *deviceName, KVLMKey &key, bool forEncryption)
{
    if (!wasInitDone())
        return false;
    KVLMCacheEntry *entry = keyCache.getEntryByDevice(deviceName);
    if (!entry) {
        m_Error.setError(-29734, "Key '%s' not found", deviceName ? deviceName : "");
        return false;
    }
    return importEntryKey(entry, key, forEncryption);
}

CSVarchar KVLM::keyResult(const CSVarchar &result, KVLMKey &key)
{
    if (result.isNull())
        m_Error = key.getError();
    return result;
}

bool KVLM::generateKey(const char *name, const char *comment, const char *deviceName)
{
    const std::string passPhrase = getDefaultPrivatePassPhrase();
    return generateKey(name, comment, deviceName, passPhrase.c_str());
}

// The private value is locked with privatePassPhrase, and the block around it with
// applicationPass.
bool KVLM::generateKey(
    const char *name, const char *comment, const char *deviceName, const char *privatePassPhrase)
{
    if (!wasInitDone())
        return false;
    if (!isUsableDeviceName(deviceName)) {
        m_Error.setError(-29735, "Invalid device name");
        return false;
    }
    if (keyExist(deviceName)) {
        m_Error.setError(-29733, "Key '%s' already exists", deviceName);
        return false;
    }
    // The ID becomes the key code: ID 7 gives "7#", which senders copy into their messages and
    // decrypt turns back into 7. A failure further down leaves the number unused, a gap that
    // saveKeyFile skips.
    const int id = keyCache.getNextID();
    char keyCode[32];
    std::snprintf(keyCode, sizeof keyCode, "%d#", id);
    KVLMKey key;
    if (!key.generate(keySize, keyCode, name, comment, deviceName)) {
        m_Error = key.getError();
        return false;
    }
    CSVarbinGuard<CSVarchar> block(key.exportKey(applicationPass.getCString(), privatePassPhrase));
    if (block->isNull()) {
        m_Error = key.getError();
        return false;
    }
    if (!keyCache.newEntry(id, deviceName, block->getCString())) {
        m_Error.setOutOfMemory("KVLM");
        return false;
    }
    return keyCache.saveKeyFile(m_Error);
}

// Gives out the public block even for a key pair of this device, since the one-argument export
// leaves the private value out.
CSVarchar KVLM::exportKey(const char *deviceName)
{
    KVLMKey key;
    if (!importDeviceKey(deviceName, key, false))
        return CSVarchar();
    return keyResult(key.exportKey(applicationPass.getCString()), key);
}

bool KVLM::importKey(const char *block)
{
    return importChecked(block, nullptr);
}

bool KVLM::importKey(const char *block, const char *expectedDeviceName)
{
    if (!expectedDeviceName) {
        m_Error.setError(-29738, "Expected key name missing");
        return false;
    }
    return importChecked(block, expectedDeviceName);
}

bool KVLM::importChecked(const char *block, const char *expectedDeviceName)
{
    if (!wasInitDone())
        return false;
    KVLMKey key;
    if (!key.importKey(applicationPass.getCString(), block)) {
        m_Error = key.getError();
        return false;
    }
    const char *deviceName = key.getUniqueDevice().getCString();
    if (!isUsableDeviceName(deviceName)) {
        m_Error.setError(-29735, "Invalid device name");
        return false;
    }
    if (expectedDeviceName && std::strcmp(deviceName, expectedDeviceName) != 0) {
        m_Error.setError(-29738, "Key block does not carry the name '%s'", expectedDeviceName);
        return false;
    }
    if (keyExist(deviceName)) {
        m_Error.setError(-29733, "Key '%s' already exists", deviceName);
        return false;
    }
    // The record gets a local ID while the block keeps the key code of its maker. A block with
    // code "3#" may be stored as 8; messages encrypted to it still say "3#", the ID its owner
    // looks up.
    if (!keyCache.newEntry(keyCache.getNextID(), deviceName, block)) {
        m_Error.setOutOfMemory("KVLM");
        return false;
    }
    return keyCache.saveKeyFile(m_Error);
}

bool KVLM::deleteKey(const char *deviceName)
{
    if (!wasInitDone())
        return false;
    KVLMCacheEntry *entry = keyCache.getEntryByDevice(deviceName);
    if (!entry)
        return false;
    // The ID is read under the read lock, which is given back before removeEntry asks for the
    // write lock.
    const int id = entry->getID();
    entry->release();
    keyCache.removeEntry(id);
    return keyCache.saveKeyFile(m_Error);
}

// Both blocks are imported for encryption, so getPublicValue returns the value written in each
// block. False means either a difference or a failure; only a failure sets m_Error.
bool KVLM::samePublicKey(const char *deviceName, const char *block)
{
    KVLMKey stored;
    if (!importDeviceKey(deviceName, stored, true))
        return false;
    KVLMKey offered;
    if (!offered.importKey(applicationPass.getCString(), block ? block : "", true)) {
        m_Error = offered.getError();
        return false;
    }
    const char *offeredName = offered.getUniqueDevice().getCString();
    if (!offeredName || std::strcmp(offeredName, deviceName) != 0)
        return false;
    CSVarbinGuard<CSVarbin> a(stored.getPublicValue());
    CSVarbinGuard<CSVarbin> b(offered.getPublicValue());
    return !a->isNull() && !b->isNull() && a->getSize() == b->getSize()
        && std::memcmp(a->getData(), b->getData(), size_t(a->getSize())) == 0;
}

CSVarchar KVLM::encrypt(const char *text, const char *deviceName)
{
    return encrypt(text, text ? int(std::strlen(text)) : 0, deviceName);
}

CSVarchar KVLM::encrypt(const void *data, int length, const char *deviceName)
{
    KVLMKey key;
    if (!importDeviceKey(deviceName, key, true))
        return CSVarchar();
    return keyResult(key.encrypt(data, length), key);
}

CSVarchar KVLM::decrypt(const char *block)
{
    const std::string passPhrase = getDefaultPrivatePassPhrase();
    return decrypt(block, passPhrase.c_str());
}

CSVarchar KVLM::decrypt(const char *block, const char *privatePassPhrase)
{
    CSVarchar failed;
    if (!wasInitDone())
        return failed;
    const char *code = findKeyCode(block ? block : "");
    if (!code) {
        m_Error.setError(-29734, "Private key code not found");
        return failed;
    }
    char codeText[101];
    int length = 0;
    // Stops at 100 characters, which leaves the last of the 101 places for the terminator.
    while (code[length] && code[length] != '#' && length < 100) {
        codeText[length] = code[length];
        ++length;
    }
    codeText[length] = '\0';
    int id = 0;
    // The bound is tested before each digit, so the largest result is 999999999, which fits an
    // int.
    for (int i = 0; i < length && codeText[i] >= '0' && codeText[i] <= '9' && id < 100000000; ++i)
        id = id * 10 + (codeText[i] - '0');
    // IDs start at 1, so 0 can stand for a code without leading digits.
    if (id == 0) {
        m_Error.setError(-29734, "Private key with code '%s' invalid", codeText);
        return failed;
    }
    KVLMCacheEntry *entry = keyCache.getEntryByKey(id, true);
    if (!entry) {
        m_Error.setError(-29734, "Private key with code '%s' not found", codeText);
        return failed;
    }
    KVLMKey key;
    if (!importEntryKey(entry, key, false))
        return failed;
    return keyResult(key.decrypt(block, privatePassPhrase), key);
}

CSVarchar KVLM::b64Encode(const CSVarbin &bytes, int lineLength)
{
    if (bytes.isNull())
        return CSVarchar();
    CSVarchar result = m_Base64.base64_encode(bytes, lineLength);
    if (result.isNull())
        m_Error = m_Base64.getError();
    return result;
}

CSVarbin KVLM::b64Decode(const CSVarchar &text)
{
    if (text.isNull())
        return CSVarbin();
    CSVarbin result = m_Base64.base64_decode(text);
    if (result.isNull())
        m_Error = m_Base64.getError();
    return result;
}
