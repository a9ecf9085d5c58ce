#include "app/CQVLogFilesSender.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CZipper.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "ReaderWriter/HostServerCom/CWebDAV.h"
#include "ReaderWriter/HostServerCom/CWebDAVImpl.h"
#include "fsapi/COwnerOnlyFile.h"
#include "misc/CServerAddress.h"
#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

namespace {

const char cRule[] = "-------------------------------------";

// Files of a log folder that are text and are passed through the credential filter.
bool isTextLog(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("log") || suffix == QLatin1String("txt") || suffix == QLatin1String("err")
        || suffix.isEmpty() || QFileInfo(name).fileName().contains(QLatin1String(".log"));
}

} // namespace

CQVLogFilesSender::CQVLogFilesSender(QObject *)
    : QObject(nullptr)
{
}

CQVLogFilesSender::~CQVLogFilesSender()
{
    finalize();
}

#define QV_SENDER_SETTER(Name, Type, member)                                                                 \
    void CQVLogFilesSender::Name(Type value)                                                                 \
    {                                                                                                        \
        QMutexLocker locker(&m_DataMutex);                                                                   \
        member = value;                                                                                      \
    }
QV_SENDER_SETTER(setFileName, const QString &, m_FileName)
QV_SENDER_SETTER(setDescription, const QString &, m_Description)
QV_SENDER_SETTER(setLanguage, const QString &, m_Language)
QV_SENDER_SETTER(setPlatform, const QString &, m_Platform)
QV_SENDER_SETTER(setVersionNumber, const QString &, m_Version)
QV_SENDER_SETTER(setLastVersionNumber, const QString &, m_LastVersion)
QV_SENDER_SETTER(setLocalUserName, const QString &, m_LocalUserName)
QV_SENDER_SETTER(setLocalDeviceName, const QString &, m_LocalDeviceName)
QV_SENDER_SETTER(setRegistrationEmail, const QString &, m_RegistrationEmail)
QV_SENDER_SETTER(setContactName, const QString &, m_ContactName)
QV_SENDER_SETTER(setContactEmail, const QString &, m_ContactEmail)
QV_SENDER_SETTER(setContactTel, const QString &, m_ContactTel)
QV_SENDER_SETTER(setAttachments, const QStringList &, m_Attachments)
QV_SENDER_SETTER(setIsUSB, bool, m_IsUSB)
QV_SENDER_SETTER(setAttachLogFiles, bool, m_AttachLogFiles)
#undef QV_SENDER_SETTER

void CQVLogFilesSender::setSpaceUrls(const QStringList &urls)
{
    QStringList clean;
    for (const QString &url : urls)
        clean << QUrl(url).toString(QUrl::RemoveUserInfo);
    QMutexLocker locker(&m_DataMutex);
    m_SpaceUrls = clean;
}

void CQVLogFilesSender::reset()
{
    QMutexLocker locker(&m_DataMutex);
    for (QString *text :
        {&m_FileName, &m_Description, &m_Language, &m_Platform, &m_Version, &m_LastVersion, &m_LocalUserName,
            &m_LocalDeviceName, &m_RegistrationEmail, &m_ContactName, &m_ContactEmail, &m_ContactTel})
        text->clear();
    m_SpaceUrls.clear();
    m_Attachments.clear();
    m_IsUSB = false;
    m_AttachLogFiles = true;
}

QString CQVLogFilesSender::withoutCredentials(const QString &text)
{
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/\\s@]*@"));
    QString clean = text;
    clean.replace(userInfo, QStringLiteral("\\1"));
    return clean;
}

void CQVLogFilesSender::abortZipper()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_ZipperMutex);
    QV_LOG_DEBUG;
    if (m_Zipper)
        m_Zipper->abort();
    QV_LOG_DEBUG;
}

