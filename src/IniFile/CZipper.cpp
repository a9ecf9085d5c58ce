/*
 * Writes files and folder trees into zip archives and unpacks them through QuaZip, in pieces of
 * bounded size. Zipping first collects the entries, then writes them to a work file beside the
 * target and renames that file once the archive is closed; unpacking checks where an entry would
 * land before it creates anything for it. A failure returns false and emits error(), while an
 * abort returns false without that signal. The abort flag is shared by both directions, asked
 * between entries and between pieces, and cleared when the abort is logged. Queued jobs run
 * through the same zip method.
 */
#include "CZipper.h"

#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryFile>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <cstdio>

const qint64 CZipper::cMaxPieceSize = 4 * 1024 * 1024;

namespace {

// The library's defaults, named: deflate, default level, not raw, zlib
// window bits (negative: no zlib header), memory level, strategy.
const int cMethodDeflate = 8;
const int cDefaultLevel = -1;
const int cWindowBits = -15;
const int cMemLevel = 8;
const int cStrategy = 0;

// Asks the folder walk for hidden and system entries too, but for no links, so the tree is packed
// without following a link out of it.
const QDir::Filters cListingFilters
    = QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Something (a file, a folder, or a link, even a dangling one) is there.
bool somethingAt(const QString &path)
{
    // exists() follows a link and is false for a dangling one, so the link itself has to be asked
    // for separately.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString withSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Makes the path relative to the packed folder: with prefix "/data/docs/", "/data/docs/a/b.txt"
// becomes "a/b.txt". The prefix must end in a slash, or the name would begin with one. A path that
// does not match comes back unchanged.
QString entryName(const QString &path, const QString &prefix)
{
    if (path.startsWith(prefix, Qt::CaseInsensitive))
        return path.mid(prefix.size());
    return path;
}

// Whether a folder, once all links on the way are followed, lies inside the
// (canonical) target folder. Checks the deepest part that exists already;
// what is still to be made below it holds no ".." and no links.
bool resolvesInside(const QString &folder, const QString &canonicalBase)
{
    QString existing = QDir::cleanPath(folder);
    // Climbs until something exists: for "/t/a/b" with only "/t" present it stops at "/t". A
    // dangling link also counts as not existing, so it is told apart here before its parent is
    // taken.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        if (info.isSymLink())
            return false; // a dangling link on the way
        const QString parent = info.path();
        if (parent == existing)
            return false;
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    // The slash on both sides makes this a comparison of whole components: with base "/t/", the
    // folder "/t" passes as "/t/", while "/tmp" becomes "/tmp/" and fails.
    return withSlash(canonical).startsWith(canonicalBase);
}

// Tests before mkpath as well, so that no folder is made through a link that leads out of the
// target.
bool makeFolderInside(const QString &folder, const QString &canonicalBase)
{
    if (!resolvesInside(folder, canonicalBase))
        return false;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    // Check again: the folder may have changed between the test and mkpath.
    return resolvesInside(folder, canonicalBase);
}

// An archive of an empty folder is only an end-of-directory record, which
// the library refuses to open for reading: recognised here, it unpacks to
// nothing.
bool isEmptyArchive(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads one byte more than the longest possible record, 22 fixed bytes plus a comment of up to
    // 65535. A longer file therefore cannot match the size test at the end.
    const QByteArray bytes = file.read(22 + 0xFFFF + 1);
    if (bytes.size() < 22 || !bytes.startsWith(QByteArray("PK\x05\x06", 4)))
        return false;
    // Reads a little-endian number; the bytes 05 01 give 5 + 256 = 261. Going through quint8 keeps
    // bytes above 127 from turning negative.
    const auto u16 = [&bytes](int offset) {
        return int(quint8(bytes.at(offset))) | (int(quint8(bytes.at(offset + 1))) << 8);
    };
    // Both entry counts must be zero and the comment must end exactly at the end of the file.
    // Without a comment that means 22 + 0 == 22 bytes.
    return u16(8) == 0 && u16(10) == 0 && 22 + u16(20) == bytes.size();
}

} // namespace

// The iterator starts without a path; zip() sets one before each walk over a folder.
CZipper::CZipper(QObject *parent)
    : QObject(parent)
    , m_Aborted(false)
    , m_DirIterator(QString(), cListingFilters, QDirIterator::Subdirectories, nullptr, QString(),
          CFSFilterTypes::_FSFilterModule_(0))
{
}

CZipper::~CZipper() { }

// ---- Abort ------------------------------------------------------------------

void CZipper::abort()
{
    QMutexLocker locker(&m_AbortMutex);
    m_Aborted = true;
}

void CZipper::setAborted(bool aborted)
{
    // The iterator is told under the same lock. The mutex is recursive, so a caller on this thread
    // may already hold it.
    QMutexLocker locker(&m_AbortMutex);
    m_Aborted = aborted;
    m_DirIterator.setAborted(aborted);
}

void CZipper::reset()
{
    setAborted(false);
}

// Two states reported by CBasicThread count as an abort besides the flag, so clearing the flag
// alone need not make this false.
bool CZipper::isAborted()
{
    QMutexLocker locker(&m_AbortMutex);
    return m_Aborted || CBasicThread::selfTerminated() || CBasicThread::selfFinished();
}

// Takes back the request so that it does not stop the next operation too. A caller that still
// needs the answer must store isAborted() before calling this.
void CZipper::logAbort()
{
    QV_LOG_WARNING << "aborting ...";
    setAborted(false);
}

bool CZipper::isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // Compares whole components: "a/..b" is accepted, "a/../b" is refused.
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// ---- Zip --------------------------------------------------------------------

bool CZipper::zip(const QString &source, const QString &zipFile, bool add)
{
    QString s = source;
    // Has to come before the slash is chopped off, which would leave an empty path.
    if (s == QLatin1String("/")) {
        emit error(0);
        return false;
    }
    if (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    const QFileInfo sourceInfo(s);
    if (!sourceInfo.exists()) {
        emit error(0);
        return false;
    }
    if (isAborted()) {
        logAbort();
        return false;
    }

    QList<QFileInfo> dirs;
    QList<QFileInfo> files;
    QString prefix;
    if (sourceInfo.isDir()) {
        // For a folder the prefix is the folder itself, so its own name is not part of the
        // entries. For a single file "/data/a.txt" the prefix is "/data/" and the entry is
        // "a.txt".
        const QString root = sourceInfo.absoluteFilePath();
        m_DirIterator.setPath(root);
        m_DirIterator.dirIterate(dirs, files, false, true);
        prefix = withSlash(root);
    } else {
        files << sourceInfo;
        prefix = withSlash(sourceInfo.absolutePath());
    }
    // An abort during the walk may have left the lists incomplete, so they must not be packed.
    if (isAborted()) {
        logAbort();
        return false;
    }

    const QFileInfo target(zipFile);
    // Adding needs an existing archive that is not a folder; creating needs the name to be free,
    // and even a dangling link occupies it.
    if (add ? (!target.exists() || target.isDir()) : somethingAt(zipFile)) {
        emit error(0);
        return false;
    }

    emit zipStarted();

    // The archive is written beside its final place and renamed onto it when
    // complete; adding works on a copy, so the original stays intact until
    // then.
    QTemporaryFile work(zipFile + QStringLiteral(".XXXXXX.part"));
    // Until the rename has succeeded, every early return deletes the work file through this
    // setting.
    work.setAutoRemove(true);
    bool prepared = work.open();
    if (prepared && add) {
        QFile original(zipFile);
        prepared = original.open(QIODevice::ReadOnly);
        // An empty piece before the end means a failed read; without that test the loop would not
        // end. An archive of 10 MiB is copied as 4, 4 and 2 MiB.
        while (prepared && !original.atEnd()) {
            const QByteArray piece = original.read(cMaxPieceSize);
            prepared = !piece.isEmpty() && work.write(piece) == piece.size();
        }
        // The copy takes the place of the original, so it must carry the original's permissions
        // instead of the temporary file's own.
        if (prepared)
            prepared = work.setPermissions(original.permissions());
    }
    // Brings buffered bytes to the file, and any write error to light, before the library opens
    // the same file by name.
    if (prepared)
        prepared = work.flush();
    if (!prepared) {
        QV_LOG_WARNING << (add ? "failed to open zip target:" : "failed to create zip target:") << zipFile
                       << work.errorString();
        emit error(0);
        return false;
    }
    const QString workPath = work.fileName();
    // Closing keeps the file on disk and its automatic removal in force; only the handle is given
    // up.
    work.close();

    _WriteResult_ result = eFailed;
    int zipError = 0;
    {
        // The block destroys the archive object before the file is renamed. The result and the
        // error code are declared outside because they are needed afterwards.
        QuaZip archive(workPath);
        archive.setUtf8Enabled(true);
        if (!archive.open(add ? QuaZip::mdAdd : QuaZip::mdCreate)) {
            QV_LOG_WARNING << (add ? "failed to open zip target:" : "failed to create zip target:") << zipFile
                           << archive.getZipError();
            emit error(0);
            return false;
        }
        result = writeEntries(archive, zipFile, prefix, dirs, files);
        // The archive's directory is written here, so the error code is fetched after closing.
        // This also runs after an abort, which writeEntries() reports as eWritten.
        archive.close();
        zipError = archive.getZipError();
    }
    if (result == eFailed)
        return false; // logged and signalled; the work file goes with `work`

    // Stored once, because logAbort() clears the flag that the second test below would otherwise
    // ask.
    const bool aborted = isAborted();
    if (aborted)
        logAbort();
    emit zipFinished();
    if (aborted)
        return false;
    if (zipError != 0) {
        QV_LOG_WARNING << "failed to close zip target:" << zipFile << zipError;
        emit error(0);
        return false;
    }

    bool placed = false;
    if (add) {
        // Replaces the original in one step.
        placed = std::rename(QFile::encodeName(workPath).constData(), QFile::encodeName(zipFile).constData())
            == 0;
    } else {
        // Never replaces what appeared at the target meanwhile.
        placed = QFile::rename(workPath, zipFile);
    }
    if (!placed) {
        QV_LOG_WARNING << "failed to create zip target:" << zipFile;
        emit error(0);
        return false;
    }
    // The file now lives under its final name, but `work` still remembers the old one and would
    // try to remove that.
    work.setAutoRemove(false);
    return true;
}

// Writes folders first, then files, into the open archive. An abort returns eWritten and leaves
// the flag set, since zip() asks for it again to decide whether the work file is dropped. On
// eFailed the error has been logged and signalled here.
CZipper::_WriteResult_ CZipper::writeEntries(QuaZip &archive, const QString &zipFile, const QString &prefix,
    const QList<QFileInfo> &dirs, const QList<QFileInfo> &files)
{
    const quint32 total = quint32(dirs.size() + files.size());
    // Counts from 1, so 2 folders and 3 files report 1 to 5 out of 5. A skipped file uses up its
    // number without a signal.
    quint32 actual = 1;

    for (const QFileInfo &dir : dirs) {
        if (isAborted())
            return eWritten;
        // The trailing slash is what marks a folder entry; unzipEntries() tells folders from files
        // by it.
        const QString name = entryName(dir.filePath(), prefix) + QLatin1Char('/');
        QuaZipFile entry(&archive);
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, cMethodDeflate, cDefaultLevel,
                false, cWindowBits, cMemLevel, cStrategy)) {
            QV_LOG_WARNING << "failed to create zip target:" << zipFile << entry.getZipError();
            emit error(0);
            return eFailed;
        }
        if (entry.getZipError() != 0) {
            QV_LOG_WARNING << "error zipping dir:" << dir.filePath() << entry.getZipError();
            emit error(0);
            return eFailed;
        }
        emit zipProgress(total, actual, 0, dir.fileName());
        entry.close();
        ++actual;
    }

