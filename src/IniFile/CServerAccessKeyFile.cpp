#include "CServerAccessKeyFile.h"

#include "CGlobalData.h"
#include "cryptography/CEncryptedXMLReader.h"
#include "cryptography/CEncryptedXMLWriter.h"
#include "cryptography/CStaticDataCrypter.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "threading/LogMessageTemplate.h"

#include <QFileInfo>
#include <QMap>

const char *const CServerAccessKeyFile::cServerAccessKeyFileDateFormat = "dd.MM.yyyy hh:mm:ss";

namespace {

// Element names the global data has no getter for.
const QString cTagGlobalDepotID = QStringLiteral("globalDepotID");
const QString cTagLogPageSize = QStringLiteral("logPageSize");
const QString cTagAuthentication = QStringLiteral("authentication");
const QString cTagSakhType = QStringLiteral("SakhType");

const QString cOldLayoutVersion = QStringLiteral("1.0");
const quint32 cDefaultLogPageSize = 2000;
const qint32 cDefaultAuthentication = 1;

QString formatUtc(const QDateTime &time)
{
    return time.toUTC().toString(QString::fromLatin1(CServerAccessKeyFile::cServerAccessKeyFileDateFormat));
}

// Date and time are parsed apart and joined as UTC: read through the local
// zone, a time inside a daylight-saving gap would not exist.
QDateTime parseUtc(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 2)
        return QDateTime();
    const QDate date = QDate::fromString(parts.at(0), QStringLiteral("dd.MM.yyyy"));
    const QTime time = QTime::fromString(parts.at(1), QStringLiteral("hh:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

void writeElement(CEncryptedXMLWriter &writer, const QString &tag, const QString &text)
{
    writer.m_XmlStreamWriter.writeTextElement(tag, text);
}

bool endDocument(CEncryptedXMLWriter &writer)
{
    writer.m_XmlStreamWriter.writeEndElement();
    writer.m_XmlStreamWriter.writeEndDocument();
    return !writer.m_XmlStreamWriter.hasError();
}

// A line about a key file that is missing or already there, in the name of the calling function:
// the folder is the person's and the disk's, so a warning.
void logFileError(const char *function, const char *text, const QString &path)
{
    QV_LOG_IN(function, QtWarningMsg) << text << path;
}

// Whether a file given by path may be read; a missing one is logged.
bool isReadablePath(const char *function, const QString &path)
{
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path)) {
        logFileError(function, "Error file not found:", path);
        return false;
    }
    return true;
}

// Looks up every tag; false when one is missing (the reader names it).
bool readTags(CEncryptedXMLReader &reader, const QList<QPair<QString, QString *>> &fields)
{
    for (const auto &field : fields) {
        if (!reader.getValue(field.first, *field.second))
            return false;
    }
    return true;
}

} // namespace

CServerAccessKeyFile::CServerAccessKeyFile()
    : CServerAccessKeyFile(QString())
{
}

CServerAccessKeyFile::CServerAccessKeyFile(const QString &filePath)
    : m_FilePath(filePath)
    , m_Created(QDateTime::currentDateTime())
    , m_Type(eNone)
    , m_Default(false)
    , m_RepositoryID(0)
    , m_RepositorySize(0)
    , m_RepositoryTraffic(0)
    , m_RepositoryCreated(QDateTime::currentDateTimeUtc())
    , m_LoadedWithStaticCrypter(false)
    , m_LogPageSize(0)
    , m_Authentication(0)
    , m_SaveUserSpecific(true)
    , m_SakhType(eLocalDepot)
{
}

