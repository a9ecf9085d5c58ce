#include "CArchiveManager.h"

#include "CArchiveCacheWorker.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/IArchiveCacheProgressInfoConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2DataModules/CExternalSpaceController.h"
#include "cryptography/CAtomicTargetFile.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QMutexLocker>

namespace {

const QLatin1String cTemporaryBlobPrefix("incoming-");
const QLatin1String cTemporaryBlobSuffix(".part");

void createFolder(const QString &path)
{
    // A folder that cannot be made is not reported here: the caller's file operation fails later.
    if (!QDir(path).exists() && !QDir().mkpath(path))
        QV_LOG_CRITICAL << "failed to create folder" << path;
}

} // namespace

CArchiveManager::CArchiveManager()
    : QObject(nullptr)
    , m_Started(false)
    , m_ArchiveCacheSize(CIniFileSettings::instance()->getArchiveCacheSize())
    , m_ArchiveCacheEnabled(CIniFileSettings::instance()->isArchiveCacheEnabled())
{
    // The supervisor makes the manager before the reader-writer exists, so no download of this
    // run is in the temporary folder yet. The folders themselves are made by their getters when
    // first needed.
    CArchiveCacheWorker::cleanUpTempArchiveFolderAtStartUp();
}

CArchiveManager::~CArchiveManager() { }

QObject *CArchiveManager::getIStatusInfoProducer() const
{
    return const_cast<CArchiveManager *>(this);
}
QObject *CArchiveManager::getIArchiveCacheProgressInfoProducer() const
{
    return const_cast<CArchiveManager *>(this);
}
QObject *CArchiveManager::getIArchiveManagerStatusProducer() const
{
    return const_cast<CArchiveManager *>(this);
}

bool CArchiveManager::registerStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return registerIStatusInfoConsumer(consumer);
}

bool CArchiveManager::unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer)
{
    return unregisterIStatusInfoConsumer(consumer);
}

bool CArchiveManager::registerArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer)
{
    return registerIArchiveCacheProgressInfoConsumer(consumer);
}

bool CArchiveManager::unregisterArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer)
{
    return unregisterIArchiveCacheProgressInfoConsumer(consumer);
}

bool CArchiveManager::isStarted() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Started;
}

void CArchiveManager::startUp()
{
    QMutexLocker locker(&m_Mutex);
    if (m_Started)
        return;
    m_Started = true;
    QV_LOG_DEBUG
        << "archive jobs are not available yet; the archive manager reports started without a worker";
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit startingUp(CModuleTypes::eArchiveManager, 0);
            emit started(CModuleTypes::eArchiveManager, 0);
        },
        Qt::QueuedConnection);
}

void CArchiveManager::shutDown()
{
    QMutexLocker locker(&m_Mutex);
    if (!m_Started)
        return;
    m_Started = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit shuttingDown(CModuleTypes::eArchiveManager, 0);
            emit shutDown(CModuleTypes::eArchiveManager, 0);
        },
        Qt::QueuedConnection);
}

void CArchiveManager::onStoppedArchiveAccess()
{
    // Never asked for before archive jobs exist.
    QV_LOG_DEBUG << "archive jobs are not available yet; nothing to run while archive access is stopped";
}

QString CArchiveManager::getLocalArchiveGroupPath(bool create)
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    QString group = settings->getDefaultArchivGroupPath();
    if (group.isEmpty()) {
        group = QV2GlobalData()->getUserAppPath();
        settings->setDefaultArchivGroupPath(group);
    }
    // The folder names are appended directly, so a group path must end with a separator.
    if (!group.endsWith(QLatin1Char('/')))
        group += QLatin1Char('/');
    if (create)
        createFolder(group);
    return group;
}

QString CArchiveManager::groupFolder(const QString &name, bool absolute, bool create)
{
    if (!absolute)
        return name;
    const QString path = getLocalArchiveGroupPath(true) + name;
    if (create)
        createFolder(path);
    return path;
}

QString CArchiveManager::getLocalArchiveFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_ARCHIV_FOLDER), absolute, create);
}

QString CArchiveManager::archiveSubFolder(const char *name, bool absolute, bool create)
{
    if (!absolute)
        return QLatin1String(name);
    const QString path = getLocalArchiveFolder(true, true) + QLatin1String(name);
    if (create)
        createFolder(path);
    return path;
}

QString CArchiveManager::getLocalTempArchiveFolder(bool absolute, bool create)
{
    return archiveSubFolder(C_ARCHIV_TEMP_FOLDER, absolute, create);
}

QString CArchiveManager::getLocalTempUpdateFolder(bool absolute, bool create)
{
    return archiveSubFolder(C_ARCHIV_TEMP_UPDATE, absolute, create);
}

