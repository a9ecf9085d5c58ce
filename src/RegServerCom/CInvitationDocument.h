#pragma once

#include <QByteArray>
#include <QString>

// The invitation document that members send each other through the
// registration server: the armoured text "-----BEGIN INVITATION DOCUMENT-----",
// "Version: 1.0", an empty line, the hexadecimal form of the UTF-8 XML and
// "-----END INVITATION DOCUMENT-----", each line ended by the four characters
// backslash, "r", backslash, "n". Received documents are untrusted: whatever
// does not match the form exactly, or is larger than cMaxTextSize, is refused.
class CInvitationDocument
{
public:
    // The longest armoured text taken (an invitation is a few kilobytes).
    static const int cMaxTextSize = 1024 * 1024;

    // The armoured text of an XML document (UTF-8 bytes).
    static QString armour(const QByteArray &xml);
    // The stored form of an armoured text: the document's XML without its own
    // declaration "<?xml version="1.0"?>", inside "<document distributor="Zek" version="1.0">"
    // with the declaration "<?xml version="1.0" encoding="UTF-8"?>" in front. False when the
    // text is not an invitation document.
    static bool extract(const QString &armoured, QString &stored);

    // The hexadecimal digits of an armoured text (either case, possibly none); false when the
    // text is not exactly an invitation document (nothing before or after it, not even a line feed).
    static bool hexDigits(const QString &armoured, QString &hex);

    // Loads a stored form; false when its XML does not parse.
    bool load(const QString &stored);
    // Text of the first element of that name; empty when there is none.
    QString value(const QString &tag) const;
    // The "Command" number, 0 when it is missing or no number.
    int command() const;

private:
    QString m_Stored;
    bool m_Loaded = false;
};
