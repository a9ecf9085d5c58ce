#include "CArchiveManager.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/IArchiveCacheProgressInfoConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QMutexLocker>

namespace {

const char *const cArchivFolder = "archiv/";
const char *const cPreArchivSpaceFolder = "preArchiv/%1/";
const char *const cToDeleteFolder = "toDelete/";
const char *const cPublishFolder = "publish/";
const char *const cRestoredVersionsFolder = "restoredVersions/";
const char *const cTempCompareFolder = "tmpCompare/";
const char *const cArchivTempFolder = "temp/";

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
{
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
    return groupFolder(QLatin1String(cArchivFolder), absolute, create);
}

QString CArchiveManager::getLocalTempArchiveFolder(bool absolute, bool create)
{
    if (!absolute)
        return QLatin1String(cArchivTempFolder);
    const QString path = getLocalArchiveFolder(true, true) + QLatin1String(cArchivTempFolder);
    if (create)
        createFolder(path);
    return path;
}

QString CArchiveManager::getLocalPreArchive(quint32 spaceID, bool absolute, bool create)
{
    // A relative name is only a name: nothing is created for it (never under the working folder).
    return groupFolder(QString::fromLatin1(cPreArchivSpaceFolder).arg(spaceID), absolute, create);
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

QString CArchiveManager::getLocalToDeleteFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(cToDeleteFolder), absolute, create);
}

QString CArchiveManager::getLocalPublishFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(cPublishFolder), absolute, create);
}

QString CArchiveManager::getLocalRestoredVersionsFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(cRestoredVersionsFolder), absolute, create);
}

QString CArchiveManager::getLocalTempCompareFolder(bool absolute, bool create)
{
    return groupFolder(QLatin1String(cTempCompareFolder), absolute, create);
}
