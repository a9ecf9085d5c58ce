#include "CSpaceCookieFile.h"

#include "CGlobalData.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "fsapi/CFSOperations.h"
#include "threading/CException.h"
#include "threading/CLogThrottle.h"
#include "threading/LogMessageTemplate.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cxxabi.h>
#include <exception>
#include <limits>
#include <sys/stat.h>

namespace {

const QString cCreatedFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss:zzz");

CEncryptionSettings cookieEncryptionSettings()
{
    return CEncryptionSettings(
        CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7);
}

// The global space ids a cookie file held when it was last read, with what identified the file
// then: reading means decrypting, and the synchroniser asks before every event.
struct SCookieRead
{
    quint64 node = 0;
    qint64 size = -1;
    qint64 changed = 0;
    qint64 modified = 0;
    QStringList globalSpaceIDs;
};

QMutex s_CookieReadsMutex;
QHash<QString, SCookieRead> s_CookieReads;

// The watcher, the scanner and the synchroniser ask before every deletion and event: while a
// space's folder is away or replaced, each folder's line is written once a while, with how many
// were held back since.
bool admitFolderLine(const QString &key, QString &heldBackNote)
{
    static QMutex mutex;
    static CLogThrottle throttle;
    static QElapsedTimer clock;
    QMutexLocker locker(&mutex);
    if (!clock.isValid())
        clock.start();
    int heldBack = 0;
    const bool admitted = throttle.admit(key, clock.elapsed(), &heldBack);
    heldBackNote
        = heldBack > 0 ? QStringLiteral("(%1 more since the last such line)").arg(heldBack) : QString();
    return admitted;
}

} // namespace

bool CSpaceCookieFile::isSpaceFolderOf(const QString &spaceRoot, const QString &globalSpaceID)
{
    if (spaceRoot.isEmpty() || globalSpaceID.isEmpty())
        return false;
    const CGlobalData *data = QV2GlobalData();
    const QString relative = data
        ? data->getDefaultSpaceCookieFilePath() + data->getDefaultSpaceCookieFileName()
        : QStringLiteral(".quorvex/.quorvex.spacecookie");
    const QString path
        = (spaceRoot.endsWith(QLatin1Char('/')) ? spaceRoot : spaceRoot + QLatin1Char('/')) + relative;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        QString heldBack;
        if (admitFolderLine(QStringLiteral("none:") + spaceRoot, heldBack))
            QV_LOG_WARNING << "space folder holds no space cookie:" << spaceRoot << qPrintable(heldBack);
        return false;
    }
    SCookieRead read;
    read.node = quint64(st.st_ino);
    read.size = qint64(st.st_size);
    read.changed = qint64(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    read.modified = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    bool known = false;
    {
        QMutexLocker locker(&s_CookieReadsMutex);
        const auto it = s_CookieReads.constFind(path);
        if (it != s_CookieReads.constEnd() && it->node == read.node && it->size == read.size
            && it->changed == read.changed && it->modified == read.modified) {
            read.globalSpaceIDs = it->globalSpaceIDs;
            known = true;
        }
    }
    if (!known) {
        if (!data) {
            QV_LOG_CRITICAL << "no global data to read the space cookie of" << spaceRoot;
            return false;
        }
        CSpaceCookieFile file(path);
        if (file.loadFile()) {
            for (auto it = file.m_Cookies.constBegin(); it != file.m_Cookies.constEnd(); ++it)
                read.globalSpaceIDs.append(it.value().m_Identification.m_GlobalSpaceID);
        }
        QMutexLocker locker(&s_CookieReadsMutex);
        s_CookieReads.insert(path, read);
    }
    if (read.globalSpaceIDs.contains(globalSpaceID))
        return true;
    QString heldBack;
    if (admitFolderLine(QStringLiteral("other:") + spaceRoot, heldBack))
        QV_LOG_WARNING << "space folder holds the cookie of another space:" << spaceRoot << "expected"
                       << globalSpaceID << "found" << read.globalSpaceIDs << qPrintable(heldBack);
    return false;
}

CSpaceCookieFile::CSpaceCookieFile(const QString &path)
    : m_IdCounter(0)
    , m_FilePath(path)
    , m_FSOperations(nullptr)
{
}

CSpaceCookieFile::~CSpaceCookieFile()
{
    m_Cookies.clear();
    delete m_FSOperations;
}

CFSOperations *CSpaceCookieFile::fileSystem()
{
    if (!m_FSOperations)
        m_FSOperations = new CFSOperations();
    return m_FSOperations;
}