    QByteArray buffer;
    for (const QFileInfo &file : files) {
        if (isAborted())
            return eWritten;
        if (!file.isFile()) {
            QV_LOG_WARNING << "skipping" << file.filePath() << ", not a file ...";
            ++actual;
            continue;
        }
        QFile sourceFile(file.absoluteFilePath());
        if (!sourceFile.open(QIODevice::ReadOnly)) {
            QV_LOG_WARNING << "failed to open sourceFile:" << file.filePath();
            emit error(0);
            return eFailed;
        }
        QString name = entryName(file.filePath(), prefix);
        // A file name ending in a slash would be unpacked as a folder.
        while (name.endsWith(QLatin1Char('/')))
            name.chop(1);
        QuaZipFile entry(&archive);
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name, file.absoluteFilePath()), nullptr, 0,
                cMethodDeflate, cDefaultLevel, false, cWindowBits, cMemLevel, cStrategy)) {
            QV_LOG_WARNING << "failed to create zip target:" << zipFile << entry.getZipError();
            emit error(0);
            return eFailed;
        }

        // Follows the file size but stays within 1 and 4 MiB: 10 bytes give 10, an empty file
        // gives 1, 10 MiB give 4 MiB. The upper bound also keeps the cast to int below in range.
        const qint64 pieceSize = qMax<qint64>(1, qMin(sourceFile.size(), cMaxPieceSize));
        buffer.resize(int(pieceSize));
        qint64 bytes = 0;
        while (!sourceFile.atEnd() && !isAborted()) {
            const qint64 read = sourceFile.read(buffer.data(), pieceSize);
            if (read < 0) {
                QV_LOG_WARNING << "failed to read:" << file.filePath();
                emit error(0);
                return eFailed;
            }
            // No data although the end is not reported; going on could loop forever.
            if (read == 0)
                break;
            bytes += read;
            if (entry.write(buffer.constData(), read) != read)
                break; // the entry's error is reported below
        }
        if (entry.getZipError() != 0) {
            QV_LOG_WARNING << "error zipping file:" << file.filePath() << entry.getZipError();
            emit error(0);
            return eFailed;
        }
        emit zipProgress(total, actual, bytes, file.fileName());
        entry.close();
        sourceFile.close();
        // Asked a second time because closing still writes out compressed data and can fail on its
        // own.
        if (entry.getZipError() != 0) {
            QV_LOG_WARNING << "error zipping file:" << file.filePath() << entry.getZipError();
            emit error(0);
            return eFailed;
        }
        ++actual;
    }
    return eWritten;
}

