#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// The settings of one space's watcher.
class CWatcherSettings
{
public:
    // Watch filter used when no settings are given.
    static const int cDefaultWatchFilter = 255;

    // How the watcher delivers its notifications.
    enum _DeliveryMode_
    {
        eEmitNotifications = 0, // each notification to the registered consumers
        eArchiveJobs = 1 // each notification straight into an archive job
    };

    CWatcherSettings() = default;
    CWatcherSettings(quint32 spaceID, const QByteArray &globalID, const QString &rootPath,
        const QString &watchPath, const QByteArray &data, int watchFilter = cDefaultWatchFilter,
        int deliveryMode = eEmitNotifications);

    quint32 getSpaceID() const { return m_SpaceID; }
    const QByteArray &getGlobalID() const { return m_GlobalID; }
    const QString &getRootPath() const { return m_RootPath; }
    const QString &getWatchPath() const { return m_WatchPath; }
    const QByteArray &getData() const { return m_Data; }
    int getWatchFilter() const { return m_WatchFilter; }
    int getDeliveryMode() const { return m_DeliveryMode; }

    bool operator==(const CWatcherSettings &other) const;
    bool operator!=(const CWatcherSettings &other) const { return !(*this == other); }

private:
    quint32 m_SpaceID = 0;
    QByteArray m_GlobalID;
    QString m_RootPath;
    QString m_WatchPath;
    QByteArray m_Data;
    int m_WatchFilter = cDefaultWatchFilter;
    int m_DeliveryMode = eEmitNotifications;
};

Q_DECLARE_METATYPE(CWatcherSettings)