bool CQVLogFilesSender::initialize()
{
    if (!m_Protocol) {
        AProtocol *protocol = CSingleton<CPrototypeFactory<AProtocol, false>>::instance()->make(1);
        m_Protocol = qobject_cast<CWebDAV *>(protocol);
        if (!m_Protocol) {
            delete protocol;
            QV_LOG_CRITICAL << "Could not make Protocol WebDAV(s)!";
            return false;
        }
        bool connectionResult
            = connect(m_Protocol, &AProtocol::doInternalError, this, &CQVLogFilesSender::internalError);
        connectionResult = connectionResult
            && connect(m_Protocol, &AProtocol::doProxyAuthenticationFailed, this,
                &CQVLogFilesSender::proxyAuthenticationFailed);
        connectionResult = connectionResult
            && connect(m_Protocol, &AProtocol::doTimeOut, this, &CQVLogFilesSender::timeOut);
        connectionResult = connectionResult
            && connect(m_Protocol, &AProtocol::doUploadAllComplete, this, &CQVLogFilesSender::allFinished);
        connectionResult = connectionResult
            && connect(m_Protocol, &AProtocol::doUploadProgress, this, &CQVLogFilesSender::uploadProgress);
        if (!connectionResult)
            qvThrowAssert("connectionResult", __FILE__, __LINE__);
    }
    QMutexLocker locker(&m_ZipperMutex);
    if (!m_Zipper) {
        m_Zipper = new CZipper(this);
        bool connectionResult
            = connect(m_Zipper, &CZipper::zipProgress, this, &CQVLogFilesSender::zipProgress);
        connectionResult
            = connectionResult && connect(m_Zipper, &CZipper::error, this, &CQVLogFilesSender::zipError);
        if (!connectionResult)
            qvThrowAssert("connectionResult", __FILE__, __LINE__);
    }
    return true;
}

void CQVLogFilesSender::onStart()
{
    initialize();
    emit started();
}

void CQVLogFilesSender::onProcess()
{
    QMutexLocker locker(&m_DataMutex);
    if (m_AttachLogFiles)
        prepareLogs();
}

void CQVLogFilesSender::onSend()
{
    QMutexLocker locker(&m_DataMutex);
    if (!sendLogs())
        emit sendLogsFailed();
}

void CQVLogFilesSender::onAbort()
{
    finalize();
    emit aborted();
}

void CQVLogFilesSender::onFinished()
{
    finalize();
    emit finished();
}

bool CQVLogFilesSender::writeInfoFile(const QString &path)
{
    QFile file(path);
    if (!COwnerOnlyFile::open(file, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QV_LOG_WARNING << "failed to create" << path;
        return false;
    }
    QTextStream out(&file);
    const QString tab = QStringLiteral("\t");
    out << cRule << '\n' << "Quorvex Support Request Information" << '\n' << cRule << '\n';
    out << "Version:           " << tab << m_Version << '\n';
    out << "Last Version:      " << tab << m_LastVersion << '\n';
    out << "Operating System:  " << tab << m_Platform << '\n';
    out << "USB:               " << tab << (m_IsUSB ? "true" : "false") << '\n';
    out << "Language:          " << tab << m_Language << '\n';
    out << "Device Name:       " << tab << m_LocalDeviceName << '\n';
    out << "User Name:         " << tab << m_LocalUserName << '\n';
    out << "Registration Email:" << tab << m_RegistrationEmail << '\n';
    out << "Space URLS:        " << tab << "\n\t" << m_SpaceUrls.join(QStringLiteral("\n\t")) << '\n';
    out << cRule << '\n';
    out.flush();
    file.close();
    return true;
}

// What goes to the support is the user's alone until it is sent, whatever the umask: its folders
// 0700, its files 0600.
bool CQVLogFilesSender::stageFolder(const QString &folder, const QString &staging)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        const QString target = staging + QLatin1Char('/') + relative;
        CFolderTrust::makeFolders(QDir::cleanPath(QFileInfo(target).absolutePath()));
        QFile source(path);
        QFile copy(target);
        if (!source.open(QIODevice::ReadOnly)
            || !COwnerOnlyFile::open(copy, QIODevice::WriteOnly | QIODevice::Truncate)) {
            QV_LOG_WARNING << "failed to stage" << path;
            return false;
        }
        if (isTextLog(path)) {
            // A log line may have named an address with its credentials: they stay here.
            while (!source.atEnd())
                copy.write(withoutCredentials(QString::fromUtf8(source.readLine())).toUtf8());
        } else {
            copy.write(source.readAll());
        }
    }
    return true;
}

