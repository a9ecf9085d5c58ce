/*
 * Builds the value object that holds one space's watch settings and compares two of them.
 */
#include "CWatcherSettings.h"

CWatcherSettings::CWatcherSettings(quint32 spaceID, const QByteArray &globalID, const QString &rootPath,
    const QString &watchPath, const QByteArray &data, int watchFilter, int deliveryMode)
    : m_SpaceID(spaceID)
    , m_GlobalID(globalID)
    , m_RootPath(rootPath)
    , m_WatchPath(watchPath)
    , m_Data(data)
    , m_WatchFilter(watchFilter)
    , m_DeliveryMode(deliveryMode)
{
}

// All seven fields count, and operator!= relies on this result, so a field added later must be
// compared here too.
bool CWatcherSettings::operator==(const CWatcherSettings &other) const
{
    return m_SpaceID == other.m_SpaceID && m_GlobalID == other.m_GlobalID && m_RootPath == other.m_RootPath
        && m_WatchPath == other.m_WatchPath && m_Data == other.m_Data && m_WatchFilter == other.m_WatchFilter
        && m_DeliveryMode == other.m_DeliveryMode;
}
