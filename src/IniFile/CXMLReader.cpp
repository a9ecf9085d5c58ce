/*
 * Loads a size-checked XML text into a DOM tree and answers look-ups by tag name from it. Both
 * ways of loading pass the raw text through CXmlBounds before the DOM parser sees it, and a failed
 * load leaves the reader empty. The named getters go through getValue(), which finds its element
 * with getNodeByTagName(); that method loads the file at m_FilePath first when nothing is loaded
 * yet. Look-ups can therefore change the object, which is why they are not const.
 */
#include "CXMLReader.h"

#include "CGlobalData.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDomElement>
#include <QDomNodeList>
#include <QFile>

CXMLReader::CXMLReader()
    : m_IsLoaded(false)
{
}

CXMLReader::~CXMLReader() { }

void CXMLReader::forget()
{
    // A reader whose last load failed must not answer from an older document.
    m_Document.clear();
    m_IsLoaded = false;
}

bool CXMLReader::loadInXMLByString(const QString &xml)
{
    // The bounds are checked on the UTF-8 form because the limit counts bytes: a text of 10
    // characters such as "é" counts as 20.
    QString reason;
    if (!CXmlBounds::check(xml.toUtf8(), TXmlLimits::document(), &reason)) {
        QV_LOG_WARNING << "Failed to parse the file into a DOM tree." << reason;
        forget();
        return false;
    }
    // The text is parsed into a local document, so m_Document and m_IsLoaded change together, and
    // only once the outcome is known. Without namespace processing a prefix stays part of the tag
    // name, so look-ups must give the name as written in the text.
    QDomDocument document;
    if (!document.setContent(xml, false)) {
        QV_LOG_WARNING << "Failed to parse the file into a DOM tree.";
        forget();
        return false;
    }
    m_Document = document;
    m_IsLoaded = true;
    return true;
}

bool CXMLReader::loadInXML(QString path)
{
    // The path is kept even when the load fails; a later look-up or a call without a path uses it
    // again.
    m_FilePath = path;
    return loadInXML();
}

bool CXMLReader::loadInXML()
{
    if (m_FilePath.isEmpty()) {
        qvPrintAssert("m_FilePath.length() > 0", __FILE__, __LINE__);
        forget();
        return false;
    }
    // Forgetting before the file is opened means that the early return below leaves no older
    // document behind.
    forget();
    QFile file(m_FilePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QV_LOG_WARNING << "Failed to open file for reading.";
        return false;
    }
    // One byte past the bound is enough to know the file passes it.
    const QByteArray bytes = file.read(qint64(TXmlLimits::document().maxBytes) + 1);
    file.close();
    QString reason;
    if (!CXmlBounds::check(bytes, TXmlLimits::document(), &reason)) {
        QV_LOG_WARNING << "Failed to parse the file into a DOM tree." << reason << m_FilePath;
        forget();
        return false;
    }
    // The parser gets bytes here, not a QString, so it works out the encoding itself from the XML
    // declaration or byte order mark.
    const bool parsed = m_Document.setContent(bytes, false);
    if (!parsed) {
        QV_LOG_WARNING << "Failed to parse the file into a DOM tree.";
        forget();
        return false;
    }
    m_IsLoaded = true;
    return true;
}

QDomNode CXMLReader::getNodeByTagName(const QString &tag)
{
    // The result of this load needs no check: after a failure the document is empty, the list has
    // no nodes and the caller gets a null node. As m_IsLoaded then stays false, the next look-up
    // tries the file again.
    if (!m_IsLoaded)
        loadInXML();
    const QDomNodeList nodes = m_Document.elementsByTagName(tag);
    if (nodes.isEmpty())
        return QDomNode();
    return nodes.at(0);
}

QString CXMLReader::getValue(const QString &tag)
{
    const QDomNode node = getNodeByTagName(tag);
    if (node.isNull() || !node.isElement())
        return QString();
    // text() joins the text of nested elements too: for <a>x<b>y</b></a> the value of "a" is "xy".
    return node.toElement().text();
}

QString CXMLReader::getValueByTag(const QString &tag)
{
    return getValue(tag);
}

// Unlike the look-ups, this starts no load. Nested elements are indented by one space per level.
QString CXMLReader::toString() const
{
    return m_Document.toString(1);
}