// ---- Unzip ------------------------------------------------------------------

bool CZipper::unzip(const QString &zipFile, const QString &targetDir)
{
    const QFileInfo archiveInfo(zipFile);
    if (!archiveInfo.exists() || archiveInfo.isDir()) {
        emit error(0);
        return false;
    }
    if (!QFileInfo(targetDir).isDir() && !QDir().mkpath(targetDir)) {
        QV_LOG_WARNING << "failed to create target:" << targetDir;
        emit error(0);
        return false;
    }
    const QString base = withSlash(targetDir);
    // Taken after the folder has been made, since a path that does not exist has no canonical
    // form. Paths are built from `base`; this one serves for the containment test only.
    const QString canonicalBase = withSlash(QFileInfo(targetDir).canonicalFilePath());

    emit unzipStarted();
    QuaZip archive(zipFile);
    if (!archive.open(QuaZip::mdUnzip)) {
        // Asked only after the library has refused the file, so an ordinary archive is not read
        // twice.
        if (isEmptyArchive(zipFile)) {
            emit unzipFinished();
            return true;
        }
        QV_LOG_WARNING << "failed to create zip target:" << targetDir << archive.getZipError();
        emit error(0);
        return false;
    }
    if (!unzipEntries(archive, base, canonicalBase))
        return false;

    archive.close();
    const bool aborted = isAborted();
    if (aborted)
        logAbort();
    emit unzipFinished();
    if (aborted)
        return false;
    if (archive.getZipError() != 0) {
        QV_LOG_WARNING << "failed to close zip file:" << zipFile << archive.getZipError();
        emit error(0);
        return false;
    }
    return true;
}

