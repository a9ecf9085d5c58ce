#include "CDiskFull.h"

#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <cerrno>
#include <sys/statvfs.h>

CDiskFull *CDiskFull::instance()
{
    static CDiskFull *const s_Instance = new CDiskFull;
    return s_Instance;
}

CDiskFull::CDiskFull()
{
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

const char *CDiskFull::roadName(ERoad road)
{
    switch (road) {
    case eDownload:
        return "download";
    case eExchange:
        return "exchange into the space folder";
    case eArchive:
        return "archive of received blobs";
    case eArchiver:
        return "archiver";
    case ePacker:
        return "packer";
    case eDatabase:
        return "database server";
    case eRoadCount:
        break;
    }
    return "unknown";
}

bool CDiskFull::isNoSpaceError(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool CDiskFull::lacksRoomFor(const QString &path, qint64 needed)
{
    // The nearest folder on the way that exists: a file not made yet has no file system.
    QString at = QFileInfo(path).absoluteFilePath();
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            break;
        at = up;
    }
    struct statvfs status;
    if (at.isEmpty() || ::statvfs(QFile::encodeName(at).constData(), &status) != 0)
        return false;
    const qint64 free = qint64(status.f_bavail) * qint64(status.f_frsize ? status.f_frsize : status.f_bsize);
    return free < qMax<qint64>(needed, 1);
}

bool CDiskFull::failedForWantOfRoom(const QString &path, int error, qint64 needed)
{
    return isNoSpaceError(error) || lacksRoomFor(path, needed);
}

void CDiskFull::report(ERoad road, const QString &path, qint64 needed)
{
    if (road < 0 || road >= eRoadCount)
        return;
    bool firstOfRoad = false;
    bool tell = false;
    {
        QMutexLocker lock(&m_Mutex);
        firstOfRoad = !m_Full[road];
        m_Full[road] = true;
        m_Where[road] = path;
        m_Needed[road] = qMax<qint64>(needed, 1);
        tell = !m_Told;
        m_Told = true;
    }
    if (firstOfRoad)
        QV_LOG_CRITICAL << "disk full: the" << roadName(road) << "stops at" << path
                        << "- what was there is kept, it goes on once there is room";
    else
        QV_LOG_WARNING << "disk full: the" << roadName(road) << "still waits at" << path;
    if (tell)
        emit doDiskFull(int(road), path);
}

void CDiskFull::wrote(ERoad road)
{
    if (road < 0 || road >= eRoadCount)
        return;
    bool freed = false;
    {
        QMutexLocker lock(&m_Mutex);
        if (!m_Full[road])
            return;
        m_Full[road] = false;
        m_Where[road].clear();
        m_Needed[road] = 0;
        freed = true;
        for (bool full : m_Full)
            freed = freed && !full;
        if (freed)
            m_Told = false;
    }
    QV_LOG(QtInfoMsg) << "disk has room again: the" << roadName(road) << "writes again";
    emit doRoomNoticed(int(road));
    if (freed)
        emit doDiskFreed();
}

bool CDiskFull::isFull(ERoad road) const
{
    QMutexLocker lock(&m_Mutex);
    return road >= 0 && road < eRoadCount && m_Full[road];
}

bool CDiskFull::fullAt(ERoad road, QString &path, qint64 &needed) const
{
    QMutexLocker lock(&m_Mutex);
    if (road < 0 || road >= eRoadCount || !m_Full[road])
        return false;
    path = m_Where[road];
    needed = m_Needed[road];
    return true;
}

bool CDiskFull::isAnyFull() const
{
    QMutexLocker lock(&m_Mutex);
    for (bool full : m_Full) {
        if (full)
            return true;
    }
    return false;
}

void CDiskFull::resetForTests()
{
    QMutexLocker lock(&m_Mutex);
    for (int road = 0; road < eRoadCount; ++road) {
        m_Full[road] = false;
        m_Where[road].clear();
        m_Needed[road] = 0;
    }
    m_Told = false;
}