bool CQVLogFilesSender::zipSource(const QString &source, bool add)
{
    bool zipped = false;
    {
        QMutexLocker locker(&m_ZipperMutex);
        CZipper *zipper = m_Zipper;
        locker.unlock();
        zipped = zipper && zipper->zip(source, m_FileName, add);
    }
    if (!zipped)
        QV_LOG_WARNING << "failed to zip" << source;
    return zipped;
}

bool CQVLogFilesSender::prepareLogs()
{
    emit preparing();
    emit zipStarted();
    {
        QMutexLocker locker(&m_ZipperMutex);
        if (!m_Zipper) {
            // A failed set-up made no zipper: nothing is zipped, and the owner hears of it.
            QV_LOG_CRITICAL << "no zipper, the logs are not packed";
            locker.unlock();
            emit zipError(0);
            return false;
        }
    }
    const CGlobalData *data = QV2GlobalData();
    const QString logs = data->localLogsFolder(true);
    CFolderTrust::makeFolders(QDir::cleanPath(logs));
    writeInfoFile(logs + QStringLiteral("info.txt"));

    // The log folders are packed from a copy with every address's credentials taken out.
    const QString staging = QFileInfo(m_FileName).absolutePath() + QStringLiteral("/.staging-")
        + QFileInfo(m_FileName).completeBaseName();
    QDir(staging).removeRecursively();
    const auto packFolder = [&](const QString &folder, const QString &name, bool add) {
        const QString copy = staging + QLatin1Char('/') + name;
        CFolderTrust::makeFolders(QDir::cleanPath(copy));
        return stageFolder(folder, copy) && zipSource(copy, add);
    };
    bool ok = packFolder(logs, QStringLiteral("logs"), false);
    const QString database = data->getMysqlDataBaseServerLogFilePath(true);
    if (ok && QFileInfo(database).isFile()) {
        const QString copy = staging + QStringLiteral("/database");
        CFolderTrust::makeFolders(QDir::cleanPath(copy));
        QFile::remove(copy + QLatin1Char('/') + QFileInfo(database).fileName());
        ok = stageFolder(QFileInfo(database).absolutePath(), copy)
            && zipSource(copy + QLatin1Char('/') + QFileInfo(database).fileName(), true);
    }
    const QString backups = data->getLogsBackupFolder(true);
    if (ok && QFileInfo(backups).isDir() && !QDir(backups).isEmpty())
        ok = packFolder(backups, QStringLiteral("logs_backup"), true);
    const QString daemonLogs = data->getQuorvexApplicationSupportFolder() + QStringLiteral("logs/");
    if (ok && QFileInfo(daemonLogs).isDir())
        ok = packFolder(daemonLogs, QStringLiteral("daemon"), true);
    for (int i = 0; ok && i < m_Attachments.size(); ++i)
        if (QFileInfo::exists(m_Attachments.at(i)))
            ok = zipSource(m_Attachments.at(i), true);
    QDir(staging).removeRecursively();
    if (!ok)
        return false;
    emit zipFinished();
    return true;
}

