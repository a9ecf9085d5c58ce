#pragma once

#include "QV2Interfaces/IArchiveCacheProgressInfoProducer.h"
#include "QV2Interfaces/IArchiveManagerStatusProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "threading/CSingleton.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class QFileInfo;

class IStatusInfoConsumer;
class IArchiveCacheProgressInfoConsumer;

// The archive manager: the least the program needs until it is built. It reports its status,
// takes part in the wiring and answers the archive folder paths under the archive group path; it
// runs no archive job yet, so it never asks to stop archive access.
class CArchiveManager : public QObject,
                        public IStatusInfoProducer,
                        public IArchiveCacheProgressInfoProducer,
                        public IArchiveManagerStatusProducer,
                        public CSingleton<CArchiveManager>
{
    Q_OBJECT
    friend class CSingleton<CArchiveManager>;

public:
    ~CArchiveManager() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIArchiveCacheProgressInfoProducer() const override;
    QObject *getIArchiveManagerStatusProducer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool registerArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer);
    bool unregisterArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer);
    bool isStarted() const;

    // The archive-cache limit in bytes and whether the clean-up keeps the store below it; read
    // from the settings at construction, written by the settings window while a job reads them.
    qint64 archiveCacheSize() const { return m_ArchiveCacheSize.load(); }
    bool isArchiveCacheEnabled() const { return m_ArchiveCacheEnabled.load(); }
    void setArchiveCache(bool enabled, qint64 size)
    {
        m_ArchiveCacheSize.store(size);
        m_ArchiveCacheEnabled.store(enabled);
    }

    // The folder names of the layout; stored data of earlier runs lives under them.
    static constexpr const char *C_ARCHIV_FOLDER = "archiv/";
    static constexpr const char *C_ARCHIV_TEMP_FOLDER = "temp/";
    static constexpr const char *C_ARCHIV_TEMP_UPDATE = "update/";
    static constexpr const char *C_PRE_ARCHIV_FOLDER = "preArchiv/";
    static constexpr const char *C_PREPARED_PRE_ARCHIV_FOLDER = "preArchiv/%1/";
    static constexpr const char *C_PUBLISH_FOLDER = "publish/";
    static constexpr const char *C_RESTORED_VERSIONS_FOLDER = "restoredVersions/";
    static constexpr const char *C_TO_DELETE_FOLDER = "toDelete/";
    static constexpr const char *C_TEMP_COMPARE_FOLDER = "tmpCompare/";

    // The root of every archive folder: "paths/defaultArchivGroup", or the user's data folder
    // (then stored as that setting) when it is empty; always ends with "/".
    static QString getLocalArchiveGroupPath(bool create);
    // "archiv/", under the group path when absolute.
    static QString getLocalArchiveFolder(bool absolute, bool create);
    // "temp/", under the archive folder when absolute: blob downloads in progress; a blob is
    // moved from here into the archive only once it is whole.
    static QString getLocalTempArchiveFolder(bool absolute, bool create);
    // "update/", under the archive folder when absolute.
    static QString getLocalTempUpdateFolder(bool absolute, bool create);
    // "preArchiv/", under the group path when absolute: the root of the per-space pre-archives.
    static QString getLocalPreArchiveFolder(bool absolute, bool create);
    // "preArchiv/<spaceID>/", under the group path when absolute.
    static QString getLocalPreArchive(quint32 spaceID, bool absolute, bool create);
    // The folder of a version's blob in the archive: the archive folder, the space's global id in
    // upper case and the first two characters of the version's global id in upper case, ending in
    // "/"; the blob is that folder followed by the version's global id. Both ids become file names,
    // so one that is not a safe global id is refused: logged, and "" (never a folder) returned.
    // Nothing is created for a relative path; the archive folder itself is made in any case.
    static QString getPathToFileInArchive(
        const QString &globalSpaceID, const QString &globalVersionID, bool absolute, bool create);
    // The blob file of a version: getPathToFileInArchive followed by the version's global id; ""
    // for a refused id. create makes its folder.
    static QString getPathToBlobInArchive(
        const QString &globalSpaceID, const QString &globalVersionID, bool create);
    // The blob store folder of one space: the archive folder and the space's global id in upper
    // case, ending in "/"; "" for an id that is not a safe global id.
    static QString getSpaceArchiveFolder(const QString &globalSpaceID, bool absolute, bool create);
    // Whether the version's blob exists; fileInfo points at the blob file. False, fileInfo
    // unchanged, when the space has no global id or an id is refused.
    static bool blobExistsInArchive(quint32 spaceID, const QByteArray &globalVersionID, QFileInfo &fileInfo);
    // Makes every folder of the layout (not "download/" and not the per-space folders). The
    // getters read the group setting on every call, so nothing is cached that a changed group
    // path could leave stale.
    static void refreshPaths();

    // Blobs made in a pre-archive before their version exists: "incoming-<uuid>.part". The
    // archiver makes them, and this layout says which names they have, so that the clean-up
    // of crash leftovers finds every one of them.
    static QString newTemporaryBlobName();
    // A temporary blob name, or the name of a converter's temporary file of one
    // ("incoming-….part.qvtmp.<hex>").
    static bool isTemporaryBlobName(const QString &name);
    // How old a crash leftover of a write (a temporary blob, a converter's temporary file) must be
    // before it is removed: no write in progress is that old without touching its file.
    static constexpr qint64 C_LEFTOVER_GRACE_SECONDS = 600;
    // How old a whole blob that nothing names must be before it is removed: the download listener
    // stores a blob before the synchroniser writes its version row, and events can wait long.
    static constexpr qint64 C_UNNAMED_BLOB_GRACE_SECONDS = 7 * 24 * 3600;

    // "restoredVersions/", under the group path when absolute: read-only copies of old versions.
    static QString getLocalRestoredVersionsFolder(bool absolute, bool create);
    // "toDelete/", under the group path when absolute.
    static QString getLocalToDeleteFolder(bool absolute, bool create);
    // "publish/", under the group path when absolute: the published files.
    static QString getLocalPublishFolder(bool absolute, bool create);
    // "tmpCompare/", under the group path when absolute: where a scan decrypts archived versions
    // to compare them with the files on disk.
    static QString getLocalTempCompareFolder(bool absolute, bool create);

