/*
 * Builds, reads and uses the armoured key and message blocks of the key store. An object holds
 * either a key pair, after generate or the import of a private block, or another party's public
 * value with a fresh pair of its own, after an import for encryption; decrypt needs the first
 * state and encrypt the second. An imported private value stays encrypted in m_LockedPrivateKey
 * until setPassPhrase opens it, which decrypt does by itself. A key block is a list of
 * "field=value" lines encrypted under a digest of a pass phrase, while a message is encrypted
 * under the Diffie-Hellman secret of sender and receiver.
 */
#include "KVLMKey.h"

#include "CSAES.h"
#include "CSMd5.h"
#include "CSVarbinGuard.h"

#include <cstdlib>
#include <cstring>
#include <string>

const char *const KVLMKey::cBlockVersion = "1.0";

namespace {

const char *const cCrLf = "\r\n";
const char *const cEmptyLine = "\r\n\r\n";

// XML special characters of a value, escaped.
std::string xmlEscaped(const char *text)
{
    std::string out;
    // The text must not be null. Each character is replaced on its own and the output is not
    // scanned again, so "a<b" becomes "a&lt;b" and the new ampersand stays as it is.
    for (const char *p = text; *p; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += *p;
        }
    }
    return out;
}

// The output of one AES buffer call into `result`, or the library's error into `error`.
void takeAesOutput(
    const CSAESBuffer &aes, int written, unsigned char *out, CSVarbin &result, CSErrorBuffer &error)
{
    // A negative count marks a failure, whose code and message are fetched from the AES object;
    // zero counts as success.
    if (written < 0) {
        int code = 0;
        const char *message = nullptr;
        aes.aes_get_error(code, message);
        error.setError(code, message);
        return;
    }
    result.replaceData(reinterpret_cast<char *>(out), written);
}

} // namespace

KVLMKey::KVLMKey() { }

// The locked private value is overwritten before its buffer is given up, although it is still
// encrypted.
KVLMKey::~KVLMKey()
{
    m_KeyCode.setNull();
    m_Name.setNull();
    m_Comment.setNull();
    m_DeviceName.setNull();
    if (!m_LockedPrivateKey.isNull())
        std::memset(m_LockedPrivateKey.getData(), 0, size_t(m_LockedPrivateKey.getSize()));
    m_LockedPrivateKey.setNull();
    m_RecipientPublicKey.setNull();
}

// Sizes are given in bits and passed on in bytes: 256 asks for a prime of 32 bytes.
bool KVLMKey::generate(
    int bits, const char *keyCode, const char *name, const char *comment, const char *deviceName)
{
    if (!m_KeyCode.setCString(keyCode) || !m_Name.setCString(name) || !m_Comment.setCString(comment)
        || !m_DeviceName.setCString(deviceName)) {
        m_Error.setOutOfMemory("KVLM");
        return false;
    }
    if (!m_DH.generateParameters(bits / 8) || !m_DH.generateKeys()) {
        m_Error = m_DH.getError();
        return false;
    }
    // exportKey prefers a locked value over the pair in m_DH, so one left from an earlier import
    // would be written in place of the new private key.
    m_LockedPrivateKey.setNull();
    m_RecipientPublicKey.setNull();
    return true;
}

// Derived from the length of the current prime, so the prime must be set first: 32 bytes give
// "DH-256/AES-256".
CSVarchar KVLMKey::getTypeString()
{
    const int bits = 8 * m_DH.getKeySize();
    CSVarchar type;
    if (!type.setCString("DH-") || !type.append(bits) || !type.append("/AES-") || !type.append(bits)) {
        type.setNull();
        m_Error.setOutOfMemory("KVLM");
    }
    return type;
}

// For a 32-byte prime the result is "1.0/DH-256/AES-256"; importKey compares the part after the
// first slash.
CSVarchar KVLMKey::getVersionString()
{
    CSVarbinGuard<CSVarchar> type(getTypeString());
    CSVarchar version;
    if (type->isNull() || !version.setCString(cBlockVersion) || !version.append("/")
        || !version.append(*type)) {
        version.setNull();
        m_Error.setOutOfMemory("KVLM");
    }
    return version;
}

