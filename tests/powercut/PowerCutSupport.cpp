/*
 * Checks that content which database rows claim to be in place would still be there after a power
 * cut. CPowerCut hooks a connection; at each commit, or write outside a transaction, cut() has an
 * IDisk rebuild the disk as the cut would leave it, reads the claims of the watched spaces and
 * tests each against the rebuilt files. CFlushedDisk rebuilds from the flushes it recorded,
 * CLoopDisk from copies of mounted ext4 images. Both take the state at their construction as
 * durable, so a disk has to exist before the work it judges begins.
 */
#include "PowerCutSupport.h"

#include "SmallDisk.h"
#include "TestDatabase.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileCreated.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/DownloadTransfer/CMemberEventTrust.h"
#include "ReaderWriter/DownloadTransfer/CMessagePackageReader.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/SyncVersionOnDisk.h"
#include "fsapi/CDiskFlush.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PowerCut {

namespace {

// Makes paths comparable as text: absolute, without dots or doubled slashes. Links are not
// resolved, so a path that reaches a root through a link does not count as inside it.
QString clean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The inode at `path` itself (a link is not followed).
bool keyOf(const QByteArray &path, CFlushedDisk::SKey &key, CFlushedDisk::EType &type)
{
    // The birth time is the reason for statx. A file system may give a deleted file's inode number
    // to a new file, and device and inode alone would then hand the new file the old one's
    // recorded content.
    struct statx st;
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &st)
        != 0)
        return false;
    // The major number fills the upper 32 bits and the minor the lower: major 8, minor 1 gives
    // 0x800000001.
    key.device = (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor;
    key.inode = st.stx_ino;
    // Nanoseconds in one number: 2 s and 5 ns become 2000000005. Where the file system reports no
    // birth time this is 0, and the key rests on device and inode alone.
    key.born
        = (st.stx_mask & STATX_BTIME) ? qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec : 0;
    const mode_t mode = st.stx_mode & S_IFMT;
    type = mode == S_IFREG ? CFlushedDisk::eFile
        : mode == S_IFDIR  ? CFlushedDisk::eFolder
        : mode == S_IFLNK  ? CFlushedDisk::eLink
                           : CFlushedDisk::eOther;
    return true;
}

// Returns true with empty content for an empty file. Since a link is refused at the last part of
// the path, the content belongs to the inode keyOf() described.
bool readAll(const QByteArray &path, QByteArray &content)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    content.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(fd);
            // A read of 0 is the end of the file and a success; a negative one is an error, with
            // `content` holding only what was read before it.
            return got == 0;
        }
        content.append(buffer, int(got));
    }
}

// The names in the folder at `path` with what each is, links not followed.
bool listFolder(const QByteArray &path, CFlushedDisk::TEntries &entries)
{
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return false;
    entries.clear();
    while (struct dirent *item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray full = path + '/' + name;
        CFlushedDisk::SEntry entry;
        // A name can vanish between readdir and statx while the program is at work. It is left
        // out, and the rest of the listing still counts.
        if (!keyOf(full, entry.key, entry.type))
            continue;
        if (entry.type == CFlushedDisk::eLink) {
            char target[4096];
            // readlink writes no terminating zero, so the length has to be passed on explicitly.
            const ssize_t length = ::readlink(full.constData(), target, sizeof(target));
            if (length > 0)
                entry.linkTarget = QByteArray(target, int(length));
        }
        entries.insert(name, entry);
    }
    ::closedir(dir);
    return true;
}

// O_EXCL makes a name that already exists an error instead of overwriting it, so each file of a
// replay is written once.
bool writeReplayed(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < content.size()) {
        // A write may take less than it was given; the loop goes on from `done` until the whole
        // content is out.
        const ssize_t wrote = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            ::close(fd);
            return false;
        }
        done += wrote;
    }
    // Some write errors are reported only on closing, so the result of close decides as well.
    return ::close(fd) == 0;
}

// Runs a tool to its end; its output on failure goes to `error`.
bool run(const QString &program, const QStringList &arguments, QString &error, int timeoutMs = 120000)
{
    QProcess process;
    // Puts the tool's error output into the same stream, so that the message below contains the
    // tool's own reason.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        error = QStringLiteral("%1 could not be started").arg(program);
        return false;
    }
    const bool ended = process.waitForFinished(timeoutMs);
    // Success needs all three: an end within the time limit, no crash, and exit code 0.
    if (ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    error = QStringLiteral("%1 %2 failed: %3")
                .arg(program, arguments.join(QLatin1Char(' ')),
                    QString::fromLocal8Bit(process.readAll()).trimmed());
    if (!ended)
        process.kill();
    return false;
}

} // namespace

// It stands in the key's namespace so that Qt's hash containers find it by argument lookup. Inside
// it the global functions need the leading ::, because this name hides them.
uint qHash(const CFlushedDisk::SKey &key, uint seed)
{
    return ::qHash(key.inode, seed) ^ ::qHash(key.device, seed) ^ ::qHash(key.born, seed);
}

// ---- the flushes ----------------------------------------------------------------------------