int CSpaceCookieFile::getNumOfCookies() const
{
    return m_Cookies.size();
}

bool CSpaceCookieFile::getCookie(quint32 cookieId, CSpaceCookie &cookie)
{
    const auto found = m_Cookies.constFind(cookieId);
    if (found == m_Cookies.constEnd())
        return false;
    cookie = found.value();
    return true;
}

bool CSpaceCookieFile::cookieExistsByGlobalSpaceID(const QString &spaceId, quint32 &cookieId)
{
    for (auto i = m_Cookies.constBegin(); i != m_Cookies.constEnd(); ++i) {
        if (i.value().m_Identification.m_GlobalSpaceID == spaceId) {
            cookieId = i.key();
            return true;
        }
    }
    return false;
}

bool CSpaceCookieFile::cookieExistsByGlobalDeviceID(const QString &deviceId, quint32 &cookieId)
{
    for (auto i = m_Cookies.constBegin(); i != m_Cookies.constEnd(); ++i) {
        if (i.value().m_Identification.m_GlobalDeviceID == deviceId) {
            cookieId = i.key();
            return true;
        }
    }
    return false;
}

bool CSpaceCookieFile::addCookie(CSpaceCookie &cookie)
{
    quint32 existing = 0;
    if (cookieExistsByGlobalDeviceID(cookie.m_Identification.m_GlobalDeviceID, existing)) {
        QV_LOG_WARNING << "A cookie associated with GlobalDeviceID:"
                       << cookie.m_Identification.m_GlobalDeviceID << "already exists.";
        return false;
    }
    if (cookieExistsByGlobalSpaceID(cookie.m_Identification.m_GlobalSpaceID, existing)) {
        QV_LOG_WARNING << "A cookie associated with GlobalSpaceID:" << cookie.m_Identification.m_GlobalSpaceID
                       << "already exists.";
        return false;
    }
    if (cookie.m_ID == 0) {
        if (m_IdCounter == std::numeric_limits<quint32>::max()) {
            QV_LOG_WARNING << "no free cookie id left";
            return false;
        }
        cookie.m_ID = m_IdCounter + 1;
    }
    if (m_Cookies.contains(cookie.m_ID))
        return false;
    m_Cookies.insert(cookie.m_ID, cookie);
    // The counter follows every id handed out or taken, so the next cookie
    // without an id gets a free one.
    if (cookie.m_ID > m_IdCounter)
        m_IdCounter = cookie.m_ID;
    return true;
}

bool CSpaceCookieFile::addCookie(const CSpaceCookie &cookie)
{
    CSpaceCookie copy(cookie);
    return addCookie(copy);
}

bool CSpaceCookieFile::replaceCookie(quint32 cookieId, const CSpaceCookie &cookie)
{
    for (auto i = m_Cookies.constBegin(); i != m_Cookies.constEnd(); ++i) {
        if (i.key() != cookieId
            && i.value().m_Identification.m_GlobalDeviceID == cookie.m_Identification.m_GlobalDeviceID) {
            QV_LOG_WARNING << "GlobalDeviceID does not match the cookie to replace ..."
                           << cookie.m_Identification.m_GlobalDeviceID;
            return false;
        }
    }
    for (auto i = m_Cookies.constBegin(); i != m_Cookies.constEnd(); ++i) {
        if (i.key() != cookieId
            && i.value().m_Identification.m_GlobalSpaceID == cookie.m_Identification.m_GlobalSpaceID) {
            QV_LOG_WARNING << "GlobalSpaceID does not match the cookie to replace ..."
                           << cookie.m_Identification.m_GlobalSpaceID;
            return false;
        }
    }
    if (!m_Cookies.contains(cookieId))
        return false;
    m_Cookies.remove(cookieId);
    m_Cookies.insert(cookieId, cookie);
    return true;
}

bool CSpaceCookieFile::removeCookie(quint32 cookieId)
{
    return m_Cookies.remove(cookieId) > 0;
}