// Fails with -29732 on an object imported for encryption. A value that is still locked counts as
// present.
bool KVLMKey::hasPrivateKey()
{
    if (isForEncryption()) {
        m_Error.setError(-29732, "Private key required");
        return false;
    }
    return true;
}

bool KVLMKey::setUniqueDevice(const char *deviceName)
{
    if (!hasPrivateKey())
        return false;
    if (!m_DeviceName.setCString(deviceName)) {
        m_Error.setOutOfMemory("KVLM");
        return false;
    }
    return true;
}

CSVarchar KVLMKey::b64Encode(const CSVarbin &bytes, int lineLength)
{
    CSVarchar result = m_Base64.base64_encode(bytes, lineLength);
    if (result.isNull())
        m_Error = m_Base64.getError();
    return result;
}

CSVarbin KVLMKey::b64Decode(const CSVarchar &text)
{
    CSVarbin result = m_Base64.base64_decode(text);
    if (result.isNull())
        m_Error = m_Base64.getError();
    return result;
}

CSVarbin KVLMKey::aesEncrypt(const CSVarbin &key, const void *data, int length)
{
    CSAESBuffer aes;
    unsigned char *out = nullptr;
    const int written = aes.aes_encrypt_data(reinterpret_cast<const unsigned char *>(key.getData()),
        key.getSize(), static_cast<const unsigned char *>(data), length, &out);
    CSVarbin result;
    takeAesOutput(aes, written, out, result, m_Error);
    return result;
}

// Returns text even though the bytes are arbitrary; a private value also comes through here, so
// callers go by getData and getSize.
CSVarchar KVLMKey::aesDecrypt(const CSVarbin &key, const CSVarbin &data)
{
    CSAESBuffer aes;
    unsigned char *out = nullptr;
    const int written = aes.aes_decrypt_data(reinterpret_cast<const unsigned char *>(key.getData()),
        key.getSize(), reinterpret_cast<const unsigned char *>(data.getData()), data.getSize(), &out);
    CSVarchar result;
    takeAesOutput(aes, written, out, result, m_Error);
    return result;
}

// The AES key is the MD5 digest of the pass phrase, so the same phrase gives the same key on both
// sides. Null is treated as the empty phrase.
CSVarbin KVLMKey::blockKey(const char *passPhrase)
{
    CSMd5 md5;
    CSVarbin key = md5.md5_string(passPhrase ? passPhrase : "");
    if (key.isNull())
        m_Error.setOutOfMemory("KVLM");
    return key;
}

// Returns the value of the first line that starts with the field and "=", or null. A field that is
// present but empty also comes back as null, so callers need a single check. With report set, both
// cases give -29730, since text decrypted with a wrong key typically shows up as missing fields.
CSVarchar KVLMKey::getValue(const CSVarchar &text, const char *field, bool report)
{
    CSVarchar value;
    const char *data = text.getData();
    const int size = text.getSize();
    const size_t fieldLength = field ? std::strlen(field) : 0;
    // The field counts only at the start of a line and followed by "=": a
    // value that merely contains a field name cannot stand in for the field.
    for (int lineStart = 0; data && fieldLength > 0 && lineStart < size;) {
        // The size test comes first and is strict, so the position of the "=" lies inside the
        // text.
        if (size_t(size - lineStart) > fieldLength && std::memcmp(data + lineStart, field, fieldLength) == 0
            && data[lineStart + int(fieldLength)] == '=') {
            const int begin = lineStart + int(fieldLength) + 1;
            int end = begin;
            // Only CR LF or the end of the text ends a value; a single CR or LF belongs to it. In
            // "name=abc\r\n" begin is 5 and end is 8.
            while (end < size && !(data[end] == '\r' && end + 1 < size && data[end + 1] == '\n'))
                ++end;
            if (end > begin && !value.setData(data + begin, end - begin)) {
                m_Error.setOutOfMemory("KVLM");
                return value;
            }
            break;
        }
        const void *newline = std::memchr(data + lineStart, '\n', size_t(size - lineStart));
        if (!newline)
            break;
        lineStart = int(static_cast<const char *>(newline) - data) + 1;
    }
    if ((value.isNull() || value.getSize() == 0) && report)
        m_Error.setError(-29730, "Cannot extract key information, check password");
    if (!value.isNull() && value.getSize() == 0)
        value.setNull();
    return value;
}