CFlushedDisk::CFlushedDisk(const QStringList &roots)
{
    // Roots are taken in order and their index becomes their name in a replay. The first root that
    // fails ends the construction with m_Error set and m_Valid not set.
    for (const QString &root : roots) {
        const QString path = clean(root);
        SKey key;
        EType type = eOther;
        if (!keyOf(QFile::encodeName(path), key, type) || type != eFolder) {
            m_Error = QStringLiteral("root %1 is no folder").arg(path);
            return;
        }
        // Whatever stands under the root now counts as already on disk, whether or not it was ever
        // flushed.
        if (!snapshot(QFile::encodeName(path), key)) {
            m_Error = QStringLiteral("root %1 could not be read").arg(path);
            return;
        }
        m_Roots << path;
        m_RootKeys << key;
    }
    // Installed only once all roots have been read, so no flush is recorded against half a start
    // state. The hook holds `this`, and the destructor has to take it away.
    CDiskFlush::setHookForTests([this](const QString &path, bool isFolder) {
        flushed(path, isFolder);
        return true;
    });
    m_Valid = true;
}

CFlushedDisk::~CFlushedDisk()
{
    // A disk whose constructor gave up never set the hook and must not remove one that somebody
    // else set.
    if (m_Valid)
        CDiskFlush::setHookForTests(CDiskFlush::THook());
}

// Walks the tree depth first and stores names by folder inode and content by file inode, not by
// path. A file renamed later therefore still finds its start content: a.tmp renamed to a keeps its
// key.
bool CFlushedDisk::snapshot(const QByteArray &folder, const SKey &key)
{
    TEntries entries;
    if (!listFolder(folder, entries))
        return false;
    m_StartFolders.insert(key, entries);
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QByteArray path = folder + '/' + it.key();
        // Links are not followed, so the walk cannot run in a circle. A file with several hard
        // links is read once, as its key is known from the second name on.
        if (it->type == eFolder) {
            if (!snapshot(path, it->key))
                return false;
        } else if (it->type == eFile && !m_StartFiles.contains(it->key)) {
            QByteArray content;
            if (!readAll(path, content))
                return false;
            m_StartFiles.insert(it->key, content);
        }
    }
    return true;
}

// Gives the index of the first root that contains the path, or -1. The slash in the comparison
// keeps /data2 from matching the root /data. `relative` keeps its leading slash: root /data and
// path /data/a/b give /a/b, and the root itself gives an empty text.
int CFlushedDisk::rootOf(const QString &live, QString &relative) const
{
    const QString path = clean(live);
    for (int i = 0; i < m_Roots.size(); ++i) {
        const QString &root = m_Roots.at(i);
        if (path == root) {
            relative.clear();
            return i;
        }
        if (path.startsWith(root + QLatin1Char('/'))) {
            relative = path.mid(root.size());
            return i;
        }
    }
    return -1;
}

// Called through the hook for the flushes the program makes. Paths outside the roots and paths
// where nothing stands are not recorded at all.
void CFlushedDisk::flushed(const QString &path, bool isFolder)
{
    QString relative;
    if (rootOf(path, relative) < 0)
        return;
    const QByteArray native = QFile::encodeName(clean(path));
    SKey key;
    EType type = eOther;
    if (!keyOf(native, key, type))
        return;
    // Flushes may come from several threads, and replay() takes the same lock, so a replay sees
    // the record between two flushes and never in the middle of one.
    QMutexLocker lock(&m_Mutex);
    m_Flushes << (isFolder ? QStringLiteral("folder ") : QStringLiteral("file ")) + clean(path);
    // What the flush makes durable is what stands there as it begins.
    if (isFolder && type == eFolder) {
        // The new list replaces the folder's earlier one, so names added, removed or renamed since
        // then become durable together. Until such a flush a rename does not show in a replay.
        TEntries entries;
        if (listFolder(native, entries))
            m_FlushedFolders.insert(key, entries);
    } else if (!isFolder && type == eFile) {
        // This saves the content under the inode only. The file's name becomes durable through a
        // flush of its folder.
        QByteArray content;
        if (readAll(native, content))
            m_FlushedFiles.insert(key, content);
    }
}

QStringList CFlushedDisk::flushes() const
{
    QMutexLocker lock(&m_Mutex);
    return m_Flushes;
}

