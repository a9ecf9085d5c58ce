#include "CSpaceCookie.h"

CSpaceCookie::CSpaceCookie()
    : m_ID(0)
    , m_VersionMajor(2)
    , m_VersionMinor(0)
    , m_Created(QDateTime::currentDateTime())
    , m_Platform(currentPlatform())
{
}

CSpaceCookie::CSpaceCookie(quint32 id, quint32 versionMajor, quint32 versionMinor, const QDateTime &created,
    _Platform platform, const _SpaceCookieIdentification_ &identification,
    const _SpaceCookieVolumeDescription_ &volumeDescription)
    : m_ID(id)
    , m_VersionMajor(versionMajor)
    , m_VersionMinor(versionMinor)
    , m_Created(created)
    , m_Platform(platform)
    , m_Identification(identification)
    , m_VolumeDescription(volumeDescription)
{
}

CSpaceCookie::~CSpaceCookie() { }

CSpaceCookie::_Platform CSpaceCookie::currentPlatform()
{
    return eLinux;
}

QString CSpaceCookie::TPlatformToString(_Platform platform)
{
    switch (platform) {
    case eMac:
        return QStringLiteral("Mac");
    case eLinux:
        return QStringLiteral("Linux");
    case eUnix:
        return QStringLiteral("Unix");
    default:
        return QStringLiteral("Windows");
    }
}

QString CSpaceCookie::TDriveTypeToString(_DriveType driveType)
{
    switch (driveType) {
    case eFixed:
        return QStringLiteral("Fixed");
    case eRemovable:
        return QStringLiteral("Removable");
    default:
        return QStringLiteral("Unknown");
    }
}

CSpaceCookie::_Platform CSpaceCookie::stringToTPlatform(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("mac"))
        return eMac;
    if (lower == QLatin1String("linux"))
        return eLinux;
    if (lower == QLatin1String("unix"))
        return eUnix;
    return eWindows;
}

CSpaceCookie::_DriveType CSpaceCookie::stringToTDriveType(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("fixed"))
        return eFixed;
    if (lower == QLatin1String("removable"))
        return eRemovable;
    return eUnknown;
}