// Reads a Base64 field as bytes. Without report a missing field is no error, which lets importKey
// probe for the private value.
CSVarbin KVLMKey::getKey(const CSVarchar &text, const char *field, bool report)
{
    CSVarbinGuard<CSVarchar> value(getValue(text, field, report));
    if (value->isNull())
        return CSVarbin();
    CSVarbin key = b64Decode(*value);
    // Keeps the decoder's own error when there is one and fills in the general one otherwise.
    if (key.isNull() && report && m_Error.getCode() == 0)
        m_Error.setError(-29730, "Cannot extract key information, check password");
    return key;
}

// Cuts a block down to the Base64 text between the empty line after its headers and the END line.
CSVarchar KVLMKey::armourBody(const char *block)
{
    CSVarchar body;
    if (!body.setCString(block)) {
        m_Error.setOutOfMemory("KVLM");
        return body;
    }
    body.setRight(cEmptyLine);
    body.setLeft("-----END");
    return body;
}

CSVarchar KVLMKey::exportKey(const char *blockPassPhrase)
{
    return exportKey(blockPassPhrase, nullptr);
}

// A non-null privatePassPhrase asks for a PRIVATE block and null for a PUBLIC one. The private
// value is encrypted by itself under privatePassPhrase, and the complete field list then under
// blockPassPhrase, so a holder of the block phrase can read the names and the public value without
// being able to use the private one.
CSVarchar KVLMKey::exportKey(const char *blockPassPhrase, const char *privatePassPhrase)
{
    CSVarchar failed;
    if (privatePassPhrase && !hasPrivateKey())
        return failed;
    CSVarbinGuard<CSVarchar> version(getVersionString());
    CSVarbinGuard<CSVarbin> prime(m_DH.getPrimeNumber());
    // A key imported for encryption holds a fresh pair of its own: its public
    // block is the one it was imported from, with the stored public value.
    CSVarbinGuard<CSVarbin> publicKey(isForEncryption() ? m_RecipientPublicKey.copy() : m_DH.getPublicKey());
    const unsigned long generator = m_DH.getGenerator();
    if (prime->isNull() || publicKey->isNull() || generator == 0) {
        m_Error = m_DH.getError();
        return failed;
    }
    if (version->isNull())
        return failed;
    // Line length 0 keeps each number on one line, as getValue ends a value at the first CR LF.
    CSVarbinGuard<CSVarchar> primeText(b64Encode(*prime, 0));
    CSVarbinGuard<CSVarchar> publicText(b64Encode(*publicKey, 0));
    if (primeText->isNull() || publicText->isNull())
        return failed;

    CSVarbinGuard<CSVarchar> inner;
    // An unsigned long of 64 bits has at most 20 digits, so 32 characters are enough.
    char generatorText[32];
    std::snprintf(generatorText, sizeof generatorText, "%lu", generator);
    bool ok = inner->setCString("version=") && inner->append(version->getCString(), cCrLf)
        && inner->append("key-code=", m_KeyCode.getCString(), cCrLf)
        && inner->append("name=", m_Name.getCString(), cCrLf)
        && inner->append("comment=", m_Comment.getCString(), cCrLf)
        && inner->append("devicename=", m_DeviceName.getCString(), cCrLf)
        && inner->append("dh-prime-number=", primeText->getCString(), cCrLf)
        && inner->append("dh-generator=", generatorText, cCrLf)
        && inner->append("dh-public-key=", publicText->getCString(), cCrLf);
    if (!ok) {
        m_Error.setOutOfMemory("KVLM");
        return failed;
    }
    const char *word = "PUBLIC";
    if (privatePassPhrase) {
        word = "PRIVATE";
        CSVarbinGuard<CSVarbin> lockedValue;
        if (!m_LockedPrivateKey.isNull()) {
            // Still locked: written as it is, the pass phrase given here plays no part.
            lockedValue.reset(m_LockedPrivateKey.copy());
        } else {
            CSVarbinGuard<CSVarbin> privateKey(m_DH.getPrivateKey());
            if (privateKey->isNull()) {
                m_Error = m_DH.getError();
                return failed;
            }
            CSVarbinGuard<CSVarbin> key(blockKey(privatePassPhrase));
            if (key->isNull())
                return failed;
            lockedValue.reset(aesEncrypt(*key, privateKey->getData(), privateKey->getSize()));
            // The plain private value is overwritten as soon as its encrypted form exists, and
            // before that result is checked, so the failure path is covered too.
            std::memset(privateKey->getData(), 0, size_t(privateKey->getSize()));
        }
        if (lockedValue->isNull())
            return failed;
        CSVarbinGuard<CSVarchar> lockedText(b64Encode(*lockedValue, 0));
        if (lockedText->isNull() || !inner->append("dh-private-key=", lockedText->getCString(), cCrLf)) {
            if (!lockedText->isNull())
                m_Error.setOutOfMemory("KVLM");
            return failed;
        }
    }

    CSVarbinGuard<CSVarbin> key(blockKey(blockPassPhrase));
    if (key->isNull())
        return failed;
    CSVarbinGuard<CSVarbin> encrypted(aesEncrypt(*key, inner->getData(), inner->getSize()));
    if (encrypted->isNull())
        return failed;
    CSVarbinGuard<CSVarchar> body(b64Encode(*encrypted, 76));
    if (body->isNull())
        return failed;
    CSVarchar block;
    ok = block.setCString("-----BEGIN KVLM ") && block.append(word, " KEY BLOCK-----", cCrLf)
        && block.append("Version: ", cBlockVersion, cCrLf) && block.append(cCrLf) && block.append(*body)
        && block.append(cCrLf, "-----END KVLM ", word, " KEY BLOCK-----");
    if (!ok) {
        block.setNull();
        m_Error.setOutOfMemory("KVLM");
    }
    return block;
}

