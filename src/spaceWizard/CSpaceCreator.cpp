#include "CSpaceCreator.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "IniFile/CVersionNumber.h"
#include "IniFile/CXMLReader.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "cryptography/keystore/CSAES.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CPSSManager.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDomDocument>
#include <QFileInfo>
#include <QUrl>

#include <openssl/rand.h>

namespace {

const quint32 cAllRights = 2047;
const quint32 cSpaceVersion = 1000;
const quint32 cSpaceVersionRegular = 1001;
// 31 hexadecimal digits after the "K": a key of 32 bytes, the space cipher's key length.
const int cSpaceKeyDigits = 31;

// Path elements of a URL: each folder name percent-encoded, the separators kept.
QString encodedFolders(const QString &path)
{
    QStringList parts = path.split(QLatin1Char('/'));
    for (QString &part : parts)
        part = QString::fromLatin1(QUrl::toPercentEncoding(part));
    return parts.join(QLatin1Char('/'));
}

// The key of the personal hosting server's command stream: the MD5 digest of the depot password.
QByteArray personalServerKey(const CServerAccessKeyFile &key)
{
    return QCryptographicHash::hash(key.getPassword().toLatin1(), QCryptographicHash::Md5);
}

} // namespace

CSpaceCreateWrapper::~CSpaceCreateWrapper() = default;

