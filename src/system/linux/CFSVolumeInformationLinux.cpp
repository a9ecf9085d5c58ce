#include "CFSVolumeInformationLinux.h"

#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace {

// mountinfo writes blanks, tabs, line feeds and backslashes as \ooo.
QByteArray unescapeOctal(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (const char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(static_cast<char>(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

bool isPathAtOrBelow(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    if (!path.startsWith(mountPoint))
        return false;
    return path.size() == mountPoint.size() || path.at(mountPoint.size()) == QLatin1Char('/');
}

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(4096);
}

quint32 deviceNumber32(quint64 device)
{
    // major in the high twelve bits, minor in the low twenty, as the kernel does.
    const quint32 major = static_cast<quint32>(::major(device));
    const quint32 minor = static_cast<quint32>(::minor(device));
    return (major << 20) | (minor & 0xFFFFF);
}

} // namespace

CFSVolumeInformationLinux::CFSVolumeInformationLinux() { }

CFSVolumeInformationLinux::~CFSVolumeInformationLinux() { }

CFSVolumeInformationLinux::_LinuxFSDriveType_ CFSVolumeInformationLinux::driveTypeFor(
    const QString &type, bool removable)
{
    static const QStringList local = {QStringLiteral("ext2"), QStringLiteral("ext3"), QStringLiteral("ext4"),
        QStringLiteral("xfs"), QStringLiteral("btrfs"), QStringLiteral("f2fs"), QStringLiteral("zfs"),
        QStringLiteral("vfat"), QStringLiteral("exfat"), QStringLiteral("ntfs3"), QStringLiteral("fuseblk"),
        QStringLiteral("tmpfs"), QStringLiteral("overlay")};
    static const QStringList network = {QStringLiteral("cifs"), QStringLiteral("smb3"),
        QStringLiteral("davfs"), QStringLiteral("fuse.sshfs")};
    if (type.isEmpty())
        return eDriveNoFileSystemType;
    if (local.contains(type))
        return removable ? eDriveRemovable : eDriveFixed;
    if (type.startsWith(QLatin1String("nfs")) || network.contains(type))
        return eDriveRemote;
    return eDriveUnknown;
}

bool CFSVolumeInformationLinux::parseMountInfoLine(const QByteArray &line, MountEntry &entry)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    // id parent major:minor root mount-point options [optional...] - type source super-options
    if (fields.size() < 10)
        return false;
    const int separator = fields.indexOf("-", 6);
    if (separator < 0 || separator + 2 >= fields.size())
        return false;
    const QList<QByteArray> device = fields.at(2).split(':');
    if (device.size() != 2)
        return false;
    bool okMajor = false;
    bool okMinor = false;
    const quint32 major = device.at(0).toUInt(&okMajor);
    const quint32 minor = device.at(1).toUInt(&okMinor);
    if (!okMajor || !okMinor)
        return false;
    entry.major = major;
    entry.minor = minor;
    entry.mountPoint = QFile::decodeName(unescapeOctal(fields.at(4)));
    entry.type = QFile::decodeName(unescapeOctal(fields.at(separator + 1)));
    entry.source = QFile::decodeName(unescapeOctal(fields.at(separator + 2)));
    return !entry.mountPoint.isEmpty();
}

bool CFSVolumeInformationLinux::findMountEntry(const QByteArray &mountInfo, const QString &canonicalPath,
    quint32 major, quint32 minor, MountEntry &entry)
{
    bool foundSameDevice = false;
    bool foundAny = false;
    MountEntry bestSameDevice;
    MountEntry bestAny;
    for (const QByteArray &line : mountInfo.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        MountEntry candidate;
        if (!parseMountInfoLine(line, candidate))
            continue;
        if (!isPathAtOrBelow(canonicalPath, candidate.mountPoint))
            continue;
        if (candidate.major == major && candidate.minor == minor) {
            if (!foundSameDevice || candidate.mountPoint.size() >= bestSameDevice.mountPoint.size()) {
                bestSameDevice = candidate;
                foundSameDevice = true;
            }
        }
        if (!foundAny || candidate.mountPoint.size() >= bestAny.mountPoint.size()) {
            bestAny = candidate;
            foundAny = true;
        }
    }
    if (foundSameDevice) {
        entry = bestSameDevice;
        return true;
    }
    if (foundAny) {
        entry = bestAny;
        return true;
    }
    return false;
}

quint32 CFSVolumeInformationLinux::serialFromUuid(const QString &uuid)
{
    QString hex;
    for (const QChar c : uuid) {
        if (c == QLatin1Char('-'))
            continue;
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return 0;
        hex.append(c);
        if (hex.size() == 8)
            break;
    }
    if (hex.isEmpty())
        return 0;
    bool ok = false;
    const quint32 serial = hex.toUInt(&ok, 16);
    return ok ? serial : 0;
}

bool CFSVolumeInformationLinux::mountEntryForPath(const QString &path, MountEntry &entry, quint64 &device)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    struct stat st;
    if (::stat(QFile::encodeName(canonical).constData(), &st) != 0)
        return false;
    device = static_cast<quint64>(st.st_dev);

    QFile mountInfo(QStringLiteral("/proc/self/mountinfo"));
    if (!mountInfo.open(QIODevice::ReadOnly)) {
        QV_LOG_WARNING << "cannot read /proc/self/mountinfo:" << mountInfo.errorString();
        return false;
    }
    const QByteArray text = mountInfo.readAll();
    return findMountEntry(text, canonical, static_cast<quint32>(::major(st.st_dev)),
        static_cast<quint32>(::minor(st.st_dev)), entry);
}