bool KVLMKey::importKey(const char *blockPassPhrase, const char *block)
{
    return importKey(blockPassPhrase, block, false);
}

// Takes a block apart in the order the checks need: armour, Base64, decryption, text fields, prime
// and generator, version, and last the keys. A private block opens here without its private pass
// phrase, because the private value is stored still locked. With forEncryption set, the private
// value of such a block is ignored and the key is treated as a recipient's public key.
bool KVLMKey::importKey(const char *blockPassPhrase, const char *block, bool forEncryption)
{
    CSVarbinGuard<CSVarchar> body(armourBody(block ? block : ""));
    if (body->isNull())
        return false;
    CSVarbinGuard<CSVarbin> encrypted(m_Base64.base64_decode(*body));
    if (encrypted->isNull() || encrypted->getSize() == 0) {
        m_Error = m_Base64.getError();
        return false;
    }
    CSVarbinGuard<CSVarbin> key(blockKey(blockPassPhrase));
    if (key->isNull())
        return false;
    CSVarbinGuard<CSVarchar> inner(aesDecrypt(*key, *encrypted));
    if (inner->isNull())
        return false;

    CSVarbinGuard<CSVarchar> version(getValue(*inner, "version", true));
    if (version->isNull())
        return false;
    CSVarbinGuard<CSVarchar> keyCode(getValue(*inner, "key-code", true));
    // Each field is read only if the one before it was found, so the error of the first missing
    // field is kept and one check of the last covers all four.
    CSVarbinGuard<CSVarchar> name(keyCode->isNull() ? CSVarchar() : getValue(*inner, "name", true));
    CSVarbinGuard<CSVarchar> comment(name->isNull() ? CSVarchar() : getValue(*inner, "comment", true));
    CSVarbinGuard<CSVarchar> device(comment->isNull() ? CSVarchar() : getValue(*inner, "devicename", true));
    if (device->isNull())
        return false;
    // Replaced only once all four values are at hand. From here on a failing import has already
    // changed the object, and the callers in KVLM drop the key in that case.
    m_KeyCode.setNull();
    m_Name.setNull();
    m_Comment.setNull();
    m_DeviceName.setNull();
    m_KeyCode = keyCode.release();
    m_Name = name.release();
    m_Comment = comment.release();
    m_DeviceName = device.release();

    CSVarbinGuard<CSVarbin> prime(getKey(*inner, "dh-prime-number", true));
    if (prime->isNull())
        return false;
    CSVarbinGuard<CSVarchar> generator(getValue(*inner, "dh-generator", true));
    if (generator->isNull())
        return false;
    // Must come before getTypeString and getKeySize, which both go by the prime just set.
    if (!m_DH.setPrimeNumber(*prime)
        || !m_DH.setGenerator(std::strtoul(generator->getCString(), nullptr, 10))) {
        m_Error = m_DH.getError();
        return false;
    }

    CSVarbinGuard<CSVarchar> type(getTypeString());
    if (type->isNull())
        return false;
    // "1.0/DH-256/AES-256" leaves "DH-256/AES-256" to compare. The number before the slash is not
    // checked, and a version without a slash gives an empty part, which does not match.
    const char *slash = std::strchr(version->getCString(), '/');
    const char *typePart = slash ? slash + 1 : "";
    // A prime whose length is no AES key length can never carry a message; a
    // hostile block with a huge prime would only cost time on every use.
    const int primeBytes = m_DH.getKeySize();
    // The text comparison alone is not enough: a 20-byte prime labelled "DH-160/AES-160" agrees
    // with itself and is refused by its length.
    if (std::strcmp(typePart, type->getCString()) != 0
        || (primeBytes != 16 && primeBytes != 24 && primeBytes != 32)) {
        m_Error.setError(-29736, "Incompatible version '%s', upgrade required", typePart);
        return false;
    }

    CSVarbinGuard<CSVarbin> lockedValue(getKey(*inner, "dh-private-key", false));
    // A block without a private value takes this path whatever forEncryption says, so importing a
    // public block leaves an object for encryption.
    if (lockedValue->isNull() || forEncryption) {
        CSVarbinGuard<CSVarbin> recipient(getKey(*inner, "dh-public-key", true));
        if (recipient->isNull())
            return false;
        // Makes a new pair from the block's prime and generator. encrypt sends its public half
        // along, and the shared secret comes from its private half and the recipient's value.
        if (!m_DH.generateKeys()) {
            m_Error = m_DH.getError();
            return false;
        }
        m_LockedPrivateKey.setNull();
        m_RecipientPublicKey.setNull();
        m_RecipientPublicKey = recipient.release();
        return true;
    }
    CSVarbinGuard<CSVarbin> publicKey(getKey(*inner, "dh-public-key", true));
    if (publicKey->isNull())
        return false;
    if (!m_DH.setPublicKey(*publicKey)) {
        m_Error = m_DH.getError();
        return false;
    }
    m_LockedPrivateKey.setNull();
    m_LockedPrivateKey = lockedValue.release();
    // Ends an earlier encryption state, so that the object does not keep another party's value
    // beside its own pair.
    m_RecipientPublicKey.setNull();
    return true;
}