QString CSpaceCreator::withSlash(const QString &text)
{
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

QString CSpaceCreator::spaceRootPath(const QString &localPath, const QString &spaceName)
{
    return CPathOperations::concatPath(
               localPath, CSpacePathGuard::spaceFolderName(spaceName, 0), QString(), false, false)
        + QLatin1Char('/');
}

CSpaceCreator::CSpaceCreator(
    std::unique_ptr<IHostingSpaceRequest> hosting, INetworkAccess &network, QObject *parent)
    : QObject(parent)
    , m_Hosting(std::move(hosting))
    , m_Network(network)
{
    QV_THROW_ASSERT(m_Hosting);
    AProtocol::registerMetaTypes();
    QV_CHECKED_CONNECT("connectionResult", m_Hosting.get(), &IHostingSpaceRequest::answered, this,
        &CSpaceCreator::onHostingAnswered);
}

// The hosting request goes with the creator and waits for its worker.
CSpaceCreator::~CSpaceCreator() = default;

void CSpaceCreator::setData(const QString &spaceName, const QString &localPath,
    CServerAccessKeyFile *accessKey, bool inviteAllOwnDevices, quint32 versionCount, bool inviteFutureDevices)
{
    m_SpaceData.m_SpaceName = spaceName;
    m_SpaceData.m_LocalPath = localPath;
    m_InviteAllOwnDevices = inviteAllOwnDevices;
    m_InviteFutureDevices = inviteFutureDevices;
    m_VersionCount = versionCount;
    m_ServerAccessKeyFile.reset(accessKey);
}

void CSpaceCreator::resetInviteFlags()
{
    m_InviteAllOwnDevices = false;
    m_InviteFutureDevices = false;
}

// ---- dispatch --------------------------------------------------------------------------------

void CSpaceCreator::onCreateNewSpace()
{
    dispatch(false);
}

void CSpaceCreator::onCreateNewSpaceExisting()
{
    dispatch(true);
}

void CSpaceCreator::onCreateNewQVPSSpace()
{
    if (begin(ePersonalRoad))
        createQVPSSpace(false);
}

void CSpaceCreator::onCreateNewQVPSSpaceExisting()
{
    if (begin(ePersonalRoad))
        createQVPSSpace(true);
}

void CSpaceCreator::onCreateNewWebDavSpace()
{
    if (begin(eWebDavRoad))
        createWebDavSpace(false);
}

void CSpaceCreator::onCreateNewWebDavSpaceExisting()
{
    if (begin(eWebDavRoad))
        createWebDavSpace(true);
}

void CSpaceCreator::dispatch(bool existing)
{
    QV_LOG_DEBUG << "create space, existing folder:" << existing;
    if (!m_ServerAccessKeyFile) {
        QV_LOG_CRITICAL << "error no server access key file ...";
        report(false, tr("Error creating space ..."));
        return;
    }
    switch (m_ServerAccessKeyFile->getType()) {
    case CServerAccessKeyFile::eHttp:
    case CServerAccessKeyFile::eHttps:
        if (begin(eHostingRoad))
            createSpace(existing);
        break;
    case CServerAccessKeyFile::eQVP:
        if (begin(ePersonalRoad))
            createQVPSSpace(existing);
        break;
    case CServerAccessKeyFile::eWebDav:
    case CServerAccessKeyFile::eWebDavs:
        if (begin(eWebDavRoad))
            createWebDavSpace(existing);
        break;
    default:
        report(false, tr("Error invalid server access key file ..."));
        break;
    }
    QV_LOG_DEBUG << "create space dispatched";
}

bool CSpaceCreator::begin(ERoad road)
{
    if (m_Busy) {
        // The running creation reports its own result; this request is dropped.
        QV_LOG_WARNING << "a space creation is running already: request for" << m_SpaceData.m_SpaceName
                       << "refused";
        return false;
    }
    m_Busy = true;
    m_Road = road;
    return true;
}

void CSpaceCreator::finish(bool success, const QString &text)
{
    if (!m_Busy)
        return;
    m_Busy = false;
    m_Road = eNoRoad;
    report(success, text);
}

void CSpaceCreator::report(bool success, const QString &text)
{
    // Always after the request's own call has returned: a page that asked for the creation and
    // then shows the summary must see the result after it has shown its progress.
    QMetaObject::invokeMethod(
        this, [this, success, text] { emit onCreatedSpace(success, text); }, Qt::QueuedConnection);
}

void CSpaceCreator::failToStart(const char *logText, QtMsgType level)
{
    QV_LOG(level) << logText;
    finish(false, tr("Failed to create space."));
}

bool CSpaceCreator::readVersion(QString &version) const
{
    CVersionNumber number;
    const QString file = QV2GlobalData()->getVersionFile();
    if (!number.readFromFile(file, QLatin1Char('.'))) {
        QV_LOG_CRITICAL << "failed to read VersionNumber from:" << file;
        return false;
    }
    version = number.toString(QLatin1Char('.'));
    return true;
}

bool CSpaceCreator::isUsableSpaceName(const QString &name)
{
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// ---- own hosting service ---------------------------------------------------------------------

int CSpaceCreator::createSpace(bool existing)
{
    QV_LOG_DEBUG << "create space on a hosting service";
    QString version;
    if (!readVersion(version)) {
        failToStart("no program version");
        return -1;
    }
    if (!m_ServerAccessKeyFile) {
        failToStart("error no server access key file ...");
        return -1;
    }
    if (m_WorkerBusy) {
        // A cancelled request still holds the receiver: this one starts when it has ended.
        m_PendingStart = existing ? 1 : 0;
        return 1;
    }
    const CServerAccessKeyFile &key = *m_ServerAccessKeyFile;
    IHostingSpaceRequest::SRequest request;
    request.spaceTitle = m_SpaceData.m_SpaceName;
    request.hostUrl = key.getHostUrl();
    request.hostName = key.getHostName();
    request.repositoryName = key.getRepositoryName();
    request.repositoryID = key.getRepositoryID();
    request.contractNumber = key.getContractNumber();
    request.repositoryPassword = key.getPassword();
    request.clientVersion = version;
    request.sendEmail = key.isLoadedWithStaticCrypter();
    request.existing = existing;
    if (!m_Hosting->start(request)) {
        failToStart("the receiver thread did not start");
        return -1;
    }
    m_WorkerExisting = existing;
    m_WorkerBusy = true;
    return 1;
}

void CSpaceCreator::onHostingAnswered(bool success, const QString &spaceUrl, const QString &errorText)
{
    m_WorkerBusy = false;
    if (m_Cancelled) {
        // The cancelled request's answer is dropped; a creation asked for meanwhile starts now.
        m_Cancelled = false;
        const int pending = m_PendingStart;
        m_PendingStart = -1;
        // The thread records its own end in a call queued before this one's: start after it.
        if (pending >= 0 && m_Busy && m_Road == eHostingRoad)
            QMetaObject::invokeMethod(
                this, [this, pending] { createSpace(pending == 1); }, Qt::QueuedConnection);
        return;
    }
    if (m_Road != eHostingRoad)
        return;
    if (success && !spaceUrl.isEmpty()) {
        m_SpaceData.m_SpaceURL = spaceUrl;
        m_SpaceData.m_ExistingFolder = m_WorkerExisting;
        QV_LOG_DEBUG << "space created on the hosting service:" << CTransferUrl2(m_SpaceData.m_SpaceURL);
        handOver();
        return;
    }
    const QString text = errorText.isEmpty() ? tr("Failed to create space.") : errorText;
    finish(false, text);
}

void CSpaceCreator::onCancelCreateSpace()
{
    if (!m_Busy || m_Road != eHostingRoad)
        return;
    // The worker runs on to the end of its request (the window does not wait for it); its answer
    // is then dropped, and a new creation waits for that end before it uses the receiver.
    if (m_WorkerBusy)
        m_Cancelled = true;
    m_PendingStart = -1;
    finish(false, tr("Spacecreation Canceled"));
}

// ---- personal hosting server -----------------------------------------------------------------

IServerProbe *CSpaceCreator::protocol(
    INetworkAccess::ETransport transport, std::unique_ptr<IServerProbe> &slot, const char *unsupportedText)
{
    if (slot)
        return slot.get();
    slot.reset(m_Network.makeProbe(transport));
    if (!slot) {
        QV_LOG_CRITICAL << unsupportedText;
        return nullptr;
    }
    IServerProbe *made = slot.get();
    bool connectionResult
        = connect(made, &IServerProbe::transferError, this, &CSpaceCreator::onInternalError);
    connectionResult = connectionResult
        && connect(made, &IServerProbe::proxyAuthenticationFailed, this,
            &CSpaceCreator::onProxyAuthenticationFailed);
    connectionResult
        = connectionResult && connect(made, &IServerProbe::timeOut, this, &CSpaceCreator::onTimeOut);
    if (transport == INetworkAccess::eHttp) {
        connectionResult = connectionResult
            && connect(made, &IServerProbe::spaceRequested, this, &CSpaceCreator::onQVPSSpaceCreated);
    } else {
        connectionResult = connectionResult
            && connect(made, &IServerProbe::folderMade, this, &CSpaceCreator::onWebDavDirectoryCreated);
        connectionResult = connectionResult
            && connect(made, &IServerProbe::folderChecked, this, &CSpaceCreator::onWebDavDirectoryExists);
    }
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    return made;
}

bool CSpaceCreator::createQVPSSpace(bool existing)
{
    IServerProbe *http = protocol(INetworkAccess::eHttp, m_HttpProtocol, "QVPS wird nicht unterstuetzt!");
    if (!http) {
        failToStart("no protocol for the personal hosting server");
        return false;
    }
    QString version;
    if (!readVersion(version)) {
        failToStart("no program version");
        return false;
    }
    if (!m_ServerAccessKeyFile) {
        failToStart("error no server access key file ...");
        return false;
    }
    CTransferUrl2 url(m_ServerAccessKeyFile->getHostUrl());
    url.setScheme(url.getScheme() == QLatin1String("https") ? QStringLiteral("qvps") : QStringLiteral("qvp"));
    if (!url.isValid() || url.getType() != CTransferUrl2::eQVP) {
        failToStart("Could not parse url!", QtWarningMsg);
        return false;
    }
    m_URL = url;
    m_SpaceData.m_SpaceURL = m_ServerAccessKeyFile->getHostUrl();
    m_SpaceData.m_ExistingFolder = existing;

    // The title as UTF-8, as the declaration says: a name outside ASCII arrives as typed.
    QByteArray request("<?xml version='1.0' encoding='utf-8'?><quorvex><version>1000</version>"
                       "<command>newspace</command><requesttime>");
    request += QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
    request += "</requesttime><space><title>";
    request += m_SpaceData.m_SpaceName.toHtmlEscaped().toUtf8();
    request += "</title><version>";
    request += version.toLatin1();
    request += "</version></space></quorvex>";

    const QByteArray key = personalServerKey(*m_ServerAccessKeyFile);
    QByteArray body(CSAES::aes_encrypt_dest_len(request.size()), '\0');
    CSAESBuffer aes;
    if (!aes.aes_encrypt_data(reinterpret_cast<const unsigned char *>(key.constData()), key.size(),
            reinterpret_cast<const unsigned char *>(request.constData()), request.size(),
            reinterpret_cast<unsigned char *>(body.data()), body.size())) {
        int code = 0;
        const char *text = "";
        aes.aes_get_error(code, text);
        QV_LOG_CRITICAL << "encryption of the newspace request failed:" << code << text;
        finish(false, tr("Encryption error: Failed to encrypt request for the QVPS server!"));
        return false;
    }
    http->requestSpace(url, body);
    return true;
}

QString CSpaceCreator::personalServerError(const QByteArray &body) const
{
    CXMLReader reader;
    if (!reader.loadInXMLByString(QString::fromUtf8(body)))
        return tr("XML error: Failed to read XML reply from QVPS server!");
    QDomDocument doc;
    doc.setContent(body);
    const QString status = getXMLValue(doc, QStringLiteral("status"));
    if (status.toUInt() != 0)
        return tr("Unkwown status returned: %1").arg(status.left(64));
    switch (getXMLValue(doc, QStringLiteral("errorcode")).toInt()) {
    case -25107:
        return tr("Out of memory while parsing XML request!");
    case -25106:
        return tr("Out of memory during encryption/decryption!");
    case -25105:
        return tr("Decryption failed: AES key length incorrect!");
    case -25104:
        return tr("The password in your SAKP file does not match the server password!");
    case -25103:
        return tr("Too few bytes written!");
    case -25102:
        return tr("Encrypted message too short!");
    case -25101:
        return tr("Decryption failed due to unknown version!");
    default:
        return tr("Unkwown error occured: %1").arg(getXMLValue(doc, QStringLiteral("message")).left(256));
    }
}

void CSpaceCreator::onQVPSSpaceCreated(bool usable, const QByteArray &body)
{
    if (m_Road != ePersonalRoad)
        return;
    if (!usable) {
        // The probe has logged why.
        finish(false, tr("Failed to create space."));
        return;
    }
    if (body.size() < 1) {
        finish(false, tr("Failed to create space."));
        return;
    }
    if (body.left(5).toLower() == "<?xml") {
        finish(false, personalServerError(body));
        return;
    }
    const QByteArray key = personalServerKey(*m_ServerAccessKeyFile);
    QByteArray plain(CSAES::aes_decrypt_dest_len(body.size()), '\0');
    CSAESBuffer aes;
    if (!aes.aes_decrypt_data(reinterpret_cast<const unsigned char *>(key.constData()), key.size(),
            reinterpret_cast<const unsigned char *>(body.constData()), body.size(),
            reinterpret_cast<unsigned char *>(plain.data()), plain.size())) {
        int code = 0;
        const char *text = "";
        aes.aes_get_error(code, text);
        QV_LOG_WARNING << "decryption of the newspace reply failed:" << code << text;
        finish(false, tr("Decryption error: Failed to decrypt request from the QVPS server!"));
        return;
    }
    QDomDocument doc;
    if (!CXmlBounds::check(plain, TXmlLimits::document(), nullptr) || !doc.setContent(plain)) {
        finish(false, tr("Failed to create space."));
        return;
    }
    m_SpaceData.m_SpaceURL = getXMLValue(doc, QStringLiteral("spaceurl"));
    if (m_SpaceData.m_SpaceURL.isEmpty() || !CTransferUrl2(m_SpaceData.m_SpaceURL).isValid()) {
        QV_LOG_WARNING << "the personal hosting server named no usable space address";
        finish(false, tr("Failed to create space."));
        return;
    }
    handOver();
}

QString CSpaceCreator::getXMLValue(QDomDocument &doc, const QString &tagName)
{
    const QDomNode node = doc.elementsByTagName(tagName).item(0);
    if (node.isNull() || !node.isElement())
        return QString();
    return node.toElement().text();
}

// ---- WebDAV ----------------------------------------------------------------------------------

IServerProbe *CSpaceCreator::webDavProtocol()
{
    // Every request of a creation goes where the address points: a "webdavs" key whose address
    // says http would otherwise send its follow-ups over TLS to a plain port.
    if (m_URL.getScheme() == QLatin1String("https"))
        return protocol(INetworkAccess::eWebDavs, m_WebDavsProtocol, "WebDAVS wird nicht unterstuetzt!");
    return protocol(INetworkAccess::eWebDav, m_WebDavProtocol, "WebDAV wird nicht unterstuetzt!");
}

bool CSpaceCreator::createWebDavSpace(bool existing)
{
    if (!m_ServerAccessKeyFile) {
        failToStart("error no server access key file ...");
        return false;
    }
    if (!isUsableSpaceName(m_SpaceData.m_SpaceName)) {
        QV_LOG_WARNING << "refused space name for a depot folder:" << m_SpaceData.m_SpaceName;
        finish(false, tr("Error creating space."));
        return false;
    }
    const CServerAccessKeyFile &key = *m_ServerAccessKeyFile;
    CTransferUrl2 url(key.getHostUrl());
    const bool tls = url.getScheme() == QLatin1String("https");
    url.setScheme(tls ? QStringLiteral("davs") : QStringLiteral("dav"));
    url.setUserName(key.getUserName());
    url.setPassword(key.getPassword());
    QString path = withSlash(url.getPathText());
    QString start = key.getStartDir();
    while (start.startsWith(QLatin1Char('/')))
        start.remove(0, 1);
    if (!start.isEmpty())
        path = withSlash(path + start);
    url.setPath(path + m_SpaceData.m_SpaceName + QLatin1Char('/'));
    if (!url.isValid() || url.getType() != CTransferUrl2::eDAV) {
        failToStart("Could not parse url!", QtWarningMsg);
        return false;
    }
    m_URL = url;
    m_SpaceFolderPath = url.getPathText();
    m_DavStep = eCheckFolder;
    if (!webDavProtocol()) {
        failToStart("no WebDAV protocol");
        return false;
    }
    if (!formatUrlToDatabaseWebDavUrl()) {
        failToStart("error reading server access key data ...");
        return false;
    }
    m_SpaceData.m_SpaceURL = m_DatabaseWebDavUrl;
    m_SpaceData.m_ExistingFolder = existing;
    QV_LOG_DEBUG << "create WebDAV space at" << m_URL;
    webDavProtocol()->checkFolder(m_URL);
    return true;
}

void CSpaceCreator::onWebDavDirectoryExists(bool exists)
{
    if (m_Road != eWebDavRoad)
        return;
    if (!m_URL.isValid()) {
        qvPrintAssert("m_URL.isValid()", __FILE__, __LINE__);
        finish(false, tr("Error creating space."));
        return;
    }
    if (exists) {
        finish(false, tr("Space already exists."));
        return;
    }
    // The step decides, not the path's ending: a space named "x_deleted" or a start folder
    // "data" must not be taken for a later step.
    if (m_DavStep == eCheckFolder) {
        m_DavStep = eCheckTwin;
        QString path = m_SpaceFolderPath;
        path.chop(1);
        m_URL.setPath(path + QStringLiteral("_deleted/"));
        webDavProtocol()->checkFolder(m_URL);
        return;
    }
    if (m_DavStep == eCheckTwin) {
        m_DavStep = eMakeFolder;
        m_URL.setPath(m_SpaceFolderPath);
        webDavProtocol()->makeFolder(m_URL);
        return;
    }
    QV_LOG_CRITICAL << "unexpected folder check in step" << int(m_DavStep);
}

void CSpaceCreator::onWebDavDirectoryCreated(bool ok)
{
    if (m_Road != eWebDavRoad)
        return;
    if (!m_URL.isValid()) {
        qvPrintAssert("m_URL.isValid()", __FILE__, __LINE__);
        finish(false, tr("Error creating space."));
        return;
    }
    if (!ok) {
        finish(false, tr("Error creating space."));
        return;
    }
    switch (m_DavStep) {
    case eMakeFolder:
        m_DavStep = eMakeData;
        m_URL.setPath(m_SpaceFolderPath + QStringLiteral("data/"));
        webDavProtocol()->makeFolder(m_URL);
        break;
    case eMakeData:
        m_DavStep = eMakeLog;
        m_URL.setPath(m_SpaceFolderPath + QStringLiteral("log/"));
        webDavProtocol()->makeFolder(m_URL);
        break;
    case eMakeLog:
        handOver();
        break;
    default:
        QV_LOG_CRITICAL << "unexpected folder creation in step" << int(m_DavStep);
        break;
    }
}

bool CSpaceCreator::formatUrlToDatabaseWebDavUrl()
{
    if (!m_ServerAccessKeyFile) {
        QV_LOG_CRITICAL << "error no server access key file ...";
        return false;
    }
    m_DatabaseWebDavUrl = databaseWebDavUrl(*m_ServerAccessKeyFile, m_SpaceData.m_SpaceName);
    return !m_DatabaseWebDavUrl.isEmpty();
}

QString CSpaceCreator::databaseWebDavUrl(const CServerAccessKeyFile &key, const QString &spaceName)
{
    QString host = key.getHostUrl();
    QString result;
    if (host.startsWith(QLatin1String("https://"))) {
        host.remove(0, 8);
        result = QStringLiteral("davs://");
    } else if (host.startsWith(QLatin1String("http://"))) {
        host.remove(0, 7);
        result = QStringLiteral("dav://");
    }
    if (host.startsWith(QLatin1String("davs://"))) {
        host.remove(0, 7);
        result = QStringLiteral("davs://");
    } else if (host.startsWith(QLatin1String("dav://"))) {
        host.remove(0, 6);
        result = QStringLiteral("dav://");
    }
    // Percent-encoded, so that "@", "/" or ":" in a user name or password leave the address whole.
    if (!key.getUserName().isEmpty() || !key.getPassword().isEmpty()) {
        result += QString::fromLatin1(QUrl::toPercentEncoding(key.getUserName())) + QLatin1Char(':')
            + QString::fromLatin1(QUrl::toPercentEncoding(key.getPassword())) + QLatin1Char('@');
    }
    // One "/" between host and start folder, whether either brings one or not.
    result = withSlash(result + host);
    QString start = key.getStartDir();
    while (start.startsWith(QLatin1Char('/')))
        start.remove(0, 1);
    if (!start.isEmpty())
        result = withSlash(result + encodedFolders(start));
    result = withSlash(result + QString::fromLatin1(QUrl::toPercentEncoding(spaceName)));
    return result;
}

// ---- failures and hand-over ------------------------------------------------------------------

void CSpaceCreator::onInternalError(int error)
{
    if (m_Road != ePersonalRoad && m_Road != eWebDavRoad)
        return;
    QV_LOG_WARNING << "space creation failed with protocol error" << int(error) << "at" << m_URL;
    switch (AProtocol::TInternalErrorType(error)) {
    case AProtocol::eRepositoryTrafficLimitReached:
        finish(false, tr("Repository traffic limit reached!"));
        break;
    case AProtocol::eAuthenticationFailed:
        finish(false, tr("Authentication failed!"));
        break;
    case AProtocol::eBadRequest:
    case AProtocol::eMethodNotAllowed:
    case AProtocol::eBadGateway:
        finish(false, tr("Server is not compatible to Quorvex!"));
        break;
    case AProtocol::eConflict:
        finish(false, tr("Space create failed, could not create Path!"));
        break;
    default:
        finish(false, tr("Error while creating Space!"));
        break;
    }
}

void CSpaceCreator::onProxyAuthenticationFailed()
{
    if (m_Road == ePersonalRoad || m_Road == eWebDavRoad)
        // The same words as everywhere else a proxy asks for a login: never a wrong password.
        finish(false, CDepotFailure(CDepotFailure::eProxyAsksLogin, 407).causeText());
}

void CSpaceCreator::onTimeOut()
{
    if (m_Road == ePersonalRoad || m_Road == eWebDavRoad)
        finish(false, tr("Error timed out."));
}

void CSpaceCreator::handOver()
{
    QString path;
    if (!writeSpaceFile(path)) {
        finish(false, tr("Failed to create space."));
        return;
    }
    m_LastSpaceFile = path;
    quint32 spaceID = 0;
    emit doCreateNewSpace(path, true, m_SpaceData.m_LocalPath, m_SpaceData.m_ExistingFolder, spaceID,
        m_InviteAllOwnDevices, m_InviteFutureDevices);
    m_SpaceData.m_SpaceID = spaceID;
    // A space the core refused is no space, whatever the depot said.
    if (spaceID == 0) {
        QV_LOG_WARNING << "the core did not take the new space" << m_SpaceData.m_SpaceName;
        finish(false, tr("Failed to create space."));
        return;
    }
    finish(true, QString());
}

// ---- key and access file ---------------------------------------------------------------------

bool CSpaceCreator::createSpaceKey(QByteArray &key)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, int(sizeof bytes)) != 1) {
        QV_LOG_CRITICAL << "the random source gave no space key";
        return false;
    }
    const QByteArray hex
        = QByteArray(reinterpret_cast<const char *>(bytes), int(sizeof bytes)).toHex().toUpper();
    key = "K" + hex.left(cSpaceKeyDigits);
    return true;
}

