/*
 * Packs an IV and a cipher text into one array and unpacks them again, with the crypter set up
 * anew on every call. Callers must go by the return value.
 */
#include "CEncryptedArray.h"

#include "CCrypter.h"
#include "CDataStreamItem.h"
#include "threading/LogMessageTemplate.h"

bool CEncryptedArray::encrypt(
    CCrypter &crypter, QByteArray &key, QByteArray &iv, const QByteArray &in, QByteArray &out)
{
    out.clear();
    if (!crypter.initEncryption(key, iv)) {
        QV_LOG_CRITICAL << "failed to init encryption ...";
        return false;
    }
    // Written only after initEncryption, which may have just generated the IV.
    CDataStreamItem::append(out, iv);
    QByteArray cipherText;
    const bool ok = crypter.encryptAll(in, cipherText);
    CDataStreamItem::append(out, cipherText);
    return ok;
}

bool CEncryptedArray::decrypt(CCrypter &crypter, const QByteArray &key, const QByteArray &in, QByteArray &out)
{
    out.clear();
    qint64 position = 0;
    QByteArray iv;
    // The read status is not consulted: a cut or null item leaves the array empty, and the
    // crypter's answer decides.
    CDataStreamItem::read(in, position, iv);
    if (!crypter.initDecryption(key, iv)) {
        QV_LOG_WARNING << "failed to init decryption ...";
        return false;
    }
    QByteArray cipherText;
    CDataStreamItem::read(in, position, cipherText);
    // An empty item (cut or null) is no valid cipher text: the padding check fails on it.
    if (!crypter.decryptAll(cipherText, out)) {
        out.clear();
        QV_LOG_WARNING << "failed to decrypt ...";
        return false;
    }
    return true;
}
