#pragma once

#include <QString>

class CGlobalData;

// The password of the program's own database account when its server listens on a port and the
// settings name no password: random, made at the first such start, kept in the file "dbpassword"
// of the user folder (0600, written whole). It is never logged. Once made it stays the program's
// password, also when the port is turned off again: the server's accounts keep it.
class CDatabasePassword
{
public:
    // The file that keeps it, in the user folder.
    static QString fileName(const CGlobalData *data);
    // The kept password; empty when there is none, or when what stands at the name is not the file
    // the program made (a link, a folder, another user's file, a file another name leads to, one
    // others may read, in a folder others may write): that is never read.
    static QString read(const CGlobalData *data);
    // The kept password, made first when there is none or what stands at the name is not believed
    // (read()): a new file, 0600, renamed onto the name. Empty when it cannot be made; `why` then
    // tells (without the password).
    static QString ensure(const CGlobalData *data, QString *why);
    // The server's stored form of a password ("*" and the upper-case hex of SHA-1 over SHA-1), so
    // that a statement that sets it need not hold the password itself.
    static QString storedForm(const QString &password);

private:
    CDatabasePassword() = delete;
};
