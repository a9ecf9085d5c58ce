#pragma once

#include <QByteArray>

// Encrypts and decrypts small byte arrays without telling where the key comes
// from. Whoever creates an implementation owns it.
class IEncryption
{
public:
    virtual ~IEncryption() { }
    virtual bool encrypt(const QByteArray &in, QByteArray &out) = 0;
    virtual bool decrypt(const QByteArray &in, QByteArray &out) = 0;
};
