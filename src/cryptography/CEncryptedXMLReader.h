#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QMap>
#include <QString>

class IEncryption;
class QIODevice;

// Reads an XML document from a file, a device or a byte array, encrypted as a
// whole or plain, and answers look-ups by tag name. Borrows its crypter. Every
// document passes the XML bound (CXmlBounds) before it is parsed.
class CEncryptedXMLReader
{
public:
    explicit CEncryptedXMLReader(IEncryption *encryption = nullptr);
    virtual ~CEncryptedXMLReader();

    CEncryptedXMLReader &setEncryption(IEncryption *encryption);
    // For files that are plain by design, though the encrypted reads take them (the WebDAV host
    // settings): their plain data is noted at debug level, not as a critical matter.
    CEncryptedXMLReader &setPlainExpected(bool expected);
    // For files the program only ever writes encrypted (the space access files): plain data is
    // refused by the encrypted reads.
    CEncryptedXMLReader &setPlainRefused(bool refused);
    // The level of the log lines of a failed read (a warning unless set: what is read is a file
    // of the disk's or an answer from outside, never the program's fault): a caller that reports
    // the failure itself, naming the file, logs them lower.
    CEncryptedXMLReader &setFailureLevel(QtMsgType level);
    // Why the last read failed, in a few words for a log line; empty after one that succeeded.
    QString failure() const { return m_Failure; }

    bool readFileEncrypted(const QString &path, IEncryption *encryption = nullptr);
    bool readFileUnEncrypted(const QString &path);
    bool readEncrypted(QIODevice *device, IEncryption *encryption = nullptr);
    bool readEncrypted(const QByteArray &data, IEncryption *encryption = nullptr);
    bool loadInUnencryptedXMLByString(const QString &xml);

    bool isEncryptedXML() const;
    bool getDocument(QDomDocument &document);
    // A missing element is logged as a warning: the document is damaged, or not of this kind.
    bool getValue(const QString &tag, QString &value) const;
    // The same for an element a document may leave out (its reader has a default): its absence
    // is noted at debug level only.
    bool getOptionalValue(const QString &tag, QString &value) const;
    bool getAttribute(const QString &tag, const QString &attribute, QString &value);
    bool getAttributes(const QString &tag, QMap<QString, QString> &attributes);
    bool replaceText(const QString &tag, const QString &text);

    // Data counts as encrypted when it is not empty and does not begin with "<?xml version=".
    static bool isEncryptedData(const QByteArray &data);

private:
    CEncryptedXMLReader(const CEncryptedXMLReader &) = delete;
    CEncryptedXMLReader &operator=(const CEncryptedXMLReader &) = delete;

    void reset();
    // The crypter of an encrypted read (the given one, else the reader's), the
    // reader emptied for it; null, and logged, when there is none.
    IEncryption *beginEncryptedRead(IEncryption *encryption);
    // False, and logged, before a document is loaded.
    bool hasDocument() const;
    bool decryptAndParse(IEncryption *encryption);
    bool parse();
    bool firstElement(const QString &tag, QDomElement &element, bool optional = false) const;
    static QByteArray readRaw(QIODevice *device, bool reopen);
    // The raw content of a file; false, and logged, when it cannot be opened.
    bool readFile(const QString &path, QByteArray &data);
    // Logs a failed read at the failure level and keeps its reason; false.
    bool fail(const QString &reason);

    IEncryption *m_Encryption;
    QByteArray m_XmlData;
    QByteArray m_RawData;
    QDomDocument m_Document;
    bool m_IsLoaded;
    bool m_PlainExpected;
    bool m_PlainRefused;
    QtMsgType m_FailureLevel;
    QString m_Failure;
};