bool CSpaceCreator::writeSpaceFile(QString &path)
{
    CGlobalData *global = QV2GlobalData();
    const QString base = CPSSFile::createPssFilePath(
        global->getLocalUserName(), m_SpaceData.m_SpaceName, QDate::currentDate());
    if (base.isEmpty() || !m_ServerAccessKeyFile)
        return false;
    // Another space of the same name made today keeps its file: the new one gets a number.
    path = base;
    for (int n = 2; QFileInfo::exists(path); ++n) {
        if (n > 999)
            return false;
        path = base.left(base.size() - 4) + QStringLiteral("_%1.pss").arg(n);
    }
    QByteArray key;
    if (!createSpaceKey(key))
        return false;
    const QString globalSpaceID = CGlobalIDGenerator::createGlobalID();
    const CServerAccessKeyFile &access = *m_ServerAccessKeyFile;
    CPSSFile pss(path, m_SpaceData.m_SpaceName, m_SpaceData.m_SpaceURL, globalSpaceID, key,
        global->getGlobalDeviceID(), QString(), cSpaceVersionRegular, cSpaceVersion, QStringLiteral("STD"),
        cAllRights, m_SpaceData.m_SpaceName, global->getLocalUserNameAtRegserver(), QString(),
        m_SpaceData.m_LocalPath, false, false, access.getGlobalDepotID(), m_VersionCount,
        quint32(access.getAuthentication()), access.getLogPageSize());
    if (!pss.readFromFile())
        return false;
    return pss.saveToFile();
}