// Rebuilds one folder and, by recursion, what lies below it; the caller holds m_Mutex. A new file
// that was flushed while its folder was not is missing here, and a new file whose folder alone was
// flushed appears empty.
bool CFlushedDisk::replayFolder(const SKey &key, const QByteArray &target, QString &error) const
{
    // Fails when the folder already exists, so a replay needs a fresh target whose parent is
    // there.
    if (::mkdir(target.constData(), 0700) != 0) {
        error = QStringLiteral("could not make %1: %2")
                    .arg(QFile::decodeName(target), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The names a folder holds after the cut: those of its last flush, else those it had at the
    // start; a folder made since and never forced holds none.
    const auto flushed = m_FlushedFolders.constFind(key);
    const TEntries entries
        = flushed != m_FlushedFolders.constEnd() ? flushed.value() : m_StartFolders.value(key);
    // The entries lead to inodes, so content is looked up by key whatever the name. Two hard links
    // to one file become two separate files with equal content.
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QByteArray path = target + '/' + it.key();
        switch (it->type) {
        case eFolder:
            if (!replayFolder(it->key, path, error))
                return false;
            break;
        case eFile: {
            // A file holds what its last flush forced, else what it held at the start; a file
            // made since and never forced is empty.
            const auto forced = m_FlushedFiles.constFind(it->key);
            const QByteArray content
                = forced != m_FlushedFiles.constEnd() ? forced.value() : m_StartFiles.value(it->key);
            if (!writeReplayed(path, content)) {
                error = QStringLiteral("could not write %1").arg(QFile::decodeName(path));
                return false;
            }
            break;
        }
        case eLink:
            // The link gets its recorded target text unchanged. cut() counts a link as no file, so
            // it does not read through it.
            if (::symlink(it->linkTarget.constData(), path.constData()) != 0) {
                error = QStringLiteral("could not link %1").arg(QFile::decodeName(path));
                return false;
            }
            break;
        // Other kinds, such as sockets and pipes, hold no content that could be lost, and are left
        // out.
        case eOther:
            break;
        }
    }
    return true;
}

// Root number i is rebuilt under target/i, the same numbering replayed() uses to find a file
// again. The target itself must exist.
bool CFlushedDisk::replay(const QString &target, QString &error)
{
    QMutexLocker lock(&m_Mutex);
    for (int i = 0; i < m_RootKeys.size(); ++i) {
        if (!replayFolder(
                m_RootKeys.at(i), QFile::encodeName(target + QLatin1Char('/') + QString::number(i)), error))
            return false;
    }
    return true;
}

// Translates a live path into its place in a replay. With root 1 being /srv/b and the target
// /t/cut3, /srv/b/x becomes /t/cut3/1/x. An empty result means that the path is under no root,
// which cut() takes as not watched.
QString CFlushedDisk::replayed(const QString &target, const QString &live) const
{
    QString relative;
    const int root = rootOf(live, relative);
    return root < 0 ? QString() : target + QLatin1Char('/') + QString::number(root) + relative;
}

void CFlushedDisk::release(const QString &target)
{
    QDir(target).removeRecursively();
}

// ---- ext4 images ------------------------------------------------------------------------------

CLoopDisk::CLoopDisk(const QStringList &roots, qint64 bytes)
{
    // The images are mounted over the roots, so the constructor first makes sure that mounts
    // private to the test are possible. Each condition that is not met ends it with m_Reason
    // filled and m_Valid not set.
    const QString mounts = TestSupport::privateMountsFailure();
    if (!mounts.isEmpty()) {
        m_Reason = mounts;
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/loop-control"))
        && !QFileInfo::exists(QStringLiteral("/dev/loop0"))) {
        m_Reason = QStringLiteral("no loop devices on this machine");
        return;
    }
    if (!m_Store.isValid()) {
        m_Reason = QStringLiteral("no folder for the images");
        return;
    }
    // The order matters for each root: make and format the image, copy the root's content aside,
    // mount the image over the root, copy the content back. The mount hides what the root held
    // before, so staging after it would find an empty file system.
    for (int i = 0; i < roots.size(); ++i) {
        const QString root = clean(roots.at(i));
        const QString image = m_Store.filePath(QStringLiteral("root%1.img").arg(i));
        const QString stage = m_Store.filePath(QStringLiteral("stage%1").arg(i));
        QString error;
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes)) {
            m_Reason = QStringLiteral("no room for an image of %1 bytes").arg(bytes);
            return;
        }
        file.close();
        // No lazy initialisation: nothing writes to the device behind the test's back.
        if (!run(QStringLiteral("mkfs.ext4"),
                {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-b"), QStringLiteral("4096"),
                    QStringLiteral("-E"), QStringLiteral("lazy_itable_init=0,lazy_journal_init=0"), image},
                error)) {
            m_Reason = QStringLiteral("no ext4 image: %1").arg(error);
            return;
        }
        // What the root holds goes onto the image first.
        if (!QDir().mkpath(stage)
            || !run(
                QStringLiteral("cp"), {QStringLiteral("-a"), root + QStringLiteral("/."), stage}, error)) {
            m_Reason = QStringLiteral("could not stage %1: %2").arg(root, error);
            return;
        }
        // Renames that replace a file get no help from the file system, and the journal is
        // committed only when something is forced: what the program does not force stays out.
        if (!run(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-o"),
                    QStringLiteral("loop,noauto_da_alloc,commit=600"), image, root},
                error)) {
            m_Reason = QStringLiteral("an ext4 image cannot be mounted here: %1").arg(error);
            return;
        }
        // Noted right after the mount and before the copy, so that the destructor unmounts this
        // root even if the next step fails. m_Roots and m_Images grow only when the content is in
        // place.
        m_Mounted << root;
        // The trailing /. copies what the folder holds, hidden names included, and not the folder
        // itself.
        if (!run(QStringLiteral("cp"), {QStringLiteral("-a"), stage + QStringLiteral("/."), root}, error)
            || !QDir(stage).removeRecursively()) {
            m_Reason = QStringLiteral("could not put %1 onto its image: %2").arg(root, error);
            return;
        }
        m_Roots << root;
        m_Images << image;
    }
    // With a commit interval of 600 seconds the copied start content could still be in memory at
    // the first cut and would look like a loss the program caused.
    if (!settle()) {
        m_Reason = QStringLiteral("could not force the images to disk");
        return;
    }
    m_Valid = true;
}