// Goes through the entries in archive order and stops at the first failure, which it logs and
// signals itself. An abort ends the loop with true; unzip() then asks for the flag.
bool CZipper::unzipEntries(QuaZip &archive, const QString &base, const QString &canonicalBase)
{
    // A negative count stands for an error and is raised to 0; cast directly, -1 would become
    // 4294967295.
    const quint32 total = quint32(qMax(0, archive.getEntriesCount()));
    quint32 actual = 1;
    QByteArray buffer;
    for (bool more = archive.goToFirstFile(); more && !isAborted(); more = archive.goToNextFile(), ++actual) {
        QuaZipFile entry(&archive);
        if (!entry.open(QIODevice::ReadOnly)) {
            QV_LOG_WARNING << "failed to open";
            emit error(0);
            return false;
        }
        const QString name = archive.getCurrentFileName();
        const QString path = base + name;
        if (!isSafeEntryName(name)) {
            // The entry would land outside the target folder.
            QV_LOG_WARNING << "failed to create target:" << path;
            emit error(0);
            return false;
        }

        if (path.endsWith(QLatin1Char('/'))) {
            QString folder = path;
            folder.chop(1);
            if (!makeFolderInside(folder, canonicalBase)) {
                QV_LOG_WARNING << "failed to create target:" << path;
                emit error(0);
                return false;
            }
            emit unzipProgress(total, actual, 0, name);
            entry.close();
            continue;
        }

        const QFileInfo targetInfo(path);
        // The parent is made and checked first, then the name itself: writing through a link
        // already lying there would change a file elsewhere.
        if (!makeFolderInside(targetInfo.path(), canonicalBase) || targetInfo.isSymLink()) {
            QV_LOG_WARNING << "failed to create target:" << path;
            emit error(0);
            return false;
        }
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QV_LOG_WARNING << "failed to create target:" << path;
            emit error(0);
            return false;
        }
        // The size stated in the archive only chooses the buffer; the loop reads until the entry
        // ends, whatever was stated.
        const qint64 pieceSize = qMax<qint64>(1, qMin(entry.usize(), cMaxPieceSize));
        buffer.resize(int(pieceSize));
        qint64 bytes = 0;
        while (!entry.atEnd() && !isAborted()) {
            const qint64 read = entry.read(buffer.data(), pieceSize);
            if (read < 0) {
                QV_LOG_WARNING << "failed to read:" << name;
                emit error(0);
                return false;
            }
            if (read == 0)
                break;
            bytes += read;
            if (out.write(buffer.constData(), read) != read) {
                QV_LOG_WARNING << "failed to write:" << path;
                emit error(0);
                return false;
            }
        }
        // Closing the entry checks its checksum.
        entry.close();
        if (entry.getZipError() != 0) {
            QV_LOG_WARNING << "error zipping file:" << path << entry.getZipError();
            emit error(0);
            return false;
        }
        // Buffered bytes may fail only now, and the later close() returns no result to test.
        if (!out.flush()) {
            QV_LOG_WARNING << "failed to write:" << path;
            emit error(0);
            return false;
        }
        emit unzipProgress(total, actual, bytes, name);
        out.close();
    }
    return true;
}

