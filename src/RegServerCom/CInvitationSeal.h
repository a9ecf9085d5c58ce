#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CEncryptedXMLReader;

// What an invitation gives the invited member to reach the space: the depot's address, the space
// key and the rights, sealed under a password the inviter chose when the invitation asks for one.
// A CBC decryption under a wrong password ends with a valid padding about once in 256 tries, so a
// password counts as right only when every element it opens has the form an invitation holds;
// the same forms are asked of a plain invitation before it is joined.
class CInvitationSeal
{
public:
    // The elements a password seals, in the order they are opened.
    static QStringList sealedTags();

    // A depot address: UTF-8 text without control characters, of a scheme this version speaks,
    // naming a host.
    static bool isDepotAddress(const QByteArray &utf8);
    static bool isDepotAddress(const QString &url);
    // A space key: printable ASCII of a length the space cipher takes.
    static bool isSpaceKey(const QByteArray &key);
    // A rights word: a decimal number of the right flags only.
    static bool isSpaceRights(const QString &text);

    // Whether the three values of a plain invitation have their forms; `refused`, when given,
    // gets the element that has not.
    static bool holdsAccess(
        const QString &url, const QByteArray &key, const QString &rights, QString *refused = nullptr);

    // Opens the sealed elements of the loaded invitation with `password` and writes them plain
    // into the reader; false, the reader unchanged, unless each of them opens to its form.
    static bool open(CEncryptedXMLReader &reader, const QString &password);
    // The decision alone, for the document text as it is stored.
    static bool opens(const QString &document, const QString &password);
};