CServerAccessKeyFile::CServerAccessKeyFile(const CServerAccessKeyFile &other)
    : m_FilePath(other.m_FilePath)
    , m_Version(other.m_Version)
    , m_ClientVersion(other.m_ClientVersion)
    , m_Distributor(other.m_Distributor)
    , m_Created(other.m_Created)
    , m_Type(other.m_Type)
    , m_Default(other.m_Default)
    , m_HostUrl(other.m_HostUrl)
    , m_HostName(other.m_HostName)
    , m_Password(other.m_Password)
    , m_RepositoryName(other.m_RepositoryName)
    , m_OwnerName(other.m_OwnerName)
    , m_RepositoryID(other.m_RepositoryID)
    , m_RepositorySize(other.m_RepositorySize)
    , m_RepositoryTraffic(other.m_RepositoryTraffic)
    , m_RepositoryCreated(other.m_RepositoryCreated)
    , m_ContractNumber(other.m_ContractNumber)
    , m_AdminLink(other.m_AdminLink)
    , m_ShopLink(other.m_ShopLink)
    , m_DistributorName(other.m_DistributorName)
    , m_LoadedWithStaticCrypter(other.m_LoadedWithStaticCrypter)
    , m_UserName(other.m_UserName)
    , m_StartDir(other.m_StartDir)
    , m_LogPageSize(other.m_LogPageSize)
    , m_Authentication(other.m_Authentication)
    , m_GlobalDepotID(other.m_GlobalDepotID)
    // Copies travel through containers and between threads: they do not
    // carry the crypt credentials along.
    , m_SaveUserSpecific(true)
    , m_SakhType(other.m_SakhType)
{
}

CServerAccessKeyFile &CServerAccessKeyFile::operator=(const CServerAccessKeyFile &other) = default;

CServerAccessKeyFile::~CServerAccessKeyFile()
{
    m_CryptPassPhrase.fill(QLatin1Char('\0'));
}

void CServerAccessKeyFile::setCryptUserName(const QString &userName)
{
    m_CryptUserName = userName;
}

void CServerAccessKeyFile::setCryptPassPhrase(const QString &passPhrase)
{
    m_CryptPassPhrase = passPhrase;
}

QString CServerAccessKeyFile::spaceServerTypeToString(_SpaceServerType_ type)
{
    switch (type) {
    case eHttp:
        return QStringLiteral("http");
    case eHttps:
        return QStringLiteral("https");
    case eWebDav:
        return QStringLiteral("webdav");
    case eWebDavs:
        return QStringLiteral("webdavs");
    case eQVP:
        return QStringLiteral("qvp");
    default:
        return QString();
    }
}

CServerAccessKeyFile::_SpaceServerType_ CServerAccessKeyFile::spaceServerTypeByString(const QString &text)
{
    // Exact and case-sensitive; "https" keeps its own type, so a key saved
    // for HTTPS comes back as HTTPS.
    static const _SpaceServerType_ types[] = {eHttp, eHttps, eWebDav, eWebDavs, eQVP};
    for (_SpaceServerType_ type : types) {
        if (text == spaceServerTypeToString(type))
            return type;
    }
    return eNone;
}

// ---- Writing ----------------------------------------------------------------

void CServerAccessKeyFile::writeHead(CEncryptedXMLWriter &writer, bool withPaging)
{
    const CGlobalData *data = QV2GlobalData();
    QXmlStreamWriter &xml = writer.m_XmlStreamWriter;
    xml.writeStartDocument();
    xml.writeStartElement(data->cXMLSAKTagDocument());
    xml.writeAttribute(data->cXMLSAKTagDocumentAttributeDistributor(), m_Distributor);
    xml.writeAttribute(data->cXMLSAKTagDocumentAttributeType(), spaceServerTypeToString(m_Type));
    xml.writeAttribute(data->cXMLSAKTagDocumentAttributeDefault(),
        m_Default ? QStringLiteral("true") : QStringLiteral("false"));
    xml.writeAttribute(data->cXMLSAKTagDocumentAttributeVersion(), m_Version);
    xml.writeAttribute(data->cXMLSAKTagDocumentAttributeClientVersion(), m_ClientVersion);
    xml.writeAttribute(data->cXMLSAKTagDocumentAttributeCreated(), formatUtc(m_Created));
    writeElement(writer, cTagGlobalDepotID, QString::fromLatin1(m_GlobalDepotID));
    if (withPaging) {
        writeElement(writer, cTagLogPageSize, QString::number(m_LogPageSize));
        writeElement(writer, cTagAuthentication, QString::number(m_Authentication));
    }
    writeElement(writer, data->cXMLSAKTagHostUrl(), m_HostUrl);
    writeElement(writer, data->cXMLSAKTagHostName(), m_HostName);
    writeElement(writer, data->cXMLSAKTagPassword(), m_Password);
    writeElement(writer, data->cXMLSAKTagOwnerName(), m_OwnerName);
}