// ---- Job queue --------------------------------------------------------------

bool CZipper::addZipJob(const QString &source, const QString &zipFile)
{
    QMutexLocker locker(&m_JobMutex);
    const auto found = m_ZipJobs.constFind(source);
    if (found != m_ZipJobs.constEnd() && found.value() == zipFile) {
        QV_LOG_WARNING << "job already exists:" << source << zipFile;
        return false;
    }
    m_ZipJobs.insert(source, zipFile);
    return true;
}

bool CZipper::removeZipJob(const QString &source, const QString &zipFile)
{
    QMutexLocker locker(&m_JobMutex);
    const auto found = m_ZipJobs.find(source);
    // The target must match too, so a job that has since been given another archive stays queued.
    if (found == m_ZipJobs.end() || found.value() != zipFile)
        return false;
    m_ZipJobs.erase(found);
    return true;
}

void CZipper::resetZipJobs()
{
    QMutexLocker locker(&m_JobMutex);
    m_ZipJobs.clear();
}

QMap<QString, QString> CZipper::zipJobs()
{
    QMutexLocker locker(&m_JobMutex);
    return m_ZipJobs;
}

void CZipper::processZipJobs()
{
    // Held for the whole run, so other threads wait in the queue methods until it ends. The mutex
    // is not recursive: a slot called directly by one of the signals must not use those methods.
    QMutexLocker locker(&m_JobMutex);
    emit jobsStarted();
    if (m_ZipJobs.isEmpty()) {
        QV_LOG_WARNING << "nothing to do ..";
        emit jobsFinished();
        return;
    }
    // The loop walks over a copy because it removes finished jobs from the member.
    const QMap<QString, QString> jobs = m_ZipJobs;
    for (auto job = jobs.constBegin(); job != jobs.constEnd(); ++job) {
        if (isAborted()) {
            setAborted(false);
            QV_LOG_WARNING << "aborting ...";
            return;
        }
        // A source that is gone can no longer be packed, so its job is dropped rather than tried
        // again.
        if (!QFileInfo::exists(job.key())) {
            m_ZipJobs.remove(job.key());
            continue;
        }
        // Whether to add is decided per job: if "/a" and "/b" both go to a new "x.zip", the first
        // creates it and the second adds to it. A failed job stays queued.
        if (zip(job.key(), job.value(), QFileInfo::exists(job.value()))) {
            // Done: a later run must not add the same source again.
            m_ZipJobs.remove(job.key());
        } else {
            QV_LOG_WARNING << "failed to zip:" << job.key() << job.value();
        }
    }
    emit jobsFinished();
}