public slots:
    void startUp();
    void shutDown();
    void onStoppedArchiveAccess() override;

signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);

    void doStopArchiveAccess();
    void doStartArchiveAccess();
    void doAbortStopArchiveAccess();

    void archiveProcessingStarted();
    void archiveProcessingFinished();
    void checkArchiveStarted();
    void checkArchiveFinished();
    void cleanUpFragmentsStarted();
    void cleanUpFragmentsFinished();
    void checkArchiveProgress(quint32 total, quint32 actual, qint64 bytes);
    void cleanUpArchiveCacheStarted(qint64 archiveSize);
    void cleanUpArchiveCacheFinished(qint64 archiveSize);
    void cleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes);
    void scanArchiveStarted(quint32 type);
    void scanArchiveFinished(quint32 type);
    void moveArchiveStarted(quint32 type, qint64 size);
    void moveArchiveFinished(quint32 type, qint64 size);
    void moveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void safeMoveArchiveStarted(quint32 type, qint64 size);
    void safeMoveArchiveFinished(quint32 type, qint64 size);
    void safeMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void exportArchiveStarted(quint32 type, qint64 size);
    void exportArchiveFinished(quint32 type, qint64 size);
    void exportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void importArchiveStarted(quint32 type, qint64 size);
    void importArchiveFinished(quint32 type, qint64 size);
    void importArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void deleteArchiveStarted(quint32 type, qint64 size);
    void deleteArchiveFinished(quint32 type, qint64 size);
    void deleteArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);

private:
    CArchiveManager();
    static QString groupFolder(const QString &name, bool absolute, bool create);
    static QString archiveSubFolder(const char *name, bool absolute, bool create);

    mutable QMutex m_Mutex;
    bool m_Started;
    std::atomic<qint64> m_ArchiveCacheSize;
    std::atomic<bool> m_ArchiveCacheEnabled;
};
