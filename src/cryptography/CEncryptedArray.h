#pragma once

#include <QByteArray>

class CCrypter;

// The encrypted byte array shared by all small encrypted data: the IV as one
// data-stream item, then the cipher text of the whole plain array as another.
// Bytes after the second item are ignored when reading.
class CEncryptedArray
{
public:
    // Sets the crypter up with `key` and `iv` (an empty IV is generated and
    // handed back) and writes the layout of `in` to `out`.
    static bool encrypt(
        CCrypter &crypter, QByteArray &key, QByteArray &iv, const QByteArray &in, QByteArray &out);
    // Reads the layout from `in` and writes the plain bytes to `out` (cleared first).
    static bool decrypt(CCrypter &crypter, const QByteArray &key, const QByteArray &in, QByteArray &out);

private:
    CEncryptedArray() = delete;
};