// Opens the locked private value. With nothing locked, as after generate or an earlier success, it
// returns true without looking at the phrase.
bool KVLMKey::setPassPhrase(const char *privatePassPhrase)
{
    if (!hasPrivateKey())
        return false;
    if (m_LockedPrivateKey.isNull())
        return true;
    CSVarbinGuard<CSVarbin> key(blockKey(privatePassPhrase));
    if (key->isNull())
        return false;
    CSVarbinGuard<CSVarchar> privateKey(aesDecrypt(*key, m_LockedPrivateKey));
    if (privateKey->isNull())
        return false;
    // A decryption that passes its check proves little: what it opens must be the private value
    // of the block's public one.
    if (!m_DH.isPrivateKeyOfPublicKey(*privateKey)) {
        std::memset(privateKey->getData(), 0, size_t(privateKey->getSize()));
        m_Error.setError(-29730, "Cannot extract key information, check password");
        return false;
    }
    // The result is kept in ok so that the plain copy can be overwritten before the failure is
    // handled.
    const bool ok = m_DH.setPrivateKey(*privateKey);
    std::memset(privateKey->getData(), 0, size_t(privateKey->getSize()));
    if (!ok) {
        m_Error = m_DH.getError();
        return false;
    }
    // With the locked form gone, later calls use the value in m_DH, and a private export encrypts
    // it under the phrase given then.
    m_LockedPrivateKey.setNull();
    return true;
}

