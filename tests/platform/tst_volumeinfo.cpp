/*
 * Tests the volume queries in two layers. The static helpers (type table, mountinfo parser, mount
 * search, serial from a UUID) get fixed texts, so their results do not depend on the machine. The
 * queries on an object run against the real root and temporary folders, and are compared with
 * /proc/self/mountinfo, statvfs or one another, since their values differ between machines.
 * Outputs are often preset to a value the right answer cannot have, which shows whether a call
 * wrote them. A last test covers the space observer's private class.
 */
#include "TestSupport.h"
#include "system/linux/CFSSpaceObserverLinuxPrivate.h"
#include "system/linux/CFSVolumeInformationLinux.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

typedef CFSVolumeInformationLinux VI;
// Lets the enum travel through the test tables as a QVariant; it has to stand outside any class
// and ahead of the first addColumn or QFETCH with this type.
Q_DECLARE_METATYPE(VI::_LinuxFSDriveType_)

// The type table and the mountinfo reader on fixed texts; the real root file
// system and a temporary folder for the queries.
class tst_VolumeInfo : public QObject
{
    Q_OBJECT

private:
    // The last mountinfo entry for "/" as this process sees it.
    static QString rootType()
    {
        // Stays empty if no line matches, and the comparisons with a real type then fail.
        QString type;
        const QList<QByteArray> lines
            = TestSupport::readFile(QStringLiteral("/proc/self/mountinfo")).split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> f = line.split(' ');
            // The number of optional fields varies, so the type is found from the lone "-" and not
            // by a fixed index. In "20 1 8:1 / / rw - ext4 /dev/sda1 rw" the mount point is field
            // 4, the dash field 6 and the type field 7.
            const int dash = f.indexOf("-");
            // The size check also drops the empty piece after the last newline. There is no break
            // on a match: a later mount on "/" covers an earlier one, so the last has to win.
            if (f.size() > 4 && f.at(4) == "/" && dash > 0 && dash + 1 < f.size())
                type = QString::fromLatin1(f.at(dash + 1));
        }
        return type;
    }

