#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The record that a space of a device lives on a volume: one cookie of the
// volume's cookie file.
class CSpaceCookie
{
public:
    enum _Platform : qint32
    {
        eWindows = 0,
        eMac = 1,
        eLinux = 2,
        eUnix = 3
    };
    enum _DriveType : qint32
    {
        eUnknown = 0,
        eFixed = 1,
        eRemovable = 2
    };

    struct _SpaceCookieIdentification_
    {
        QString m_GlobalDeviceID;
        QString m_GlobalSpaceID;
    };

    struct _SpaceCookieVolumeDescription_
    {
        quint64 m_SerialNumber = 0;
        _DriveType m_DriveType = eUnknown;
        QString m_FileSystem;
    };

    // A new cookie: id 0 (not yet assigned), version 2.0, created now, made
    // on this platform.
    CSpaceCookie();
    CSpaceCookie(quint32 id, quint32 versionMajor, quint32 versionMinor, const QDateTime &created,
        _Platform platform, const _SpaceCookieIdentification_ &identification,
        const _SpaceCookieVolumeDescription_ &volumeDescription);
    virtual ~CSpaceCookie();

    static QString TPlatformToString(_Platform platform);
    static QString TDriveTypeToString(_DriveType driveType);
    static _Platform stringToTPlatform(const QString &text);
    static _DriveType stringToTDriveType(const QString &text);

    // The platform this program runs on.
    static _Platform currentPlatform();

    quint32 m_ID;
    quint32 m_VersionMajor;
    quint32 m_VersionMinor;
    QDateTime m_Created;
    _Platform m_Platform;
    _SpaceCookieIdentification_ m_Identification;
    _SpaceCookieVolumeDescription_ m_VolumeDescription;
};