bool CFSVolumeInformationLinux::blockDevice(const MountEntry &entry, quint32 &major, quint32 &minor)
{
    // The mount's source names the device for btrfs and the like, whose
    // mountinfo number is an anonymous one.
    if (entry.source.startsWith(QLatin1String("/dev/"))) {
        struct stat st;
        if (::stat(QFile::encodeName(entry.source).constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
            major = static_cast<quint32>(::major(st.st_rdev));
            minor = static_cast<quint32>(::minor(st.st_rdev));
            return true;
        }
    }
    if (entry.major != 0) {
        major = entry.major;
        minor = entry.minor;
        return true;
    }
    return false;
}

bool CFSVolumeInformationLinux::isRemovableDevice(quint32 major, quint32 minor)
{
    const QString device = QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor);
    QByteArray flag = readSmallFile(device + QStringLiteral("/removable"));
    if (flag.isEmpty()) {
        // A partition: the flag belongs to the disk above it.
        const QString resolved = QFileInfo(device).canonicalFilePath();
        if (!resolved.isEmpty())
            flag = readSmallFile(QFileInfo(resolved).path() + QStringLiteral("/removable"));
    }
    return flag.trimmed() == "1";
}

bool CFSVolumeInformationLinux::getFileSystemInfoForPath(const QString &path, bool &removable, bool &writable,
    bool &unmountable, QString &description, QString &type)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        QV_LOG_WARNING << "getFileSystemInfoForPath" << path << __FILE__ << __FUNCTION__ << __LINE__;
        return false;
    }
    struct statvfs vfs;
    if (::statvfs(QFile::encodeName(path).constData(), &vfs) != 0)
        return false;
    MountEntry entry;
    quint64 device = 0;
    if (!mountEntryForPath(path, entry, device))
        return false;

    quint32 major = 0;
    quint32 minor = 0;
    removable = blockDevice(entry, major, minor) && isRemovableDevice(major, minor);
    writable = (vfs.f_flag & ST_RDONLY) == 0;
    unmountable = entry.mountPoint != QLatin1String("/");
    type = entry.type;
    description = entry.type;
    return true;
}

bool CFSVolumeInformationLinux::getDriveTypeByPath(
    const QString &path, _LinuxFSDriveType_ &driveType, bool &writable)
{
    QV_LOG_DEBUG << "getDriveTypeByPath" << path << __FILE__ << __FUNCTION__ << __LINE__;
    bool removable = false;
    bool isWritable = false;
    bool unmountable = false;
    QString description;
    QString type;
    bool known = QFileInfo::exists(path)
        && getFileSystemInfoForPath(path, removable, isWritable, unmountable, description, type);
    if (!known) {
        QStringList parents;
        QStringList names;
        if (!CPathOperations::generateScatteredPathHierarchy(path, parents, names, false, true)) {
            QV_LOG_CRITICAL << "failed to split path ..." << path;
            return false;
        }
        // Nearest ancestor first; the leading empty entry is not a folder.
        for (int i = parents.size() - 1; i >= 1 && !known; --i) {
            const QString &ancestor = parents.at(i);
            QV_LOG_DEBUG << "getDriveTypeByPath" << ancestor << __FILE__ << __FUNCTION__ << __LINE__;
            known = QFileInfo::exists(ancestor)
                && getFileSystemInfoForPath(ancestor, removable, isWritable, unmountable, description, type);
        }
        if (!known)
            return false;
    }
    writable = isWritable;
    driveType = driveTypeFor(type, removable);
    return true;
}

QString CFSVolumeInformationLinux::getFileSystemName(const QString &path)
{
    QV_LOG_DEBUG << "getFileSystemName" << path << __FILE__ << __FUNCTION__ << __LINE__;
    bool removable = false;
    bool writable = false;
    bool unmountable = false;
    QString description;
    QString type;
    getFileSystemInfoForPath(path, removable, writable, unmountable, description, type);
    return description;
}

quint32 CFSVolumeInformationLinux::getFileSystemNumber(const QString &path)
{
    MountEntry entry;
    quint64 device = 0;
    if (path.isEmpty() || !mountEntryForPath(path, entry, device))
        return 0;

    quint32 major = 0;
    quint32 minor = 0;
    if (blockDevice(entry, major, minor)) {
        // The UUID stays with the volume across reboots and other machines;
        // the device number does not.
        const QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
        const QStringList uuids = byUuid.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &uuid : uuids) {
            struct stat st;
            if (::stat(QFile::encodeName(byUuid.filePath(uuid)).constData(), &st) != 0
                || !S_ISBLK(st.st_mode))
                continue;
            if (::major(st.st_rdev) == major && ::minor(st.st_rdev) == minor) {
                const quint32 serial = serialFromUuid(uuid);
                if (serial != 0)
                    return serial;
                break;
            }
        }
    }
    return deviceNumber32(device);
}

int CFSVolumeInformationLinux::getDiskFreeSpaceByPath(const QString &path, quint64 &freeBytes)
{
    freeBytes = 0;
    struct statvfs vfs;
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &vfs) != 0) {
        const int err = path.isEmpty() ? ENOENT : errno;
        QV_LOG_WARNING << "cannot read the free space of" << path << "errno:" << err;
        return err;
    }
    freeBytes = static_cast<quint64>(vfs.f_bavail) * static_cast<quint64>(vfs.f_frsize);
    return 0;
}