bool CSpaceCookieFile::loadFile()
{
    m_Cookies.clear();
    m_IdCounter = 0;

    bool exists = false;
    try {
        exists = fileSystem()->fileExists(m_FilePath);
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e)) << "Failed to "
                                          << "check cookie file";
        QV_LOG(CException::logLevelOf(e)) << e->what();
        delete e;
        return false;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to "
                        << "check cookie file";
        QV_LOG_CRITICAL << e.what();
        return false;
    } catch (int code) {
        QV_LOG_CRITICAL << "Failed to "
                        << "check cookie file";
        QV_LOG_CRITICAL << "catched int:" << code;
        return false;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to "
                        << "check cookie file"
                        << "! Unkown exception.";
        return false;
    }
    if (!exists) {
        QV_LOG_WARNING << "cookie file" << m_FilePath << "not found";
        return false;
    }

    CStaticDataCrypter crypter(QV2GlobalData()->getQuorvexMasterPassPhrase(), cookieEncryptionSettings());
    CEncryptedXMLReader reader;
    if (!reader.readFileEncrypted(m_FilePath, &crypter)) {
        QV_LOG_WARNING << "failed to load cookiefile" << m_FilePath;
        return false;
    }
    QDomDocument document;
    if (!reader.getDocument(document))
        return false;
    if (!parse(document)) {
        QV_LOG_WARNING << "no cookies found in file" << m_FilePath;
        return false;
    }
    return true;
}

bool CSpaceCookieFile::parse(const QDomDocument &document)
{
    const CGlobalData *data = QV2GlobalData();
    const QDomNodeList elements = document.elementsByTagName(data->cXMLSpaceCookieTagSpaceCookie());
    if (elements.isEmpty())
        return false;

    bool allAdded = true;
    for (int i = 0; i < elements.size(); ++i) {
        const QDomElement element = elements.at(i).toElement();
        if (element.isNull())
            continue;

        // Every cookie starts from the defaults: nothing of the cookie read
        // before it carries over.
        CSpaceCookie cookie;
        parseCookieInfo(element, cookie.m_ID, cookie.m_VersionMajor, cookie.m_VersionMinor, cookie.m_Created,
            cookie.m_Platform);
        const quint32 idRead = cookie.m_ID;

        const QDomElement identification
            = element.elementsByTagName(data->cXMLSpaceCookieTagIdentification()).at(0).toElement();
        const QDomElement description
            = element.elementsByTagName(data->cXMLSpaceCookieTagDescription()).at(0).toElement();
        if (identification.isNull() || description.isNull()) {
            QV_LOG_WARNING << "Error parsing cookie ..."
                           << "no identification or description";
            allAdded = false;
            continue;
        }
        if (!parseCookieIdentification(identification, cookie.m_Identification)
            || cookie.m_Identification.m_GlobalDeviceID.isEmpty()
            || cookie.m_Identification.m_GlobalSpaceID.isEmpty()) {
            QV_LOG_WARNING << "Error parsing cookie ...";
            allAdded = false;
            continue;
        }
        if (!parseCookieDescription(description, cookie.m_VolumeDescription)) {
            QV_LOG_WARNING << "Error no description found for cookie ...";
            allAdded = false;
            continue;
        }

        if (!addCookie(cookie))
            allAdded = false;
        if (idRead > m_IdCounter)
            m_IdCounter = idRead;
    }
    return allAdded;
}

bool CSpaceCookieFile::parseCookieInfo(const QDomElement &element, quint32 &id, quint32 &versionMajor,
    quint32 &versionMinor, QDateTime &created, CSpaceCookie::_Platform &platform)
{
    if (!element.hasAttributes())
        return false;
    const CGlobalData *data = QV2GlobalData();
    const QString idName = data->cXMLSpaceCookieAttributeID().toLower();
    const QString versionName = data->cXMLSpaceCookieAttributeVersion().toLower();
    const QString createdName = data->cXMLSpaceCookieAttributeCreated().toLower();
    const QString platformName = data->cXMLSpaceCookieAttributePlatform().toLower();

    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        QV_LOG_DEBUG << "Attribute:" << attribute.name() << attribute.value();
        const QString name = attribute.name().toLower();
        if (name == versionName) {
            const QStringList parts = attribute.value().split(QLatin1Char('.'), Qt::SkipEmptyParts);
            if (parts.size() == 2) {
                versionMajor = parts.at(0).toUInt();
                versionMinor = parts.at(1).toUInt();
            }
        } else if (name == platformName) {
            platform = CSpaceCookie::stringToTPlatform(attribute.value());
        } else if (name == idName) {
            id = attribute.value().toUInt();
        } else if (name == createdName) {
            created = QDateTime::fromString(attribute.value(), cCreatedFormat);
        }
    }
    return true;
}

bool CSpaceCookieFile::parseCookieIdentification(
    const QDomElement &element, CSpaceCookie::_SpaceCookieIdentification_ &identification)
{
    if (!element.hasChildNodes()) {
        QV_LOG_WARNING << "Parser error";
        return false;
    }
    const CGlobalData *data = QV2GlobalData();
    const QString deviceName = data->cXMLSpaceCookieTagGlobalDeviceID().toLower();
    const QString spaceName = data->cXMLSpaceCookieTagGlobalSpaceID().toLower();
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        QV_LOG_DEBUG << element.tagName() << child.tagName() << child.text();
        const QString name = child.tagName().toLower();
        if (name == deviceName)
            identification.m_GlobalDeviceID = child.text();
        else if (name == spaceName)
            identification.m_GlobalSpaceID = child.text();
    }
    return true;
}