QString CArchiveManager::getLocalPreArchiveFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_PRE_ARCHIV_FOLDER), absolute, create);
}

QString CArchiveManager::getLocalPreArchive(quint32 spaceID, bool absolute, bool create)
{
    // A relative name is only a name: nothing is created for it (never under the working folder).
    return groupFolder(QString::fromLatin1(C_PREPARED_PRE_ARCHIV_FOLDER).arg(spaceID), absolute, create);
}

QString CArchiveManager::getPathToFileInArchive(
    const QString &globalSpaceID, const QString &globalVersionID, bool absolute, bool create)
{
    // Ids come from other members and depots: one that could climb out of the archive or name a
    // folder instead of a blob is refused before any path is built from it.
    if (!CSpacePathGuard::isSafeGlobalID(globalSpaceID) || !CSpacePathGuard::isSafeGlobalID(globalVersionID)) {
        QV_LOG_CRITICAL << "refusing unsafe global id - space:" << globalSpaceID << "version:" << globalVersionID;
        return QString();
    }
    const QString prefix = globalVersionID.left(2).toUpper();
    QString path = QStringLiteral("%1%2/%3").arg(getLocalArchiveFolder(absolute, true), globalSpaceID.toUpper(), prefix);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (create && absolute)
        createFolder(path);
    return path;
}

QString CArchiveManager::getPathToBlobInArchive(
    const QString &globalSpaceID, const QString &globalVersionID, bool create)
{
    const QString folder = getPathToFileInArchive(globalSpaceID, globalVersionID, true, create);
    // A refused id names no folder: never fall back to a relative path.
    return folder.isEmpty() ? QString() : folder + globalVersionID;
}

QString CArchiveManager::getSpaceArchiveFolder(const QString &globalSpaceID, bool absolute, bool create)
{
    if (!CSpacePathGuard::isSafeGlobalID(globalSpaceID)) {
        QV_LOG_CRITICAL << "refusing unsafe global space id:" << globalSpaceID;
        return QString();
    }
    const QString path = getLocalArchiveFolder(absolute, true) + globalSpaceID.toUpper() + QLatin1Char('/');
    if (create && absolute)
        createFolder(path);
    return path;
}

bool CArchiveManager::blobExistsInArchive(quint32 spaceID, const QByteArray &globalVersionID, QFileInfo &fileInfo)
{
    // Bytes are text up to the first zero byte.
    const int zero = globalVersionID.indexOf('\0');
    const QString versionID = QString::fromLatin1(zero < 0 ? globalVersionID : globalVersionID.left(zero));
    QString globalSpaceID;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    if (!spaces || !spaces->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        QV_LOG_CRITICAL << "getGlobalIDForSpace failed" << spaceID << "version: " << versionID;
        return false;
    }
    const QString blob = getPathToBlobInArchive(globalSpaceID, versionID, true);
    if (blob.isEmpty())
        return false;
    fileInfo.setFile(blob);
    return fileInfo.exists();
}

void CArchiveManager::refreshPaths()
{
    getLocalArchiveGroupPath(true);
    getLocalArchiveFolder(true, true);
    getLocalPreArchiveFolder(true, true);
    getLocalTempArchiveFolder(true, true);
    getLocalTempUpdateFolder(true, true);
    getLocalPublishFolder(true, true);
    getLocalRestoredVersionsFolder(true, true);
    getLocalToDeleteFolder(true, true);
    getLocalTempCompareFolder(true, true);
}

QString CArchiveManager::newTemporaryBlobName()
{
    return cTemporaryBlobPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + cTemporaryBlobSuffix;
}

bool CArchiveManager::isTemporaryBlobName(const QString &name)
{
    if (!name.startsWith(cTemporaryBlobPrefix))
        return false;
    if (name.endsWith(cTemporaryBlobSuffix))
        return true;
    // The converter writes the blob through a temporary file of its own beside it.
    const int mark = name.lastIndexOf(QLatin1String(".qvtmp."));
    return mark > 0 && name.leftRef(mark).endsWith(cTemporaryBlobSuffix) && CAtomicTargetFile::isTemporaryName(name);
}

QString CArchiveManager::getLocalToDeleteFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_TO_DELETE_FOLDER), absolute, create);
}

QString CArchiveManager::getLocalPublishFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_PUBLISH_FOLDER), absolute, create);
}

QString CArchiveManager::getLocalRestoredVersionsFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_RESTORED_VERSIONS_FOLDER), absolute, create);
}

QString CArchiveManager::getLocalTempCompareFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(C_TEMP_COMPARE_FOLDER), absolute, create);
}
