#pragma once

#include "CCrypter.h"
#include "CEncryptionSettings.h"
#include "IEncryption.h"

#include <QByteArray>

// What the pass-phrase crypters share: the key derived by the subclass, the
// encrypted-array format, and the refusals when a secret or the input is
// missing. Subclasses call generateKey() at the end of their constructors.
class CPassPhraseCrypter : public IEncryption
{
public:
    ~CPassPhraseCrypter() override;

    bool generateKey();
    bool init(const CEncryptionSettings &settings);
    void initializeEncryption();

    bool encrypt(const QByteArray &in, QByteArray &out) override;
    bool decrypt(const QByteArray &in, QByteArray &out) override;
    // Hands out the key in use; a given IV is used, an empty one generated and handed back.
    bool encrypt(const QByteArray &in, QByteArray &out, QByteArray &key, QByteArray &iv);
    // A non-empty key replaces the derived one for this and later calls.
    bool decrypt(const QByteArray &in, QByteArray &out, const QByteArray &key);

protected:
    CPassPhraseCrypter(const QByteArray &passPhrase, const CEncryptionSettings &settings, bool logKeyUse);

    // The full-length digest the key is cut from; false when it cannot be made.
    virtual bool deriveKey(QByteArray &digest) const = 0;
    // The log line for a missing secret, or null when encrypt and decrypt may run.
    virtual const char *missingSecret() const = 0;

    QByteArray m_PassPhrase;
    QByteArray m_Key;
    CCrypter m_Crypter;
    CEncryptionSettings m_Settings;

private:
    CPassPhraseCrypter(const CPassPhraseCrypter &) = delete;
    CPassPhraseCrypter &operator=(const CPassPhraseCrypter &) = delete;

    // Refuses to work without a secret, logging why.
    bool hasSecret() const;
    // Clears the output and derives the key when there is none yet.
    void prepare(QByteArray &out);

    bool m_LogKeyUse;
};