// syncfs forces the whole file system that holds the opened folder, here one image per root.
// During the watched work such a call would make unforced writes durable too and hide the very
// gaps a cut is to show.
bool CLoopDisk::settle()
{
    for (const QString &root : qAsConst(m_Roots)) {
        const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::syncfs(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            return false;
    }
    return true;
}

CLoopDisk::~CLoopDisk()
{
    for (const QString &root : qAsConst(m_Mounted)) {
        // Detaching succeeds even while files under the root are still open. m_Store is destroyed
        // only after this body, so the images outlast the attempt to unmount them.
        if (::umount2(QFile::encodeName(root).constData(), MNT_DETACH) != 0)
            qWarning("could not unmount the image at %s: %s", qPrintable(root), std::strerror(errno));
    }
}

// Puts a copy of each image at target/root<i>.img and mounts it at target/<i>. A failure on a
// later root leaves the earlier copies mounted, so release() has to be called after a failed
// replay as well.
bool CLoopDisk::replay(const QString &target, QString &error)
{
    for (int i = 0; i < m_Images.size(); ++i) {
        // The device as it is now: what the file system has written, journal included. The
        // program's threads wait for the cut, so nothing of it is forced meanwhile.
        const QString copy = target + QStringLiteral("/root%1.img").arg(i);
        const QString place = target + QLatin1Char('/') + QString::number(i);
        // Sparse copying turns runs of zeros into holes, so a mostly empty image costs far less
        // than its nominal size at each cut.
        if (!run(QStringLiteral("cp"), {QStringLiteral("--sparse=always"), m_Images.at(i), copy}, error)
            || !QDir().mkpath(place))
            return false;
        // Mounted writable: the journal's recovery is what a start after the cut does.
        if (!run(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-o"), QStringLiteral("loop"),
                    copy, place},
                error))
            return false;
    }
    return true;
}

QString CLoopDisk::replayed(const QString &target, const QString &live) const
{
    // The index in m_Roots is also the image's index, which is what makes target/<i> the mount of
    // the right copy.
    const QString path = clean(live);
    for (int i = 0; i < m_Roots.size(); ++i) {
        const QString &root = m_Roots.at(i);
        if (path == root || path.startsWith(root + QLatin1Char('/')))
            return target + QLatin1Char('/') + QString::number(i) + path.mid(root.size());
    }
    return QString();
}

void CLoopDisk::release(const QString &target)
{
    // Goes through all images, including those a failed replay did not reach; the results of the
    // second unmount are ignored for that reason. The mounts must be gone before the folder is
    // removed, or the removal would work inside the mounted copies.
    for (int i = 0; i < m_Images.size(); ++i) {
        const QString place = target + QLatin1Char('/') + QString::number(i);
        // The plain unmount is tried first because the mount is really gone when it returns;
        // detaching is for a place still in use.
        if (::umount2(QFile::encodeName(place).constData(), 0) != 0)
            ::umount2(QFile::encodeName(place).constData(), MNT_DETACH);
    }
    QDir(target).removeRecursively();
}

// ---- the rows that say content is in place ----------------------------------------------------

