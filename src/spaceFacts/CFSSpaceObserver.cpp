#include "CFSSpaceObserver.h"

#include "QV2Interfaces/ISpaceObserverNotificationConsumer.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsFilter/CFileSystemFilter.h"
#include "fsapi/CFSOperations.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QReadLocker>
#include <QWriteLocker>

namespace {

const char *const cUnknownException = "Unkown exception.";

using THeldBack = CSpaceSpellLog::THeldBack;

// Roots are compared as folders: "/a/b" and "/a/b/" are one root, and "/a/bc/" lies beside
// "/a/b/", not inside it.
QString asFolder(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

CFSSpaceObserver::CFSSpaceObserver()
    : QObject(nullptr)
    , m_FilterManager(nullptr)
{
    construct();
}

CFSSpaceObserver::CFSSpaceObserver(TRootPathFinder finder, const QString &dataBaseName)
    : QObject(nullptr)
    , m_FilterManager(nullptr)
    , m_Finder(std::move(finder))
    , m_DataBaseName(dataBaseName)
{
    construct();
}

void CFSSpaceObserver::construct()
{
    // Made here, not on first use: the first use may come from several readers at once.
    m_FileSystem = std::make_unique<CFSOperations>();
    m_Private.initialize();
    m_CheckTimer.setInterval(cCheckIntervalMs);
    connect(&m_CheckTimer, &QTimer::timeout, this, &CFSSpaceObserver::checkSpaces);
    initialize();
}

CFSSpaceObserver::~CFSSpaceObserver()
{
    finalize();
    m_Private.finalize();
}

bool CFSSpaceObserver::initialize()
{
    m_FilterManager = CFileSystemFilter::instance();
    return true;
}

void CFSSpaceObserver::finalize()
{
    m_FilterManager = nullptr;
    QWriteLocker locker(&m_Lock);
    m_RootPaths.clear();
}

CFSOperations *CFSSpaceObserver::fileSystem() const
{
    return m_FileSystem.get();
}

QObject *CFSSpaceObserver::getISpaceObserverNotificationProducer() const
{
    return const_cast<CFSSpaceObserver *>(this);
}

bool CFSSpaceObserver::registerSpaceObserverNotificationConsumer(ISpaceObserverNotificationConsumer *consumer)
{
    QV_LOG_DEBUG;
    return registerISpaceObserverNotificationConsumer(consumer);
}

bool CFSSpaceObserver::unregisterSpaceObserverNotificationConsumer(
    ISpaceObserverNotificationConsumer *consumer)
{
    QV_LOG_DEBUG;
    return unregisterISpaceObserverNotificationConsumer(consumer);
}

bool CFSSpaceObserver::idOfRoot(const QString &rootPath, unsigned int &spaceID) const
{
    // The map is ordered by ID, so the first match is the lowest ID.
    for (auto it = m_RootPaths.cbegin(); it != m_RootPaths.cend(); ++it) {
        if (it.value() == rootPath) {
            spaceID = it.key();
            return true;
        }
    }
    return false;
}

bool CFSSpaceObserver::addSpace(uint spaceID, QString spaceRootPath)
{
    bool added = false;
    // A root that is a file, or cannot be examined, makes the file operations throw: that is a
    // root that cannot be observed, not a failure of the caller.
    qvExceptionGuard(__FUNCTION__, "addSpace", cUnknownException, [&] {
        QWriteLocker locker(&m_Lock);
        QV_LOG_DEBUG << spaceID << spaceRootPath;
        unsigned int observer = 0;
        if (m_RootPaths.contains(spaceID)) {
            QV_LOG_DEBUG << "space" << spaceID << m_RootPaths.value(spaceID) << "already observed ...";
            added = true;
        } else if (idOfRoot(spaceRootPath, observer)) {
            QV_LOG_DEBUG << "space" << observer << spaceRootPath << "already observed ...";
            added = true;
        } else if (!m_FileSystem->directoryExists(spaceRootPath)) {
            int held = 0;
            if (m_SpellLog.admit(QStringLiteral("root:") + spaceRootPath, &held))
                QV_LOG_WARNING << "space root path does not exist" << spaceRootPath << THeldBack {held};
        } else if (m_Private.addSpace(spaceID, spaceRootPath)) {
            m_RootPaths.insert(spaceID, spaceRootPath);
            added = true;
        }
    });
    if (added) {
        // The timer belongs to the observer's thread; a call from elsewhere starts it there.
        QMetaObject::invokeMethod(&m_CheckTimer, QOverload<>::of(&QTimer::start), Qt::AutoConnection);
    }
    return added;
}

bool CFSSpaceObserver::removeSpace(uint spaceID)
{
    QWriteLocker locker(&m_Lock);
    if (!m_Private.removeSpace(spaceID) || !m_RootPaths.contains(spaceID))
        return false;
    return m_RootPaths.remove(spaceID) == 1;
}

bool CFSSpaceObserver::getSpaceRootPathByID(unsigned int spaceID, QString &rootPath)
{
    QReadLocker locker(&m_Lock);
    const auto it = m_RootPaths.constFind(spaceID);
    if (it == m_RootPaths.cend()) {
        int held = 0;
        if (m_SpellLog.admit(QStringLiteral("id:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "unknown space" << spaceID << THeldBack {held};
        return false;
    }
    rootPath = it.value();
    return true;
}

bool CFSSpaceObserver::isObserved(quint32 spaceID) const
{
    QReadLocker locker(&m_Lock);
    return m_RootPaths.contains(spaceID);
}

QString CFSSpaceObserver::observedPath(quint32 spaceID) const
{
    QReadLocker locker(&m_Lock);
    return m_RootPaths.value(spaceID);
}

bool CFSSpaceObserver::rootExists(const QString &rootPath) const
{
    if (CSpacePathGuard::isSpaceAvailable(rootPath))
        return true;
    int held = 0;
    if (m_SpellLog.admit(QStringLiteral("root:") + rootPath, &held))
        QV_LOG_WARNING << "space root path does not exist" << rootPath << THeldBack {held};
    return false;
}

bool CFSSpaceObserver::spaceRootPathExists(unsigned int spaceID)
{
    bool exists = false;
    qvExceptionGuard(__FUNCTION__, "spaceRootPathExists", cUnknownException, [&] {
        QReadLocker locker(&m_Lock);
        const auto it = m_RootPaths.constFind(spaceID);
        if (it == m_RootPaths.cend()) {
            int held = 0;
            if (m_SpellLog.admit(QStringLiteral("id:%1").arg(spaceID), &held))
                QV_LOG_WARNING << "unknown space" << spaceID << THeldBack {held};
            return;
        }
        const QString root = it.value();
        exists = rootExists(root);
    });
    return exists;
}

bool CFSSpaceObserver::spaceRootPathExists(const QString &spaceRootPath)
{
    bool exists = false;
    qvExceptionGuard(__FUNCTION__, "spaceRootPathExists", cUnknownException, [&] {
        QReadLocker locker(&m_Lock);
        unsigned int spaceID = 0;
        if (!idOfRoot(spaceRootPath, spaceID)) {
            int held = 0;
            if (m_SpellLog.admit(QStringLiteral("path:") + spaceRootPath, &held))
                QV_LOG_WARNING << "unknown space" << spaceRootPath << THeldBack {held};
            return;
        }
        exists = rootExists(spaceRootPath);
    });
    return exists;
}

bool CFSSpaceObserver::isValidSpaceRootPath(const QString &spaceRootPath) const
{
    const QString candidate = asFolder(spaceRootPath);
    for (auto it = m_RootPaths.cbegin(); it != m_RootPaths.cend(); ++it) {
        const QString root = asFolder(it.value());
        if (root.startsWith(candidate) || candidate.startsWith(root))
            return false;
    }
    return true;
}

bool CFSSpaceObserver::writeRootPath(unsigned int spaceID, const QString &rootPath, CDBAPI *dataBase)
{
    if (dataBase && dataBase->setSpaceRootPath(spaceID, rootPath))
        return true;
    // A connection belongs to the thread that opened it, so the observer's own one is opened by
    // the refreshing thread for this write and closed after it; its name is its own, so closing it
    // never takes down a worker's connection of the same thread.
    CDBAPI own(CDBFileSystemAPI::threadConnectionName() + QStringLiteral("_observer"), m_DataBaseName);
    own.initialize();
    return own.setSpaceRootPath(spaceID, rootPath);
}

bool CFSSpaceObserver::relocate(unsigned int spaceID, const QString &oldRoot, QString &rootPath,
    CDBAPI *dataBase, bool &changed, bool &invalid)
{
    Q_UNUSED(oldRoot)
    const bool found
        = m_Finder ? m_Finder(spaceID, rootPath) : m_Private.findSpaceRootPath(spaceID, rootPath);
    if (!found) {
        int held = 0;
        if (m_SpellLog.admit(QStringLiteral("search:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "SpaceRootPath could not be retrieved for space" << spaceID << THeldBack {held};
        return false;
    }
    // A place that is not a space folder (no hidden folder) would make every file look deleted.
    if (!isValidSpaceRootPath(rootPath) || !CSpacePathGuard::isSpaceAvailable(rootPath)) {
        invalid = true;
        return false;
    }
    if (!writeRootPath(spaceID, rootPath, dataBase))
        return false;
    m_RootPaths.insert(spaceID, rootPath);
    if (m_FilterManager)
        m_FilterManager->setSpaceRootPath(spaceID, rootPath);
    changed = true;
    return true;
}

bool CFSSpaceObserver::refreshSpaceRootPath(unsigned int spaceID, QString &rootPath, CDBAPI *dataBase)
{
    bool refreshed = false;
    bool changed = false;
    bool invalid = false;
    QString oldRoot;
    qvExceptionGuard(__FUNCTION__, "refreshSpaceRootPath", cUnknownException, [&] {
        QWriteLocker locker(&m_Lock);
        const auto it = m_RootPaths.constFind(spaceID);
        if (it == m_RootPaths.cend()) {
            int held = 0;
            if (m_SpellLog.admit(QStringLiteral("refresh id:%1").arg(spaceID), &held))
                QV_LOG_WARNING << "unknown space ..." << spaceID << THeldBack {held};
            return;
        }
        oldRoot = it.value();
        refreshed = relocate(spaceID, oldRoot, rootPath, dataBase, changed, invalid);
    });
    // Sent with the lock released, so a consumer in this thread may call back into the observer.
    if (invalid)
        emit invalidSpaceRootPath(spaceID, rootPath);
    if (changed)
        emit spaceRootPathChanged(spaceID, rootPath, oldRoot);
    return refreshed;
}

bool CFSSpaceObserver::refreshSpaceRootPath(
    const QString &oldSpaceRootPath, QString &rootPath, CDBAPI *dataBase)
{
    bool refreshed = false;
    bool changed = false;
    bool invalid = false;
    unsigned int spaceID = 0;
    qvExceptionGuard(__FUNCTION__, "refreshSpaceRootPath", cUnknownException, [&] {
        QWriteLocker locker(&m_Lock);
        if (!idOfRoot(oldSpaceRootPath, spaceID)) {
            int held = 0;
            if (m_SpellLog.admit(QStringLiteral("refresh path:") + oldSpaceRootPath, &held))
                QV_LOG_WARNING << "unknown space ..." << oldSpaceRootPath << THeldBack {held};
            return;
        }
        refreshed = relocate(spaceID, oldSpaceRootPath, rootPath, dataBase, changed, invalid);
    });
    if (invalid)
        emit invalidSpaceRootPath(spaceID, rootPath);
    if (changed)
        emit spaceRootPathChanged(spaceID, rootPath, oldSpaceRootPath);
    return refreshed;
}

void CFSSpaceObserver::checkSpaces()
{
    QList<QPair<quint32, QString>> lost;
    QList<QPair<quint32, QString>> invalid;
    {
        QWriteLocker locker(&m_Lock);
        for (auto it = m_RootPaths.begin(); it != m_RootPaths.end();) {
            // Root paths end with a separator, which would hide a file in the folder's place.
            const QFileInfo root(QDir::cleanPath(it.value()));
            if (!root.exists())
                lost.append(qMakePair(it.key(), it.value()));
            else if (!root.isDir())
                invalid.append(qMakePair(it.key(), it.value()));
            else {
                ++it;
                continue;
            }
            m_Private.removeSpace(it.key());
            it = m_RootPaths.erase(it);
        }
    }
    // Reported outside the lock: a consumer may call back into the observer.
    for (const auto &space : qAsConst(lost)) {
        QV_LOG_WARNING << "space root path lost" << space.first << space.second;
        emit spaceRootPathLost(space.first, space.second);
    }
    for (const auto &space : qAsConst(invalid)) {
        QV_LOG_WARNING << "space root path is not a folder" << space.first << space.second;
        emit invalidSpaceRootPath(space.first, space.second);
    }
}
