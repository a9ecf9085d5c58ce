#pragma once

#include "CEarlyWriteback.h"

#include <QFile>
#include <QString>

// The target of a conversion: written into a temporary file beside it and
// renamed over it only by commit, so that a failed conversion leaves the old
// target (or none) in place and never a part of the new content. Unlike key
// files, conversion targets can always be made again, so the data is not
// forced to disk before the rename (that would cost more than the conversion
// itself on large files). A new file gets the usual permissions under the
// umask, or with `ownerOnly` (a blob, the program's own) the user's alone (0600)
// whatever the umask; a replaced one keeps its own. Content is written in order; a run of zeros can be
// passed over (skip) and stays a hole that takes no room on disk, also at the end of the file.
class CAtomicTargetFile
{
public:
    explicit CAtomicTargetFile(const QString &target, bool ownerOnly = false);
    // Whether name is that of the temporary file of some target: "<target>.qvtmp.<hex>". Such a
    // file outlives its conversion only after a crash.
    static bool isTemporaryName(const QString &name);
    // Removes the plain file `name` in the folder `folderFd` unless it is the temporary of a
    // target this process has open: a temporary this process does not hold was left by an earlier
    // run, whatever its times say. Links are not followed. True when it was removed.
    static bool removeUnlessOpen(int folderFd, const char *name);
    ~CAtomicTargetFile();

    bool open();
    QFile *device() { return &m_File; }
    // Writes at the current end; false when not all of it was written, with the errno of the
    // failed write kept for errorString() and errorNumber() (a short write sets no error on the
    // file itself: its error string would read "Unknown error").
    bool write(const char *data, qint64 length);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Hands what the file buffers to the system; false with the errno kept as for write().
    bool flush();
    // The errno of the last failed write, flush or commit (0 when none is known).
    int errorNumber() const { return m_Errno; }
    // What was written and skipped so far (a trailing hole included).
    qint64 size() const { return m_File.isOpen() ? qMax(m_File.size(), m_File.pos()) : m_File.size(); }
    // Leaves `length` zero bytes unwritten at the current end.
    bool skip(qint64 length);
    // For a target its caller forces to disk once it is finished: the disk's writing of a large
    // target then starts behind the writer (see CEarlyWriteback), so that the flush at the end
    // does not wait for all of it. Off by default: a target nobody flushes is left to the system.
    void setEarlyWriteback(bool early) { m_EarlyWriteback = early; }
    // After writes.
    void wrote()
    {
        if (m_EarlyWriteback)
            m_Writeback.written(m_File.handle(), size());
    }
    bool commit();
    void cancel();
    QString errorString() const;
    const QString &fileName() const { return m_Target; }
    // The file written until commit (empty before open and after commit or cancel).
    const QString &temporaryName() const { return m_Temporary; }

private:
    CAtomicTargetFile(const CAtomicTargetFile &) = delete;
    CAtomicTargetFile &operator=(const CAtomicTargetFile &) = delete;
    // Keeps the cause of a failed write: `error` when the system gave one.
    void noteFailure(int error);

    QString m_Target;
    bool m_OwnerOnly;
    QString m_Temporary;
    QFile m_File;
    QString m_Error;
    int m_Errno = 0;
    quint64 m_Device = 0;
    quint64 m_Inode = 0;
    bool m_EarlyWriteback = false;
    CEarlyWriteback m_Writeback;
};