namespace {

// A negative `expected` means that no size is recorded, and passes. A recorded 0 is checked like
// any other size. A missing file also has size 0, so the caller must know that the file exists;
// cut() looks first.
QString sizeProblem(const QString &path, qint64 expected)
{
    const qint64 size = QFileInfo(path).size();
    if (expected >= 0 && size != expected)
        return QStringLiteral("holds %1 bytes, %2 recorded").arg(size).arg(expected);
    return QString();
}

// What a version records of its content and its blob (fingerprints in any form the program writes).
struct SVersionFacts
{
    quint32 spaceID = 0;
    // Here and in archiveSize, -1 stands for not recorded, as 0 is a valid size.
    qint64 size = -1;
    QByteArray fingerprint;
    bool compressed = false;
    qint64 archiveSize = -1;
    QByteArray archiveFingerprint;
};

// Accepts the recorded digest as raw bytes or as hex in either case: an MD5 may be stored as 16
// bytes or 32 characters. An empty recorded value never matches.
bool sameDigest(const QByteArray &digest, const QByteArray &recorded)
{
    return !digest.isEmpty() && (digest == recorded || digest.toHex() == recorded.toLower());
}

// A blob of the version: the archive fingerprint a download records (the blob file's digest), or
// else what the blob decodes to under the space key (the archiver records the digests of the
// plain and the encrypted side as it packs).
std::function<QString(const QString &)> blobCheck(const SVersionFacts &version)
{
    // Holds a copy of the facts, since the check runs after the query has moved on. The returned
    // text is the problem; an empty text means the blob is proven. The tests go from cheap to
    // costly: size, digest of the file, then decoding.
    return [version](const QString &path) {
        const QString wrongSize = sizeProblem(path, version.archiveSize);
        if (!wrongSize.isEmpty())
            return wrongSize;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot be opened");
        const QByteArray blob = file.readAll();
        if (blob.isEmpty())
            return QStringLiteral("is empty");
        // A match with the archive fingerprint is proof enough and needs no space key.
        if (sameDigest(
                QCryptographicHash::hash(blob, QCryptographicHash::Sha256), version.archiveFingerprint))
            return QString();
        QByteArray key;
        // Without a key the blob cannot be proven, and this counts as a problem, not as a pass.
        if (!CExternalSpaceController::instance()->getSpaceKeyForSpace(version.spaceID, key) || key.isEmpty())
            return QStringLiteral("(no space key to read it)");
        CBlobConverter converter(4194304, CCompressionSettings(5242880, 1, QString()),
            CEncryptionSettings(
                CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
            CHasher::eMD5);
        QByteArray plain;
        if (!converter.blobToArray(blob, plain, key, version.compressed))
            return QStringLiteral("cannot be decoded");
        // Decoding without an error is not enough: the plain content must also have the recorded
        // size and MD5, as far as these are recorded.
        if (version.size >= 0 && plain.size() != version.size)
            return QStringLiteral("decodes to %1 bytes, %2 recorded").arg(plain.size()).arg(version.size);
        if (!version.fingerprint.isEmpty()
            && !sameDigest(QCryptographicHash::hash(plain, QCryptographicHash::Md5), version.fingerprint))
            return QStringLiteral("does not decode to the recorded content");
        // A blob that decodes but has neither a size nor a fingerprint to compare with is not
        // accepted. This is the outcome for facts left at their defaults, as when no version row
        // was found.
        if (version.size < 0 && version.fingerprint.isEmpty())
            return QStringLiteral("(nothing recorded to prove it by)");
        return QString();
    };
}

// Whether the file holds a package whole as its layout frames it (header, message section,
// embedded blobs, nothing after them): all that can be told without the space key.
QString packageShapeProblem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be opened");
    if (file.size() == 0)
        return QStringLiteral("is empty");
    QDataStream stream(&file);
    ASerializeFactory::prepareStream(stream);
    QString creator;
    QString cryptVersion;
    qint32 messages = 0;
    QByteArray section;
    qint32 blobs = 0;
    // The fields have to be read in exactly this order, since the stream carries no names for
    // them.
    stream >> creator >> messages >> cryptVersion >> section >> blobs;
    // Reading past the end changes the stream's status and ends the loop, so a damaged blob count
    // does not keep it running after the data is used up.
    for (qint32 i = 0; stream.status() == QDataStream::Ok && i < blobs; ++i) {
        QByteArray blob;
        stream >> blob;
    }
    // A negative blob count would skip the loop and leave the status good, so it is tested here
    // along with an empty message section and a message count below 1.
    if (stream.status() != QDataStream::Ok || section.isEmpty() || messages <= 0 || blobs < 0)
        return QStringLiteral("is cut short (%1 bytes)").arg(file.size());
    if (!stream.atEnd())
        return QStringLiteral("has bytes after its end");
    return QString();
}

// A message package the program can read whole, with `messages` messages (0: any number). Without
// the space key at hand (a test of the transfers alone), its shape is all that is judged.
std::function<QString(const QString &)> packageCheck(quint32 spaceID, int messages)
{
    // The key is looked up when the check runs, not when the claim is made, and its absence
    // selects the weaker shape test.
    return [spaceID, messages](const QString &path) {
        QByteArray key;
        if (!CExternalSpaceController::instance()->getSpaceKeyForSpace(spaceID, key) || key.isEmpty())
            return packageShapeProblem(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot be opened");
        if (file.size() == 0)
            return QStringLiteral("is empty");
        QDataStream stream(&file);
        ASerializeFactory::prepareStream(stream);
        CMessagePackageReader reader;
        QList<AClientMessage *> read;
        QStringList included;
        if (reader.readMessages(stream, spaceID, key, read, included) != CMessagePackageReader::eRead)
            return QStringLiteral("is no package: ") + reader.lastError();
        // Counted before the messages are released, as the number is needed only after the blob
        // section has been read.
        const int count = read.size();
        CMessagePackageReader::releaseMessages(read);
        QMap<QString, QByteArray> blobs;
        // Continues on the same stream, which stands behind the messages now; reading the blobs
        // first would start at the wrong place.
        if (reader.readEmbeddedBlobs(stream, included, blobs) != CMessagePackageReader::eRead)
            return QStringLiteral("has a broken blob section: ") + reader.lastError();
        if (messages > 0 && count != messages)
            return QStringLiteral("holds %1 messages, %2 recorded").arg(count).arg(messages);
        return QString();
    };
}

QString joined(const QString &root, const QString &path, const QString &name)
{
    // Doubled slashes from empty parts disappear: root /s, an empty path and name a give /s//a and
    // then /s/a.
    return QDir::cleanPath(root + QLatin1Char('/') + path + QLatin1Char('/') + name);
}

bool select(QSqlDatabase db, const QString &statement, const QVariantList &values, QSqlQuery &query)
{
    // The caller's query is replaced, which drops the result it was stepping through. A lookup
    // inside a loop over one query therefore needs a second query object.
    query = QSqlQuery(db);
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    qWarning() << "claims not read:" << statement << query.lastError().text();
    return false;
}

// factsAt() reads these columns by position, so the order here and the offsets there must change
// together.
const char *const cVersionFacts = "Size, Fingerprint, Flags, ArchiveSize, ArchiveFingerprint";

// The facts of the version row the query stands on, from its `first` column on (cVersionFacts).
SVersionFacts factsAt(const QSqlQuery &q, int first, quint32 spaceID)
{
    SVersionFacts facts;
    facts.spaceID = spaceID;
    // A NULL read as a number would give 0, which means a recorded empty file, so it is turned
    // into -1 first.
    facts.size = q.value(first).isNull() ? -1 : q.value(first).toLongLong();
    facts.fingerprint = q.value(first + 1).toByteArray();
    // The bit with value 4 marks a compressed blob: Flags 12 is 8 + 4, and 12 & 4 gives 4, so it
    // counts as compressed.
    facts.compressed = (q.value(first + 2).toUInt() & 4) != 0;
    facts.archiveSize = q.value(first + 3).isNull() ? -1 : q.value(first + 3).toLongLong();
    facts.archiveFingerprint = q.value(first + 4).toByteArray();
    return facts;
}

} // namespace

// Collects what the rows of one space say is on disk. Each claim has a description, the places
// where the content may stand and a check for a file found there. The checks own copies of their
// values and stay usable once the queries are gone. The named connection must already be open, as
// it is not opened here.
QList<SClaim> claimsOfSpace(const QString &connectionName, quint32 spaceID)
{
    QList<SClaim> claims;
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery q(db);
    // A space whose row is gone claims nothing.
    if (!select(db, QStringLiteral("SELECT SpaceRoot, GlobalID FROM tbl_space WHERE ID = ?"), {spaceID}, q)
        || !q.next())
        return claims;
    const QString root = q.value(0).toString();
    const QString globalSpaceID = QString::fromLatin1(q.value(1).toByteArray());
    const QByteArray device = QV2GlobalData()->getGlobalDeviceID().toLatin1();
    const auto archived = [&](const QByteArray &globalID) {
        return globalID.isEmpty()
            ? QString()
            : CArchiveManager::getPathToBlobInArchive(globalSpaceID, QString::fromLatin1(globalID), false);
    };

    // Files the space folder holds as their recorded version.
    if (select(db,
            QStringLiteral(
                "SELECT f.Path, f.Name, v.ID, v.Size, v.Fingerprint FROM tbl_file f JOIN tbl_version v "
                "ON v.ID = f.CurrentVersionInFSID AND v.SpaceID = f.SpaceID "
                "WHERE f.SpaceID = ? AND f.Flags IN (0, 4)"),
            {spaceID}, q)) {
        while (q.next()) {
            const QString path = joined(root, q.value(0).toString(), q.value(1).toString());
            // A size of 0 needs no look at the content, so the check below ends after comparing
            // the size. Without a recorded fingerprint, the right size and a readable file are
            // enough.
            const qint64 size = q.value(3).toLongLong();
            const QByteArray fingerprint = q.value(4).toByteArray();
            claims.append(
                {QStringLiteral("version %1 in the folder at %2").arg(q.value(2).toUInt()).arg(path), {path},
                    [size, fingerprint](const QString &file) {
                        const QString wrongSize = sizeProblem(file, size);
                        if (!wrongSize.isEmpty() || size == 0)
                            return wrongSize;
                        QByteArray digest;
                        if (!SyncVersionOnDisk::contentFingerprint(file, digest))
                            return QStringLiteral("cannot be read");
                        if (!fingerprint.isEmpty() && digest != fingerprint
                            && digest.toHex() != fingerprint.toLower())
                            return QStringLiteral("is not the recorded content");
                        return QString();
                    }});
        }
    }

    // Versions made here whose blob waits in the pre-archive (or went on into the archive).
    if (select(db,
            QStringLiteral("SELECT ID, GlobalID, %1 FROM tbl_version WHERE SpaceID = ? "
                           "AND (Flags & 26) = 0 AND CreatorID = ? AND ArchiveFingerprint IS NOT NULL "
                           "AND LENGTH(ArchiveFingerprint) > 0")
                .arg(QLatin1String(cVersionFacts)),
            {spaceID, device}, q)) {
        // The mask 26 is 16 + 8 + 2, and a row with one of these bits is left out. Flags 4 is
        // taken, as 4 & 26 is 0; Flags 12 is not, as 12 & 26 is 8, and falls to the archive query
        // that follows.
        while (q.next()) {
            const unsigned int versionID = q.value(0).toUInt();
            // The blob may be in either place, since it can move on while the row still looks the
            // same. In the pre-archive its name is the version's row ID.
            QStringList places {
                CArchiveManager::getLocalPreArchive(spaceID, true, false) + QString::number(versionID)};
            const QString inArchive = archived(q.value(1).toByteArray());
            if (!inArchive.isEmpty())
                places << inArchive;
            SVersionFacts facts = factsAt(q, 2, spaceID);
            // Its size in the archive is written only once it is archived.
            facts.archiveSize = -1;
            claims.append(
                {QStringLiteral("the blob of version %1").arg(versionID), places, blobCheck(facts)});
        }
    }

    // Versions whose blob the archive holds.
    if (select(db,
            QStringLiteral("SELECT ID, GlobalID, %1 FROM tbl_version WHERE SpaceID = ? "
                           "AND (Flags & 8) = 8 AND (Flags & 16) = 0")
                .arg(QLatin1String(cVersionFacts)),
            {spaceID}, q)) {
        // With bit 8 set and bit 16 clear the row says that the archive has the blob, so a copy
        // elsewhere does not satisfy this claim.
        while (q.next()) {
            const QString inArchive = archived(q.value(1).toByteArray());
            claims.append({QStringLiteral("the archived blob of version %1").arg(q.value(0).toUInt()),
                {inArchive}, blobCheck(factsAt(q, 2, spaceID))});
        }
    }

    // The version row of a blob named by its global id.
    QSqlQuery byGlobalID(db);
    // Uses its own query because it is called while `q` is still stepping through an outer result.
    // If no row matches, the facts keep their defaults and blobCheck() cannot accept the blob.
    const auto versionNamed = [&](const QByteArray &globalID) {
        SVersionFacts facts;
        facts.spaceID = spaceID;
        if (select(db,
                QStringLiteral("SELECT %1 FROM tbl_version WHERE SpaceID = ? AND GlobalID = ?")
                    .arg(QLatin1String(cVersionFacts)),
                {spaceID, globalID}, byGlobalID)
            && byGlobalID.next())
            facts = factsAt(byGlobalID, 0, spaceID);
        return facts;
    };

    // Packages waiting for their upload, and the blobs they upload.
    if (select(db,
            QStringLiteral(
                "SELECT ID, File, EventCount, ParentGlobalID FROM tbl_transferout WHERE SpaceID = ? "
                "AND Type = 0 AND Status <> 777"),
            {spaceID}, q)) {
        while (q.next()) {
            const QString file = q.value(1).toString();
            // An empty ParentGlobalID means that the row is a package itself. Otherwise it is a
            // blob belonging to a package, and File holds the blob's global id, which leads to its
            // place in the archive and to its version row.
            if (q.value(3).toString().isEmpty()) {
                claims.append({QStringLiteral("upload package %1").arg(file),
                    {CJobManager::packageFileOf(spaceID, file)}, packageCheck(spaceID, q.value(2).toInt())});
                continue;
            }
            claims.append({QStringLiteral("blob %1 of package %2").arg(file, q.value(3).toString()),
                {archived(file.toLatin1())}, blobCheck(versionNamed(file.toLatin1()))});
        }
    }

    // Downloaded blobs the synchroniser is told of, and received versions whose blob came in their
    // package and is called archived. A held row's blob waits under the row in the held blobs (or
    // stands in the archive already, moved there on its release before the row says released).
    if (select(db, QStringLiteral("SELECT Event, ID, EventStatus FROM tbl_eventin WHERE SpaceID = ?"),
            {spaceID}, q)) {
        while (q.next()) {
            const unsigned int rowID = q.value(1).toUInt();
            const bool held = q.value(2).toUInt() == CMemberEventTrust::cEventInHeldForJoin;
            ISerializable *object = ASerializeFactory().readFromByteArray(q.value(0).toByteArray());
            // The casts give null for events of other types, and such a row then adds no claim.
            const auto *finished = dynamic_cast<CEventDownloadFinished *>(object);
            // Copied out now because the event it comes from is discarded before the text is used.
            const QString globalID = finished ? finished->getGlobalID() : QString();
            auto *created = dynamic_cast<CEventFileCreated *>(object);
            CEventFileInfo *info = created ? created->getFileInfo() : nullptr;
            // Only an event that calls its blob archived and gives it a positive size claims
            // content. No archive fingerprint is filled in, so blobCheck() has to decode the blob.
            if (created && created->getArchived() && info && info->getArchiveSizeInBytes() > 0) {
                SVersionFacts facts;
                facts.spaceID = spaceID;
                facts.size = info->getFileSize() > 0 ? info->getFileSize() : -1;
                facts.fingerprint = info->getFingerPrint();
                facts.compressed = info->isCompressed();
                facts.archiveSize = info->getArchiveSizeInBytes();
                // A held row may be satisfied from two places. For space 7 and row 12 the first is
                // 7/12/ and the global id below the held blobs; the archive is the second.
                QStringList places {archived(created->getGlobalID().toLatin1())};
                if (held)
                    places.prepend(CArchiveManager::getLocalHeldBlobFolder(true, false)
                        + QStringLiteral("%1/%2/").arg(spaceID).arg(rowID) + created->getGlobalID());
                claims.append({QStringLiteral("the %1 blob %2")
                                   .arg(held ? QStringLiteral("held received") : QStringLiteral("received"),
                                       created->getGlobalID()),
                    places, blobCheck(facts)});
            }
            // Ends the life of the event and of what `created`, `info` and `finished` point to, so
            // nothing below may use them.
            ASerializeFactory::discard(object);
            if (globalID.isEmpty())
                continue;
            claims.append({QStringLiteral("the downloaded blob %1").arg(globalID),
                {archived(globalID.toLatin1())}, blobCheck(versionNamed(globalID.toLatin1()))});
        }
    }

    // Received messages waiting to be read.
    if (select(db, QStringLiteral("SELECT File FROM tbl_transferin WHERE SpaceID = ? AND Status = 42"),
            {spaceID}, q)) {
        while (q.next()) {
            const QString file = q.value(0).toString();
            if (file.isEmpty())
                continue;
            // No message count is selected for these rows, so 0 is passed and a package with any
            // number of messages passes.
            claims.append({QStringLiteral("received message %1").arg(file),
                {QV2GlobalData()->localTransferInFolder(true) + QString::number(spaceID) + QLatin1Char('/')
                    + file},
                packageCheck(spaceID, 0)});
        }
    }
    return claims;
}

// ---- the cuts ----------------------------------------------------------------------------------

CPowerCut::CPowerCut(IDisk &disk, const QString &dataBaseName, const QList<quint32> &spaces)
    : m_Disk(disk)
    , m_DataBaseName(dataBaseName)
    , m_Spaces(spaces)
{
}

CPowerCut::~CPowerCut() = default;

void CPowerCut::watch(CDBConnection &connection)
{
    CDBConnection *watched = &connection;
    // The hook keeps the addresses of this object and of the connection, so unwatch() must be
    // called before this object goes. The empty error it returns injects no failure into the
    // statement.
    connection.setLostAnswerHook([this, watched](const QString &statement, int) {
        // What the server made durable just now: a commit, or a write outside a transaction.
        const bool write = !statement.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
        // An UPDATE outside a transaction causes a cut at once. Inside one it causes none, as its
        // effect becomes durable only with the COMMIT, which is then the moment judged.
        if (statement == QLatin1String("COMMIT") || (write && !watched->isInTransaction()))
            cut(statement.left(80));
        return QSqlError();
    });
}

void CPowerCut::unwatch(CDBConnection &connection)
{
    connection.setLostAnswerHook(CDBConnection::FaultHook());
}

void CPowerCut::cutNow(const QString &moment)
{
    cut(moment);
}

void CPowerCut::cut(const QString &moment)
{
    // Held for the whole cut, so cuts from several threads run one after the other and the
    // counters and faults stay in step.
    QMutexLocker lock(&m_Mutex);
    const int number = ++m_Cuts;
    const QString target = m_Scratch.filePath(QStringLiteral("cut%1").arg(number));
    const QString where = QStringLiteral("cut %1 after %2").arg(number).arg(moment);
    QString error;
    // A replay that fails is itself a fault, so a disk that cannot be rebuilt does not pass for a
    // good result. The release also clears away what was built before the failure.
    if (!QDir().mkpath(target) || !m_Disk.replay(target, error)) {
        m_Faults << QStringLiteral("%1: the %2 replay failed: %3").arg(where, m_Disk.name(), error);
        m_Disk.release(target);
        return;
    }
    // The rows as the server holds them now, read in the committing thread.
    const QString connectionName
        = QStringLiteral("powercut-%1-%2").arg(number).arg(quintptr(QThread::currentThreadId()));
    {
        // The inner block ends the life of this handle before the connection is closed below,
        // since Qt does not want a connection removed while a handle to it exists. Qt also ties a
        // connection to its thread, so each cut opens its own.
        QSqlDatabase db = TestDatabase::openFixtureConnection(connectionName, m_DataBaseName);
        if (!db.isOpen())
            m_Faults << where + QStringLiteral(": the rows could not be read");
    }
    for (quint32 space : qAsConst(m_Spaces)) {
        for (const SClaim &claim : claimsOfSpace(connectionName, space)) {
            // A row about a place the test does not watch (a fixture's row without a file) is
            // not this cut's to judge.
            bool watched = false;
            // One place under a root is enough to make the claim this disk's to judge.
            for (const QString &place : claim.places)
                watched = watched || !m_Disk.replayed(target, place).isEmpty();
            if (!watched) {
                ++m_Unwatched;
                continue;
            }
            ++m_Claims;
            // Stays as it is if none of the places has a file.
            QString problem = QStringLiteral("is not on disk after the cut");
            for (const QString &place : claim.places) {
                const QString file = m_Disk.replayed(target, place);
                if (file.isEmpty())
                    continue;
                const QFileInfo info(file);
                // exists() follows links and is false for a dangling one, so the link test is
                // needed to report it as no file and not as missing.
                if (!info.exists() && !info.isSymLink())
                    continue;
                problem
                    = info.isFile() && !info.isSymLink() ? claim.check(file) : QStringLiteral("is no file");
                // The first place that proves the content settles the claim, even if an earlier
                // place held a broken file. If none does, the problem of the last place where
                // something stood is reported.
                if (problem.isEmpty())
                    break;
                problem = place + QLatin1Char(' ') + problem;
            }
            if (!problem.isEmpty())
                m_Faults << QStringLiteral("%1: %2 %3").arg(where, claim.what, problem);
        }
    }
    TestDatabase::closeConnection(connectionName);
    // Comes after the checks, which open the files of the replay.
    m_Disk.release(target);
}

int CPowerCut::cuts() const
{
    QMutexLocker lock(&m_Mutex);
    return m_Cuts;
}

int CPowerCut::claimsChecked() const
{
    QMutexLocker lock(&m_Mutex);
    return m_Claims;
}

QStringList CPowerCut::faults() const
{
    QMutexLocker lock(&m_Mutex);
    return m_Faults;
}

QString CPowerCut::report() const
{
    QMutexLocker lock(&m_Mutex);
    // arg() fills the lowest marker number still open, so the values follow the numbers and not
    // their places in the text: m_Unwatched comes last for %6, although %6 stands before %4.
    return QStringLiteral(
        "%1 cuts, %2 claims checked on %3 (%6 about places not watched); %4 without their content:\n%5")
        .arg(m_Cuts)
        .arg(m_Claims)
        .arg(m_Disk.name())
        .arg(m_Faults.size())
        .arg(m_Faults.join(QLatin1Char('\n')))
        .arg(m_Unwatched);
}

} // namespace PowerCut
