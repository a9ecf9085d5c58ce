/*
 * Turns a file, device or byte array into a DOM tree that is then searched by tag name. Encrypted
 * reads put their input in m_RawData, decrypt it or copy plain data into m_XmlData, and parse
 * that; the unencrypted file read fills m_XmlData directly. These reads empty the reader before
 * they take in data, and m_IsLoaded is set only after a successful parse, so look-ups after a
 * failed parse find no document. Loading from a string skips the buffers and replaces the document
 * only on success.
 */
#include "CEncryptedXMLReader.h"

#include "CDataStreamItem.h"
#include "IEncryption.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QFile>

namespace {

// The match is exact from the first byte: XML that has no declaration, or has a blank before it,
// counts as encrypted.
const char cXmlPrefix[] = "<?xml version=";

} // namespace

CEncryptedXMLReader::CEncryptedXMLReader(IEncryption *encryption)
    : m_Encryption(encryption)
    , m_IsLoaded(false)
    , m_PlainExpected(false)
    , m_PlainRefused(false)
    , m_FailureLevel(QtWarningMsg)
{
}

CEncryptedXMLReader &CEncryptedXMLReader::setPlainExpected(bool expected)
{
    m_PlainExpected = expected;
    return *this;
}

CEncryptedXMLReader &CEncryptedXMLReader::setPlainRefused(bool refused)
{
    m_PlainRefused = refused;
    return *this;
}

CEncryptedXMLReader &CEncryptedXMLReader::setFailureLevel(QtMsgType level)
{
    m_FailureLevel = level;
    return *this;
}

// Returns false so that a reader can log, keep the reason and leave in a single return statement.
bool CEncryptedXMLReader::fail(const QString &reason)
{
    m_Failure = reason;
    QV_LOG(m_FailureLevel).noquote() << reason;
    return false;
}

CEncryptedXMLReader::~CEncryptedXMLReader()
{
    // The crypter is borrowed, so the pointer is dropped and nothing is deleted.
    m_Encryption = nullptr;
    m_XmlData.fill('\0');
}

CEncryptedXMLReader &CEncryptedXMLReader::setEncryption(IEncryption *encryption)
{
    m_Encryption = encryption;
    return *this;
}

bool CEncryptedXMLReader::isEncryptedData(const QByteArray &data)
{
    return !data.isEmpty() && !data.startsWith(cXmlPrefix);
}

bool CEncryptedXMLReader::isEncryptedXML() const
{
    // False while m_RawData is empty, as it is before the first read and after
    // readFileUnEncrypted.
    return isEncryptedData(m_RawData);
}

void CEncryptedXMLReader::reset()
{
    m_IsLoaded = false;
    m_Failure.clear();
    m_RawData.clear();
    m_XmlData.clear();
    m_Document.clear();
}

QByteArray CEncryptedXMLReader::readRaw(QIODevice *device, bool reopen)
{
    // An encrypted file is one length-prefixed item; plain XML read as an item
    // gives a length far past the end and hence nothing, so it is read whole.
    QByteArray item;
    // Plain XML starts with "<?xm", which as a length is 0x3C3F786D, about 1.01 billion. On a
    // device of known size the item reader refuses that before allocating. Bytes behind a complete
    // item are ignored.
    CDataStreamItem::read(device, item);
    if (!item.isEmpty())
        return item;
    // Reached for an empty or null item as well, so a file of four zero bytes comes back as those
    // four bytes. The item reader has consumed the prefix, so reading must start again from the
    // beginning.
    if (reopen) {
        device->close();
        if (!device->open(QIODevice::ReadOnly))
            return QByteArray();
    } else if (!device->seek(0)) {
        return QByteArray();
    }
    return device->readAll();
}

bool CEncryptedXMLReader::readFile(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("failed to open \"%1\"").arg(path));
    // No document of ours comes near the bound: a larger file is not read into memory at all.
    if (file.size() > TXmlLimits::document().maxBytes)
        return fail(
            QStringLiteral("file too large to be read: \"%1\" (%2 bytes)").arg(path).arg(file.size()));
    data = readRaw(&file, false);
    file.close();
    return true;
}