QByteArray CQVLogFilesSender::formBody(const QByteArray &archive) const
{
    CMultipartFormData form;
    form.appendFormInput(QStringLiteral("OS"), m_Platform);
    form.appendFormInput(QStringLiteral("version"), m_Version);
    form.appendFormInput(QStringLiteral("lastVersion"), m_LastVersion);
    form.appendFormInput(QStringLiteral("userName"), m_LocalUserName);
    form.appendFormInput(QStringLiteral("deviceName"), m_LocalDeviceName);
    form.appendFormInput(QStringLiteral("registrationEmail"), m_RegistrationEmail);
    form.appendFormInput(QStringLiteral("contactPerson"), m_ContactName.toHtmlEscaped());
    form.appendFormInput(QStringLiteral("contactEmail"), m_ContactEmail);
    form.appendFormInput(QStringLiteral("contactTel"), m_ContactTel.toHtmlEscaped());
    form.appendFormInput(QStringLiteral("language"), m_Language);
    form.appendFormInput(QStringLiteral("usb"), m_IsUSB ? QStringLiteral("true") : QStringLiteral("false"));
    form.appendFormInput(QStringLiteral("description"), m_Description.toHtmlEscaped());
    form.appendFormInput(QStringLiteral("sentByQVClient"), QStringLiteral("yes"));
    if (m_AttachLogFiles)
        form.appendFile(QStringLiteral("fileUpload_1"), QStringLiteral("quorvex-logs.zip"),
            QStringLiteral("application/zip"), archive);
    QByteArray body = form.data();
    if (!m_AttachLogFiles)
        body += QByteArray("--") + CMultipartFormData::cBoundary + "--";
    return body;
}

bool CQVLogFilesSender::sendLogs()
{
    QByteArray archive;
    if (m_AttachLogFiles) {
        QFile file(m_FileName);
        if (!file.open(QIODevice::ReadOnly)) {
            if (m_Protocol)
                m_Protocol->abort();
            return false;
        }
        archive = file.readAll();
    }
    const QByteArray body = formBody(archive);
    // What the user wrote stays out of the log.
    QV_LOG_DEBUG << "support request of" << body.size() << "bytes";
    emit sending();
    if (!m_Protocol) {
        QV_LOG_CRITICAL << "unable to send Logfiles";
        return false;
    }
    // A local account sends no request to the built-in log server: only to one the user set.
    if (!QV2GlobalData()->mayAskServer(QStringLiteral("communication/logUploadServer"))) {
        QV_LOG_WARNING
            << "local account: no log upload server set (\"communication/logUploadServer\"), nothing sent";
        return false;
    }
    const CTransferUrl2 url(CServerAddress::parse(CIniFileSettings::instance()->getLogUploadServerURL())
                                .at(CTransferUrl2::mkLogFilesUrl().getUrl()));
    // No host is no server.
    if (url.getHost().isEmpty()) {
        QV_LOG_WARNING << "no log upload server address (\"communication/logUploadServer\"), nothing sent";
        return false;
    }
    m_Protocol->uploadPerPost(url, CMultipartFormData::fromData(body));
    return true;
}

void CQVLogFilesSender::releaseTransportHere()
{
    if (!m_Protocol)
        return;
    m_Protocol->abort();
    delete m_Protocol;
    m_Protocol = nullptr;
}

void CQVLogFilesSender::releaseTransport()
{
    // While the sender's thread runs, the release queues behind what that thread has still to do
    // (its start may not have made the transport yet), so nothing made there is left behind.
    if (thread() != QThread::currentThread() && thread()->isRunning())
        QMetaObject::invokeMethod(this, "releaseTransportHere", Qt::BlockingQueuedConnection);
    else
        releaseTransportHere();
}

void CQVLogFilesSender::finalize()
{
    if (!m_FileName.isEmpty() && QFile::exists(m_FileName))
        QFile::remove(m_FileName);
    {
        QMutexLocker locker(&m_ZipperMutex);
        delete m_Zipper;
        m_Zipper = nullptr;
    }
    releaseTransport();
    m_Attachments.clear();
}

CQVLogFilesSenderThread::CQVLogFilesSenderThread(QObject *)
    : CBasicThread(true, nullptr, "CQVLogFilesSenderThread")
{
}
