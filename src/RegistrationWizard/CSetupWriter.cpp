#include "CSetupWriter.h"
#include "threading/CXmlBounds.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QFile>
#include <QTextStream>

const QString C_XML_REG_Name = QStringLiteral("regstate");
const QString C_XML_REG_VERSION = QStringLiteral("version");
const QString C_XML_REG_UserName = QStringLiteral("username");
const QString C_XML_REG_UserEMail = QStringLiteral("email");
const QString C_XML_REG_UserComp = QStringLiteral("userComplete");
const QString C_XML_REG_PublishEMail = QStringLiteral("publishEmail");
const QString C_XML_INI_NAME = QStringLiteral("name");
const QString C_XML_INI_DISTRIBUTOR = QStringLiteral("distributor");
const QString C_XML_INI_VERSION = QStringLiteral("version");
const QString C_XML_INI_REGSERVERNAME = QStringLiteral("regserverName");
const QString C_XML_INI_REGSERVERURL = QStringLiteral("regserverURL");
const QString C_XML_INI_INTERNETSERVERURL = QStringLiteral("internetServer");

namespace {

const char *const cRootTag = "document";
const char *const cSetupIniFile = "SetupIniFile";
const char *const cFileVersion = "1.0";
const char *const cDefaultDistributor = "ZEK";
const char *const cDefaultRegServerName = "regServer1";

} // namespace

CSetupWriter::CSetupWriter()
    : m_Loaded(false)
{
}

CSetupWriter::CSetupWriter(const QString &filePath)
    : m_Loaded(false)
    , m_FilePath(filePath)
{
}

CSetupWriter::~CSetupWriter() = default;

QString CSetupWriter::defaultRegServerURL()
{
    return QStringLiteral("https://reg.quorvex.net");
}

QString CSetupWriter::defaultInternetServerURL()
{
    return QStringLiteral("https://check.quorvex.net/scheck");
}

void CSetupWriter::createRegStateFile(
    const QString &path, bool complete, QString userName, QString email, bool publishEmail)
{
    m_Document = QDomDocument();
    QDomElement root = m_Document.createElement(QString::fromLatin1(cRootTag));
    root.setAttribute(C_XML_REG_Name, QString::fromLatin1(cSetupIniFile));
    root.setAttribute(C_XML_REG_VERSION, QString::fromLatin1(cFileVersion));
    m_Document.appendChild(root);
    addElement(root, C_XML_REG_UserName, userName);
    addElement(root, C_XML_REG_UserEMail, email);
    addElement(root, C_XML_REG_UserComp, complete);
    addElement(root, C_XML_REG_PublishEMail, publishEmail);
    createFile(path);
}

void CSetupWriter::createDistrFile(const QString &path)
{
    m_Document = QDomDocument();
    QDomElement root = m_Document.createElement(QString::fromLatin1(cRootTag));
    root.setAttribute(C_XML_INI_NAME, QString::fromLatin1(cSetupIniFile));
    root.setAttribute(C_XML_INI_DISTRIBUTOR, QString::fromLatin1(cDefaultDistributor));
    root.setAttribute(C_XML_INI_VERSION, QString::fromLatin1(cFileVersion));
    m_Document.appendChild(root);
    addElement(root, C_XML_INI_REGSERVERNAME, QString::fromLatin1(cDefaultRegServerName));
    addElement(root, C_XML_INI_REGSERVERURL, defaultRegServerURL());
    addElement(root, C_XML_INI_INTERNETSERVERURL, defaultInternetServerURL());
    createFile(path);
}

void CSetupWriter::createFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QV_LOG_DEBUG << "Failed to open file for writing.";
        return;
    }
    QTextStream stream(&file);
    // The reader takes a file without declaration as UTF-8, so it is written as such.
    stream.setCodec("UTF-8");
    m_Document.save(stream, 1);
    stream.flush();
    file.close();
}

void CSetupWriter::addElement(QDomElement parent, QString name, QVariant value)
{
    QDomElement element = m_Document.createElement(name);
    element.appendChild(m_Document.createTextNode(value.toString()));
    parent.appendChild(element);
}

bool CSetupWriter::loadInXML()
{
    if (m_FilePath.length() <= 0) {
        QV_PRINT_ASSERT(m_FilePath.length() > 0);
        return false;
    }
    QFile file(m_FilePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QV_LOG_WARNING << "Failed to open file for reading.";
        return false;
    }
    // One byte past the bound is enough to know the file passes it.
    const QByteArray bytes = file.read(qint64(TXmlLimits::document().maxBytes) + 1);
    file.close();
    QString reason;
    if (!CXmlBounds::check(bytes, TXmlLimits::document(), &reason) || !m_Document.setContent(bytes)) {
        QV_LOG_WARNING << "Failed to parse the file into a DOM tree." << reason;
        m_Document.clear();
        return false;
    }
    m_Loaded = true;
    return true;
}

QString CSetupWriter::getValue(const QString &tag)
{
    if (!m_Loaded && !loadInXML())
        return QString();
    const QDomNodeList nodes = m_Document.elementsByTagName(tag);
    if (nodes.isEmpty())
        return QString();
    return nodes.at(0).toElement().text();
}

QString CSetupWriter::getAttribute(const QString &attribute, const QString &elementID)
{
    if (!m_Loaded && !loadInXML())
        return QString();
    const QDomElement element
        = elementID.isEmpty() ? m_Document.documentElement() : m_Document.elementById(elementID);
    if (element.isNull())
        return QString();
    return element.attribute(attribute);
}