// This getter and those below differ only in the tag they ask for, which comes from the global
// data. Since getValue() is virtual, a subclass that overrides it changes the answers of them all.
// An empty answer can mean an absent element, an empty one or a failed load; isLoaded() tells the
// last case apart.
QString CXMLReader::getLogPageSize()
{
    return getValue(QV2GlobalData()->cXMLIniTagLogPageSize());
}
QString CXMLReader::getAuthentication()
{
    return getValue(QV2GlobalData()->cXMLIniTagAuthentication());
}
QString CXMLReader::getVersionCount()
{
    return getValue(QV2GlobalData()->cXMLIniTagVersionCount());
}
QString CXMLReader::getClientVersion()
{
    return getValue(QV2GlobalData()->cXMLIniTagClientVersion());
}
QString CXMLReader::getDistributor()
{
    return getValue(QV2GlobalData()->cXMLIniTagDistributor());
}
QString CXMLReader::getInvitorClientVersion()
{
    return getValue(QV2GlobalData()->cXMLIniTagInvitorClientVersion());
}
QString CXMLReader::getOwnerName()
{
    return getValue(QV2GlobalData()->cXMLIniTagSpaceOwnerName());
}
QString CXMLReader::getSpaceOrigName()
{
    return getValue(QV2GlobalData()->cXMLIniTagSpaceOrigName());
}
QString CXMLReader::getSpaceRights()
{
    return getValue(QV2GlobalData()->cXMLIniTagSpaceRights());
}
QString CXMLReader::getSpaceType()
{
    return getValue(QV2GlobalData()->cXMLIniTagSpaceType());
}
QString CXMLReader::getSpaceRegVersion()
{
    return getValue(QV2GlobalData()->cXMLIniTagRegSpaceVersion());
}
// The tag here is the one for a corrupted space's version; getSpaceRegVersion() reads a different
// one.
QString CXMLReader::getSpaceVersion()
{
    return getValue(QV2GlobalData()->cXMLIniTagCorruptedSpaceVersion());
}
QString CXMLReader::getSpacePassword()
{
    return getValue(QV2GlobalData()->cXMLIniTagSpacePassword());
}
QString CXMLReader::getUpdateAvailable()
{
    return getValue(QV2GlobalData()->cXMLIniTagUpdateAvailable());
}
QString CXMLReader::getRegServerPath()
{
    return getValue(QV2GlobalData()->cXMLIniTagRegServerPath());
}
QString CXMLReader::getRegServerUrl()
{
    return getValue(QV2GlobalData()->cXMLIniTagRegServerUrl());
}
QString CXMLReader::getRegServerName()
{
    return getValue(QV2GlobalData()->cXMLIniTagRegServerName());
}
QString CXMLReader::getGlobalDeviceID()
{
    return getValue(QV2GlobalData()->cXMLIniTagGlobalDeviceID());
}
QString CXMLReader::getOwnerID()
{
    return getValue(QV2GlobalData()->cXMLIniTagOwner());
}
QString CXMLReader::getKey()
{
    return getValue(QV2GlobalData()->cXMLIniTagKey());
}
QString CXMLReader::getCreatorID()
{
    return getValue(QV2GlobalData()->cXMLIniTagCreatorID());
}
QString CXMLReader::getGlobalID()
{
    return getValue(QV2GlobalData()->cXMLIniTagGlobalID());
}
// Numbers are handed out as text, so converting them and handling bad digits is up to the caller.
QString CXMLReader::getRequiredBuildNumber()
{
    return getValue(QV2GlobalData()->cXMLIniTagRequiredBuildNumber());
}
QString CXMLReader::getURL()
{
    return getValue(QV2GlobalData()->cXMLIniTagUrl());
}
QString CXMLReader::getSpaceName()
{
    return getValue(QV2GlobalData()->cXMLIniTagSpaceName());
}
// Returns the element's text as it stands; no hash is computed here or in getMD5Passwd().
QString CXMLReader::getSHA256Passwd()
{
    return getValue(QV2GlobalData()->cXMLIniTagSHA256Password());
}
QString CXMLReader::getMD5Passwd()
{
    return getValue(QV2GlobalData()->cXMLIniTagMd5Password());
}
QString CXMLReader::getDeviceID()
{
    return getValue(QV2GlobalData()->cXMLIniTagDeviceID());
}
QString CXMLReader::getDeviceName()
{
    return getValue(QV2GlobalData()->cXMLIniTagDeviceName());
}
QString CXMLReader::getUserID()
{
    return getValue(QV2GlobalData()->cXMLIniTagUserID());
}
QString CXMLReader::getUserEmail()
{
    return getValue(QV2GlobalData()->cXMLIniTagUserEmail());
}
QString CXMLReader::getUserName()
{
    return getValue(QV2GlobalData()->cXMLIniTagUserName());
}
