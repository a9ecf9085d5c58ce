/*
 * Derives a key code from its two inputs alone, keeping no state; bytes of the next code beyond
 * the password's length play no part.
 */
#include "CKeyCode.h"

#include <QCryptographicHash>

bool CKeyCode::compute(const QByteArray &nextCode, const QString &passwordHex, QByteArray &keyCode)
{
    const QByteArray password = QByteArray::fromHex(passwordHex.toUtf8());
    if (password.isEmpty() || nextCode.size() < password.size())
        return false;
    QByteArray combined;
    combined.reserve(password.size());
    for (int i = 0; i < password.size(); ++i) {
        // For example 0x41 with 0x42 gives 0x03, while 0x41 with 0x41 gives 0 and is stored as
        // 0x01.
        const char c = char(nextCode.at(i) ^ password.at(i));
        // A zero byte would weaken the digest's input: the rule writes 0x01 instead.
        combined.append(c == 0 ? char(1) : c);
    }
    keyCode = QCryptographicHash::hash(combined, QCryptographicHash::Md5).toHex().toUpper();
    return true;
}