bool CServerAccessKeyFile::writeHttpData(CEncryptedXMLWriter &writer)
{
    const CGlobalData *data = QV2GlobalData();
    writeHead(writer, true);
    writeElement(writer, data->cXMLSAKTagRepositoryID(), QString::number(m_RepositoryID));
    writeElement(writer, data->cXMLSAKTagRepositoryName(), m_RepositoryName);
    writeElement(writer, data->cXMLSAKTagRepositorySize(), QString::number(m_RepositorySize));
    writeElement(writer, data->cXMLSAKTagRepositoryTraffic(), QString::number(m_RepositoryTraffic));
    writeElement(writer, data->cXMLSAKTagRepositoryCreated(), formatUtc(m_RepositoryCreated));
    writeElement(writer, data->cXMLSAKTagContractNumber(), m_ContractNumber);
    writeElement(writer, data->cXMLSAKTagAdminLink(), m_AdminLink);
    writeElement(writer, data->cXMLSAKTagShopLink(), m_ShopLink);
    writeElement(writer, data->cXMLSAKTagDistributor(), m_DistributorName);
    return endDocument(writer);
}

bool CServerAccessKeyFile::writeHttpsData(CEncryptedXMLWriter &writer)
{
    return writeHttpData(writer);
}

bool CServerAccessKeyFile::writeWebDavData(CEncryptedXMLWriter &writer)
{
    const CGlobalData *data = QV2GlobalData();
    writeHead(writer, true);
    writeElement(writer, data->cXMLSAKTagUserName(), m_UserName);
    writeElement(writer, data->cXMLSAKTagStartDir(), m_StartDir);
    writeElement(writer, cTagSakhType, QString::number(qint32(m_SakhType)));
    return endDocument(writer);
}

bool CServerAccessKeyFile::writeWebDavsData(CEncryptedXMLWriter &writer)
{
    return writeWebDavData(writer);
}

bool CServerAccessKeyFile::writeQVPSData(CEncryptedXMLWriter &writer)
{
    writeHead(writer, false);
    writeElement(writer, cTagSakhType, QString::number(qint32(m_SakhType)));
    return endDocument(writer);
}

bool CServerAccessKeyFile::writeData(CEncryptedXMLWriter &writer)
{
    switch (m_Type) {
    case eHttp:
        return writeHttpData(writer);
    case eHttps:
        return writeHttpsData(writer);
    case eWebDav:
        return writeWebDavData(writer);
    case eWebDavs:
        return writeWebDavsData(writer);
    case eQVP:
        return writeQVPSData(writer);
    default:
        QV_LOG_CRITICAL << "error";
        return false;
    }
}

// ---- Reading ----------------------------------------------------------------

bool CServerAccessKeyFile::readHttpData(CEncryptedXMLReader &reader)
{
    const CGlobalData *data = QV2GlobalData();
    QString repositoryID;
    QString repositorySize;
    QString repositoryTraffic;
    QString repositoryCreated;
    if (!readTags(reader,
            {{data->cXMLSAKTagHostUrl(), &m_HostUrl}, {data->cXMLSAKTagHostName(), &m_HostName},
                {data->cXMLSAKTagPassword(), &m_Password}, {data->cXMLSAKTagOwnerName(), &m_OwnerName},
                {data->cXMLSAKTagRepositoryID(), &repositoryID},
                {data->cXMLSAKTagRepositoryName(), &m_RepositoryName},
                {data->cXMLSAKTagRepositorySize(), &repositorySize},
                {data->cXMLSAKTagRepositoryTraffic(), &repositoryTraffic},
                {data->cXMLSAKTagRepositoryCreated(), &repositoryCreated},
                {data->cXMLSAKTagContractNumber(), &m_ContractNumber},
                {data->cXMLSAKTagAdminLink(), &m_AdminLink}, {data->cXMLSAKTagShopLink(), &m_ShopLink},
                {data->cXMLSAKTagDistributor(), &m_DistributorName}}))
        return false;

    bool ok = false;
    const quint32 id = repositoryID.toUInt(&ok, 10);
    if (!ok)
        return false;
    m_RepositoryID = id;
    const quint64 size = repositorySize.toULongLong(&ok, 10);
    if (!ok)
        return false;
    m_RepositorySize = size;
    const quint64 traffic = repositoryTraffic.toULongLong(&ok, 10);
    if (!ok)
        return false;
    m_RepositoryTraffic = traffic;
    m_RepositoryCreated = parseUtc(repositoryCreated);
    return true;
}

