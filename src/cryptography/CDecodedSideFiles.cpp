/*
 * Keeps a short list of decoded files, keyed by space and version, and deletes the files of
 * entries that are replaced, pushed out, discarded or cleared. The hash holds the entries and
 * m_Order their age; both must hold the same keys and change together under the mutex. Files are
 * deleted only after the lock is released. The identity functions work on the file system alone
 * and touch no shared state.
 */
#include "CDecodedSideFiles.h"

#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <sys/stat.h>

CDecodedSideFiles &CDecodedSideFiles::instance()
{
    static CDecodedSideFiles files;
    return files;
}

QString CDecodedSideFiles::pathFor(const QString &folder, const QString &globalVersionID)
{
    return folder + globalVersionID + QStringLiteral(".decoded");
}

bool CDecodedSideFiles::readBlobIdentity(const QString &blob, SEntry &entry)
{
    struct stat status;
    if (::stat(QFile::encodeName(blob).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    entry.blob = blob;
    entry.blobSize = qint64(status.st_size);
    entry.blobDevice = quint64(status.st_dev);
    entry.blobNode = quint64(status.st_ino);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The change time
    // also moves when a file is rewritten in place, where device, node and even size can stay the
    // same.
    entry.blobChangedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + qint64(status.st_ctim.tv_nsec);
    return true;
}

bool CDecodedSideFiles::isSameBlob(const SEntry &entry)
{
    SEntry now;
    // A blob that is gone or no longer a regular file counts as a different one. The digest is not
    // compared here.
    return readBlobIdentity(entry.blob, now) && now.blobSize == entry.blobSize
        && now.blobDevice == entry.blobDevice && now.blobNode == entry.blobNode
        && now.blobChangedNs == entry.blobChangedNs;
}

void CDecodedSideFiles::removeFile(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test. A file
    // already gone is no failure and is not logged.
    if ((info.exists() || info.isSymLink()) && !QFile::remove(path))
        QV_LOG_WARNING << "could not remove the decoded file" << path;
}

void CDecodedSideFiles::add(quint32 spaceID, const QString &globalVersionID, const SEntry &entry)
{
    QList<QString> gone;
    {
        QMutexLocker locker(&m_Mutex);
        const TKey key(spaceID, globalVersionID);
        const auto earlier = m_Entries.constFind(key);
        if (earlier != m_Entries.constEnd()) {
            // With an unchanged path the file there belongs to the new entry and must not be
            // deleted.
            if (earlier->path != entry.path)
                gone.append(earlier->path);
            // Without this the key would stand twice in m_Order; listing a version again also
            // makes it the newest.
            m_Order.removeAll(key);
        }
        m_Entries.insert(key, entry);
        m_Order.append(key);
        // A fifth key makes the size 5 > 4, so the first key leaves both containers.
        while (m_Order.size() > cMaxEntries) {
            const TKey oldest = m_Order.takeFirst();
            gone.append(m_Entries.take(oldest).path);
        }
    }
    // Outside the lock: removing a large file takes its time.
    for (const QString &path : qAsConst(gone))
        removeFile(path);
}

// Lookup and removal happen under one lock, so of two threads asking for the same version only one
// gets the entry. On false `entry` is left untouched.
bool CDecodedSideFiles::take(quint32 spaceID, const QString &globalVersionID, SEntry &entry)
{
    QMutexLocker locker(&m_Mutex);
    const TKey key(spaceID, globalVersionID);
    const auto found = m_Entries.find(key);
    if (found == m_Entries.end())
        return false;
    entry = found.value();
    m_Entries.erase(found);
    m_Order.removeAll(key);
    return true;
}

void CDecodedSideFiles::discard(quint32 spaceID, const QString &globalVersionID)
{
    SEntry entry;
    if (take(spaceID, globalVersionID, entry))
        removeFile(entry.path);
}

void CDecodedSideFiles::clear()
{
    QList<QString> gone;
    {
        QMutexLocker locker(&m_Mutex);
        for (const SEntry &entry : qAsConst(m_Entries))
            gone.append(entry.path);
        m_Entries.clear();
        m_Order.clear();
    }
    for (const QString &path : qAsConst(gone))
        removeFile(path);
}

int CDecodedSideFiles::count() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Entries.size();
}
