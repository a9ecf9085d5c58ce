#pragma once

#include <QByteArray>
#include <QString>

// A file made to be carried to another device, sealed under a pass phrase the person chose:
// PBKDF2-HMAC-SHA256 over the pass phrase (UTF-8) with a random salt gives the key, AES-256-GCM
// encrypts and authenticates the content, and the header is authenticated with it. Nothing the
// program or the file name holds opens it.
//
// Layout, version 1 (numbers big-endian):
//   offset size
//   0      8    magic "QVSEALED"
//   8      1    format version, 1
//   9      1    key derivation, 1 = PBKDF2-HMAC-SHA256
//   10     1    cipher, 1 = AES-256-GCM
//   11     1    salt length S, 16 to 64
//   12     4    iteration count (key-derivation rounds), cMinimumIterations to cMaximumIterations
//   16     1    nonce length, 12
//   17     1    tag length, 16
//   18     4    content length C
//   22     S    salt
//   22+S   12   nonce
//   34+S   C    encrypted content
//   34+S+C 16   tag (over the bytes 0 to 34+S as associated data, and the content)
// and nothing after it. A reader refuses every other value before it derives a key.
//
// Rounds: this program seals with cIterations (600,000). A reader takes at most twice that
// (cMaximumIterations, room for one later raise of the cost), so that a file cannot make it work
// longer than about two of its own derivations; a count of 5,000,000 kept the settings window busy
// for seconds per file. Fewer rounds, down to cMinimumIterations, cost a reader less and open
// nothing to whoever made the file (its content is the maker's own), so they are taken.
class CPassPhraseSeal
{
public:
    // The key of one pass phrase and salt; wiped when it goes.
    struct TKey
    {
        QByteArray salt;
        quint32 iterations = 0;
        QByteArray key;

        TKey() = default;
        TKey(const TKey &other);
        TKey &operator=(const TKey &other);
        ~TKey();
        bool isValid() const;
        void wipe();
    };

    enum EOpenResult
    {
        eOpened,
        // No sealed file (another format).
        eNotSealed,
        // A header value out of bounds, a cut or grown file, content past the caller's limit.
        eDamaged,
        // The tag does not match: the pass phrase is not the one it was sealed with (or the
        // content was changed).
        eWrongPassPhrase
    };

    // About 0.2 s here for one derivation.
    static const quint32 cIterations = 600000;
    static const quint32 cMinimumIterations = 10000;
    static const quint32 cMaximumIterations = 2 * cIterations;
    static const int cSaltLength = 16;

    // A key for a new pass phrase with a fresh random salt; invalid when no random bytes or no
    // key could be had.
    static TKey newKey(const QString &passPhrase, quint32 iterations = cIterations);
    static bool deriveKey(const QString &passPhrase, const QByteArray &salt, quint32 iterations, TKey &key);

    static bool isSealed(const QByteArray &data);
    // Whether a reader takes this many key-derivation rounds.
    static bool roundsAccepted(quint32 iterations);
    // The salt and the round count a sealed file's header asks for, read from its first bytes
    // whatever their values; false when the header is too short for them or the salt length is out
    // of bounds. For a derivation made before the file is opened, and for the words of a refusal.
    static bool keyParameters(const QByteArray &sealed, QByteArray &salt, quint32 &iterations);
    // Whether a sealed file's header holds values a reader takes and its length is the one the
    // header gives: checked before a pass phrase is asked for.
    static bool isWellFormed(const QByteArray &sealed, int maxContentBytes);
    static bool seal(const QByteArray &content, const TKey &key, QByteArray &sealed);
    // Opens a sealed file with the pass phrase. `known`, when given, is a key derived before: it is
    // used when its salt and count are the file's, and otherwise replaced by the one derived here,
    // so that many files of one backup cost one derivation.
    static EOpenResult open(const QByteArray &sealed, const QString &passPhrase, int maxContentBytes,
        QByteArray &content, TKey *known = nullptr);

    // The key as the settings keep it (behind the settings' own protection), and back.
    static QByteArray keyToBytes(const TKey &key);
    static bool keyFromBytes(const QByteArray &bytes, TKey &key);
};
