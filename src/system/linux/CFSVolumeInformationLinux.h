#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What the system knows about the volume that holds a path: statvfs for the
// sizes and the read-only flag, /proc/self/mountinfo for the mount and its
// file-system type, /sys/dev/block for the removable flag and
// /dev/disk/by-uuid for the volume's serial number.
class CFSVolumeInformationLinux
{
public:
    enum _LinuxFSDriveType_
    {
        eDriveUnknown = 0, // a file system other than those below
        eDriveNoFileSystemType = 1, // the volume reported no file-system type
        eDriveRemovable = 2, // local file system on a removable device
        eDriveFixed = 3, // local file system on a fixed device
        eDriveRemote = 4 // network file system
    };
    typedef _LinuxFSDriveType_ _MacFSDriveType_;

    // One line of /proc/self/mountinfo.
    struct MountEntry
    {
        quint32 major = 0;
        quint32 minor = 0;
        QString mountPoint;
        QString type;
        QString source;
    };

    CFSVolumeInformationLinux();
    virtual ~CFSVolumeInformationLinux();

    // The volume's serial: taken from its UUID when it has one, else from its
    // device number. 0 when the path cannot be examined.
    quint32 getFileSystemNumber(const QString &path);
    // Stores the bytes free for an unprivileged user; 0 on success, else the
    // system error number (and 0 bytes).
    int getDiskFreeSpaceByPath(const QString &path, quint64 &freeBytes);
    bool getFileSystemInfoForPath(const QString &path, bool &removable, bool &writable, bool &unmountable,
        QString &description, QString &type);
    // From the path, or from its nearest existing ancestor when it does not exist.
    bool getDriveTypeByPath(const QString &path, _LinuxFSDriveType_ &driveType, bool &writable);
    // The file-system type name of the volume ("ext4", "vfat", ...).
    QString getFileSystemName(const QString &path);

    // The drive type of a file-system type name.
    static _LinuxFSDriveType_ driveTypeFor(const QString &type, bool removable);
    // Parses one mountinfo line; false when it is malformed.
    static bool parseMountInfoLine(const QByteArray &line, MountEntry &entry);
    // The mount that holds `canonicalPath`: among the entries of device
    // major:minor the one with the longest mount point above the path (the
    // last one on a tie, as later mounts cover earlier ones); without such an
    // entry the longest mount point above the path of any device.
    static bool findMountEntry(const QByteArray &mountInfo, const QString &canonicalPath, quint32 major,
        quint32 minor, MountEntry &entry);
    // The serial number in a UUID text: its first eight hex digits.
    static quint32 serialFromUuid(const QString &uuid);

private:
    bool mountEntryForPath(const QString &path, MountEntry &entry, quint64 &device);
    static bool blockDevice(const MountEntry &entry, quint32 &major, quint32 &minor);
    static bool isRemovableDevice(quint32 major, quint32 minor);
};