// Called first by each encrypted read. Without a crypter it returns before the reset, so a
// document loaded earlier stays available.
IEncryption *CEncryptedXMLReader::beginEncryptedRead(IEncryption *encryption)
{
    IEncryption *crypter = encryption ? encryption : m_Encryption;
    if (!crypter) {
        QV_LOG_CRITICAL << "no encryption specified ...";
        return nullptr;
    }
    reset();
    return crypter;
}

bool CEncryptedXMLReader::readFileEncrypted(const QString &path, IEncryption *encryption)
{
    IEncryption *crypter = beginEncryptedRead(encryption);
    if (!crypter || !readFile(path, m_RawData))
        return false;
    if (m_RawData.isEmpty())
        return fail(QStringLiteral("empty file: \"%1\"").arg(path));
    // The emptiness test has to come first, since an empty array would also satisfy this one with
    // 0 == 0.
    if (m_RawData.count('\0') == m_RawData.size())
        return fail(QStringLiteral("file only contains %1 null values: %2").arg(m_RawData.size()).arg(path));
    return decryptAndParse(crypter);
}

bool CEncryptedXMLReader::readFileUnEncrypted(const QString &path)
{
    reset();
    return readFile(path, m_XmlData) && parse();
}

bool CEncryptedXMLReader::readEncrypted(QIODevice *device, IEncryption *encryption)
{
    IEncryption *crypter = beginEncryptedRead(encryption);
    if (!crypter)
        return false;
    // The device is opened and closed here, so the caller hands it over unopened.
    if (!device || !device->open(QIODevice::ReadOnly))
        return fail(QStringLiteral("failed to open device ..."));
    m_RawData = readRaw(device, true);
    device->close();
    return decryptAndParse(crypter);
}

bool CEncryptedXMLReader::readEncrypted(const QByteArray &data, IEncryption *encryption)
{
    IEncryption *crypter = beginEncryptedRead(encryption);
    if (!crypter)
        return false;
    m_RawData = data;
    return decryptAndParse(crypter);
}

bool CEncryptedXMLReader::decryptAndParse(IEncryption *encryption)
{
    // Empty data counts as not encrypted and takes the plain route. A refusal is tested first and
    // wins over setPlainExpected.
    if (!isEncryptedData(m_RawData)) {
        if (m_PlainRefused)
            return fail(QStringLiteral("found non encrypted xml data ..., refused"));
        if (m_PlainExpected)
            QV_LOG_DEBUG << "found non encrypted xml data ...";
        else
            QV_LOG_WARNING << "found non encrypted xml data ...";
        m_XmlData = m_RawData;
    } else if (!encryption->decrypt(m_RawData, m_XmlData)) {
        // Drops whatever a failed decryption may have left in the output.
        m_XmlData.clear();
        return fail(QStringLiteral("failed to decrypt ..."));
    }
    return parse();
}

bool CEncryptedXMLReader::parse()
{
    QString reason;
    // Runs on the decrypted bytes before the DOM is built, since the tree is what would cost
    // memory. m_IsLoaded is still false here from the reset.
    if (!CXmlBounds::check(m_XmlData, TXmlLimits::document(), &reason)) {
        m_XmlData.fill('\0');
        m_XmlData.clear();
        return fail(QStringLiteral("failed to read in xml data: %1").arg(reason));
    }
    QString error;
    int line = 0;
    int column = 0;
    // Namespace processing is off, so a prefix stays part of the tag name: <a:b> is found as
    // "a:b".
    if (!m_Document.setContent(m_XmlData, false, &error, &line, &column)) {
        m_Document.clear();
        return fail(QStringLiteral("failed to read in xml data (line %1, column %2: %3)")
                        .arg(line)
                        .arg(column)
                        .arg(error));
    }
    m_IsLoaded = true;
    return true;
}

