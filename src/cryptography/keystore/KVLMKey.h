#pragma once

#include "CSBase64.h"
#include "CSDH.h"
#include "CSErrorBuffer.h"
#include "CSVarbin.h"

// One Diffie-Hellman key while an operation works on it: generated, imported
// from an armoured key block (private and locked, or for encryption with a
// fresh pair of its own), unlocked with the private pass phrase. Results are
// buffers the caller frees with setNull; a null result means failure and the
// error buffer tells why.
class KVLMKey
{
public:
    KVLMKey();
    virtual ~KVLMKey();

    bool generate(
        int bits, const char *keyCode, const char *name, const char *comment, const char *deviceName);
    CSVarchar exportKey(const char *blockPassPhrase, const char *privatePassPhrase);
    CSVarchar exportKey(const char *blockPassPhrase);
    bool importKey(const char *blockPassPhrase, const char *block, bool forEncryption);
    bool importKey(const char *blockPassPhrase, const char *block);
    bool setPassPhrase(const char *privatePassPhrase);
    CSVarchar encrypt(const void *data, int length);
    CSVarchar decrypt(const char *block, const char *privatePassPhrase);

    CSVarchar getAsXML();
    CSVarchar getTypeString();
    CSVarchar getVersionString();
    // Shares the key's own buffer: not to be freed by the caller.
    CSVarchar getUniqueDevice() const { return m_DeviceName; }
    bool setUniqueDevice(const char *deviceName);
    const CSVarchar &getKeyCode() const { return m_KeyCode; }
    bool isForEncryption() const { return !m_RecipientPublicKey.isNull(); }
    // The key's public value (the recipient's for a key imported for encryption); the caller frees it.
    CSVarbin getPublicValue();

    // A field "name=value" at the start of a line; null when missing or empty
    // (-29730 when `report` is set).
    CSVarchar getValue(const CSVarchar &text, const char *field, bool report);
    CSVarbin getKey(const CSVarchar &text, const char *field, bool report);
    CSVarchar b64Encode(const CSVarbin &bytes, int lineLength);
    CSVarbin b64Decode(const CSVarchar &text);
    CSVarbin aesEncrypt(const CSVarbin &key, const void *data, int length);
    CSVarchar aesDecrypt(const CSVarbin &key, const CSVarbin &data);

    CSErrorBuffer &getError() { return m_Error; }

    static const char *const cBlockVersion;

private:
    KVLMKey(const KVLMKey &) = delete;
    KVLMKey &operator=(const KVLMKey &) = delete;

    // False, with the error set, for a key imported for encryption only.
    bool hasPrivateKey();
    CSVarbin blockKey(const char *passPhrase);
    // The text after the armour's first empty line, up to "-----END".
    CSVarchar armourBody(const char *block);

    CSVarchar m_KeyCode;
    CSVarchar m_Name;
    CSVarchar m_Comment;
    CSVarchar m_DeviceName;
    CSDH m_DH;
    CSVarbin m_LockedPrivateKey;
    CSVarbin m_RecipientPublicKey;
    CSBase64 m_Base64;
    CSErrorBuffer m_Error;
};