// Encrypts data under the secret shared between this object's own pair and the recipient's public
// value. The bytes that get armoured are the header lines, an empty line and the encrypted data;
// the header holds the own public value, without which the receiver could not compute the secret.
CSVarchar KVLMKey::encrypt(const void *data, int length)
{
    CSVarchar failed;
    if (!isForEncryption()) {
        m_Error.setError(-29731, "Public key required");
        return failed;
    }
    CSVarbinGuard<CSVarbin> messageKey(m_DH.getSharedSecret(m_RecipientPublicKey));
    if (messageKey->isNull()) {
        m_Error = m_DH.getError();
        return failed;
    }
    CSVarbinGuard<CSVarchar> version(getVersionString());
    CSVarbinGuard<CSVarbin> ownPublic(m_DH.getPublicKey());
    if (version->isNull() || ownPublic->isNull()) {
        // getVersionString has set its own error, so m_DH is asked only when the public value is
        // the one missing.
        if (ownPublic->isNull())
            m_Error = m_DH.getError();
        return failed;
    }
    CSVarbinGuard<CSVarchar> ownPublicText(b64Encode(*ownPublic, 0));
    CSVarbinGuard<CSVarbin> encrypted(aesEncrypt(*messageKey, data, length));
    // Comes before the check of the results, so the message key is overwritten on failure as well.
    std::memset(messageKey->getData(), 0, size_t(messageKey->getSize()));
    if (ownPublicText->isNull() || encrypted->isNull())
        return failed;
    CSVarbinGuard<CSVarchar> inner;
    // The last header line ends in CR LF and one more CR LF follows, which together form the empty
    // line decrypt searches for. appendData takes a length because encrypted bytes may contain
    // zeros.
    bool ok = inner->setCString("version=") && inner->append(version->getCString(), cCrLf)
        && inner->append("key-code=", m_KeyCode.getCString(), cCrLf)
        && inner->append("public-key=", ownPublicText->getCString(), cCrLf) && inner->append(cCrLf)
        && inner->appendData(encrypted->getData(), encrypted->getSize());
    if (!ok) {
        m_Error.setOutOfMemory("KVLM");
        return failed;
    }
    CSVarbinGuard<CSVarchar> body(b64Encode(*inner, 76));
    if (body->isNull())
        return failed;
    CSVarchar block;
    // The key code is repeated outside the Base64 body, so that KVLM::decrypt can find the right
    // key before anything is decoded.
    ok = block.setCString("-----BEGIN KVLM MESSAGE-----\r\n")
        && block.append("Version: ", cBlockVersion, cCrLf)
        && block.append("Key-Code: ", m_KeyCode.getCString(), cCrLf) && block.append(cCrLf)
        && block.append(*body) && block.append(cCrLf, "-----END KVLM MESSAGE-----", cCrLf);
    if (!ok) {
        block.setNull();
        m_Error.setOutOfMemory("KVLM");
    }
    return block;
}