private slots:
    void typeTable_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<VI::_LinuxFSDriveType_>("expected");
        // For these types the removable flag alone decides between fixed and removable, so each
        // gets a row for both values.
        const char *local[] = {"ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "zfs", "vfat", "exfat",
            "ntfs3", "fuseblk", "tmpfs", "overlay"};
        for (const char *t : local) {
            QTest::newRow(qPrintable(QStringLiteral("%1 fixed").arg(QLatin1String(t))))
                << QString::fromLatin1(t) << false << VI::eDriveFixed;
            QTest::newRow(qPrintable(QStringLiteral("%1 removable").arg(QLatin1String(t))))
                << QString::fromLatin1(t) << true << VI::eDriveRemovable;
        }
        // A network type stays remote even when the flag says removable.
        const char *network[] = {"nfs", "nfs4", "cifs", "smb3", "davfs", "fuse.sshfs"};
        for (const char *t : network) {
            QTest::newRow(t) << QString::fromLatin1(t) << false << VI::eDriveRemote;
            QTest::newRow(qPrintable(QStringLiteral("%1 removable").arg(QLatin1String(t))))
                << QString::fromLatin1(t) << true << VI::eDriveRemote;
        }
        QTest::newRow("none") << QString() << false << VI::eDriveNoFileSystemType;
        // Near misses show that the whole name must match, case included: "EXT4" is not "ext4",
        // and "fuse.sshfsx" is not "fuse.sshfs". The flag is true in these rows, so it must not
        // turn an unknown type into a removable one.
        const char *other[] = {"proc", "EXT4", "ext", "fuse", "fuse.sshfsx", "smbfs", "hfs", "msdos"};
        for (const char *t : other)
            QTest::newRow(t) << QString::fromLatin1(t) << true << VI::eDriveUnknown;
    }
    void typeTable()
    {
        QFETCH(QString, type);
        QFETCH(bool, removable);
        QFETCH(VI::_LinuxFSDriveType_, expected);
        QCOMPARE(VI::driveTypeFor(type, removable), expected);
    }

    void mountInfoLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("source");
        QTest::addColumn<quint32>("major");
        QTest::addColumn<quint32>("minor");
        // Two optional fields stand before the dash, and the type must still be the word after it.
        // The device "98:0" splits into major 98 and minor 0.
        QTest::newRow("optional fields") << QByteArray(
            "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 shared:2 - ext3 /dev/root rw,errors=continue")
                                         << true << QStringLiteral("/mnt/parent") << QStringLiteral("ext3")
                                         << QStringLiteral("/dev/root") << 98u << 0u;
        QTest::newRow("no optional field")
            << QByteArray("22 1 0:21 / /proc rw - proc proc rw") << true << QStringLiteral("/proc")
            << QStringLiteral("proc") << QStringLiteral("proc") << 0u << 21u;
        // mountinfo writes a blank as \040 and a backslash as \134, in octal. Fields must be split
        // before decoding, or the blank in "my disk\x" would cut the mount point in two.
        QTest::newRow("escapes") << QByteArray("40 22 8:17 / /media/my\\040disk\\134x rw - vfat /dev/sdb1 rw")
                                 << true << QStringLiteral("/media/my disk\\x") << QStringLiteral("vfat")
                                 << QStringLiteral("/dev/sdb1") << 8u << 17u;
        QTest::newRow("fuse") << QByteArray("50 22 0:50 / /home/u/remote rw - fuse.sshfs u@host:/ rw") << true
                              << QStringLiteral("/home/u/remote") << QStringLiteral("fuse.sshfs")
                              << QStringLiteral("u@host:/") << 0u << 50u;
        // Ten fields are plenty, but without a "-" there is no telling where the type stands, so
        // the line is refused.
        QTest::newRow("no separator") << QByteArray("36 35 98:0 / / rw a b c d") << false << QString()
                                      << QString() << QString() << 0u << 0u;
        QTest::newRow("short") << QByteArray("36 35 98:0 / /") << false << QString() << QString() << QString()
                               << 0u << 0u;
        // Everything but the major number is well formed, so the device field alone must cause the
        // refusal.
        QTest::newRow("bad device") << QByteArray("36 35 x:0 / / rw - ext4 /dev/sda rw extra") << false
                                    << QString() << QString() << QString() << 0u << 0u;
    }
    void mountInfoLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        VI::MountEntry entry;
        QCOMPARE(VI::parseMountInfoLine(line, entry), ok);
        // After a refusal the entry's content is not checked; callers should rely on the return
        // value only. The empty columns in those rows are just fillers.
        if (!ok)
            return;
        QFETCH(QString, mountPoint);
        QFETCH(QString, type);
        QFETCH(QString, source);
        QFETCH(quint32, major);
        QFETCH(quint32, minor);
        QCOMPARE(entry.mountPoint, mountPoint);
        QCOMPARE(entry.type, type);
        QCOMPARE(entry.source, source);
        QCOMPARE(entry.major, major);
        QCOMPARE(entry.minor, minor);
    }

    // The rows fix the order of the search: entries of the given device come first, and the path
    // alone decides when no entry has that device. All rows use the table in findMount().
    void findMount_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<quint32>("major");
        QTest::addColumn<quint32>("minor");
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("type");
        QTest::newRow("root") << QStringLiteral("/etc/passwd") << 8u << 1u << QStringLiteral("/")
                              << QStringLiteral("ext4");
        QTest::newRow("below a mount") << QStringLiteral("/mnt/usb/a") << 8u << 17u
                                       << QStringLiteral("/mnt/usb") << QStringLiteral("vfat");
        QTest::newRow("the mount point") << QStringLiteral("/mnt/usb") << 8u << 17u
                                         << QStringLiteral("/mnt/usb") << QStringLiteral("vfat");
        // "/mnt/usb" begins the text "/mnt/usbstick/a" but is no parent folder of it, so the root
        // is the answer.
        QTest::newRow("name boundary")
            << QStringLiteral("/mnt/usbstick/a") << 8u << 1u << QStringLiteral("/") << QStringLiteral("ext4");
        // Two entries share /srv; device 0:60 belongs to the second, nfs4.
        QTest::newRow("covered mount")
            << QStringLiteral("/srv/x") << 0u << 60u << QStringLiteral("/srv") << QStringLiteral("nfs4");
        // No entry has device 9:9, and both /srv entries match the path equally well. The later
        // one wins because it was mounted over the earlier.
        QTest::newRow("covered, unknown device")
            << QStringLiteral("/srv/x") << 9u << 9u << QStringLiteral("/srv") << QStringLiteral("nfs4");
        // The device decides between a bind mount and a longer mount point.
        QTest::newRow("same device first")
            << QStringLiteral("/data/bind/f") << 8u << 1u << QStringLiteral("/") << QStringLiteral("ext4");
        // Same path as the row before, other device. 8:1 led to "/" although /data/bind is longer;
        // 9:9 is in no entry, so the longest matching mount point is taken.
        QTest::newRow("unknown device") << QStringLiteral("/data/bind/f") << 9u << 9u
                                        << QStringLiteral("/data/bind") << QStringLiteral("xfs");
    }
    void findMount()
    {
        QFETCH(QString, path);
        QFETCH(quint32, major);
        QFETCH(quint32, minor);
        QFETCH(QString, mountPoint);
        QFETCH(QString, type);
        // The order of the lines matters: nfs4 has to follow ext4 on /srv to count as the covering
        // mount. The line that cannot be parsed must not make the search fail.
        const QByteArray info = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                "21 20 0:5 / /proc rw - proc proc rw\n"
                                "30 20 8:17 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
                                "31 20 8:2 / /srv rw - ext4 /dev/sda2 rw\n"
                                "32 31 0:60 / /srv rw - nfs4 host:/export rw\n"
                                "33 20 8:3 / /data/bind rw - xfs /dev/sda3 rw\n"
                                "garbage line\n";
        VI::MountEntry entry;
        QVERIFY(VI::findMountEntry(info, path, major, minor, entry));
        QCOMPARE(entry.mountPoint, mountPoint);
        QCOMPARE(entry.type, type);
        // The entry still holds the previous match here, so only the return value tells that
        // nothing was found.
        QVERIFY(!VI::findMountEntry(QByteArray(), path, major, minor, entry));
    }

    // The serial comes from the first eight hex digits with dashes left out: "1234-ABCD" gives
    // 0x1234ABCD, and the 16 digits of the ntfs row give their first half, 0x01D2A3B4. Fewer
    // digits are not padded, so "AB" is 0xAB. Text that is not hex gives 0 as a whole, not the
    // 0x12 at its end.
    void serials_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<quint32>("serial");
        QTest::newRow("fat") << QStringLiteral("1234-ABCD") << 0x1234ABCDu;
        QTest::newRow("ext4") << QStringLiteral("0f3b2c1a-55aa-4e3c-9d2f-0123456789ab") << 0x0f3b2c1au;
        QTest::newRow("ntfs") << QStringLiteral("01D2A3B4C5D6E7F8") << 0x01D2A3B4u;
        QTest::newRow("short") << QStringLiteral("AB") << 0xABu;
        QTest::newRow("empty") << QString() << 0u;
        QTest::newRow("not hex") << QStringLiteral("zz-12") << 0u;
    }
    void serials()
    {
        QFETCH(QString, uuid);
        QFETCH(quint32, serial);
        QCOMPARE(VI::serialFromUuid(uuid), serial);
    }

    void realRoot()
    {
        VI info;
        bool removable = true;
        bool writable = false;
        bool unmountable = true;
        QString description;
        QString type;
        QVERIFY(info.getFileSystemInfoForPath(
            QStringLiteral("/"), removable, writable, unmountable, description, type));
        // rootType() reads mountinfo with its own few lines, so a mistake in the tested parser
        // cannot hide in both values.
        QCOMPARE(type, rootType());
        QCOMPARE(description, type);
        QVERIFY(!unmountable);
        // Whether the root is removable, and its number, depend on the machine; they are logged to
        // help explain a failure.
        qDebug() << "root:" << type << "removable" << removable << "writable" << writable << "number"
                 << info.getFileSystemNumber(QStringLiteral("/"));
        struct statvfs vfs;
        QCOMPARE(::statvfs("/", &vfs), 0);
        // The mount's read-only flag decides, not the rights of the user who runs the test.
        QCOMPARE(writable, (vfs.f_flag & ST_RDONLY) == 0);
        QCOMPARE(info.getFileSystemName(QStringLiteral("/")), type);

        VI::_LinuxFSDriveType_ driveType = VI::eDriveUnknown;
        // Starts as the opposite of the expected value, so the comparison below passes only if the
        // call sets it.
        bool driveWritable = !writable;
        QVERIFY(info.getDriveTypeByPath(QStringLiteral("/"), driveType, driveWritable));
        // Both queries must agree: the type and flag from the first, put through the static table,
        // give the drive type of the second.
        QCOMPARE(driveType, VI::driveTypeFor(type, removable));
        QCOMPARE(driveWritable, writable);

        QVERIFY(info.getFileSystemNumber(QStringLiteral("/")) != 0);
        // Two spellings of one folder must give one number.
        QCOMPARE(info.getFileSystemNumber(QStringLiteral("/etc")),
            info.getFileSystemNumber(QStringLiteral("/etc/.")));

        quint64 freeBytes = 0;
        QCOMPARE(info.getDiskFreeSpaceByPath(QStringLiteral("/"), freeBytes), 0);
        // Other tests write files meanwhile: the two readings may differ a little.
        const qint64 expected = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
        // f_bavail counts blocks of f_frsize bytes open to ordinary users: 1000 blocks of 4096
        // make 4096000 bytes. The readings may differ by less than 256 << 20 bytes, that is 256
        // MiB.
        QVERIFY2(qAbs(qint64(freeBytes) - expected) < (qint64(256) << 20),
            qPrintable(QStringLiteral("%1 vs %2").arg(freeBytes).arg(expected)));
    }

    // A folder that does not exist yet answers with its nearest existing
    // ancestor's volume.
    void missingFolders()
    {
        TestSupport::TempDir dir;
        VI info;
        VI::_LinuxFSDriveType_ here = VI::eDriveUnknown;
        bool hereWritable = false;
        QVERIFY(info.getDriveTypeByPath(dir.path(), here, hereWritable));

        VI::_LinuxFSDriveType_ type = VI::eDriveNoFileSystemType;
        bool writable = !hereWritable;
        // Three levels are missing, so the search has to climb more than one step to reach the
        // temporary folder.
        QVERIFY(info.getDriveTypeByPath(dir.filePath(QStringLiteral("not/there/yet")), type, writable));
        QCOMPARE(type, here);
        QCOMPARE(writable, hereWritable);

        // Hides the static rootType() for the rest of this test.
        VI::_LinuxFSDriveType_ rootType = VI::eDriveUnknown;
        bool rootWritable = false;
        QVERIFY(info.getDriveTypeByPath(QStringLiteral("/"), rootType, rootWritable));
        // A value no local root reports marks "not set" (the enum has no room for -1).
        type = VI::eDriveNoFileSystemType;
        // The nearest existing ancestor is "/" itself, the last step a climb can take.
        QVERIFY(info.getDriveTypeByPath(QStringLiteral("/qv-no-such-folder-under-root"), type, writable));
        QCOMPARE(type, rootType);
        QCOMPARE(writable, rootWritable);

        // Nothing to split: false, outputs untouched.
        type = VI::eDriveNoFileSystemType;
        QVERIFY(!info.getDriveTypeByPath(QString(), type, writable));
        QCOMPARE(type, VI::eDriveNoFileSystemType);
    }

    void missingPath()
    {
        TestSupport::TempDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing"));
        VI info;
        bool removable = true, writable = true, unmountable = true;
        QString description = QStringLiteral("d"), type = QStringLiteral("t");
        // Unlike getDriveTypeByPath, this query does not climb to an ancestor: a missing path
        // fails, and all five outputs keep their preset values.
        QVERIFY(!info.getFileSystemInfoForPath(missing, removable, writable, unmountable, description, type));
        QVERIFY(removable && writable && unmountable);
        QCOMPARE(description, QStringLiteral("d"));
        QCOMPARE(type, QStringLiteral("t"));
        QVERIFY(info.getFileSystemName(missing).isEmpty());
        // 0 stands for "no number", for a missing path and an empty one alike.
        QCOMPARE(info.getFileSystemNumber(missing), 0u);
        QCOMPARE(info.getFileSystemNumber(QString()), 0u);
        quint64 freeBytes = 99;
        QVERIFY(info.getDiskFreeSpaceByPath(missing, freeBytes) != 0);
        // Here the output is written on failure too: the preset 99 must become 0, so a caller who
        // ignores the result sees no free space.
        QCOMPARE(freeBytes, quint64(0));
    }

    // A file and a folder on one volume share its number; a symbolic link
    // answers for what it points to.
    void sameVolume()
    {
        TestSupport::TempDir dir;
        // The umlaut and the blanks check that such a name reaches the system unharmed.
        const QString file = dir.filePath(QStringLiteral("n\u00e4me with blank.txt"));
        QVERIFY(TestSupport::writeFile(file, "x"));
        const QString link = dir.filePath(QStringLiteral("link"));
        // The link lies in the temporary folder but points to "/", so an answer for the link
        // itself could name another volume.
        QVERIFY(QFile::link(QStringLiteral("/"), link));
        VI info;
        QCOMPARE(info.getFileSystemNumber(file), info.getFileSystemNumber(dir.path()));
        QCOMPARE(info.getFileSystemName(file), info.getFileSystemName(dir.path()));
        QCOMPARE(info.getFileSystemNumber(link), info.getFileSystemNumber(QStringLiteral("/")));
        QCOMPARE(info.getFileSystemName(link), rootType());
    }

    void spaceObserverHook()
    {
        CFSSpaceObserverLinuxPrivate hook;
        QVERIFY(hook.initialize());
        // The space is accepted, yet looking up its root by the same id must report false and
        // leave the caller's string alone. Callers therefore cannot count on getting a path back
        // after addSpace.
        QVERIFY(hook.addSpace(7, QStringLiteral("/some/root")));
        QString root = QStringLiteral("unchanged");
        QVERIFY(!hook.findSpaceRootPath(7, root));
        QCOMPARE(root, QStringLiteral("unchanged"));
        QVERIFY(hook.removeSpace(7));
        hook.finalize();
    }
};

QTEST_GUILESS_MAIN(tst_VolumeInfo)
#include "tst_volumeinfo.moc"
