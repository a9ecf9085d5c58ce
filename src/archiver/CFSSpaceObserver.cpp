#include "CFSSpaceObserver.h"

#include "QV2Interfaces/ISpaceObserverNotificationConsumer.h"
#include "threading/LogMessageTemplate.h"

#include <QFileInfo>
#include <QMutexLocker>

CFSSpaceObserver::CFSSpaceObserver()
    : QObject(nullptr)
{
    m_CheckTimer.setInterval(cCheckIntervalMs);
    connect(&m_CheckTimer, &QTimer::timeout, this, &CFSSpaceObserver::checkSpaces);
}

CFSSpaceObserver::~CFSSpaceObserver() { }

QObject *CFSSpaceObserver::getISpaceObserverNotificationProducer() const
{
    return const_cast<CFSSpaceObserver *>(this);
}

bool CFSSpaceObserver::registerSpaceObserverNotificationConsumer(ISpaceObserverNotificationConsumer *consumer)
{
    return registerISpaceObserverNotificationConsumer(consumer);
}

bool CFSSpaceObserver::unregisterSpaceObserverNotificationConsumer(
    ISpaceObserverNotificationConsumer *consumer)
{
    return unregisterISpaceObserverNotificationConsumer(consumer);
}

bool CFSSpaceObserver::addSpace(quint32 spaceID, const QString &rootPath)
{
    QMutexLocker locker(&m_Mutex);
    const QFileInfo root(rootPath);
    if (rootPath.isEmpty() || !root.exists()) {
        QV_LOG_CRITICAL << "space root path does not exist" << spaceID << rootPath;
        return false;
    }
    if (m_Spaces.contains(spaceID)) {
        QV_LOG_CRITICAL << "already observed ..." << spaceID << m_Spaces.value(spaceID);
        return false;
    }
    m_Spaces.insert(spaceID, rootPath);
    QV_LOG_DEBUG << "observing space" << spaceID << rootPath;
    // The timer belongs to the observer's thread; a call from elsewhere starts it there.
    QMetaObject::invokeMethod(&m_CheckTimer, QOverload<>::of(&QTimer::start), Qt::AutoConnection);
    return true;
}

bool CFSSpaceObserver::removeSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (m_Spaces.remove(spaceID) == 0) {
        QV_LOG_DEBUG << "space not observed" << spaceID;
        return false;
    }
    QV_LOG_DEBUG << "no longer observing space" << spaceID;
    return true;
}

bool CFSSpaceObserver::isObserved(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Spaces.contains(spaceID);
}

QString CFSSpaceObserver::observedPath(quint32 spaceID) const
{
    QMutexLocker locker(&m_Mutex);
    return m_Spaces.value(spaceID);
}

void CFSSpaceObserver::checkSpaces()
{
    QList<QPair<quint32, QString>> lost;
    QList<QPair<quint32, QString>> invalid;
    {
        QMutexLocker locker(&m_Mutex);
        for (auto it = m_Spaces.begin(); it != m_Spaces.end();) {
            const QFileInfo root(it.value());
            if (!root.exists())
                lost.append(qMakePair(it.key(), it.value()));
            else if (!root.isDir())
                invalid.append(qMakePair(it.key(), it.value()));
            else {
                ++it;
                continue;
            }
            it = m_Spaces.erase(it);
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