bool CEncryptedXMLReader::loadInUnencryptedXMLByString(const QString &xml)
{
    QString reason;
    // The check works on UTF-8 bytes, so the string is converted for it; the parser below takes
    // the string itself.
    if (!CXmlBounds::check(xml.toUtf8(), TXmlLimits::document(), &reason)) {
        m_Failure = reason;
        QV_LOG(m_FailureLevel).noquote() << "Failed to parse the file into a DOM tree." << reason;
        return false;
    }
    // Parsed into a local document first, so that a failure leaves the reader's current document
    // and its loaded state as they were.
    QDomDocument document;
    if (!document.setContent(xml, false)) {
        m_Failure = QStringLiteral("Failed to parse the file into a DOM tree.");
        QV_LOG(m_FailureLevel).noquote() << m_Failure;
        return false;
    }
    m_Failure.clear();
    m_Document = document;
    m_IsLoaded = true;
    return true;
}

bool CEncryptedXMLReader::hasDocument() const
{
    if (!m_IsLoaded) {
        QV_LOG_CRITICAL << "no data supplied ...";
        return false;
    }
    return true;
}

bool CEncryptedXMLReader::getDocument(QDomDocument &document)
{
    if (!hasDocument())
        return false;
    // QDom objects share their tree: a change made through the handed-out document shows in this
    // reader, and the other way round.
    document = m_Document;
    return true;
}

bool CEncryptedXMLReader::firstElement(const QString &tag, QDomElement &element, bool optional) const
{
    // Searches the whole tree in document order, at any depth, so with repeated tags the first one
    // counts.
    const QDomNodeList nodes = m_Document.elementsByTagName(tag);
    if (nodes.isEmpty()) {
        QV_LOG(optional ? QtDebugMsg : QtWarningMsg) << "tag" << tag << "not found ...";
        return false;
    }
    element = nodes.at(0).toElement();
    return true;
}

bool CEncryptedXMLReader::getValue(const QString &tag, QString &value) const
{
    QDomElement element;
    if (!hasDocument() || !firstElement(tag, element))
        return false;
    // Takes the text of the element and all its descendants. `value` is written only on success.
    value = element.text();
    return true;
}

bool CEncryptedXMLReader::getOptionalValue(const QString &tag, QString &value) const
{
    QDomElement element;
    // When the element is missing `value` keeps what the caller put in, so a default can be set
    // beforehand. Asking before a document is loaded is still logged as critical.
    if (!hasDocument() || !firstElement(tag, element, true))
        return false;
    value = element.text();
    return true;
}

bool CEncryptedXMLReader::getAttribute(const QString &tag, const QString &attribute, QString &value)
{
    QDomElement element;
    if (!hasDocument() || !firstElement(tag, element))
        return false;
    // True says only that the element exists; a missing attribute gives an empty string.
    value = element.attribute(attribute, QLatin1String(""));
    return true;
}

bool CEncryptedXMLReader::getAttributes(const QString &tag, QMap<QString, QString> &attributes)
{
    QDomElement element;
    if (!hasDocument() || !firstElement(tag, element))
        return false;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attr = map.item(i).toAttr();
        // The map is not cleared first: entries of the same name are overwritten, others stay.
        attributes.insert(attr.name(), attr.value());
    }
    return true;
}

bool CEncryptedXMLReader::replaceText(const QString &tag, const QString &text)
{
    if (!m_IsLoaded) {
        qvPrintAssert("m_IsLoaded", __FILE__, __LINE__);
        return false;
    }
    QDomElement element;
    if (!firstElement(tag, element))
        return false;
    // Only the first child is exchanged: "new" turns <a>old<b/></a> into <a>new<b/></a>. An
    // element without children has nothing to exchange, so the answer is false.
    const QDomNode first = element.firstChild();
    if (first.isNull())
        return false;
    const QDomText node = m_Document.createTextNode(text);
    // replaceChild returns the node it took out, or a null node when it failed.
    return !element.replaceChild(node, first).isNull();
}