bool CServerAccessKeyFile::readHttpsData(CEncryptedXMLReader &reader)
{
    return readHttpData(reader);
}

bool CServerAccessKeyFile::readWebDavData(CEncryptedXMLReader &reader)
{
    const CGlobalData *data = QV2GlobalData();
    return readTags(reader,
        {{data->cXMLSAKTagHostName(), &m_HostName}, {data->cXMLSAKTagHostUrl(), &m_HostUrl},
            {data->cXMLSAKTagUserName(), &m_UserName}, {data->cXMLSAKTagPassword(), &m_Password},
            {data->cXMLSAKTagOwnerName(), &m_OwnerName}, {data->cXMLSAKTagStartDir(), &m_StartDir}});
}

bool CServerAccessKeyFile::readWebDavsData(CEncryptedXMLReader &reader)
{
    return readWebDavData(reader);
}

bool CServerAccessKeyFile::readQVPSData(CEncryptedXMLReader &reader)
{
    const CGlobalData *data = QV2GlobalData();
    return readTags(reader,
        {{data->cXMLSAKTagHostName(), &m_HostName}, {data->cXMLSAKTagHostUrl(), &m_HostUrl},
            {data->cXMLSAKTagPassword(), &m_Password}, {data->cXMLSAKTagOwnerName(), &m_OwnerName}});
}

bool CServerAccessKeyFile::readData(CEncryptedXMLReader &reader)
{
    const CGlobalData *data = QV2GlobalData();
    QMap<QString, QString> attributes;
    if (!reader.getAttributes(data->cXMLSAKTagDocument(), attributes))
        return false;

    m_Distributor = attributes.value(data->cXMLSAKTagDocumentAttributeDistributor());
    m_ClientVersion = attributes.value(data->cXMLSAKTagDocumentAttributeClientVersion());
    m_Version = attributes.value(data->cXMLSAKTagDocumentAttributeVersion());
    m_Created = parseUtc(attributes.value(data->cXMLSAKTagDocumentAttributeCreated()));
    m_Type = spaceServerTypeByString(attributes.value(data->cXMLSAKTagDocumentAttributeType()));
    m_Default = attributes.value(data->cXMLSAKTagDocumentAttributeDefault()) == QLatin1String("true");

    if (m_Version == cOldLayoutVersion) {
        QV_LOG_WARNING << "Old sakh! No GlobalDepotID!";
        QV_LOG_WARNING << "Old sakh! No LogPageSize!";
        QV_LOG_WARNING << "Old sakh! No Authentication!";
        m_LogPageSize = cDefaultLogPageSize;
        m_Authentication = cDefaultAuthentication;
    } else {
        QString text;
        if (!reader.getValue(cTagGlobalDepotID, text))
            return false;
        m_GlobalDepotID = text.toLatin1();
        // Absent: the defaults; present but not a number: 0.
        m_LogPageSize = reader.getOptionalValue(cTagLogPageSize, text) ? text.toUInt() : cDefaultLogPageSize;
        m_Authentication
            = reader.getOptionalValue(cTagAuthentication, text) ? text.toInt() : cDefaultAuthentication;
        if (reader.getOptionalValue(cTagSakhType, text))
            m_SakhType = _SakhType_(text.toInt());
    }

    switch (m_Type) {
    case eHttp:
        return readHttpData(reader);
    case eHttps:
        return readHttpsData(reader);
    case eWebDav:
        return readWebDavData(reader);
    case eWebDavs:
        return readWebDavsData(reader);
    case eQVP:
        return readQVPSData(reader);
    default:
        QV_LOG_WARNING << "error";
        return false;
    }
}

// ---- Files ------------------------------------------------------------------

bool CServerAccessKeyFile::buildDocument(
    CEncryptedXMLWriter &writer, const QString &path, bool overwrite, const char *function)
{
    if (path.isEmpty())
        return false;
    if (!overwrite && QFileInfo::exists(path)) {
        logFileError(function, "Error already exists:", path);
        return false;
    }
    if (!writeData(writer)) {
        QV_LOG_CRITICAL << "failed to write server access file" << path;
        return false;
    }
    return true;
}

