#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

class IEncryption;
class QIODevice;

// Collects an XML document written through m_XmlStreamWriter and stores it
// encrypted (file, device, byte array) or plain (file). Borrows its crypter.
// Files are replaced atomically and readable by the owner only.
class CEncryptedXMLWriter
{
public:
    explicit CEncryptedXMLWriter(IEncryption *encryption = nullptr);
    virtual ~CEncryptedXMLWriter();

    QXmlStreamWriter m_XmlStreamWriter;

    CEncryptedXMLWriter &setEncryption(IEncryption *encryption);

    bool writeFileEncrypted(const QString &path, IEncryption *encryption = nullptr);
    bool writeEncrypted(QIODevice *device, IEncryption *encryption = nullptr);
    bool writeEncrypted(QByteArray *out, IEncryption *encryption = nullptr);
    bool writeFileUnencrypted(const QString &path);

    const QByteArray &getXmlData() const { return m_XmlData; }

    // Writes `bytes` to `path` through a temporary file renamed into place,
    // mode 0600: a crash never leaves a cut file, nobody else may read it.
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes);

private:
    CEncryptedXMLWriter(const CEncryptedXMLWriter &) = delete;
    CEncryptedXMLWriter &operator=(const CEncryptedXMLWriter &) = delete;

    // The crypter of an encrypted write (the given one, else the writer's); null,
    // and logged, when there is nothing to write or no crypter.
    IEncryption *chooseEncryption(IEncryption *encryption);
    bool encryptData(IEncryption *encryption);

    IEncryption *m_Encryption;
    QByteArray m_XmlData;
    QByteArray m_EncryptedData;
    QBuffer m_Buffer;
};
