#pragma once

#include <QByteArray>
#include <QString>

// The own hosting protocol's key code: every request after a login proves the
// depot password by combining it with the next code of the server's previous
// reply. One place for the rule, used by the transfers, the logical protocols,
// the physical protocol's repeated requests and the core.
class CKeyCode
{
public:
    // The key code for the next request: each byte of the hex-decoded password
    // combined (XOR, a zero byte becoming 0x01) with the same byte of the next
    // code (already hex-decoded), then MD5 as 32 upper-case hex characters.
    // False, and keyCode left unchanged, without a password, or when the next code
    // is shorter than the password: a server's short code must not make us read past
    // its end.
    static bool compute(const QByteArray &nextCode, const QString &passwordHex, QByteArray &keyCode);
};