bool CServerAccessKeyFile::save(const QString &path, bool userSpecific, bool overwrite)
{
    CEncryptedXMLWriter writer;
    if (!buildDocument(writer, path, overwrite, __FUNCTION__))
        return false;

    // The writer replaces the file in one step, readable by the owner only.
    if (userSpecific) {
        CUserSpecificDataCrypter crypter(m_CryptUserName, m_CryptPassPhrase);
        if (!writer.writeFileEncrypted(path, &crypter)) {
            QV_LOG_WARNING << "failed to encrypt server access file" << path;
            return false;
        }
    } else {
        CStaticDataCrypter crypter(m_CryptPassPhrase);
        if (!writer.writeFileEncrypted(path, &crypter)) {
            QV_LOG_WARNING << "failed to encrypt server access key file" << path;
            return false;
        }
    }
    return true;
}

bool CServerAccessKeyFile::save(bool userSpecific, bool overwrite)
{
    return save(m_FilePath, userSpecific, overwrite);
}

bool CServerAccessKeyFile::saveByLoadSettings()
{
    return save(m_FilePath, m_SaveUserSpecific, true);
}

bool CServerAccessKeyFile::saveUnencrypted(const QString &path, bool overwrite)
{
    CEncryptedXMLWriter writer;
    if (!buildDocument(writer, path, overwrite, __FUNCTION__))
        return false;
    if (!writer.writeFileUnencrypted(path)) {
        QV_LOG_WARNING << "failed to save server access file" << path;
        return false;
    }
    return true;
}

bool CServerAccessKeyFile::saveUnencrypted(bool overwrite)
{
    return saveUnencrypted(m_FilePath, overwrite);
}

bool CServerAccessKeyFile::load(const QString &path)
{
    if (!isReadablePath(__FUNCTION__, path))
        return false;
    CUserSpecificDataCrypter userCrypter(m_CryptUserName, m_CryptPassPhrase);
    CStaticDataCrypter staticCrypter(m_CryptPassPhrase);

    // A plain key file is read by either crypter: it loads here.
    CEncryptedXMLReader userReader;
    if (userReader.readFileEncrypted(path, &userCrypter))
        return readData(userReader);

    CEncryptedXMLReader staticReader;
    if (staticReader.readFileEncrypted(path, &staticCrypter)) {
        m_SaveUserSpecific = false;
        m_LoadedWithStaticCrypter = true;
        return readData(staticReader);
    }
    QV_LOG_WARNING << "failed to decrypt server access key file" << path;
    return false;
}

bool CServerAccessKeyFile::loadChecked(const QString &path, bool plainRefused)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    CUserSpecificDataCrypter userCrypter(m_CryptUserName, m_CryptPassPhrase);
    CStaticDataCrypter staticCrypter(m_CryptPassPhrase);
    CEncryptedXMLReader userReader;
    userReader.setPlainRefused(plainRefused).setFailureLevel(QtDebugMsg);
    if (userReader.readFileEncrypted(path, &userCrypter))
        return readData(userReader);
    if (plainRefused && !userReader.isEncryptedXML())
        return false;
    CEncryptedXMLReader staticReader;
    staticReader.setPlainRefused(plainRefused).setFailureLevel(QtDebugMsg);
    if (staticReader.readFileEncrypted(path, &staticCrypter)) {
        m_SaveUserSpecific = false;
        m_LoadedWithStaticCrypter = true;
        return readData(staticReader);
    }
    return false;
}

bool CServerAccessKeyFile::load()
{
    return load(m_FilePath);
}

bool CServerAccessKeyFile::loadFromString(const QString &xml)
{
    CEncryptedXMLReader reader;
    if (!reader.loadInUnencryptedXMLByString(xml)) {
        QV_LOG_WARNING << "failed to load in server access key file data.";
        return false;
    }
    return readData(reader);
}

bool CServerAccessKeyFile::loadUnencrypted(const QString &path)
{
    if (!isReadablePath(__FUNCTION__, path))
        return false;
    CEncryptedXMLReader reader;
    if (!reader.readFileUnEncrypted(path)) {
        QV_LOG_WARNING << "failed to load in server access key file data.";
        return false;
    }
    return readData(reader);
}

bool CServerAccessKeyFile::loadUnencrypted()
{
    return loadUnencrypted(m_FilePath);
}