bool CSpaceCookieFile::parseCookieDescription(
    const QDomElement &element, CSpaceCookie::_SpaceCookieVolumeDescription_ &description)
{
    if (!element.hasChildNodes()) {
        QV_LOG_WARNING << "Parser error";
        return false;
    }
    const CGlobalData *data = QV2GlobalData();
    const QDomElement volume = element.elementsByTagName(data->cXMLSpaceCookieTagVolume()).at(0).toElement();
    if (volume.isNull() || !volume.hasChildNodes()) {
        QV_LOG_WARNING << "Parser error";
        return true;
    }
    const QString serialName = data->cXMLSpaceCookieTagSerialNumber().toLower();
    const QString driveName = data->cXMLSpaceCookieTagDriveType().toLower();
    const QString fileSystemName = data->cXMLSpaceCookieTagFileSystem().toLower();
    for (QDomElement child = volume.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        QV_LOG_DEBUG << volume.tagName() << child.tagName() << child.text();
        const QString name = child.tagName().toLower();
        if (name == serialName)
            description.m_SerialNumber = child.text().toULongLong();
        else if (name == driveName)
            description.m_DriveType = CSpaceCookie::stringToTDriveType(child.text());
        else if (name == fileSystemName)
            description.m_FileSystem = child.text();
    }
    return true;
}

bool CSpaceCookieFile::saveFile()
{
    if (m_Cookies.isEmpty()) {
        QV_LOG_CRITICAL << "no data supplied ...";
        return false;
    }
    const CGlobalData *data = QV2GlobalData();
    CStaticDataCrypter crypter(data->getQuorvexMasterPassPhrase(), cookieEncryptionSettings());
    CEncryptedXMLWriter writer;
    QXmlStreamWriter &xml = writer.m_XmlStreamWriter;
    xml.writeStartDocument();
    xml.writeStartElement(data->cXMLSpaceCookieTagQuorvexSpace());
    for (auto i = m_Cookies.constBegin(); i != m_Cookies.constEnd(); ++i) {
        const CSpaceCookie &cookie = i.value();
        xml.writeStartElement(data->cXMLSpaceCookieTagSpaceCookie());
        xml.writeAttribute(data->cXMLSpaceCookieAttributeID(), QString::number(i.key()));
        xml.writeAttribute(data->cXMLSpaceCookieAttributeVersion(),
            QStringLiteral("%1.%2").arg(cookie.m_VersionMajor).arg(cookie.m_VersionMinor));
        xml.writeAttribute(
            data->cXMLSpaceCookieAttributeCreated(), cookie.m_Created.toLocalTime().toString(cCreatedFormat));
        xml.writeAttribute(
            data->cXMLSpaceCookieAttributePlatform(), CSpaceCookie::TPlatformToString(cookie.m_Platform));

        xml.writeStartElement(data->cXMLSpaceCookieTagIdentification());
        xml.writeTextElement(
            data->cXMLSpaceCookieTagGlobalDeviceID(), cookie.m_Identification.m_GlobalDeviceID);
        xml.writeTextElement(
            data->cXMLSpaceCookieTagGlobalSpaceID(), cookie.m_Identification.m_GlobalSpaceID);
        xml.writeEndElement();

        xml.writeStartElement(data->cXMLSpaceCookieTagDescription());
        xml.writeStartElement(data->cXMLSpaceCookieTagVolume());
        xml.writeTextElement(data->cXMLSpaceCookieTagSerialNumber(),
            QString::number(cookie.m_VolumeDescription.m_SerialNumber));
        xml.writeTextElement(data->cXMLSpaceCookieTagDriveType(),
            CSpaceCookie::TDriveTypeToString(cookie.m_VolumeDescription.m_DriveType));
        xml.writeTextElement(data->cXMLSpaceCookieTagFileSystem(), cookie.m_VolumeDescription.m_FileSystem);
        xml.writeEndElement();
        xml.writeEndElement();

        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();

    // Replaced in one step, readable by the owner only.
    if (!writer.writeFileEncrypted(m_FilePath, &crypter)) {
        QV_LOG_WARNING << "failed to save cookiefile" << m_FilePath;
        return false;
    }
    return true;
}