// Unlocks the private key when needed, splits the decoded body into header and encrypted bytes,
// and rebuilds the message key from the sender's public value and the own private one. Once an
// object is unlocked, the phrase of later calls is not looked at.
CSVarchar KVLMKey::decrypt(const char *block, const char *privatePassPhrase)
{
    CSVarchar failed;
    if (!hasPrivateKey())
        return failed;
    if (!m_LockedPrivateKey.isNull() && !setPassPhrase(privatePassPhrase))
        return failed;
    CSVarbinGuard<CSVarchar> body(armourBody(block ? block : ""));
    if (body->isNull())
        return failed;
    CSVarbinGuard<CSVarchar> inner(CSVarchar(m_Base64.base64_decode(*body)));
    if (inner->isNull()) {
        m_Error = m_Base64.getError();
        return failed;
    }
    // Header lines up to the first empty line; the encrypted bytes follow it.
    const char *data = inner->getData();
    const int size = inner->getSize();
    int headerEnd = -1;
    // Takes the first match, since the encrypted bytes may contain the same four bytes by chance.
    // The bound keeps the comparison within the data and also covers a body shorter than four
    // bytes.
    for (int i = 0; i + 3 < size; ++i) {
        if (std::memcmp(data + i, cEmptyLine, 4) == 0) {
            headerEnd = i;
            break;
        }
    }
    if (headerEnd < 0) {
        m_Error.setError(-29730, "Cannot extract key information, check password");
        return failed;
    }
    CSVarbinGuard<CSVarchar> header;
    CSVarbinGuard<CSVarbin> encrypted;
    // With headerEnd 100 and size 148 the header is bytes 0 to 99, the empty line takes 100 to 103
    // and 44 encrypted bytes remain. The header loses its final CR LF this way, which getValue
    // allows, as the end of the text also ends a value.
    if (!header->setData(data, headerEnd)
        || !encrypted->setData(data + headerEnd + 4, size - headerEnd - 4)) {
        m_Error.setOutOfMemory("KVLM");
        return failed;
    }
    CSVarbinGuard<CSVarbin> senderPublic(getKey(*header, "public-key", true));
    if (senderPublic->isNull())
        return failed;
    CSVarbinGuard<CSVarbin> messageKey(m_DH.getSharedSecret(*senderPublic));
    if (messageKey->isNull()) {
        m_Error = m_DH.getError();
        return failed;
    }
    CSVarchar message = aesDecrypt(*messageKey, *encrypted);
    // The message key is overwritten whether or not the decryption succeeded; a null message goes
    // back with the error aesDecrypt has set.
    std::memset(messageKey->getData(), 0, size_t(messageKey->getSize()));
    return message;
}

// Describes the key by its text fields and type only; neither the public nor the private value is
// included.
CSVarchar KVLMKey::getAsXML()
{
    CSVarchar xml;
    CSVarbinGuard<CSVarchar> version(getVersionString());
    if (version->isNull())
        return xml;
    const std::string text = std::string("<KVLM-key>\r\n") + "<key-code>" + xmlEscaped(m_KeyCode.getCString())
        + "</key-code>\r\n" + "<version>" + xmlEscaped(version->getCString()) + "</version>\r\n"
        + "<key-type>" + (isForEncryption() ? "PUBLIC" : "PRIVATE") + "</key-type>\r\n" + "<name>"
        + xmlEscaped(m_Name.getCString()) + "</name>\r\n" + "<comment>" + xmlEscaped(m_Comment.getCString())
        + "</comment>\r\n" + "<devicename>" + xmlEscaped(m_DeviceName.getCString()) + "</devicename>\r\n"
        + "</KVLM-key>";
    if (!xml.setCString(text.c_str()))
        m_Error.setOutOfMemory("KVLM");
    return xml;
}

// For a key imported for encryption this is the value from the block. m_DH then holds a pair made
// anew at each import, so its public value would differ between two imports of one block and
// KVLM::samePublicKey could not compare them.
CSVarbin KVLMKey::getPublicValue()
{
    if (isForEncryption())
        return m_RecipientPublicKey.copy();
    CSVarbin value = m_DH.getPublicKey();
    if (value.isNull())
        m_Error = m_DH.getError();
    return value;
}
