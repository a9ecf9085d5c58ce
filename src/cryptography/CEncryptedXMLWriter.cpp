/*
 * Collects XML written through a stream writer in memory and then saves it, encrypted or plain.
 * The stream writer fills m_XmlData through m_Buffer, and each save takes what has gathered there.
 * Encrypted saves first choose a crypter, then fill m_EncryptedData, and touch their target only
 * after that.
 */
#include "CEncryptedXMLWriter.h"

#include "CDataStreamItem.h"
#include "IEncryption.h"
#include "fsapi/CWholeFile.h"
#include "threading/LogMessageTemplate.h"

CEncryptedXMLWriter::CEncryptedXMLWriter(IEncryption *encryption)
    : m_Encryption(encryption)
    , m_Buffer(&m_XmlData)
{
    m_Buffer.open(QIODevice::WriteOnly);
    m_XmlStreamWriter.setDevice(&m_Buffer);
}

CEncryptedXMLWriter::~CEncryptedXMLWriter()
{
    m_Encryption = nullptr;
    // The stream writer lets go of the buffer before the buffer is closed.
    m_XmlStreamWriter.setDevice(nullptr);
    m_Buffer.close();
    m_XmlData.fill('\0');
}

CEncryptedXMLWriter &CEncryptedXMLWriter::setEncryption(IEncryption *encryption)
{
    m_Encryption = encryption;
    return *this;
}

IEncryption *CEncryptedXMLWriter::chooseEncryption(IEncryption *encryption)
{
    // Tested before the crypter, so an encrypted save without any XML fails whichever crypter is
    // given.
    if (m_XmlData.isEmpty()) {
        QV_LOG_CRITICAL << "nothing to encrypt ...";
        return nullptr;
    }
    IEncryption *crypter = encryption ? encryption : m_Encryption;
    if (!crypter) {
        QV_LOG_CRITICAL << "no encryption specified ...";
    }
    return crypter;
}

bool CEncryptedXMLWriter::encryptData(IEncryption *encryption)
{
    m_EncryptedData.clear();
    if (!encryption->encrypt(m_XmlData, m_EncryptedData)) {
        QV_LOG_CRITICAL << "failed to encrypt ...";
        // Leaves no partial cipher text behind after a failure.
        m_EncryptedData.clear();
        return false;
    }
    return true;
}

bool CEncryptedXMLWriter::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // A temporary file renamed over the target once it is whole: a crash or a full disk never
    // leaves a cut file.
    const CWholeFile::TResult written = CWholeFile::write(path, bytes, CWholeFile::eOwnerOnly);
    if (!written) {
        QV_LOG_WARNING << "failed to write" << path << written.reason;
        return false;
    }
    return true;
}

bool CEncryptedXMLWriter::writeFileEncrypted(const QString &path, IEncryption *encryption)
{
    IEncryption *crypter = chooseEncryption(encryption);
    if (!crypter || !encryptData(crypter))
        return false;
    // Prefix and cipher text are joined so that both go into one atomic write; CEncryptedXMLReader
    // takes the prefix off again.
    return writeFileAtomically(path, CDataStreamItem::lengthPrefix(m_EncryptedData) + m_EncryptedData);
}

bool CEncryptedXMLWriter::writeEncrypted(QIODevice *device, IEncryption *encryption)
{
    IEncryption *crypter = chooseEncryption(encryption);
    if (!crypter)
        return false;
    // The device must not be open for writing yet, because it is opened below.
    if (!device || device->isWritable()) {
        QV_LOG_CRITICAL << "no device specified ...";
        return false;
    }
    // Encrypting comes before the opening, which truncates: if it fails, the old content is still
    // there.
    if (!encryptData(crypter))
        return false;
    if (!device->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QV_LOG_WARNING << "failed to open device ... ";
        return false;
    }
    const bool written = CDataStreamItem::write(device, m_EncryptedData);
    device->close();
    if (!written) {
        QV_LOG_WARNING << "failed to write device ...";
    }
    return written;
}

bool CEncryptedXMLWriter::writeEncrypted(QByteArray *out, IEncryption *encryption)
{
    IEncryption *crypter = chooseEncryption(encryption);
    if (!crypter)
        return false;
    if (!out) {
        QV_LOG_CRITICAL << "no array specified ...";
        return false;
    }
    if (!encryptData(crypter))
        return false;
    // The array gets the bare cipher text without a length prefix, unlike files and devices. The
    // reader's byte array overload expects it in that form.
    out->clear();
    out->append(m_EncryptedData);
    return true;
}

bool CEncryptedXMLWriter::writeFileUnencrypted(const QString &path)
{
    if (m_XmlData.isEmpty()) {
        QV_LOG_CRITICAL << "nothing to save ...";
        return false;
    }
    // Plain XML is stored without a prefix, so the file begins with the XML itself.
    return writeFileAtomically(path, m_XmlData);
}
